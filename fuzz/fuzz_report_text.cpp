/*
 * Reports built from arbitrary fields. The first bytes give the numbers and
 * switches; the rest is split at zero bytes into the error text, server
 * address and port, proxy address, port, user and password, and the request bytes
 * (which may hold zeros). The report must stay inside its buffer with its
 * zero, begin with the outcome, end in "..." exactly when it was cut, and come
 * out the same when built again.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/Messages.h"
#include "FuzzCheck.h"
#include "diagnostics/ReportText.h"

namespace {

const size_t FIXED_BYTES = 13;
const int TEXT_FIELDS = 7;

uint32_t Word(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < FIXED_BYTES || size > 1 << 16)
        return 0;
    ReportInput report = {};
    report.result = Word(input) % 8 == 0 ? 0 : Word(input);
    report.elapsed = Word(input + 4);
    report.processId = Word(input + 8) & 0xffff;
    report.threadId = Word(input + 8) >> 16;
    const uint8_t switches = input[12];
    report.proxy.useProxy = switches & 1;
    report.proxy.proxyAuth = switches & 2;

    std::vector<std::string> fields;
    const char* at = reinterpret_cast<const char*>(input + FIXED_BYTES);
    const char* end = reinterpret_cast<const char*>(input + size);
    while (int(fields.size()) < TEXT_FIELDS && at < end) {
        const char* zero = static_cast<const char*>(memchr(at, 0, size_t(end - at)));
        const char* stop = zero ? zero : end;
        fields.emplace_back(at, stop);
        at = zero ? zero + 1 : end;
    }
    /* A missing field is null, which the report takes as empty. */
    auto field = [&](int i) { return i < int(fields.size()) ? fields[i].c_str() : nullptr; };
    report.errorText = field(0);
    report.serverAddress = field(1);
    report.serverPort = field(2);
    report.proxy.address = field(3);
    report.proxy.port = field(4);
    report.proxy.user = field(5);
    report.proxy.password = field(6);

    const size_t requestLength = size_t(end - at);
    unsigned char* requestBytes =
        static_cast<unsigned char*>(malloc(requestLength ? requestLength : 1));
    FUZZ_CHECK(requestBytes);
    memcpy(requestBytes, at, requestLength);
    ByteBuffer request = {uint32_t(requestLength), requestBytes};
    report.request = (switches & 4) ? nullptr : &request;

    /* Exactly the report's size, so that a write beyond it is seen. */
    char* text = static_cast<char*>(malloc(REPORT_TEXT_SIZE));
    char* again = static_cast<char*>(malloc(REPORT_TEXT_SIZE));
    FUZZ_CHECK(text && again);
    BuildReportText(&report, text);
    BuildReportText(&report, again);

    const size_t length = strnlen(text, REPORT_TEXT_SIZE);
    FUZZ_CHECK(length < REPORT_TEXT_SIZE);
    FUZZ_CHECK(strcmp(text, again) == 0);
    char outcome[128];
    if (report.result != 0)
        snprintf(outcome, sizeof outcome, REPORT_FAILED, int(report.result));
    else
        snprintf(outcome, sizeof outcome, REPORT_SLOW, int(report.elapsed));
    FUZZ_CHECK(strncmp(text, outcome, strlen(outcome)) == 0);
    /* A piece goes in whole only with room for the cut mark behind it, so a
     * report of full length is one that was cut; every uncut one ends its
     * last piece with a space or a line end. */
    if (length == REPORT_TEXT_SIZE - 1)
        FUZZ_CHECK(memcmp(text + length - 3, "...", 3) == 0);
    else
        FUZZ_CHECK(length <= REPORT_TEXT_SIZE - 4 &&
                   (text[length - 1] == ' ' || text[length - 1] == '\n'));

    free(text);
    free(again);
    free(requestBytes);
    return 0;
}
