/*
 * Arbitrary answer texts through the PAC answer reader, against a plain
 * model of its grammar written with strings: the list must hold exactly the
 * usable elements, in order, with their hosts and ports. The reader writes
 * zeros into its buffer; the model reads the untouched input.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/AsciiText.h"
#include "Common/JSInterpreter/PacAnswer.h"
#include "Common/ProxyList.h"
#include "FuzzCheck.h"

namespace {

struct Expected {
    bool direct;
    std::string host;
    std::string port;
};

std::vector<std::string> Words(const std::string& element)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < element.size()) {
        while (at < element.size() && IsCSpace(element[at]))
            at++;
        size_t end = at;
        while (end < element.size() && !IsCSpace(element[end]))
            end++;
        if (end > at)
            words.push_back(element.substr(at, end - at));
        at = end;
    }
    return words;
}

bool SameNoCase(const std::string& word, const char* keyword)
{
    return word.size() == strlen(keyword) && AsciiEqualNoCase(word.data(), keyword, word.size());
}

/* A host that opens a bracket is "[" IPv6-shaped text "]": 1 to 45 hex
 * digits, ':' and '.', with a ':' among them. */
bool WholeLiteral(const std::string& host)
{
    if (host[0] != '[')
        return true;
    if (host.size() < 3 || host.size() > 47 || host.back() != ']')
        return false;
    const std::string inside = host.substr(1, host.size() - 2);
    return inside.find(':') != std::string::npos &&
           inside.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
}

/* PROXY's host:port word: split at its last ':', a host of one byte or
 * more (a whole literal when it opens a bracket), a port of digits only,
 * no zero byte anywhere. */
bool ReadProxyWord(const std::string& word, Expected* entry)
{
    size_t colon = word.rfind(':');
    if (word.find('\0') != std::string::npos || colon == std::string::npos || colon == 0 ||
        colon + 1 == word.size())
        return false;
    for (size_t i = colon + 1; i < word.size(); i++)
        if (word[i] < '0' || word[i] > '9')
            return false;
    if (!WholeLiteral(word.substr(0, colon)))
        return false;
    *entry = {false, word.substr(0, colon), word.substr(colon + 1)};
    return true;
}

std::vector<Expected> ExpectedEntries(const std::string& answer)
{
    std::vector<Expected> entries;
    size_t start = 0;
    for (;;) {
        size_t end = answer.find(';', start);
        if (end == std::string::npos)
            end = answer.size();
        const std::vector<std::string> words = Words(answer.substr(start, end - start));
        Expected entry;
        if (words.size() == 1 && SameNoCase(words[0], "DIRECT"))
            entries.push_back({true, "", ""});
        else if (words.size() == 2 && SameNoCase(words[0], "PROXY") &&
                 ReadProxyWord(words[1], &entry))
            entries.push_back(entry);
        if (end == answer.size())
            return entries;
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(input), size);
    const std::vector<Expected> expected = ExpectedEntries(answer);

    char* buffer = static_cast<char*>(malloc(size + 1));
    FUZZ_CHECK(buffer);
    memcpy(buffer, input, size);
    buffer[size] = 0;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    const int found = ReadPacAnswer(buffer, size, &list);
    free(buffer);

    FUZZ_CHECK(found == !expected.empty());
    if (!found) {
        FUZZ_CHECK(list.count == 0 && !list.hosts && !list.ports);
        return 0;
    }
    FUZZ_CHECK(list.count == expected.size());
    for (uint32_t i = 0; i < list.count; i++) {
        if (expected[i].direct) {
            FUZZ_CHECK(!list.hosts[i] && !list.ports[i]);
        } else {
            FUZZ_CHECK(list.hosts[i] && list.ports[i] && expected[i].host == list.hosts[i] &&
                       expected[i].port == list.ports[i]);
        }
    }
    FreeProxyList(&list);
    return 0;
}
