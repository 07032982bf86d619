// The ordinary encodings of a secret written out plainly, and a search of a
// shown text for any of them: what the credential tests look for in what
// the library and the tool show. Nothing here uses the library's routines,
// so that a fault in its masker cannot pass as the expected text too.
//
// A secret shows when one of its forms appears in a view of the text:
//  - forms: the secret itself, and the base64 characters that the secret
//    alone decides when it starts at each of the three places of a group of
//    three bytes, in the standard and in the URL-safe alphabet;
//  - views: the text, with its zero bytes dropped (UTF-16 of ASCII),
//    percent-decoded, with its white space dropped (wrapped base64), any
//    mix of those, and the bytes of every base64 run in them (read from the
//    run's first character, as the library quotes an answer and as the
//    test's peers quote behind a ':'), two levels deep.
// A view that ends in the first 4 or more characters of a form shows the
// start of the secret (a peer that closed inside it), also when the start
// of a chunk-size line follows it (hex digits and line ends: the framing
// line that a chunked answer was cut in).
#ifndef ORVISTO_TEST_SECRETSEARCH_H
#define ORVISTO_TEST_SECRETSEARCH_H

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "PlainBase64.h"

// Fewer characters of a form at the end of a view tell too little to count.
const size_t SECRET_SEARCH_FRAGMENT_MIN = 4;

// Bytes of a chunk-size line behind the start of a form at the end of a
// view that still leave it "at the end".
const size_t SECRET_SEARCH_TAIL_MAX = 8;

inline bool IsChunkLineByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
           c == '\r' || c == '\n';
}

// Runs shorter than this are words, not quoted bytes.
const size_t SECRET_SEARCH_RUN_MIN = 8;

inline std::string UrlSafeBase64(std::string text)
{
    for (char& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

inline std::string WithoutPadding(std::string text)
{
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// Every byte as %XX, in upper- or lower-case hex.
inline std::string PercentEncodeAll(const std::string& bytes, bool lowerHex = false)
{
    const char* digits = lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each byte one UTF-16 code unit.
inline std::string Utf16(const std::string& bytes, bool bigEndian = false)
{
    std::string out;
    for (char c : bytes) {
        if (bigEndian)
            out += '\0';
        out += c;
        if (!bigEndian)
            out += '\0';
    }
    return out;
}

// URL quoting: every byte but letters, digits and "-._~" as %XX.
inline std::string UrlQuoted(const std::string& bytes, bool lowerHex = false)
{
    std::string out;
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        out +=
            plain ? std::string(1, char(c)) : PercentEncodeAll(std::string(1, char(c)), lowerHex);
    }
    return out;
}

// text with lineEnd after every `width` characters (not after the last).
inline std::string Wrapped(const std::string& text, size_t width, const std::string& lineEnd)
{
    std::string out;
    for (size_t at = 0; at < text.size(); at += width)
        out += (at ? lineEnd : "") + text.substr(at, width);
    return out;
}

// The base64 characters that secret alone decides when `alignment` bytes
// stand before it in its group of three.
inline std::string Base64Core(const std::string& secret, int alignment)
{
    const std::string coded = PlainBase64(std::string(size_t(alignment), 'x') + secret);
    const size_t bitFirst = 8 * size_t(alignment);
    const size_t bitEnd = bitFirst + 8 * secret.size();
    const size_t first = (bitFirst + 5) / 6;
    const size_t end = bitEnd / 6;
    return end > first ? coded.substr(first, end - first) : "";
}

// The forms searched for in every view: the secret, and its base64 cores
// of 4 characters or more in both alphabets.
inline std::vector<std::string> SearchedForms(const std::string& secret)
{
    std::vector<std::string> forms = {secret};
    for (int alignment = 0; alignment < 3; alignment++) {
        const std::string core = Base64Core(secret, alignment);
        if (core.size() >= 4) {
            forms.push_back(core);
            forms.push_back(UrlSafeBase64(core));
        }
    }
    return forms;
}

inline int SearchHexValue(char c)
{
    static const char digits[] = "0123456789abcdef";
    const char lower = c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c;
    const char* at = lower ? strchr(digits, lower) : nullptr;
    return at ? int(at - digits) : -1;
}

inline std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size() && SearchHexValue(text[i + 1]) >= 0 &&
            SearchHexValue(text[i + 2]) >= 0) {
            out += char(SearchHexValue(text[i + 1]) * 16 + SearchHexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline std::string Without(const std::string& text, const char* dropped, size_t count)
{
    std::string out;
    for (char c : text)
        if (std::string(dropped, count).find(c) == std::string::npos)
            out += c;
    return out;
}

// 0-63 in either alphabet, -1 for any other character ('=' too).
inline int SearchBase64Value(char c)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (c == '-' || c == '_')
        return c == '-' ? 62 : 63;
    const char* at = c ? strchr(alphabet, c) : nullptr;
    return at ? int(at - alphabet) : -1;
}

// The bytes of the base64 runs of text, each decoded as far as it goes.
inline std::vector<std::string> DecodedRuns(const std::string& text)
{
    std::vector<std::string> runs;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && SearchBase64Value(text[end]) >= 0)
            end++;
        if (end - at >= SECRET_SEARCH_RUN_MIN) {
            std::string bytes;
            unsigned bits = 0;
            int held = 0;
            for (size_t i = at; i < end; i++) {
                bits = bits << 6 | unsigned(SearchBase64Value(text[i]));
                held += 6;
                if (held >= 8) {
                    held -= 8;
                    bytes += char(bits >> held & 0xFF);
                }
            }
            runs.push_back(bytes);
        }
        at = end == at ? at + 1 : end;
    }
    return runs;
}

// The views of text, and of every run decoded from them, depth levels deep.
inline void CollectViews(const std::string& text, int depth, std::set<std::string>* views)
{
    static const char NUL[] = {'\0'};
    static const char SPACE[] = {' ', '\t', '\r', '\n'};
    std::set<std::string> here = {text};
    here.insert(Without(text, NUL, 1));
    for (const std::string& v : std::set<std::string>(here))
        here.insert(PercentDecoded(v));
    for (const std::string& v : std::set<std::string>(here))
        here.insert(Without(v, SPACE, 4));
    for (const std::string& v : here) {
        if (!views->insert(v).second || depth == 0)
            continue;
        for (const std::string& run : DecodedRuns(v))
            CollectViews(run, depth - 1, views);
    }
}

// The start of form that view ends in (SECRET_SEARCH_FRAGMENT_MIN or more of
// its characters, with at most SECRET_SEARCH_TAIL_MAX bytes of a chunk-size
// line behind), or "".
inline std::string StartAtTheEnd(const std::string& view, const std::string& form)
{
    size_t tail = 0;
    while (tail < SECRET_SEARCH_TAIL_MAX && tail < view.size() &&
           IsChunkLineByte(view[view.size() - 1 - tail]))
        tail++;
    const size_t reach = form.size() + tail;
    for (size_t at = view.size() > reach ? view.size() - reach : 0; at < view.size(); at++) {
        size_t shown = 0;
        while (at + shown < view.size() && shown < form.size() && view[at + shown] == form[shown])
            shown++;
        if (shown >= SECRET_SEARCH_FRAGMENT_MIN && view.size() - at - shown <= tail)
            return form.substr(0, shown);
    }
    return "";
}

// "" when no view of text shows any secret; else what showed, and where.
inline std::string FindShownSecret(const std::string& text, const std::vector<std::string>& secrets)
{
    std::set<std::string> views;
    CollectViews(text, 2, &views);
    for (const std::string& secret : secrets) {
        for (const std::string& form : SearchedForms(secret)) {
            for (const std::string& view : views) {
                if (view.find(form) != std::string::npos)
                    return "\"" + form + "\" in a view of " + std::to_string(view.size()) +
                           " bytes";
                const std::string start = StartAtTheEnd(view, form);
                if (!start.empty())
                    return "the start \"" + start + "\" at the end of a view";
            }
        }
    }
    return "";
}

#endif
