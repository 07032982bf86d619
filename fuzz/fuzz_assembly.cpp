/*
 * The response assembly fed with arbitrary bytes in arbitrary pieces, ending
 * with the peer's close. The first input bytes choose the piece sizes; the
 * rest is the response. The same response fed whole must give the same
 * status, and what the pieces leave held must be the start of what the
 * whole feed holds (only bytes behind a Content-Length body may differ in
 * count, as a receive keeps whatever arrived with it).
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ResponseAssembly.h"

static void Check(bool condition)
{
    if (!condition)
        abort();
}

struct Result {
    int status;
    std::string held;
    std::string body;
    bool hasBody;
};

/* Small piece sizes from a seed, so that every split point gets its turn. */
struct Pieces {
    uint32_t state;
    uint32_t largest;
    size_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return 1 + state % largest;
    }
};

static void CheckInvariants(const ResponseAssembly& a)
{
    Check(a.data != nullptr);
    Check(a.held >= 0 && a.held <= a.capacity);
    Check(a.headLength == -1 || (a.headLength >= 4 && a.headLength <= a.held));
    int32_t offset = 0;
    int32_t length = 0;
    if (LocateResponseBody(&a, &offset, &length))
        Check(offset == a.headLength && length >= 0 && int64_t(offset) + length <= a.held);
}

static Result Feed(const char* response, size_t size, Pieces* pieces)
{
    Result result = {ASSEMBLY_MORE, std::string(), std::string(), false};
    ResponseAssembly a;
    if (!StartResponseAssembly(&a))
        abort();
    size_t fed = 0;
    while (fed < size && result.status == ASSEMBLY_MORE) {
        char* space = nullptr;
        int32_t room = 0;
        Check(ReserveResponseSpace(&a, &space, &room) == 1);
        Check(room > 0 && space == a.data + a.held && room == a.capacity - a.held);
        size_t count = pieces ? pieces->Next() : size - fed;
        if (count > size - fed)
            count = size - fed;
        if (count > size_t(room))
            count = size_t(room);
        memcpy(space, response + fed, count);
        fed += count;
        result.status = AddReceivedBytes(&a, int32_t(count));
        CheckInvariants(a);
    }
    if (result.status == ASSEMBLY_MORE)
        result.status = AddReceivedBytes(&a, 0);
    Check(result.status != ASSEMBLY_MORE);
    Check(AddReceivedBytes(&a, 0) == result.status);
    CheckInvariants(a);

    result.held.assign(a.data, size_t(a.held));
    int32_t offset = 0;
    int32_t length = 0;
    result.hasBody = LocateResponseBody(&a, &offset, &length) == 1;
    if (result.hasBody)
        result.body.assign(a.data + offset, size_t(length));

    ByteBuffer out = {0, nullptr};
    if (TakeResponseBody(&a, &out)) {
        Check(result.hasBody && out.length == result.body.size() &&
              memcmp(out.data, result.body.data(), out.length) == 0);
        free(out.data);
    } else {
        Check(!result.hasBody || result.body.empty());
    }
    EndResponseAssembly(&a);
    return result;
}

static bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 5 || size > 1 << 20)
        return 0;
    Pieces pieces;
    memcpy(&pieces.state, input, 4);
    pieces.state |= 1; /* xorshift needs a non-zero state */
    pieces.largest = 1 + input[4] % 64;

    const char* response = reinterpret_cast<const char*>(input + 5);
    const size_t length = size - 5;
    Result whole = Feed(response, length, nullptr);
    Result cut = Feed(response, length, &pieces);
    Check(cut.status == whole.status);
    Check(StartsWith(whole.held, cut.held));
    Check(cut.hasBody == whole.hasBody);
    Check(StartsWith(whole.body, cut.body));
    return 0;
}
