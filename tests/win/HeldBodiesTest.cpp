// peers: transport
// Bodies a host holds at once cost what they hold: 2,000 downloads of a
// 70,000-byte body without a length (chunked, or ended by the close), each
// kept in its buffer until all have arrived, through the connector as a host
// calls it. The working set they add stays near their bytes, and once every
// buffer is given back the process is where it started.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "OrvistoHost.h"
#include "PeerFiles.h"
#include "ProcessFigures.h"

namespace {

const char NGINX_URL[] = "http://127.0.0.1:23201";
const int HELD_BODIES = 2000;
const size_t HELD_BODY_BYTES = 70000;

/* What the held bodies may cost in working set, as a share of their bytes. */
const double HELD_COST_MAX = 1.5;
/* How far from its start the working set may be once all are given back. */
const double AFTER_FREE_DRIFT_MAX = 0.05;

double Megabytes(uint64_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

/* One download to memory; the body is compared byte for byte. */
bool Fetch(IOrvisto* connector, const std::string& url, const std::string& expected,
           ByteBuffer* response)
{
    *response = {0, nullptr};
    const int result =
        connector->SendGetRequest(url.c_str(), 0, "", "", 0, "", "", response, nullptr);
    return result == RESULT_OK && response->data && response->length == expected.size() &&
           memcmp(response->data, expected.data(), expected.size()) == 0;
}

} // namespace

TEST(HeldBodies, CostWhatTheyHoldAndAllComesBack)
{
    IOrvisto* connector = SharedConnector();
    ASSERT_NE(nullptr, connector);
    const std::string expected = ReadWholeFile(PeerFile("transport", "www/static/held.bin"));
    ASSERT_EQ(HELD_BODY_BYTES, expected.size());
    struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"chunked", "/chunked/held.bin"},
        {"ended by the close", "/close/held.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = std::string(NGINX_URL) + c.path;
        std::vector<ByteBuffer> held(HELD_BODIES, ByteBuffer{0, nullptr});
        /* One round first: what a first download sets up once (the heap's
         * own growth, the socket layer) is not what a held body costs. */
        ASSERT_TRUE(Fetch(connector, url, expected, &held[0]));
        connector->FreeBuffer(&held[0]);

        const uint64_t start = TakeProcessFigures().workingSet;
        int wrong = 0;
        for (auto& response : held)
            wrong += Fetch(connector, url, expected, &response) ? 0 : 1;
        const uint64_t holding = TakeProcessFigures().workingSet;
        for (auto& response : held)
            connector->FreeBuffer(&response);
        const uint64_t after = TakeProcessFigures().workingSet;

        const double bytes = static_cast<double>(HELD_BODIES) * HELD_BODY_BYTES;
        const double cost = (static_cast<double>(holding) - static_cast<double>(start)) / bytes;
        const double drift =
            (static_cast<double>(after) - static_cast<double>(start)) / static_cast<double>(start);
        printf("%s: working set %.1f MB at the start, %.1f MB holding %d bodies "
               "(%.2fx their %.1f MB), %.1f MB after (%+.2f%%)\n",
               c.name, Megabytes(start), Megabytes(holding), HELD_BODIES, cost, bytes / 1e6,
               Megabytes(after), drift * 100);
        EXPECT_EQ(0, wrong) << "downloads that failed or differ";
        EXPECT_LE(cost, HELD_COST_MAX);
        EXPECT_LE(drift, AFTER_FREE_DRIFT_MAX);
    }
}
