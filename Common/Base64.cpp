#include "Common/Base64.h"

#include <stdlib.h>

#include "Common/ByteBuffer.h"

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char PAD = '=';

/* A text may end in at most "==": one group of 4 carries at least 1 byte. */
const uint32_t MAX_PADS = 2;

/* The 6-bit value of a character of the standard alphabet, or -1. */
int StandardValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

/* Writes the characters of one group of 1 to 3 bytes, padded to 4. */
void EncodeGroup(const unsigned char* in, uint32_t count, char* out)
{
    // Bytes beyond count are not read and stand as zero bits: the single byte 0x4D gives 0x4D0000,
    // so indexes 19 and 16, hence "TQ==".
    const uint32_t bits = static_cast<uint32_t>(in[0]) << 16 |
                          (count > 1 ? static_cast<uint32_t>(in[1]) << 8 : 0) |
                          (count > 2 ? static_cast<uint32_t>(in[2]) : 0);
    out[0] = ALPHABET[bits >> 18 & 0x3F];
    out[1] = ALPHABET[bits >> 12 & 0x3F];
    out[2] = count > 1 ? ALPHABET[bits >> 6 & 0x3F] : PAD;
    out[3] = count > 2 ? ALPHABET[bits & 0x3F] : PAD;
}

/* The 24 bits of four characters, first character most significant. */
uint32_t GroupBits(const char* in)
{
    return Base64DecodeChar(in[0]) << 18 | Base64DecodeChar(in[1]) << 12 |
           Base64DecodeChar(in[2]) << 6 | Base64DecodeChar(in[3]);
}

/* 1 when there is a text of one or more groups of 4 characters. */
bool IsWholeGroups(uint32_t length, const char* text)
{
    return text && length != 0 && length % 4 == 0;
}

/* The bytes one group of 4 characters gives: 3, one fewer for each '='. */
uint32_t GroupBytes(const char* in)
{
    uint32_t pads = 0;
    for (int k = 0; k < 4; k++)
        pads += in[k] == PAD;
    return 3 - (pads > MAX_PADS ? MAX_PADS : pads);
}

/* Number of trailing '=' of a text whose length is a positive multiple of 4,
 * or MAX_PADS + 1 when the padding is not acceptable: after the first '='
 * only '=' may follow. */
uint32_t CountPads(uint32_t length, const char* text)
{
    // Without padding first stays at length, so the second loop is skipped and the result is 0.
    uint32_t first = length;
    for (uint32_t i = 0; i < length; i++) {
        if (text[i] == PAD) {
            first = i;
            break;
        }
    }
    for (uint32_t i = first; i < length; i++) {
        if (text[i] != PAD)
            return MAX_PADS + 1;
    }
    return length - first;
}

} // namespace

uint32_t Base64EncodedLength(uint32_t inputLength)
{
    if (inputLength > BASE64_MAX_INPUT)
        return 0;
    // Dividing before rounding up keeps the sum from wrapping near the limit: 4 bytes give (1 + 1)
    // * 4 = 8.
    return (inputLength / 3 + (inputLength % 3 != 0)) * 4;
}

int Base64Encode(const ByteBuffer* input, ByteBuffer* output)
{
    // Cleared before the input's length is read, so input and output must be different records.
    output->length = 0;
    const uint32_t n = input->length;
    if (n > BASE64_MAX_INPUT)
        return 0;
    const unsigned char* in = input->data;
    char* out = reinterpret_cast<char*>(output->data);
    uint32_t done = 0;
    for (; n - done >= 3; done += 3, out += 4)
        EncodeGroup(in + done, 3, out);
    if (done < n)
        EncodeGroup(in + done, n - done, out);
    output->length = Base64EncodedLength(n);
    return 1;
}

int Base64EncodeToString(const ByteBuffer* input, char** text)
{
    *text = nullptr;
    if (input->length > BASE64_MAX_INPUT)
        return 0;
    const size_t size = static_cast<size_t>(Base64EncodedLength(input->length)) + 1;
    char* result = static_cast<char*>(malloc(size));
    if (!result)
        return 0;
    // Only borrows result for the call; the limit was checked above, so the encoding cannot be
    // refused here.
    ByteBuffer coded = {0, reinterpret_cast<unsigned char*>(result)};
    Base64Encode(input, &coded);
    result[coded.length] = '\0';
    *text = result;
    return 1;
}

unsigned Base64DecodeChar(char c)
{
    const int value = StandardValue(c);
    return value < 0 ? 0 : static_cast<unsigned>(value);
}

int Base64CharValue(char c)
{
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return StandardValue(c);
}

int Base64Decode(uint32_t length, const char* text, ByteBuffer* output)
{
    if (!IsWholeGroups(length, text))
        return 0;
    const uint32_t pads = CountPads(length, text);
    if (pads > MAX_PADS)
        return 0;
    ByteBuffer decoded = {0, nullptr};
    const uint32_t size = length / 4 * 3 - pads;
    if (!AllocateByteBuffer(&decoded, size))
        return 0;
    Base64DecodeInto(length, text, size, &decoded);
    *output = decoded;
    return 1;
}

int Base64DecodeInto(uint32_t length, const char* text, uint32_t room, ByteBuffer* output)
{
    output->length = 0;
    if (!IsWholeGroups(length, text))
        return 0;
    unsigned char* out = output->data;
    uint32_t written = 0;
    for (uint32_t at = 0; at < length && written < room; at += 4) {
        const uint32_t bits = GroupBits(text + at);
        const uint32_t bytes = GroupBytes(text + at);
        for (uint32_t k = 0; k < bytes && written < room; k++)
            out[written++] = static_cast<unsigned char>(bits >> (16 - 8 * k));
    }
    output->length = written;
    return 1;
}
