#include "http/Challenges.h"

#include <stdlib.h>
#include <string.h>

#include "Common/AsciiText.h"
#include "Common/Base64.h"
#include "Common/ByteBuffer.h"
#include "http/ResponseScan.h"

namespace {

const char CHALLENGE_FIELD[] = "Proxy-Authenticate";
const char HEAD_END[] = "\r\n\r\n";

/* A run of bytes inside the response. */
struct Span {
    const char* data;
    int32_t length;
};

Span SkipLeadingSpace(Span s)
{
    while (s.length > 0 && IsHttpSpace(*s.data)) {
        s.data++;
        s.length--;
    }
    return s;
}

/* Cuts the leading token off s (the TokenLength rule), without the white
 * space that may trail it, so that "NTLM , Negotiate" names NTLM. */
Span TakeToken(Span* s)
{
    int32_t end = TokenLength(s->data, s->length);
    if (end < 0)
        end = s->length;
    Span token = {s->data, end};
    while (token.length > 0 && IsHttpSpace(token.data[token.length - 1]))
        token.length--;
    s->data += end;
    s->length -= end;
    *s = SkipLeadingSpace(*s);
    return token;
}

char* CopySpan(Span s)
{
    char* copy = static_cast<char*>(malloc(static_cast<size_t>(s.length) + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, s.data, static_cast<size_t>(s.length));
    copy[s.length] = '\0';
    return copy;
}

/* The slot being filled and the list, created with the first challenge. */
struct Parse {
    ChallengeList** list;
    int slot;
    int stopped; /* the list could not be created */
};

/* Stores a scheme name in the current slot, or the next one when the current
 * is taken. 1 when stored; 0 when the item is to be ignored. */
int StoreScheme(Parse* p, Span name)
{
    if (!*p->list) {
        *p->list = static_cast<ChallengeList*>(calloc(1, sizeof(ChallengeList)));
        if (!*p->list) {
            p->stopped = 1;
            return 0;
        }
    }
    ChallengeList* list = *p->list;
    if (p->slot < CHALLENGE_SLOTS && list->schemeName[p->slot])
        p->slot++;
    if (p->slot >= CHALLENGE_SLOTS)
        return 0;
    list->schemeName[p->slot] = CopySpan(name);
    return list->schemeName[p->slot] != nullptr;
}

/* Decodes challenge data into the current slot's token, or the next one when
 * the current is taken. Data that is not base64 leaves the slot empty. */
void StoreToken(Parse* p, Span data)
{
    ChallengeList* list = *p->list;
    if (p->slot < CHALLENGE_SLOTS && list->token[p->slot].data)
        p->slot++;
    if (p->slot >= CHALLENGE_SLOTS)
        return;
    ByteBuffer decoded = {0, nullptr};
    if (Base64Decode(static_cast<uint32_t>(data.length), data.data, &decoded))
        list->token[p->slot] = decoded;
}

/* One challenge's slots: the scheme name, and its data when there is any. 0
 * only when the list could not be made, which ends the walk. */
int StoreChallenge(const ChallengeText* challenge, void* context)
{
    Parse* p = static_cast<Parse*>(context);
    if (!StoreScheme(p, Span{challenge->scheme, challenge->schemeLength}))
        return !p->stopped;
    if (challenge->dataLength > 0)
        StoreToken(p, Span{challenge->data, challenge->dataLength});
    return 1;
}

/* One comma-separated item: a scheme name, then optional challenge data;
 * further tokens (parameters such as realm=) are not used. 0 when take
 * ended the walk. */
int ReadItem(Span item, TakeChallenge take, void* context)
{
    item = SkipLeadingSpace(item);
    if (item.length == 0)
        return 1;
    const Span name = TakeToken(&item);
    if (name.length == 0)
        return 1;
    const Span data = item.length > 0 ? TakeToken(&item) : Span{item.data, 0};
    const ChallengeText challenge = {name.data, name.length, data.data, data.length};
    return take(&challenge, context);
}

/* The value of one field (after the name): optional SP/HT, ':', then items
 * separated by ','. Folded continuation lines are white space to the items.
 * FindHeaderField found the field only because that colon is there, on the
 * name's own line, so it is stepped over without a test. 0 when take ended
 * the walk. */
int ReadFieldValue(Span value, TakeChallenge take, void* context)
{
    while (IsBlank(*value.data)) {
        value.data++;
        value.length--;
    }
    value.data++; /* the colon */
    value.length--;
    while (value.length > 0) {
        const void* comma = memchr(value.data, ',', static_cast<size_t>(value.length));
        const int32_t itemLength =
            comma ? static_cast<int32_t>(static_cast<const char*>(comma) - value.data)
                  : value.length;
        if (!ReadItem(Span{value.data, itemLength}, take, context))
            return 0;
        if (!comma)
            break;
        value.data += itemLength + 1;
        value.length -= itemLength + 1;
    }
    return 1;
}

} // namespace

void WalkChallenges(const char* head, int32_t length, const char* field, TakeChallenge take,
                    void* context)
{
    if (!head || length <= 0 || !field)
        return;
    const int32_t nameLength = static_cast<int32_t>(strlen(field));
    int32_t from = 0;
    int32_t nameOffset = 0;
    int32_t fieldLength = 0;
    while (FindHeaderField(head + from, length - from, field, &nameOffset, &fieldLength)) {
        /* FindHeaderField gives a name behind a CR LF and a field at least
         * as long as the name, so both spans below lie inside the head. */
        const char* name = head + from + nameOffset;
        if (!ReadFieldValue(Span{name + nameLength, fieldLength - nameLength}, take, context))
            return;
        /* The next search starts at the CR LF that ends this field. */
        from += nameOffset + fieldLength;
    }
}

void ParseProxyChallenges(const char* response, int32_t length, ChallengeList** list)
{
    if (!response || length <= 0 || !list)
        return;
    /* Only the head holds fields: a body may contain any text. */
    const int32_t headEnd = FindBytes(response, length, HEAD_END);
    if (headEnd < 0)
        return;
    const int32_t headLength = headEnd + static_cast<int32_t>(sizeof HEAD_END - 1);
    Parse p = {list, 0, 0};
    WalkChallenges(response, headLength, CHALLENGE_FIELD, StoreChallenge, &p);
}

void FreeChallengeList(ChallengeList* list)
{
    if (!list)
        return;
    for (int k = 0; k < CHALLENGE_SLOTS; k++) {
        free(list->schemeName[k]);
        FreeByteBuffer(&list->token[k]);
    }
    free(list);
}
