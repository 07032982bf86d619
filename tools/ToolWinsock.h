/* Winsock's error numbers as a person looks them up: by name. */
#ifndef ORVISTO_TOOL_TOOLWINSOCK_H
#define ORVISTO_TOOL_TOOLWINSOCK_H

#include <string>

/* "WSAECONNREFUSED 10061" for a number Winsock gives, "error N" for another. */
std::string WinsockErrorText(int error);

/* What the error means in a few words ("connection refused"), or "". */
const char* WinsockErrorMeaning(int error);

#endif
