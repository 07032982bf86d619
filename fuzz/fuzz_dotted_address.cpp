/*
 * The dotted-address reader of isInNet against a plain reading of its rule:
 * exactly four dot-separated decimal numbers of one to three digits, each at
 * most 255, nothing else. What it accepts must be the address it names.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "Common/JSInterpreter/DottedAddress.h"
#include "FuzzCheck.h"

namespace {

bool Reference(const std::string& text, unsigned char bytes[4])
{
    size_t start = 0;
    for (int part = 0; part < 4; part++) {
        size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos)
            return false;
        const std::string number = text.substr(start, end - start);
        if (number.empty() || number.size() > 3 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int value = std::stoi(number);
        if (value > 255)
            return false;
        bytes[part] = static_cast<unsigned char>(value);
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const size_t length = strnlen(reinterpret_cast<const char*>(input), size);
    char* text = static_cast<char*>(malloc(length + 1));
    FUZZ_CHECK(text);
    memcpy(text, input, length);
    text[length] = 0;

    uint32_t address = 0xA5A5A5A5u;
    const int read = ReadDottedAddress(text, &address);
    unsigned char expected[4];
    const bool valid = Reference(text, expected);
    FUZZ_CHECK(read == (valid ? 1 : 0));
    if (read) {
        FUZZ_CHECK(memcmp(&address, expected, 4) == 0);
        /* The address written back in its shortest form reads the same. */
        char again[16];
        snprintf(again, sizeof again, "%u.%u.%u.%u", expected[0], expected[1], expected[2],
                 expected[3]);
        uint32_t second = 0;
        FUZZ_CHECK(ReadDottedAddress(again, &second) && second == address);
    } else {
        FUZZ_CHECK(address == 0xA5A5A5A5u);
    }
    free(text);
    return 0;
}
