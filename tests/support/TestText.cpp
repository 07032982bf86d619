#include "TestText.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "Common/Messages.h"
#include "Orvisto.h"
#include "PlainBase64.h"

std::string Format(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Base64(const std::string& bytes)
{
    return PlainBase64(bytes);
}

std::string PercentEncode(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_')
            out += (char)c;
        else
            out += Format("%%%02X", c);
    }
    return out;
}

std::string BufferText(const ByteBuffer& buffer)
{
    return buffer.data ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.length)
                       : std::string();
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string Lead(const char* format)
{
    return std::string(format, strcspn(format, "%"));
}

std::string ServerPiece(const std::string& address, const std::string& port)
{
    char piece[1024];
    snprintf(piece, sizeof piece, REPORT_SERVER, address.c_str(), port.c_str());
    return piece;
}
