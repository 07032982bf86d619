/*
 * The ErrorText rule over arbitrary capacities and messages, for the plain,
 * the formatted and the appending writer. Each buffer is exactly its
 * capacity, filled with a marker byte first, so that both a write beyond it
 * and a write where the rule puts nothing are seen.
 */
#include <stdint.h>
#include <string.h>

#include <string>

#include "Common/ErrorText.h"
#include "FuzzCheck.h"

namespace {

const unsigned char MARK = 0xA7;

/* What the rule leaves in a buffer of room bytes that held only marks. */
std::string Expected(const std::string& message, uint32_t room, bool* whole)
{
    *whole = room > 4 && room >= message.size() + 4;
    if (*whole)
        return message + '\0' + std::string(room - message.size() - 1, static_cast<char>(MARK));
    if (room <= 4)
        return std::string(room, static_cast<char>(MARK));
    return message.substr(0, room - 4) + std::string("...", 4);
}

char* MarkedBuffer(uint32_t capacity)
{
    char* buffer = static_cast<char*>(malloc(capacity ? capacity : 1));
    FUZZ_CHECK(buffer);
    memset(buffer, MARK, capacity);
    return buffer;
}

void CheckSet(const std::string& message, uint32_t capacity)
{
    bool whole = false;
    const std::string expected = Expected(message, capacity, &whole);

    char* buffer = MarkedBuffer(capacity);
    const int plain = SetErrorText(buffer, capacity, message.c_str());
    /* An empty message in a buffer of exactly 4 bytes meets both clauses of
     * the rule ("whole" and "nothing"); the plain writer takes it whole. */
    if (capacity == 4 && message.empty())
        FUZZ_CHECK(plain == 1 && buffer[0] == 0);
    else
        FUZZ_CHECK(plain == (whole ? 1 : 0) && memcmp(buffer, expected.data(), capacity) == 0);

    /* The formatted writer measures the formatted text; past its stack buffer
     * it takes a heap copy. */
    memset(buffer, MARK, capacity);
    const ErrorText error = {buffer, capacity};
    FUZZ_CHECK(SetErrorTextF(error, "%s", message.c_str()) == (whole ? 1 : 0));
    FUZZ_CHECK(memcmp(buffer, expected.data(), capacity) == 0);
    free(buffer);
}

void CheckAppend(const std::string& first, const std::string& second, uint32_t capacity)
{
    bool whole = false;
    Expected(first, capacity, &whole);
    if (!whole)
        return; /* appending is defined only behind a whole first message */
    char* buffer = MarkedBuffer(capacity);
    FUZZ_CHECK(SetErrorText(buffer, capacity, first.c_str()));
    AppendErrorText(buffer, capacity, second.c_str());
    const uint32_t room = capacity - static_cast<uint32_t>(first.size());
    bool secondWhole = false;
    std::string expected = Expected(second, room, &secondWhole);
    /* With no room for a cut mark the first message keeps its own zero. */
    if (room <= 4)
        expected = std::string(1, '\0') + std::string(room - 1, static_cast<char>(MARK));
    FUZZ_CHECK(memcmp(buffer, first.data(), first.size()) == 0);
    FUZZ_CHECK(memcmp(buffer + first.size(), expected.data(), room) == 0);
    free(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 3 || size > 8192)
        return 0;
    const uint32_t capacity = (uint32_t(input[0]) << 8 | input[1]) % 4200;
    const uint8_t cut = input[2];
    /* Zero bytes end a message; two messages split at the first one. */
    const std::string rest(reinterpret_cast<const char*>(input + 3), size - 3);
    const size_t zero = rest.find('\0');
    const std::string first = rest.substr(0, zero);
    const std::string second = zero == std::string::npos
                                   ? std::string(rest, rest.size() * cut / 256)
                                   : std::string(rest.c_str() + zero + 1);
    CheckSet(first, capacity);
    CheckAppend(first, second, capacity);
    FUZZ_CHECK(SetErrorText(nullptr, capacity, first.c_str()) == 0);
    return 0;
}
