/* Random responses through the challenge parser: no read beyond the input, no
 * leak, and every stored slot well formed. Random bytes seldom spell a field
 * name, so two marker bytes expand into the texts that reach the deeper
 * paths: 0x01 into a line end and the field name, 0x02 into the blank line. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "http/Challenges.h"

namespace {

const char STATUS_LINE[] = "HTTP/1.1 407 Proxy Authentication Required";
const char FIELD_START[] = "\r\nProxy-Authenticate:";
const char HEAD_END[] = "\r\n\r\n";

std::string Expand(const uint8_t* data, size_t size)
{
    std::string text = STATUS_LINE;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0x01)
            text += FIELD_START;
        else if (data[i] == 0x02)
            text += HEAD_END;
        else
            text += static_cast<char>(data[i]);
    }
    return text;
}

void Check(const char* bytes, size_t size)
{
    if (size > INT32_MAX)
        return;
    /* Exactly the response's size, so that ASan sees any overread. */
    char* response = static_cast<char*>(malloc(size ? size : 1));
    if (!response)
        return;
    memcpy(response, bytes, size);
    ChallengeList* list = nullptr;
    ParseProxyChallenges(response, static_cast<int32_t>(size), &list);
    if (list) {
        for (int k = 0; k < CHALLENGE_SLOTS; k++) {
            if (list->schemeName[k] && strlen(list->schemeName[k]) > size)
                abort();
            if (list->token[k].length > size || (!list->token[k].data && list->token[k].length))
                abort();
        }
    }
    FreeChallengeList(list);
    free(response);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Check(reinterpret_cast<const char*>(data), size);
    const std::string expanded = Expand(data, size);
    Check(expanded.data(), expanded.size());
    return 0;
}
