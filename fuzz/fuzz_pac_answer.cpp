/*
 * Arbitrary answer texts through the PAC answer reader. The reader writes
 * zeros into its buffer, so each element is first read alone from an
 * untouched copy; the list must hold exactly the usable elements, in order,
 * with the host and port spans they name.
 */
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/JSInterpreter/PacAnswer.h"
#include "FuzzCheck.h"
#include "proxy/ProxyList.h"

namespace {

struct Expected {
    bool direct;
    std::string host;
    std::string port;
};

std::vector<Expected> ExpectedEntries(const std::string& answer)
{
    std::vector<Expected> entries;
    size_t start = 0;
    for (;;) {
        size_t end = answer.find(';', start);
        if (end == std::string::npos)
            end = answer.size();
        /* Exactly the element's bytes, so that ASan sees a read beyond them. */
        const size_t length = end - start;
        char* element = static_cast<char*>(malloc(length ? length : 1));
        FUZZ_CHECK(element);
        memcpy(element, answer.data() + start, length);
        const PacElement read = ReadPacElement(element, length);
        if (read.kind == PAC_ELEMENT_DIRECT) {
            entries.push_back({true, "", ""});
        } else if (read.kind == PAC_ELEMENT_PROXY) {
            FUZZ_CHECK(read.host >= element && read.hostLength > 0 &&
                       read.host + read.hostLength < read.port && read.portLength > 0 &&
                       read.port + read.portLength <= element + length &&
                       read.host[read.hostLength] == ':');
            entries.push_back({false, std::string(read.host, read.hostLength),
                               std::string(read.port, read.portLength)});
        } else {
            FUZZ_CHECK(read.kind == PAC_ELEMENT_UNUSABLE);
        }
        free(element);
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
    uint32_t count = 0;
    char** hosts = nullptr;
    char** ports = nullptr;
    const int found = ReadPacAnswer(buffer, size, &count, &hosts, &ports);
    free(buffer);

    FUZZ_CHECK(found == !expected.empty());
    if (!found) {
        FUZZ_CHECK(count == 0 && !hosts && !ports);
        return 0;
    }
    FUZZ_CHECK(count == expected.size());
    for (uint32_t i = 0; i < count; i++) {
        if (expected[i].direct) {
            FUZZ_CHECK(!hosts[i] && !ports[i]);
        } else {
            FUZZ_CHECK(hosts[i] && ports[i] && expected[i].host == hosts[i] &&
                       expected[i].port == ports[i]);
        }
    }
    FreeStringList(count, hosts);
    FreeStringList(count, ports);
    return 0;
}
