// What the ErrorText rule leaves in a buffer, worked out the plain way: the
// tests of the exchange and of its judge compare the library's texts with it.
#ifndef ORVISTO_TEST_ERRORTEXTRULE_H
#define ORVISTO_TEST_ERRORTEXTRULE_H

#include <stdint.h>

#include <string>

// The text a buffer of capacity bytes holds for message followed by answer:
// the answer only behind a message that went in whole.
inline std::string ByRule(const std::string& message, const std::string& answer, uint32_t capacity)
{
    if (capacity <= 4)
        return "";
    if (capacity < message.size() + 4)
        return message.substr(0, capacity - 4) + "...";
    const size_t room = capacity - message.size();
    if (room >= answer.size() + 4)
        return message + answer;
    if (room > 4)
        return message + answer.substr(0, room - 4) + "...";
    return message;
}

#endif
