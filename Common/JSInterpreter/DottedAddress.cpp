#include "Common/JSInterpreter/DottedAddress.h"

#include <string.h>

int ReadDottedAddress(const char* text, uint32_t* address)
{
    if (!text)
        return 0;
    unsigned char bytes[4];
    const char* at = text;
    for (int part = 0; part < 4; part++) {
        if (part > 0 && *at++ != '.')
            return 0;
        unsigned value = 0;
        int digits = 0;
        while (*at >= '0' && *at <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(*at++ - '0');
            digits++;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return 0;
        bytes[part] = static_cast<unsigned char>(value);
    }
    if (*at != 0)
        return 0;
    memcpy(address, bytes, 4);
    return 1;
}
