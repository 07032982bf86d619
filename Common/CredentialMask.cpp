/*
 * The masking walks the bytes once, writing the masked form as it goes and
 * stopping as soon as the output is full: an error text shows about a
 * kilobyte of an answer that may be megabytes long. At each position it asks,
 * in this order:
 *   1. does a field value marked for hiding start here? write the marker and
 *      jump to the value's end;
 *   2. does a field name "...authorization:" start here? mark its value
 *      (this writes nothing yet, so the name itself is still checked for
 *      secrets below);
 *   3. does a form of a secret start here? write the marker and jump past
 *      the one that reaches furthest (one the bytes end inside of reaches
 *      their end);
 *   4. otherwise copy the byte.
 * Every look-ahead reads the whole input, not only what will show, so a
 * secret cut by the output limit is still recognised.
 */
#include "Common/CredentialMask.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/Base64.h"
#include "Common/BasicCredentials.h"
#include "Common/ByteBuffer.h"
#include "Common/SecretForms.h"
#include "Common/TextOrEmpty.h"
#include "Common/Wipe.h"

namespace {

/* The field names whose values are hidden: "Authorization" and
 * "Proxy-Authorization" both end in this. */
const char AUTHORIZATION_NAME[] = "authorization";
const uint32_t AUTHORIZATION_NAME_LENGTH = sizeof AUTHORIZATION_NAME - 1;

/* The longest "user:password" that is ever sent; a Basic value of the
 * request that decodes to more was not sent by the library. */
const uint32_t CREDENTIALS_TEXT_MAX = BASIC_CREDENTIALS_SIZE - 1;
const uint32_t CREDENTIALS_CODED_MAX = (CREDENTIALS_TEXT_MAX + 2) / 3 * 4;

/* A scheme word kept in front of a hidden value: letters and '-' only, so
 * that a bare base64 token is never taken for one. Scheme names are short. */
const uint32_t SCHEME_WORD_MAX = 16;

/* Authorization values taken from one request head: the library sends one
 * field; a few more cost nothing. */
const int REQUEST_VALUES_MAX = 4;

/* A request value longer than this is hidden only inside its field: a long
 * secret makes each position of the answer cost its length to compare, and
 * no package token comes near it. */
const uint32_t REQUEST_VALUE_MAX = 16384;

/* "user:password" and the password; each request value, and for a Basic
 * one the credentials and the password inside it. */
const int SECRETS_MAX = 2 + 3 * REQUEST_VALUES_MAX;

const char BASIC_WORD[] = "basic";
const uint32_t BASIC_WORD_LENGTH = sizeof BASIC_WORD - 1;

/* The secrets of one call, the storage of the credentials texts among them,
 * and the bytes any of their forms can start with. */
struct SecretSet {
    FormSecret secret[SECRETS_MAX];
    int count;
    unsigned char credentials[CREDENTIALS_TEXT_MAX];
    unsigned char requestCredentials[REQUEST_VALUES_MAX][CREDENTIALS_TEXT_MAX];
    unsigned char starts[32]; /* MarkSecretFormStarts */
};

struct Output {
    unsigned char* data;
    uint32_t used;
    uint32_t limit;
};

bool IsLineEnd(unsigned char c)
{
    return c == '\r' || c == '\n';
}

bool IsSchemeChar(unsigned char c)
{
    c = AsciiLower(c);
    return (c >= 'a' && c <= 'z') || c == '-';
}

void AddSecret(SecretSet* set, const unsigned char* bytes, uint32_t length, unsigned kinds)
{
    if (length == 0 || kinds == 0)
        return;
    /* The same credentials come from the record and from the request. */
    for (int i = 0; i < set->count; i++) {
        const FormSecret& s = set->secret[i];
        if (s.length == length && (s.kinds & kinds) == kinds && memcmp(s.bytes, bytes, length) == 0)
            return;
    }
    FormSecret& added = set->secret[set->count++];
    PrepareSecretForms(bytes, length, kinds, &added);
    MarkSecretFormStarts(added, set->starts);
}

/* "user:password" (its password starting at passwordAt) and the password:
 * every form of both. With an empty password the text "user:" tells only
 * the user name, which no one hides; its base64 is still the Basic value. */
void AddCredentials(SecretSet* set, const unsigned char* text, uint32_t length, uint32_t passwordAt)
{
    const uint32_t password = length - passwordAt;
    unsigned kinds = SECRET_FORMS_BASE64;
    if (password > 0)
        kinds |= SECRET_FORMS_PLAIN;
    AddSecret(set, text, length, kinds);
    AddSecret(set, text + passwordAt, password, SECRET_FORMS_PLAIN | SECRET_FORMS_BASE64);
}

int FieldValueAt(const unsigned char* data, uint32_t length, uint32_t at, uint32_t* valueStart,
                 uint32_t* valueEnd);

/* 1 when the value at data[start] follows the scheme word "Basic". */
bool FollowsBasicWord(const unsigned char* data, uint32_t start)
{
    uint32_t at = start;
    while (at > 0 && IsBlank(data[at - 1]))
        at--;
    if (at == start || at < BASIC_WORD_LENGTH)
        return false;
    for (uint32_t i = 0; i < BASIC_WORD_LENGTH; i++) {
        if (AsciiLower(data[at - BASIC_WORD_LENGTH + i]) !=
            static_cast<unsigned char>(BASIC_WORD[i]))
            return false;
    }
    return true;
}

/*
 * The credentials inside a Basic value (base64 of "user:password"): without
 * a record, as for the direct post, they are known only from the request,
 * and a peer may quote them decoded. Decoded into out (of
 * CREDENTIALS_TEXT_MAX bytes): their length and where the password starts,
 * or 0 when the value is no such text.
 */
uint32_t DecodeBasicCredentials(const unsigned char* value, uint32_t length, unsigned char* out,
                                uint32_t* passwordAt)
{
    if (length > CREDENTIALS_CODED_MAX)
        return 0;
    ByteBuffer decoded = {0, out};
    if (!Base64DecodeInto(length, reinterpret_cast<const char*>(value), CREDENTIALS_TEXT_MAX,
                          &decoded))
        return 0;
    const void* colon = memchr(out, ':', decoded.length);
    if (!colon)
        return 0;
    *passwordAt = static_cast<uint32_t>(static_cast<const unsigned char*>(colon) - out) + 1;
    return decoded.length;
}

/* The authorization values of the request's head (up to its blank line). */
void CollectRequestValues(const ByteBuffer* request, SecretSet* set)
{
    if (!request || !request->data)
        return;
    const unsigned char* data = request->data;
    uint32_t length = request->length;
    for (uint32_t i = 0; i + 3 < length; i++) {
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') {
            length = i;
            break;
        }
    }
    int taken = 0;
    uint32_t at = 0;
    while (at < length && taken < REQUEST_VALUES_MAX) {
        uint32_t start = 0;
        uint32_t end = 0;
        if (FieldValueAt(data, length, at, &start, &end)) {
            if (end - start <= REQUEST_VALUE_MAX) {
                AddSecret(set, data + start, end - start, SECRET_FORMS_PLAIN | SECRET_FORMS_BASE64);
                if (FollowsBasicWord(data, start)) {
                    unsigned char* text = set->requestCredentials[taken];
                    uint32_t passwordAt = 0;
                    const uint32_t decoded =
                        DecodeBasicCredentials(data + start, end - start, text, &passwordAt);
                    if (decoded)
                        AddCredentials(set, text, decoded, passwordAt);
                }
                taken++;
            }
            at = end;
            continue;
        }
        at++;
    }
}

void CollectSecrets(const MaskSecrets* secrets, SecretSet* set)
{
    set->count = 0;
    memset(set->starts, 0, sizeof set->starts);
    if (!secrets)
        return;
    const char* user = TextOrEmpty(secrets->user);
    const char* password = TextOrEmpty(secrets->password);

    /* The Basic credentials exactly as the header carries them. */
    char text[BASIC_CREDENTIALS_SIZE];
    uint32_t textLength = 0;
    if ((user[0] || password[0]) && FormatBasicCredentials(user, password, text, &textLength)) {
        memcpy(set->credentials, text, textLength);
        AddCredentials(set, set->credentials, textLength, static_cast<uint32_t>(strlen(user)) + 1);
    } else if (password[0]) {
        /* Too long to have been sent, but given: the password alone. */
        const size_t length = strlen(password);
        if (length <= UINT32_MAX)
            AddSecret(set, reinterpret_cast<const unsigned char*>(password),
                      static_cast<uint32_t>(length), SECRET_FORMS_PLAIN | SECRET_FORMS_BASE64);
    }
    WipeBytes(text, sizeof text);
    CollectRequestValues(secrets->request, set);
}

/* The length of the furthest-reaching form of a secret that starts at
 * data[at], or 0. */
uint32_t SecretAt(const SecretSet& set, const unsigned char* data, uint32_t length, uint32_t at)
{
    if (!(set.starts[data[at] / 8] >> (data[at] % 8) & 1u))
        return 0;
    uint32_t furthest = at;
    for (int i = 0; i < set.count; i++) {
        uint32_t end = 0;
        if (FindSecretForm(data, length, at, set.secret[i], &end) && end > furthest)
            furthest = end;
    }
    return furthest - at;
}

/* The end of a field value starting at from: the line end that no blank
 * follows (a line that starts with a blank continues the field), or the end
 * of data. */
uint32_t FieldValueEnd(const unsigned char* data, uint32_t length, uint32_t from)
{
    uint32_t at = from;
    for (;;) {
        while (at < length && !IsLineEnd(data[at]))
            at++;
        if (at == length)
            return at;
        uint32_t next = at;
        if (data[next] == '\r')
            next++;
        if (next < length && data[next] == '\n')
            next++;
        if (next < length && IsBlank(data[next])) {
            at = next;
            continue;
        }
        return at;
    }
}

/*
 * When an "...authorization" field name with its colon starts at data[at],
 * gives the part of its value to hide: [*valueStart, *valueEnd), behind the
 * blanks and a leading scheme word. 1 when there is something to hide.
 */
int FieldValueAt(const unsigned char* data, uint32_t length, uint32_t at, uint32_t* valueStart,
                 uint32_t* valueEnd)
{
    if (length - at < AUTHORIZATION_NAME_LENGTH)
        return 0;
    for (uint32_t i = 0; i < AUTHORIZATION_NAME_LENGTH; i++) {
        if (AsciiLower(data[at + i]) != static_cast<unsigned char>(AUTHORIZATION_NAME[i]))
            return 0;
    }
    uint32_t p = at + AUTHORIZATION_NAME_LENGTH;
    while (p < length && IsBlank(data[p]))
        p++;
    if (p == length || data[p] != ':')
        return 0;
    p++;
    while (p < length && IsBlank(data[p]))
        p++;

    const uint32_t end = FieldValueEnd(data, length, p);
    uint32_t word = p;
    while (word < end && word - p < SCHEME_WORD_MAX + 1 && IsSchemeChar(data[word]))
        word++;
    uint32_t afterWord = word;
    while (afterWord < end && IsBlank(data[afterWord]))
        afterWord++;
    const bool schemeWord = word > p && word - p <= SCHEME_WORD_MAX && afterWord > word &&
                            afterWord < end && !IsLineEnd(data[afterWord]);
    *valueStart = schemeWord ? afterWord : p;
    *valueEnd = end;
    return *valueStart < *valueEnd;
}

void Put(Output* out, const void* bytes, uint32_t count)
{
    const uint32_t room = out->limit - out->used;
    if (count > room)
        count = room;
    memcpy(out->data + out->used, bytes, count);
    out->used += count;
}

void PutMarker(Output* out)
{
    Put(out, MASK_MARKER, MASK_MARKER_LENGTH);
}

} // namespace

int MaskCredentials(const unsigned char* data, uint32_t length, const MaskSecrets* secrets,
                    uint32_t outLimit, ByteBuffer* out)
{
    out->length = 0;
    out->data = nullptr;
    if (!data)
        length = 0;
    /* Each marker stands for at least one byte, so no byte grows into more
     * than a marker. */
    const uint64_t most = static_cast<uint64_t>(length) * MASK_MARKER_LENGTH;
    const uint32_t size = most < outLimit ? static_cast<uint32_t>(most) : outLimit;
    if (!AllocateByteBuffer(out, size))
        return 0;

    SecretSet set;
    CollectSecrets(secrets, &set);
    Output output = {out->data, 0, size};
    bool pending = false; /* a field value waits to be hidden */
    uint32_t valueStart = 0;
    uint32_t valueEnd = 0;
    uint32_t at = 0;
    while (at < length && output.used < output.limit) {
        if (pending && at >= valueStart) {
            pending = false;
            if (at < valueEnd) {
                PutMarker(&output);
                at = valueEnd;
            }
            continue;
        }
        if (!pending && FieldValueAt(data, length, at, &valueStart, &valueEnd))
            pending = true;
        const uint32_t secret = SecretAt(set, data, length, at);
        if (secret) {
            PutMarker(&output);
            at += secret;
            continue;
        }
        Put(&output, data + at, 1);
        at++;
    }
    out->length = output.used;
    WipeBytes(&set, sizeof set);
    return 1;
}
