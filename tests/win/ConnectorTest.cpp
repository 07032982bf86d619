// The connector, the exports, the request identifier and the event source.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>

#include "DLL/Connector.h"
#include "DLL/RequestId.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "diagnostics/EventSource.h"
#include "tools/hooks/ImportPatchWin.h"

namespace {

const char SOURCE_KEY[] = "System\\CurrentControlSet\\Services\\EventLog\\System\\Orvisto";

std::string SystemDirectory()
{
    char dir[MAX_PATH] = "";
    GetSystemDirectoryA(dir, MAX_PATH);
    return dir;
}

struct RegistryValue {
    bool found = false;
    DWORD type = 0;
    std::string data;
};

RegistryValue ReadSourceValue(const char* name, const char* sourceKey = SOURCE_KEY)
{
    RegistryValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sourceKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    char data[1024];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.found = true;
        value.data.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

std::thread g_answerer;

/* Listens on a free loopback port and answers one request there with the
 * given bytes from a thread, then closes. The port, or 0. */
int AnswerOnce(const std::string& answer)
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return 0;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return 0;
    }
    g_answerer = std::thread([listener, answer] {
        /* A request that never comes ends the wait: the test fails, not hangs. */
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        timeval wait = {20, 0};
        SOCKET peer = select(0, &ready, nullptr, nullptr, &wait) == 1
                          ? accept(listener, nullptr, nullptr)
                          : INVALID_SOCKET;
        std::string request;
        char piece[1024];
        while (peer != INVALID_SOCKET && request.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(peer, piece, sizeof piece, 0);
            if (got <= 0)
                break;
            request.append(piece, static_cast<size_t>(got));
        }
        if (peer != INVALID_SOCKET) {
            send(peer, answer.data(), static_cast<int>(answer.size()), 0);
            closesocket(peer);
        }
        closesocket(listener);
    });
    return ntohs(address.sin_port);
}

void JoinAnswerer()
{
    if (g_answerer.joinable())
        g_answerer.join();
}

} // namespace

TEST(Exports, VersionInterfaceAndNullOut)
{
    const OrvistoHost& host = LoadOrvisto();
    ASSERT_NE(nullptr, host.dll);
    ASSERT_NE(nullptr, host.getVersion);
    ASSERT_NE(nullptr, host.getInterface);
    ASSERT_NE(nullptr, host.setThreadMessageId);
    EXPECT_EQ(8, host.getVersion());
    EXPECT_EQ(0, host.getInterface(nullptr));

    IOrvisto* connector = nullptr;
    ASSERT_EQ(1, host.getInterface(&connector));
    ASSERT_NE(nullptr, connector);
    connector->Release();
}

TEST(Exports, EveryCallMakesAnIndependentConnector)
{
    IOrvisto* a = NewConnector();
    IOrvisto* b = NewConnector();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    a->Release();
    EXPECT_EQ(0, b->SetCodePage(65001));
    b->Release();
}

TEST(Exports, OnlyTheThreeExportsArePublished)
{
    HMODULE dll = LoadOrvisto().dll;
    ASSERT_NE(nullptr, dll);
    auto base = reinterpret_cast<unsigned char*>(dll);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    ASSERT_EQ(3u, exports->NumberOfNames);
    auto names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    EXPECT_STREQ("OrvistoGetInterface", reinterpret_cast<char*>(base + names[0]));
    EXPECT_STREQ("OrvistoGetVersion", reinterpret_cast<char*>(base + names[1]));
    EXPECT_STREQ("OrvistoSetThreadMessageID", reinterpret_cast<char*>(base + names[2]));
}

TEST(Connector, CodePageIsStoredOnlyWhenAccepted)
{
    /* Called through the interface, as a caller does; the object behind it
     * shows what was stored. */
    IOrvisto* connector = NewConnector();
    ASSERT_NE(nullptr, connector);
    const Orvisto* stored = static_cast<Orvisto*>(connector);
    EXPECT_EQ(0u, stored->codePage);
    EXPECT_EQ(0, connector->SetCodePage(65001));
    EXPECT_EQ(65001u, stored->codePage);
    EXPECT_EQ(1, connector->SetCodePage(1251));
    EXPECT_EQ(1, connector->SetCodePage(-1));
    EXPECT_EQ(65001u, stored->codePage);
    EXPECT_EQ(0, connector->SetCodePage(0));
    EXPECT_EQ(0u, stored->codePage);
    connector->Release();
}

TEST(Connector, FreeBufferReleasesOnlyFilledBuffers)
{
    IOrvisto* connector = NewConnector();
    ASSERT_NE(nullptr, connector);
    ByteBuffer empty = {17, nullptr};
    connector->FreeBuffer(&empty);
    EXPECT_EQ(17u, empty.length);
    EXPECT_EQ(nullptr, empty.data);

    /* A buffer the library filled: a body from a one-answer peer. */
    const int port = AnswerOnce("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    ASSERT_NE(0, port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    ByteBuffer filled = {0, nullptr};
    const int result = connector->SendGetRequest(url.c_str(), 0, nullptr, nullptr, 0, nullptr,
                                                 nullptr, &filled, nullptr);
    JoinAnswerer();
    ASSERT_EQ(0, result);
    ASSERT_NE(nullptr, filled.data);
    EXPECT_EQ("hello", std::string(reinterpret_cast<char*>(filled.data), filled.length));
    connector->FreeBuffer(&filled);
    EXPECT_EQ(nullptr, filled.data);
    EXPECT_EQ(0u, filled.length);
    connector->Release();
}

class RequestIdTest : public ::testing::Test {
protected:
    void SetUp() override { AttachRequestIdSlot(); }
    void TearDown() override { DetachRequestIdSlot(); }
};

TEST_F(RequestIdTest, KeepsAtMost127CharactersAndClearsBeforeEachSet)
{
    EXPECT_EQ(nullptr, CurrentRequestId());
    std::string longId(200, 'q');
    ASSERT_EQ(1, SetThreadRequestId(longId.c_str()));
    EXPECT_EQ(std::string(127, 'q'), CurrentRequestId());
    ASSERT_EQ(1, SetThreadRequestId("abc"));
    EXPECT_STREQ("abc", CurrentRequestId());
    ASSERT_EQ(1, SetThreadRequestId(nullptr));
    ASSERT_NE(nullptr, CurrentRequestId());
    EXPECT_STREQ("", CurrentRequestId());
}

TEST_F(RequestIdTest, EachThreadSeesOnlyItsOwn)
{
    ASSERT_EQ(1, SetThreadRequestId("main"));
    std::string seenBefore = "unset", seenAfter;
    std::thread other([&] {
        const char* id = CurrentRequestId();
        seenBefore = id ? id : "(none)";
        SetThreadRequestId("other");
        seenAfter = CurrentRequestId();
        DetachRequestIdThread();
    });
    other.join();
    EXPECT_EQ("(none)", seenBefore);
    EXPECT_EQ("other", seenAfter);
    EXPECT_STREQ("main", CurrentRequestId());
}

TEST(RequestIdWithoutSlot, SetFailsAndNothingIsSent)
{
    EXPECT_EQ(0, SetThreadRequestId("abc"));
    EXPECT_EQ(nullptr, CurrentRequestId());
}

TEST(RequestIdExport, StoresForTheCallingThread)
{
    const OrvistoHost& host = LoadOrvisto();
    ASSERT_NE(nullptr, host.setThreadMessageId);
    EXPECT_EQ(1, host.setThreadMessageId("abc"));
    EXPECT_EQ(1, host.setThreadMessageId(nullptr));
    int fromThread = -1;
    std::thread([&] { fromThread = host.setThreadMessageId("t"); }).join();
    EXPECT_EQ(1, fromThread);
}

namespace {

/* Frees the DLL makes on one watched thread, through its msvcrt import. */
using FreeFn = void (*)(void*);
FreeFn originalFree = nullptr;
volatile DWORD watchedThread = 0;
volatile LONG watchedFrees = 0;

void CountingFree(void* block)
{
    if (block && GetCurrentThreadId() == watchedThread)
        InterlockedIncrement(&watchedFrees);
    originalFree(block);
}

/* Frees made by the DLL while a new thread runs body and ends. */
LONG FreesOfAThreadThat(void (*body)())
{
    watchedFrees = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID arg) -> DWORD {
            watchedThread = GetCurrentThreadId();
            reinterpret_cast<void (*)()>(arg)();
            return 0;
        },
        reinterpret_cast<LPVOID>(body), 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    watchedThread = 0;
    return watchedFrees;
}

} // namespace

TEST(RequestIdExport, AThreadsIdentifierIsFreedWhenTheThreadEnds)
{
    HMODULE dll = LoadOrvisto().dll;
    ASSERT_NE(nullptr, dll);
    void* previous = nullptr;
    ASSERT_TRUE(
        PatchImport(dll, "msvcrt.dll", "free", reinterpret_cast<void*>(&CountingFree), &previous));
    if (previous != reinterpret_cast<void*>(&CountingFree))
        originalFree = reinterpret_cast<FreeFn>(previous);

    LONG without = FreesOfAThreadThat([] {});
    LONG with = FreesOfAThreadThat([] { LoadOrvisto().setThreadMessageId("short-lived"); });
    EXPECT_EQ(without + 1, with);

    PatchImport(dll, "msvcrt.dll", "free", reinterpret_cast<void*>(originalFree), nullptr);
}

TEST(EventSourceRegistry, InstallWritesTheKeyOfTheNamedSource)
{
    // A source of this process's own: other test programs that make
    // connectors at the same time write only the library's key.
    std::string source = "OrvistoTest" + std::to_string(GetCurrentProcessId());
    std::string key =
        std::string(SOURCE_KEY).substr(0, sizeof SOURCE_KEY - 1 - strlen("Orvisto")) + source;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    ASSERT_EQ(1, InstallEventSource(source.c_str()));
    RegistryValue file = ReadSourceValue("EventMessageFile", key.c_str());
    ASSERT_TRUE(file.found);
    EXPECT_EQ(DWORD(REG_EXPAND_SZ), file.type);
    EXPECT_EQ(SystemDirectory() + "\\KesvarMessages.dll" + '\0', file.data);
    RegistryValue types = ReadSourceValue("TypesSupported", key.c_str());
    ASSERT_TRUE(types.found);
    EXPECT_EQ(DWORD(REG_DWORD), types.type);
    EXPECT_EQ(std::string("\x07\0\0\0", 4), types.data);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
}

TEST(EventSourceRegistry, NewConnectorWritesTheTwoValues)
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, SOURCE_KEY);
    for (int round = 0; round < 2; round++) {
        IOrvisto* connector = NewConnector();
        ASSERT_NE(nullptr, connector);
        connector->Release();

        RegistryValue file = ReadSourceValue("EventMessageFile");
        ASSERT_TRUE(file.found) << round;
        EXPECT_EQ(DWORD(REG_EXPAND_SZ), file.type);
        std::string expected = SystemDirectory() + "\\KesvarMessages.dll";
        EXPECT_EQ(expected + '\0', file.data) << "the zero is counted in the data";

        RegistryValue types = ReadSourceValue("TypesSupported");
        ASSERT_TRUE(types.found);
        EXPECT_EQ(DWORD(REG_DWORD), types.type);
        ASSERT_EQ(4u, types.data.size());
        EXPECT_EQ(7u, *reinterpret_cast<const DWORD*>(types.data.data()));
    }
}

TEST(EventWriter, OneStringLineFeedsBecomeSpaces)
{
    ASSERT_TRUE(CaptureEvents(GetModuleHandleA(nullptr)));
    TakeCapturedEvents();
    WriteEvent(EVENT_SOURCE_NAME, "first\r\nsecond\nthird", EventIdError);
    WriteEvent("NeverRegisteredSource", "", EventIdWarning);
    WriteEvent(EVENT_SOURCE_NAME, "information", EventIdInformation);
    WriteEvent(EVENT_SOURCE_NAME, "not an id of ours", 0xC0000399);

    std::vector<CapturedEvent> events = TakeCapturedEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("Orvisto", events[0].source);
    EXPECT_EQ("first\r second third", events[0].text);
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, events[0].type);
    EXPECT_EQ(0xC0000302u, events[0].eventId);
    EXPECT_EQ("NeverRegisteredSource", events[1].source);
    EXPECT_EQ("", events[1].text);
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, events[1].type);
    EXPECT_EQ(EVENTLOG_INFORMATION_TYPE, events[2].type);
    for (const CapturedEvent& e : events) {
        EXPECT_EQ(0, e.category);
        EXPECT_EQ(1, e.stringCount);
        EXPECT_EQ(0u, e.dataSize);
        EXPECT_FALSE(e.sidGiven);
    }
}

TEST(EventWriter, LongTextArrivesWhole)
{
    ASSERT_TRUE(CaptureEvents(GetModuleHandleA(nullptr)));
    TakeCapturedEvents();
    std::string text(2047, 'w');
    WriteEvent(EVENT_SOURCE_NAME, text.c_str(), EventIdWarning);
    std::vector<CapturedEvent> events = TakeCapturedEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(text, events[0].text);
}

/* Run by tests/win/eventlog_channel.sh with Wine's event-log trace on: the
 * event must show up on that channel with its line feed turned into a space. */
TEST(EventChannel, WritesOneEventForTheTrace)
{
    if (!getenv("ORVISTO_EVENT_CHANNEL"))
        GTEST_SKIP() << "run by eventlog_channel.sh, which reads Wine's trace";
    WriteEvent(EVENT_SOURCE_NAME, "channel check\nsecond line", EventIdError);
}

TEST(MessageTable, EveryEventShowsItsInsertionString)
{
    HMODULE table = LoadLibraryExA("KesvarMessages.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, table);
    const char* insert = "the report text";
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(insert)};
    for (DWORD id : {EventIdInformation, EventIdError, EventIdWarning}) {
        char text[256] = "";
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, table,
                                 id, 0, text, sizeof text, reinterpret_cast<va_list*>(args));
        EXPECT_NE(0u, n) << std::hex << id;
        EXPECT_STREQ(insert, text) << std::hex << id;
    }
    FreeLibrary(table);
}
