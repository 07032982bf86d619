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
 *   3. does a secret start here (longest first)? write the marker and jump
 *      past it;
 *   4. otherwise copy the byte.
 * Every look-ahead reads the whole input, not only what will show, so a
 * secret cut by the output limit is still recognised.
 */
#include "CredentialMask.h"

#include <string.h>

#include "AuthorizationHeader.h"
#include "Base64.h"
#include "ByteBuffer.h"

namespace {

/* The field names whose values are hidden: "Authorization" and
 * "Proxy-Authorization" both end in this. */
const char AUTHORIZATION_NAME[] = "authorization";
const uint32_t AUTHORIZATION_NAME_LENGTH = sizeof AUTHORIZATION_NAME - 1;

/* The longest "user:password" that is ever sent; longer credentials are
 * refused before sending, so they need no base64 form here. */
const uint32_t CREDENTIALS_TEXT_MAX = BASIC_CREDENTIALS_SIZE - 1;
const uint32_t CREDENTIALS_CODED_MAX = (CREDENTIALS_TEXT_MAX + 2) / 3 * 4;

/* A scheme word kept in front of a hidden value: letters and '-' only, so
 * that a bare base64 token is never taken for one. Scheme names are short. */
const uint32_t SCHEME_WORD_MAX = 16;

/* The password, base64("user:password") and base64(password). */
const int SECRETS_MAX = 3;

struct Secret {
    const unsigned char* bytes;
    uint32_t length;
};

/* The secrets of one call and the storage of their base64 forms. */
struct SecretSet {
    Secret secret[SECRETS_MAX];
    int count;
    unsigned char credentialsCoded[CREDENTIALS_CODED_MAX];
    unsigned char passwordCoded[CREDENTIALS_CODED_MAX];
};

struct Output {
    unsigned char* data;
    uint32_t used;
    uint32_t limit;
};

unsigned char LowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(unsigned char c)
{
    return c == '\r' || c == '\n';
}

bool IsSchemeChar(unsigned char c)
{
    c = LowerAscii(c);
    return (c >= 'a' && c <= 'z') || c == '-';
}

void AddSecret(SecretSet* set, const unsigned char* bytes, uint32_t length)
{
    if (length == 0)
        return;
    /* Longest first: a password inside the base64 of the credentials must
     * not leave the rest of them showing. */
    int at = set->count;
    while (at > 0 && set->secret[at - 1].length < length) {
        set->secret[at] = set->secret[at - 1];
        at--;
    }
    set->secret[at].bytes = bytes;
    set->secret[at].length = length;
    set->count++;
}

/* Base64 of text (length bytes) into coded; its length, or 0 when it is too
 * long to have been sent. */
uint32_t EncodeSecret(const unsigned char* text, uint32_t length, unsigned char* coded)
{
    if (length == 0 || length > CREDENTIALS_TEXT_MAX)
        return 0;
    ByteBuffer input = {length, const_cast<unsigned char*>(text)};
    ByteBuffer output = {0, coded};
    return Base64Encode(&input, &output) ? output.length : 0;
}

void CollectSecrets(const MaskSecrets* secrets, SecretSet* set)
{
    set->count = 0;
    if (!secrets)
        return;
    const char* user = secrets->user ? secrets->user : "";
    const char* password = secrets->password ? secrets->password : "";
    const size_t userLength = strlen(user);
    const size_t passwordLength = strlen(password);

    if (userLength + passwordLength > 0 &&
        userLength + 1 + passwordLength <= CREDENTIALS_TEXT_MAX) {
        unsigned char text[CREDENTIALS_TEXT_MAX];
        memcpy(text, user, userLength);
        text[userLength] = ':';
        memcpy(text + userLength + 1, password, passwordLength);
        const uint32_t textLength = static_cast<uint32_t>(userLength + 1 + passwordLength);
        AddSecret(set, set->credentialsCoded,
                  EncodeSecret(text, textLength, set->credentialsCoded));
        WipeBytes(text, sizeof text);
    }
    if (passwordLength > 0 && passwordLength <= UINT32_MAX) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(password);
        AddSecret(set, bytes, static_cast<uint32_t>(passwordLength));
        AddSecret(set, set->passwordCoded,
                  EncodeSecret(bytes, static_cast<uint32_t>(passwordLength),
                               set->passwordCoded));
    }
}

/* The length of the secret that starts at data[at], or 0. */
uint32_t SecretAt(const SecretSet& set, const unsigned char* data, uint32_t length, uint32_t at)
{
    for (int i = 0; i < set.count; i++) {
        const Secret& s = set.secret[i];
        if (s.length <= length - at && memcmp(data + at, s.bytes, s.length) == 0)
            return s.length;
    }
    return 0;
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
int FieldValueAt(const unsigned char* data, uint32_t length, uint32_t at,
                 uint32_t* valueStart, uint32_t* valueEnd)
{
    if (length - at < AUTHORIZATION_NAME_LENGTH)
        return 0;
    for (uint32_t i = 0; i < AUTHORIZATION_NAME_LENGTH; i++) {
        if (LowerAscii(data[at + i]) != static_cast<unsigned char>(AUTHORIZATION_NAME[i]))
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

void WipeBytes(void* block, size_t length)
{
    /* Stores through a volatile pointer are side effects: they stay even
     * when the block is freed right after. */
    volatile unsigned char* p = static_cast<volatile unsigned char*>(block);
    while (length--)
        *p++ = 0;
}

int MaskCredentials(const unsigned char* data, uint32_t length, const MaskSecrets* secrets,
                    uint32_t outLimit, ByteBuffer* out)
{
    out->length = 0;
    out->data = nullptr;
    if (!data)
        length = 0;
    /* Each marker stands for at least one byte, so no byte grows into more
     * than a marker. */
    const uint64_t most = uint64_t(length) * MASK_MARKER_LENGTH;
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

void FreeMaskedCopy(ByteBuffer* copy)
{
    if (copy->data)
        WipeBytes(copy->data, copy->length);
    FreeByteBuffer(copy);
}
