#include "Common/BasicCredentials.h"

#include <stdio.h>

#include "Common/TextOrEmpty.h"

int FormatBasicCredentials(const char* user, const char* password, char* text, uint32_t* length)
{
    const int written =
        snprintf(text, BASIC_CREDENTIALS_SIZE, "%s:%s", TextOrEmpty(user), TextOrEmpty(password));
    if (written < 0 || written >= BASIC_CREDENTIALS_SIZE)
        return 0;
    *length = static_cast<uint32_t>(written);
    return 1;
}
