/* Random texts through the decoder; what decodes must encode back to a text
 * of the same length, and random bytes must survive a round trip. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "Common/Base64.h"
#include "Common/ByteBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > BASE64_MAX_INPUT)
        return 0;
    /* Exactly the input's size, so that ASan sees any overread. */
    char* text = static_cast<char*>(malloc(size ? size : 1));
    if (!text)
        return 0;
    memcpy(text, data, size);

    ByteBuffer decoded = {0, nullptr};
    if (Base64Decode((uint32_t)size, text, &decoded)) {
        if (size == 0 || size % 4 != 0 || decoded.length > size / 4 * 3)
            abort();
        char* again = nullptr;
        if (Base64EncodeToString(&decoded, &again) && strlen(again) != size)
            abort();
        free(again);
        FreeByteBuffer(&decoded);
    }

    ByteBuffer input = {(uint32_t)size, reinterpret_cast<unsigned char*>(text)};
    char* coded = nullptr;
    if (Base64EncodeToString(&input, &coded)) {
        ByteBuffer back = {0, nullptr};
        const uint32_t codedLength = (uint32_t)strlen(coded);
        if (codedLength != Base64EncodedLength((uint32_t)size))
            abort();
        if (size > 0) {
            if (!Base64Decode(codedLength, coded, &back) || back.length != size ||
                memcmp(back.data, text, size) != 0)
                abort();
            FreeByteBuffer(&back);
        }
        free(coded);
    }
    free(text);
    return 0;
}
