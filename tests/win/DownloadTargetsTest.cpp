// peers: transport
// Downloads to a file through the connector, as a host asks for them: every
// target a host can create itself is written, however near its path comes
// to MAX_PATH, in a folder of any length; a target the system refuses is
// refused, its old file kept and nothing left beside it. Each target is
// tried to a file alone (the body streamed to it) and to memory and a file
// (the buffer written out).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "PeerFiles.h"
#include "TestText.h"
#include "tools/hooks/ImportPatchWin.h"

namespace {

const char BODY_URL[] = "http://127.0.0.1:23201/static/held.bin";
const char OLD_CONTENTS[] = "the old file";

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end()); /* the test's paths are ASCII */
}

/* path in the system's long form, which the test's own set-up needs for
 * folders past what the short form takes. */
std::wstring LongForm(const std::string& path)
{
    return L"\\\\?\\" + Wide(path);
}

/* The test's folders: one per process, below the temporary folder. */
std::string Root()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "orvisto-targets-" + std::to_string(GetCurrentProcessId());
}

/* A folder below root whose own path has length characters. */
std::string FolderOfLength(const std::string& root, size_t length)
{
    EXPECT_GT(length, root.size() + 1);
    return root + "\\" + std::string(length - root.size() - 1, 'd');
}

/* The names in folder, but for "." and "..". */
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((LongForm(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(std::string(name.begin(), name.end()));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

/* Empties folder (files and empty folders in it) and removes it. */
void RemoveFolder(const std::string& folder)
{
    for (const std::string& name : Names(folder)) {
        const std::wstring path = LongForm(folder + "\\" + name);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(path.c_str()))
            RemoveDirectoryW(path.c_str());
    }
    RemoveDirectoryW(LongForm(folder).c_str());
}

/* The file the host itself writes at path, through the A functions: the
 * proof that the host could create it. */
bool HostWrites(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool wrote =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    return wrote;
}

std::string ReadLong(const std::string& path)
{
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string bytes;
    char piece[65536];
    DWORD got = 0;
    while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0)
        bytes.append(piece, got);
    CloseHandle(file);
    return bytes;
}

struct Outcome {
    int result = -1;
    uint32_t bodyLength = 0;
    std::string errors; /* the error events' texts */
};

Outcome Download(const std::string& target, bool toMemory)
{
    IOrvisto* connector = SharedConnector();
    TakeCapturedEvents();
    ByteBuffer response = {0, nullptr};
    Outcome outcome;
    outcome.result = connector->SendGetRequest(BODY_URL, 0, "", "", 0, "", "",
                                               toMemory ? &response : nullptr, target.c_str());
    outcome.bodyLength = response.length;
    connector->FreeBuffer(&response);
    for (const CapturedEvent& e : ErrorEvents(TakeCapturedEvents()))
        outcome.errors += e.text + "\n";
    return outcome;
}

const std::string& Body()
{
    static const std::string body = ReadWholeFile(PeerFile("transport", "www/static/held.bin"));
    return body;
}

const char* RoadName(bool toMemory)
{
    return toMemory ? "to memory and a file" : "to a file";
}

} // namespace

/* Targets of 240 to 259 characters, in folders whose own path is short
 * enough for the temporary file's short name (200), too long for it (230),
 * and a few characters short of MAX_PATH (250, 256, 257). */
TEST(DownloadTargets, EveryLengthAHostCanCreateIsWritten)
{
    ASSERT_NE(nullptr, SharedConnector());
    ASSERT_EQ(70000u, Body().size());
    const std::string root = Root();
    ASSERT_TRUE(CreateDirectoryW(LongForm(root).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    for (size_t folderLength : {200u, 230u, 250u, 256u, 257u}) {
        const std::string folder = FolderOfLength(root, folderLength);
        ASSERT_TRUE(CreateDirectoryW(LongForm(folder).c_str(), nullptr)) << folderLength;
        for (size_t length = 240; length < MAX_PATH; length++) {
            if (length < folderLength + 2)
                continue; /* a backslash and at least one character of name */
            const std::string name = std::string(length - folderLength - 1, 'n');
            const std::string target = folder + "\\" + name;
            ASSERT_EQ(length, target.size());
            for (bool toMemory : {false, true}) {
                SCOPED_TRACE(Format("folder of %d characters, target of %d, %s", (int)folderLength,
                                    (int)length, RoadName(toMemory)));
                ASSERT_TRUE(HostWrites(target, OLD_CONTENTS)) << "the host cannot create it";
                const Outcome out = Download(target, toMemory);
                EXPECT_EQ(RESULT_OK, out.result) << out.errors;
                EXPECT_EQ(toMemory ? Body().size() : 0u, out.bodyLength);
                EXPECT_TRUE(ReadLong(target) == Body()) << "the target holds the body";
                EXPECT_EQ(std::vector<std::string>{name}, Names(folder)) << "nothing beside it";
                DeleteFileW(LongForm(target).c_str());
            }
        }
        RemoveFolder(folder);
    }
    RemoveFolder(root);
}

typedef BOOL(WINAPI* WriteFileFn)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFn g_writeFile;

BOOL WINAPI WriteFileDiskFull(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

/* Targets the system refuses fail with the file message, as before the
 * temporary name changed: the old file stays as it was, and nothing is
 * left beside it. */
TEST(DownloadTargets, RefusedTargetsKeepTheOldFileAndLeaveNothing)
{
    ASSERT_NE(nullptr, SharedConnector());
    HMODULE dll = LoadOrvisto().dll;
    ASSERT_NE(nullptr, dll);
    const std::string root = Root();
    ASSERT_TRUE(CreateDirectoryW(LongForm(root).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    const std::string folder = root + "\\refused";
    enum Setup { MISSING_FOLDER, HELD_OPEN, DIRECTORY, DISK_FULL, NAME_TOO_LONG };
    struct {
        const char* name;
        Setup setup;
    } cases[] = {
        {"a folder that does not exist", MISSING_FOLDER},
        {"a target another program holds open", HELD_OPEN},
        {"a target that is a folder", DIRECTORY},
        {"a full disk", DISK_FULL},
        {"a name longer than any name may be", NAME_TOO_LONG},
    };
    for (const auto& c : cases) {
        for (bool toMemory : {false, true}) {
            SCOPED_TRACE(Format("%s, %s", c.name, RoadName(toMemory)));
            ASSERT_TRUE(CreateDirectoryW(LongForm(folder).c_str(), nullptr));
            std::string target = folder + "\\t.bin";
            std::vector<std::string> before = {"t.bin"};
            HANDLE held = INVALID_HANDLE_VALUE;
            switch (c.setup) {
            case MISSING_FOLDER:
                target = folder + "\\missing\\t.bin";
                before.clear();
                break;
            case DIRECTORY:
                ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
                break;
            case NAME_TOO_LONG:
                target = folder + "\\" + std::string(256, 'n');
                before.clear();
                break;
            default:
                ASSERT_TRUE(HostWrites(target, OLD_CONTENTS));
                break;
            }
            if (c.setup == HELD_OPEN)
                held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            if (c.setup == DISK_FULL) {
                ASSERT_TRUE(PatchImport(dll, "kernel32.dll", "WriteFile",
                                        reinterpret_cast<void*>(WriteFileDiskFull),
                                        reinterpret_cast<void**>(&g_writeFile)));
            }

            const Outcome out = Download(target, toMemory);

            if (c.setup == DISK_FULL) {
                PatchImport(dll, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(g_writeFile),
                            nullptr);
            }
            if (held != INVALID_HANDLE_VALUE)
                CloseHandle(held);
            EXPECT_EQ(RESULT_FAILED, out.result);
            EXPECT_TRUE(Contains(out.errors, MSG_FILE_WRITE)) << out.errors;
            EXPECT_EQ(toMemory ? Body().size() : 0u, out.bodyLength)
                << "the buffer is the caller's";
            EXPECT_EQ(before, Names(folder)) << "nothing beside the target";
            if (c.setup != MISSING_FOLDER && c.setup != DIRECTORY && c.setup != NAME_TOO_LONG) {
                EXPECT_TRUE(ReadLong(target) == OLD_CONTENTS) << "the old file as it was";
            }
            RemoveFolder(folder);
        }
    }
    RemoveFolder(root);
}
