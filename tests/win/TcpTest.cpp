// peers: tcp
// The raw TCP frame exchange, through the DLL as a host calls it and through
// the transport routines linked into this program, against the loopback
// frame peers of tests/peers/tcp.sh.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <windows.h>
#include <winsock2.h>

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "OrvistoHost.h"
#include "tcp/TcpTransportWin.h"
#include "tools/hooks/ImportPatchWin.h"

namespace {

const char LOOPBACK[] = "127.0.0.1";
const char ECHO_PORT[] = "23264";
const uint16_t ECHO_PORT_NUMBER = 23264;
const uint16_t SILENT_PORT_NUMBER = 23273;

std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i++)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

ByteBuffer RequestOf(const std::string& payload)
{
    ByteBuffer request;
    request.length = static_cast<uint32_t>(payload.size());
    request.data = reinterpret_cast<unsigned char*>(const_cast<char*>(payload.data()));
    return request;
}

std::string BodyOf(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data), buffer.length);
}

// A response record the library must not touch unless it fills it; the
// pointer is never dereferenced.
unsigned char sentinelBytes[1];
const uint32_t SENTINEL_LENGTH = 0xDEAD;

ByteBuffer SentinelResponse()
{
    ByteBuffer response;
    response.length = SENTINEL_LENGTH;
    response.data = sentinelBytes;
    return response;
}

// What the response record holds after the call.
enum Outcome {
    FILLED,    // RESULT_OK with the expected body
    UNTOUCHED, // failed before the payload: the record is as it was
    EMPTIED,   // failed while reading the payload: no data, length 0
};

struct FrameCase {
    const char* name;
    const char* host;
    const char* port;
    std::string payload;
    Outcome outcome;
    std::string body; // for FILLED; empty means "the payload itself"
};

void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << c.name;
}

template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class Frames : public testing::TestWithParam<FrameCase> {};

TEST_P(Frames, ThroughTheConnector)
{
    const FrameCase& c = GetParam();
    ASSERT_NE(nullptr, SharedConnector());
    ByteBuffer request = RequestOf(c.payload);
    ByteBuffer response = SentinelResponse();
    int rc = SharedConnector()->SendTcpRequest(&request, c.host, c.port, &response);

    switch (c.outcome) {
    case FILLED:
        ASSERT_EQ(RESULT_OK, rc);
        ASSERT_NE(sentinelBytes, response.data);
        EXPECT_TRUE(BodyOf(response) == (c.body.empty() ? c.payload : c.body))
            << "got " << response.length << " bytes";
        SharedConnector()->FreeBuffer(&response);
        break;
    case UNTOUCHED:
        EXPECT_EQ(RESULT_FAILED, rc);
        EXPECT_EQ(sentinelBytes, response.data);
        EXPECT_EQ(SENTINEL_LENGTH, response.length);
        break;
    case EMPTIED:
        EXPECT_EQ(RESULT_FAILED, rc);
        EXPECT_EQ(nullptr, response.data);
        EXPECT_EQ(0u, response.length);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tcp, Frames,
    testing::Values(
        FrameCase{"Echo11Bytes", LOOPBACK, ECHO_PORT, "hello world", FILLED, ""},
        FrameCase{"Echo100000Bytes", LOOPBACK, ECHO_PORT, Pattern(100000), FILLED, ""},
        FrameCase{"Echo4MiB", LOOPBACK, ECHO_PORT, Pattern(4 << 20), FILLED, ""},
        // The 4-byte length 0 goes out alone and the answer is still awaited.
        FrameCase{"EmptyRequestAnswered", LOOPBACK, "23276", "", FILLED, "got 0 extra 0"},
        FrameCase{"NothingBeyondTheFrame", LOOPBACK, "23276", "abc", FILLED, "got 3 extra 0"},
        FrameCase{"AnswerInPieces", LOOPBACK, "23272", "x", FILLED, "abcde"},
        FrameCase{"EmptyRequestEchoedIsLengthZero", LOOPBACK, ECHO_PORT, "", UNTOUCHED, ""},
        FrameCase{"AnswerOfLengthZero", LOOPBACK, "23270", "x", UNTOUCHED, ""},
        FrameCase{"ClosedWithoutAnswer", LOOPBACK, "23275", "x", UNTOUCHED, ""},
        FrameCase{"PartialFrameThenClose", LOOPBACK, "23271", "x", EMPTIED, ""},
        // Memory follows what arrives, not what is announced.
        FrameCase{"HugeAnnouncedLengthThenClose", LOOPBACK, "23274", "x", EMPTIED, ""},
        FrameCase{"RefusedPort", LOOPBACK, "23279", "x", UNTOUCHED, ""},
        FrameCase{"PortZero", LOOPBACK, "0", "x", UNTOUCHED, ""},
        FrameCase{"PortWithoutDigits", LOOPBACK, "abc", "x", UNTOUCHED, ""},
        // Read as a number in text; its low 16 bits are the port.
        FrameCase{"PortLow16Bits", LOOPBACK, "88800", "wrapped", FILLED, ""},
        FrameCase{"PortWithSpaceSignAndTail", LOOPBACK, " +23264:x", "lenient", FILLED, ""},
        FrameCase{"HostByName", "localhost", ECHO_PORT, "by name", FILLED, ""}),
    CaseName<FrameCase>);

TEST(Tcp, NullArgumentsFailAndNullResponseDropsTheBody)
{
    ASSERT_NE(nullptr, SharedConnector());
    std::string payload = "dropped";
    ByteBuffer request = RequestOf(payload);
    ByteBuffer response = SentinelResponse();
    EXPECT_EQ(RESULT_FAILED,
              SharedConnector()->SendTcpRequest(nullptr, LOOPBACK, ECHO_PORT, &response));
    EXPECT_EQ(RESULT_FAILED,
              SharedConnector()->SendTcpRequest(&request, nullptr, ECHO_PORT, &response));
    ByteBuffer lengthWithoutBytes = {5, nullptr};
    EXPECT_EQ(RESULT_FAILED, SharedConnector()->SendTcpRequest(&lengthWithoutBytes, LOOPBACK,
                                                               ECHO_PORT, &response));
    EXPECT_EQ(sentinelBytes, response.data);
    // A host that keeps no response still gets the exchange done.
    EXPECT_EQ(RESULT_OK, SharedConnector()->SendTcpRequest(&request, LOOPBACK, ECHO_PORT, nullptr));
}

TEST(Tcp, ThreadsEachGetTheirOwnAnswer)
{
    ASSERT_NE(nullptr, SharedConnector());
    const int threads = 16, rounds = 5;
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t, &mismatches] {
            for (int r = 0; r < rounds; r++) {
                std::string payload = "thread " + std::to_string(t) + " round " +
                                      std::to_string(r) + Pattern(1000 * t);
                ByteBuffer request = RequestOf(payload);
                ByteBuffer response = {0, nullptr};
                int rc =
                    SharedConnector()->SendTcpRequest(&request, LOOPBACK, ECHO_PORT, &response);
                if (rc != RESULT_OK || BodyOf(response) != payload)
                    mismatches[t]++;
                SharedConnector()->FreeBuffer(&response);
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < threads; t++)
        EXPECT_EQ(0, mismatches[t]) << "thread " << t;
}

// A peer that never answers: the wait ends, the pending receive is cancelled
// and awaited, and the transport closes as usual. The short limit stands in
// for TCP_WAIT_MS.
TEST(Tcp, StalledReceiveIsCancelled)
{
    TcpTransport transport;
    ASSERT_EQ(1, Connect(&transport, LOOPBACK, SILENT_PORT_NUMBER));
    const unsigned char frame[5] = {1, 0, 0, 0, 'x'};
    EXPECT_EQ(1, SendAllWithin(&transport, frame, sizeof frame, 2000));
    unsigned char answer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, ReceiveAllWithin(&transport, answer, sizeof answer, 300));
    // The cancelled receive wrote nothing, and the connection still sends.
    EXPECT_EQ(0xAA, answer[0]);
    EXPECT_EQ(1, SendAllWithin(&transport, frame, sizeof frame, 2000));
    WSACloseEvent(transport.event);
    closesocket(transport.socket);
}

// ---- Finding the address: the name resolver and the connect are watched
// through this program's import table; neither leaves loopback.

int nameLookups = 0;
std::vector<std::string> lookedUp;
std::vector<uint32_t> connectedTo;
decltype(&gethostbyname) realGetHostByName = nullptr;
decltype(&WSAConnect) realWsaConnect = nullptr;

hostent* WINAPI WatchedGetHostByName(const char* name)
{
    nameLookups++;
    lookedUp.push_back(name ? name : "(null)");
    if (name && strcmp(name, "localhost") == 0)
        return realGetHostByName(name);
    WSASetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
}

int WINAPI WatchedWsaConnect(SOCKET s, const sockaddr* name, int length, WSABUF* callerData,
                             WSABUF* calleeData, QOS* sqos, QOS* gqos)
{
    const sockaddr_in* peer = reinterpret_cast<const sockaddr_in*>(name);
    uint32_t address = ntohl(peer->sin_addr.s_addr);
    connectedTo.push_back(address);
    if ((address >> 24) != 127) {
        WSASetLastError(WSAENETUNREACH);
        return SOCKET_ERROR;
    }
    return realWsaConnect(s, name, length, callerData, calleeData, sqos, gqos);
}

struct AddressCase {
    const char* name;
    const char* host;
    int lookups;
    bool connectTried;
    uint32_t address;
    int connected;
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.host;
}

class Address : public testing::TestWithParam<AddressCase> {
protected:
    void SetUp() override
    {
        HMODULE self = GetModuleHandle(nullptr);
        void* original = nullptr;
        ASSERT_TRUE(PatchImport(self, "ws2_32.dll", "gethostbyname",
                                reinterpret_cast<void*>(&WatchedGetHostByName), &original));
        realGetHostByName = reinterpret_cast<decltype(&gethostbyname)>(original);
        ASSERT_TRUE(PatchImport(self, "ws2_32.dll", "WSAConnect",
                                reinterpret_cast<void*>(&WatchedWsaConnect), &original));
        realWsaConnect = reinterpret_cast<decltype(&WSAConnect)>(original);
        nameLookups = 0;
        lookedUp.clear();
        connectedTo.clear();
    }
    void TearDown() override
    {
        HMODULE self = GetModuleHandle(nullptr);
        if (realGetHostByName)
            PatchImport(self, "ws2_32.dll", "gethostbyname",
                        reinterpret_cast<void*>(realGetHostByName), nullptr);
        if (realWsaConnect)
            PatchImport(self, "ws2_32.dll", "WSAConnect", reinterpret_cast<void*>(realWsaConnect),
                        nullptr);
    }
};

TEST_P(Address, DottedTextFirstThenTheResolver)
{
    const AddressCase& c = GetParam();
    TcpTransport transport;
    int connected = Connect(&transport, c.host, ECHO_PORT_NUMBER);
    EXPECT_EQ(c.connected, connected);
    EXPECT_EQ(c.lookups, nameLookups);
    ASSERT_EQ(c.connectTried ? 1u : 0u, connectedTo.size());
    if (c.connectTried) {
        EXPECT_EQ(c.address, connectedTo[0]);
    }
    if (connected) {
        WSACloseEvent(transport.event);
        closesocket(transport.socket);
    } else {
        EXPECT_EQ(INVALID_SOCKET, transport.socket);
        EXPECT_EQ(WSA_INVALID_EVENT, transport.event);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tcp, Address,
    testing::Values(AddressCase{"Dotted", "127.0.0.1", 0, true, 0x7F000001, 1},
                    // inet_addr's answer for this text is its failure value too; it must
                    // still not go to the resolver.
                    AddressCase{"AllOnes", "255.255.255.255", 0, true, 0xFFFFFFFF, 0},
                    AddressCase{"Name", "localhost", 1, true, 0x7F000001, 1},
                    AddressCase{"DottedOutOfRange", "256.1.1.1", 1, false, 0, 0},
                    AddressCase{"UnknownName", UNRESOLVABLE_HOST, 1, false, 0, 0}),
    CaseName<AddressCase>);

} // namespace
