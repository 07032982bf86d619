#include "Common/ShownBase64.h"

#include <stdlib.h>
#include <string.h>

#include "Common/Base64.h"
#include "Common/Wipe.h"
#include "Orvisto.h"

int EncodeShownBase64(const unsigned char* data, uint32_t length, const MaskSecrets* secrets,
                      uint32_t room, char** text)
{
    /* A multiple of 3 bytes, so its base64 is the start of the base64 of
     * all; one group more than fills the room, so what is shown is cut
     * exactly where the whole encoding would be cut. */
    const uint32_t enough = 3 * ((room + 3) / 4) + 3;
    ByteBuffer shown = {0, nullptr};
    if (!MaskCredentials(data, length, secrets, enough, &shown))
        return 0;
    const int encoded = Base64EncodeToString(&shown, text);
    WipeAndFreeByteBuffer(&shown);
    return encoded;
}

void FreeShownBase64(char* text)
{
    if (!text)
        return;
    WipeBytes(text, strlen(text));
    free(text);
}
