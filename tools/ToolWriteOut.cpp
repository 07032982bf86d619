#include "tools/ToolWriteOut.h"

#include <stdio.h>

#include "tools/ToolIo.h"
#include "tools/ToolText.h"

namespace {

/* One variable: its name, and its value as text and as JSON. */
struct Variable {
    const char* name;
    std::string (*text)(const RequestOutcome& outcome);
    bool number; /* a JSON number, else a JSON string */
};

std::string Decimal(long long value)
{
    return std::to_string(value);
}

std::string HttpCode(const RequestOutcome& o)
{
    char text[8];
    snprintf(text, sizeof text, "%03d", o.httpCode); /* "000": no answer, as curl writes it */
    return text;
}

std::string Seconds(const RequestOutcome& o)
{
    char text[32];
    snprintf(text, sizeof text, "%.6f", o.timeTotal);
    return text;
}

/* clang-format off */
const Variable VARIABLES[] = {
    {"url_effective",   [](const RequestOutcome& o) { return o.urlEffective; },                false},
    {"http_code",       HttpCode,                                                               true},
    {"http_reason",     [](const RequestOutcome& o) { return o.httpReason; },                  false},
    {"time_total",      Seconds,                                                                true},
    {"size_download",   [](const RequestOutcome& o) { return Decimal(static_cast<long long>(o.sizeDownload)); }, true},
    {"exitcode",        [](const RequestOutcome& o) { return Decimal(o.exitCode); },           true},
    {"errormsg",        [](const RequestOutcome& o) { return o.errorMessage; },                false},
    {"result",          [](const RequestOutcome& o) { return o.result; },                      false},
    {"result_code",     [](const RequestOutcome& o) { return Decimal(o.resultCode); },         true},
    {"cause",           [](const RequestOutcome& o) { return o.cause; },                       false},
    {"server",          [](const RequestOutcome& o) { return o.server; },                      false},
    {"server_address",  [](const RequestOutcome& o) { return o.serverAddress; },               false},
    {"proxy",           [](const RequestOutcome& o) { return o.proxy; },                       false},
    {"winsock_error",   [](const RequestOutcome& o) { return Decimal(o.winsockError); },       true},
    {"library_message", [](const RequestOutcome& o) { return o.libraryMessage; },              false},
};
/* clang-format on */

/* Switches of the output stream, and everything at once. */
const char STREAM_OUT[] = "stdout";
const char STREAM_ERR[] = "stderr";
const char ALL_AS_JSON[] = "json";

const Variable* FindVariable(const std::string& name)
{
    for (const Variable& variable : VARIABLES)
        if (name == variable.name)
            return &variable;
    return nullptr;
}

/* JSON's escape of a control character, "" for any other byte (UTF-8
 * stays as it is). */
std::string JsonEscape(unsigned char c)
{
    if (c >= 0x20)
        return "";
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\u%04x", c);
    return escaped;
}

std::string JsonString(const std::string& text)
{
    return QuotedText(text, JsonEscape);
}

/* A number's text as JSON writes it: without leading zeros ("000" is 0). */
std::string JsonNumber(std::string text)
{
    while (text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9')
        text.erase(0, 1);
    return text;
}

std::string Json(const RequestOutcome& outcome)
{
    std::string json = "{";
    for (const Variable& variable : VARIABLES) {
        const std::string value = variable.text(outcome);
        json += (json.size() > 1 ? "," : "") + JsonString(variable.name) + ":" +
                (variable.number ? JsonNumber(value) : JsonString(value));
    }
    return json + "}";
}

/* The name inside "%{name}" at format[at] (at the '%'), with *end after
 * the '}'; "" when format[at] starts no variable. */
std::string VariableAt(const std::string& format, size_t at, size_t* end)
{
    if (format.compare(at, 2, "%{") != 0)
        return "";
    size_t close = format.find('}', at + 2);
    if (close == std::string::npos)
        return "";
    *end = close + 1;
    return format.substr(at + 2, close - at - 2);
}

bool IsKnown(const std::string& name)
{
    return FindVariable(name) || name == STREAM_OUT || name == STREAM_ERR || name == ALL_AS_JSON;
}

/* The character "\\c" stands for; 0 for none (the two are kept as given). */
char Escaped(char c)
{
    switch (c) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

} // namespace

bool ReadWriteOut(const std::string& given, std::string* format, std::string* error)
{
    *format = given;
    if (!given.empty() && given[0] == '@' && !ReadBody(given.substr(1), format, error))
        return false;
    for (size_t at = 0; at < format->size(); at++) {
        if ((*format)[at] != '%')
            continue;
        /* "%%" is a percent sign, as ExpandWriteOut reads it: no variable. */
        if (at + 1 < format->size() && (*format)[at + 1] == '%') {
            at++;
            continue;
        }
        if (format->compare(at, 2, "%{") != 0)
            continue;
        size_t end = at;
        const std::string name = VariableAt(*format, at, &end);
        if (end == at) {
            *error = "--write-out has a '%{' without its '}'";
            return false;
        }
        if (!IsKnown(name)) {
            *error = "unknown --write-out variable '" + name + "'";
            return false;
        }
    }
    return true;
}

WriteOutText ExpandWriteOut(const std::string& format, const RequestOutcome& outcome)
{
    WriteOutText text;
    std::string* to = &text.out;
    for (size_t at = 0; at < format.size(); at++) {
        const char c = format[at];
        size_t end = at;
        const std::string name = c == '%' ? VariableAt(format, at, &end) : "";
        if (!name.empty()) {
            const Variable* variable = FindVariable(name);
            if (variable)
                *to += variable->text(outcome);
            else if (name == ALL_AS_JSON)
                *to += Json(outcome);
            else
                to = name == STREAM_ERR ? &text.err : &text.out;
            at = end - 1;
        } else if (c == '%' && at + 1 < format.size() && format[at + 1] == '%') {
            *to += '%';
            at++;
        } else if (c == '\\' && at + 1 < format.size() && Escaped(format[at + 1])) {
            *to += Escaped(format[++at]);
        } else {
            *to += c;
        }
    }
    return text;
}
