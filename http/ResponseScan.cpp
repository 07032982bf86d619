/*
 * Stateless scanners over one byte range of a response.
 *
 * Every routine is a single forward pass bounded by the range it is given:
 * nothing here relies on a zero terminator in the data, and every index is
 * checked against the range length before it is read.
 *
 * Head grammar as read here (a line end is CR LF; a lone LF ends nothing):
 *
 *   head        = first-line CRLF *( field-line CRLF ) CRLF
 *   field-line  = name *( SP / HT ) ":" value *( CRLF ( SP / HT ) value )
 *
 * Content-Length value (every such field of the head, all numbers equal):
 *
 *   length      = *WS 1*DIGIT *WS *( "," *WS 1*DIGIT *WS )
 *
 * Chunk-size line (leading zeros do not count towards the eight digits):
 *
 *   chunk-line  = *WS *"0" 1*8HEXDIG *WS [ ";" extension ] CRLF
 */
#include "http/ResponseScan.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/TextNumber.h"

namespace {

const char CRLF[] = "\r\n";

int32_t PatternLength(const char* pattern)
{
    size_t length = strlen(pattern);
    return length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
}

int32_t SkipWhiteSpace(const char* data, int32_t from, int32_t end)
{
    while (from < end && IsHttpSpace(data[from]))
        from++;
    return from;
}
} // namespace

int32_t FindBytes(const char* data, int32_t length, const char* pattern)
{
    if (!data || !pattern || length < 1)
        return -1;
    int32_t m = PatternLength(pattern);
    if (m == 0 || m > length)
        return -1;
    /* A candidate must leave room for the whole pattern, so the first-byte
     * search covers only the offsets 0 .. length - m. */
    const int32_t lastStart = length - m;
    int32_t from = 0;
    while (from <= lastStart) {
        const void* hit =
            memchr(data + from, pattern[0], static_cast<size_t>(lastStart - from + 1));
        if (!hit)
            return -1;
        int32_t candidate = static_cast<int32_t>(static_cast<const char*>(hit) - data);
        if (memcmp(data + candidate + 1, pattern + 1, static_cast<size_t>(m - 1)) == 0)
            return candidate;
        from = candidate + 1;
    }
    return -1;
}

int32_t FindBytesNoCase(const char* data, int32_t length, const char* pattern)
{
    if (!data || !pattern || length < 1)
        return -1;
    int32_t m = PatternLength(pattern);
    if (m == 0 || m > length)
        return -1;
    const int32_t lastStart = length - m;
    const char first = AsciiLower(pattern[0]);
    for (int32_t i = 0; i <= lastStart; i++) {
        if (AsciiLower(data[i]) == first && AsciiEqualNoCase(data + i + 1, pattern + 1, m - 1))
            return i;
    }
    return -1;
}

int32_t TokenLength(const char* data, int32_t length)
{
    if (!data)
        return -1;
    bool quoted = false;
    bool escaped = false;
    for (int32_t i = 0; i < length; i++) {
        char c = data[i];
        if (c == '"') {
            if (escaped)
                escaped = false;
            else
                quoted = !quoted;
        } else if (c == '\\') {
            escaped = !escaped;
        } else if (!quoted && !escaped && IsHttpSpace(c)) {
            return i;
        } else {
            escaped = false;
        }
    }
    return -1;
}

int TokenEqualsNoCase(const char* token, int32_t length, const char* word)
{
    if (!token || !word || length < 0)
        return 0;
    if (PatternLength(word) != length)
        return 0;
    return AsciiEqualNoCase(token, word, length) ? 1 : 0;
}

namespace {

/*
 * Length of the field that starts at data[start], whose name is nameLength
 * bytes: up to the line end that is not followed by SP or HT. -1 when that
 * line end is not inside the range.
 */
int32_t FieldLengthAt(const char* data, int32_t length, int32_t start, int32_t nameLength)
{
    int32_t from = start + nameLength;
    for (;;) {
        int32_t lineEnd = FindBytes(data + from, length - from, CRLF);
        if (lineEnd < 0)
            return -1;
        lineEnd += from;
        int32_t next = lineEnd + 2;
        if (next >= length || !IsBlank(data[next]))
            return lineEnd - start;
        from = next;
    }
}

/* True when data[start..] begins with the name, then SP/HT, then a colon,
 * all on the same line. */
bool FieldNameAt(const char* data, int32_t length, int32_t start, const char* name,
                 int32_t nameLength)
{
    if (length - start < nameLength || !AsciiEqualNoCase(data + start, name, nameLength))
        return false;
    int32_t i = start + nameLength;
    while (i < length && IsBlank(data[i]))
        i++;
    return i < length && data[i] == ':';
}
} // namespace

int FindHeaderField(const char* data, int32_t length, const char* name, int32_t* nameOffset,
                    int32_t* fieldLength)
{
    if (!data || !name || length < 1)
        return 0;
    int32_t nameLength = PatternLength(name);
    if (nameLength == 0)
        return 0;
    /* Walk line starts: each follows a CR LF. The first line of the range is
     * skipped; an empty line is the end of the head, beyond which no field
     * stands. */
    int32_t from = 0;
    for (;;) {
        int32_t lineEnd = FindBytes(data + from, length - from, CRLF);
        if (lineEnd < 0)
            return 0;
        int32_t start = from + lineEnd + 2;
        if (start >= length)
            return 0;
        if (length - start >= 2 && data[start] == '\r' && data[start + 1] == '\n')
            return 0;
        if (FieldNameAt(data, length, start, name, nameLength)) {
            int32_t field = FieldLengthAt(data, length, start, nameLength);
            if (field < 0)
                return 0;
            if (nameOffset)
                *nameOffset = start;
            if (fieldLength)
                *fieldLength = field;
            return 1;
        }
        from = start;
    }
}

int ParseStatusCode(const char* data, int32_t length, int* status)
{
    if (!data || length < 1)
        return 0;
    /* Only the first line, and only once its line end has arrived. */
    int32_t end = FindBytes(data, length, CRLF);
    if (end < 4 || !AsciiEqualNoCase(data, "HTTP", 4))
        return 0;
    int32_t i = SkipWhiteSpace(data, 4, end);
    if (i >= end || data[i] != '/')
        return 0;
    int32_t version = TokenLength(data + i, end - i);
    if (version < 0)
        return 0;
    i = SkipWhiteSpace(data, i + version, end);
    if (end - i < 3)
        return 0;
    if (end - i > 3 && !IsHttpSpace(data[i + 3]))
        return 0;
    if (status)
        *status = static_cast<int>(ParseTextNumberRange(data + i, 3));
    return 1;
}

/* The significant digits of a decimal number in the data: where they start
 * and how many there are ("000" has the one digit "0"). Two numbers are the
 * same exactly when these are, however many digits they have. */
struct DecimalDigits {
    int32_t start;
    int32_t count;
};

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* Reads one number of a list at data[from..end): white space, digits, white
 * space. Returns the offset behind it, or -1 when there is no digit. */
int32_t ReadDecimal(const char* data, int32_t from, int32_t end, DecimalDigits* digits)
{
    int32_t i = SkipWhiteSpace(data, from, end);
    const int32_t first = i;
    while (i < end && data[i] == '0')
        i++;
    const int32_t significant = i;
    while (i < end && IsDigit(data[i]))
        i++;
    if (i == first)
        return -1;
    digits->start = significant < i ? significant : i - 1;
    digits->count = i - digits->start;
    return SkipWhiteSpace(data, i, end);
}

bool SameDigits(const char* data, const DecimalDigits& a, const DecimalDigits& b)
{
    return a.count == b.count &&
           memcmp(data + a.start, data + b.start, static_cast<size_t>(a.count)) == 0;
}

/* Reads the list of numbers data[from..end) of one field. Each must equal
 * *first, which the first number of the head sets (count 0 until then). */
bool ReadLengthList(const char* data, int32_t from, int32_t end, DecimalDigits* first)
{
    for (int32_t i = from;;) {
        DecimalDigits digits = {0, 0};
        i = ReadDecimal(data, i, end, &digits);
        if (i < 0)
            return false;
        if (first->count == 0)
            *first = digits;
        else if (!SameDigits(data, *first, digits))
            return false;
        if (i == end)
            return true;
        if (data[i] != ',')
            return false;
        i++;
    }
}
} // namespace

/* Every number of 18 significant digits fits 64 bits; one of 19 may not, and
 * nothing that large is a real length, so it counts as INT64_MAX. */
enum { INT64_EXACT_DIGITS = 18 };

namespace {

int64_t DecimalValue(const char* data, const DecimalDigits& digits)
{
    if (digits.count > INT64_EXACT_DIGITS)
        return INT64_MAX;
    int64_t value = 0;
    for (int32_t i = 0; i < digits.count; i++)
        value = value * 10 + (data[digits.start + i] - '0');
    return value;
}
} // namespace

ContentLengthResult ParseContentLength64(const char* data, int32_t length, int64_t* value)
{
    /* A field that cannot be read is not skipped: a length this scanner
     * misreads would frame the body differently from its sender, so the
     * caller refuses the response instead. */
    const char name[] = "Content-Length";
    DecimalDigits first = {0, 0};
    int32_t from = 0;
    while (from < length) {
        int32_t offset = 0;
        int32_t field = 0;
        if (!FindHeaderField(data + from, length - from, name, &offset, &field))
            break;
        const int32_t fieldEnd = from + offset + field;
        const int32_t colon = SkipWhiteSpace(data, from + offset + PatternLength(name), fieldEnd);
        if (colon >= fieldEnd || data[colon] != ':' ||
            !ReadLengthList(data, colon + 1, fieldEnd, &first))
            return CONTENT_LENGTH_INVALID;
        from = fieldEnd; /* the line end of this field: the next search starts there */
    }
    if (first.count == 0)
        return CONTENT_LENGTH_ABSENT;
    if (value)
        *value = DecimalValue(data, first);
    return CONTENT_LENGTH_FOUND;
}

ContentLengthResult ParseContentLength(const char* data, int32_t length, int32_t* value)
{
    int64_t wide = 0;
    const ContentLengthResult found = ParseContentLength64(data, length, &wide);
    if (found == CONTENT_LENGTH_FOUND && value)
        *value = wide > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wide);
    return found;
}

namespace {

/* Whether the value data[i..end) of one Transfer-Encoding field lists
 * chunked. Codings are separated by white space; one trailing comma belongs
 * to the separator, so "gzip, chunked" lists chunked and "gzip,chunked" is a
 * single unknown coding. */
int ListsChunked(const char* data, int32_t i, int32_t end)
{
    while (i < end) {
        int32_t token = TokenLength(data + i, end - i);
        if (token < 0)
            token = end - i;
        int32_t word = token;
        if (word > 0 && data[i + word - 1] == ',')
            word--;
        if (TokenEqualsNoCase(data + i, word, "chunked"))
            return 1;
        i = SkipWhiteSpace(data, i + token, end);
    }
    return 0;
}
} // namespace

int IsChunked(const char* data, int32_t length)
{
    /* Every Transfer-Encoding field counts: a later field that adds chunked
     * still frames the body, so its chunk lines never end up in it. */
    const char name[] = "Transfer-Encoding";
    int32_t from = 0;
    while (from < length) {
        int32_t offset = 0;
        int32_t field = 0;
        if (!FindHeaderField(data + from, length - from, name, &offset, &field))
            return 0;
        const int32_t fieldEnd = from + offset + field;
        int32_t i = SkipWhiteSpace(data, from + offset + PatternLength(name), fieldEnd);
        if (i < fieldEnd && data[i] == ':' &&
            ListsChunked(data, SkipWhiteSpace(data, i + 1, fieldEnd), fieldEnd))
            return 1;
        from = fieldEnd; /* the line end of this field: the next search starts there */
    }
    return 0;
}

/* Longest chunk size accepted, in hexadecimal digits after any leading
 * zeros: every count of the decoders is 32 bits. */
enum { CHUNK_SIZE_MAX_DIGITS = 8 };

ChunkSizeResult ParseChunkSize(const char* data, int32_t length, int32_t* lineLength,
                               uint32_t* size)
{
    if (!data || length < 1)
        return CHUNK_SIZE_INCOMPLETE;
    int32_t window = length < CHUNK_LINE_MAX ? length : CHUNK_LINE_MAX;
    int32_t end = FindBytes(data, window, CRLF);
    if (end < 0)
        return length >= CHUNK_LINE_MAX ? CHUNK_SIZE_INVALID : CHUNK_SIZE_INCOMPLETE;

    const void* semicolon = memchr(data, ';', static_cast<size_t>(end));
    int32_t sizeEnd =
        semicolon ? static_cast<int32_t>(static_cast<const char*>(semicolon) - data) : end;

    int32_t i = SkipWhiteSpace(data, 0, sizeEnd);
    const int32_t first = i;
    while (i < sizeEnd && data[i] == '0')
        i++;
    uint32_t value = 0;
    int32_t digits = 0;
    for (; i < sizeEnd && AsciiHexValue(data[i]) >= 0; i++, digits++) {
        if (digits == CHUNK_SIZE_MAX_DIGITS)
            return CHUNK_SIZE_INVALID;
        value = (value << 4) | static_cast<uint32_t>(AsciiHexValue(data[i]));
    }
    if (i == first)
        return CHUNK_SIZE_INVALID;
    if (SkipWhiteSpace(data, i, sizeEnd) != sizeEnd)
        return CHUNK_SIZE_INVALID;
    if (lineLength)
        *lineLength = end + 2;
    if (size)
        *size = value;
    return CHUNK_SIZE_FOUND;
}
