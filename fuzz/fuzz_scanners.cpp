/*
 * Every response scanner over arbitrary bytes. The range is a heap copy of
 * exactly the input, so AddressSanitizer reports any read beyond it; the
 * results are checked against the range they came from.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "FuzzCheck.h"
#include "http/ResponseScan.h"

namespace {

const char* const FIELD_NAMES[] = {"Content-Length", "Transfer-Encoding", "Proxy-Authenticate",
                                   "HTTP", "a"};

static void ScanSearches(const char* data, int32_t length, const char* pattern)
{
    const int32_t m = static_cast<int32_t>(strlen(pattern));
    const int32_t exact = FindBytes(data, length, pattern);
    if (exact >= 0)
        FUZZ_CHECK(exact + m <= length && memcmp(data + exact, pattern, size_t(m)) == 0);
    const int32_t folded = FindBytesNoCase(data, length, pattern);
    if (folded >= 0)
        FUZZ_CHECK(folded + m <= length);
    if (exact >= 0)
        FUZZ_CHECK(folded >= 0 && folded <= exact);
}

void ScanFields(const char* data, int32_t length)
{
    for (const char* name : FIELD_NAMES) {
        int32_t offset = -1;
        int32_t field = -1;
        if (FindHeaderField(data, length, name, &offset, &field))
            FUZZ_CHECK(offset >= 2 && field >= int32_t(strlen(name)) &&
                       offset + field <= length - 2);
    }
    int status = 0;
    int32_t value = 0;
    ParseStatusCode(data, length, &status);
    ParseContentLength(data, length, &value);
    IsChunked(data, length);
    const int32_t token = TokenLength(data, length);
    FUZZ_CHECK(token < length);
    TokenEqualsNoCase(data, length < 7 ? length : 7, "chunked");
}

void ScanChunkLine(const char* data, int32_t length)
{
    int32_t lineLength = -1;
    uint32_t size = 0;
    const int result = ParseChunkSize(data, length, &lineLength, &size);
    if (result == CHUNK_SIZE_FOUND)
        FUZZ_CHECK(lineLength >= 3 && lineLength <= length && lineLength <= CHUNK_LINE_MAX &&
                   data[lineLength - 2] == '\r' && data[lineLength - 1] == '\n');
    else
        FUZZ_CHECK(result == CHUNK_SIZE_INCOMPLETE || result == CHUNK_SIZE_INVALID);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size > 1 << 20)
        return 0;
    /* The first byte, when there is one, picks how many of the following
     * bytes form a search pattern; the rest is the range. */
    size_t patternLength = size ? input[0] % 8 : 0;
    if (patternLength + 1 > size)
        patternLength = 0;
    char pattern[8] = {0};
    if (size)
        memcpy(pattern, input + 1, patternLength);
    size_t skip = size ? 1 + patternLength : 0;
    const int32_t length = int32_t(size - skip);

    char* data = static_cast<char*>(malloc(length ? size_t(length) : 1));
    if (!data)
        return 0;
    memcpy(data, input + skip, size_t(length));

    pattern[strnlen(pattern, patternLength)] = 0;
    ScanSearches(data, length, pattern);
    ScanSearches(data, length, "\r\n\r\n");
    ScanFields(data, length);
    ScanChunkLine(data, length);
    free(data);
    return 0;
}
