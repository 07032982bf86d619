// Running the host tool orvisto.exe as a user runs it: started with
// CreateProcess, its exit code, standard output and standard error kept,
// and what the loopback peers wrote about themselves.
#ifndef ORVISTO_TEST_TOOL_RUN_H
#define ORVISTO_TEST_TOOL_RUN_H

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EventCapture.h"
#include "PeerFiles.h"
#include "TestText.h"
#include "tools/ToolLibrary.h"

// A tool run that has not ended by then is stopped and counts as a failure.
const DWORD TOOL_WAIT_MS = 60000;
const DWORD TOOL_TIMED_OUT = 0xFFFFFFFF;

struct ToolRun {
    DWORD exitCode = TOOL_TIMED_OUT;
    std::string out, err;
};

inline std::string Quote(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    return "\"" + arg + "\""; // the tests pass no quotes inside arguments
}

inline std::string ReadAll(HANDLE pipe)
{
    std::string data;
    char step[4096];
    DWORD got;
    while (ReadFile(pipe, step, sizeof step, &got, nullptr) && got > 0)
        data.append(step, got);
    return data;
}

// Each part is found in text after the one before it. Returns "" or the
// first part that is missing.
inline std::string MissingInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        size_t found = text.find(part, at);
        if (found == std::string::npos)
            return part;
        at = found + part.size();
    }
    return "";
}

// UTF-8 as UTF-16, for the wide calls.
inline std::wstring Wide(const std::string& utf8)
{
    return WideFrom(CP_UTF8, utf8);
}

// The arguments are UTF-8; the tool gets them in UTF-16, as from a shell.
inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "")
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    ToolRun run;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) ||
        !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0))
        return run;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = Quote(ToolFolder() + "orvisto.exe");
    for (const std::string& arg : args)
        commandLine += " " + Quote(arg);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process = {};
    std::wstring line = Wide(commandLine);
    line.push_back(L'\0');
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    const DWORD startError = started ? 0 : GetLastError();
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        run.err = "CreateProcess failed (error " + std::to_string(startError) + ")";
        CloseHandle(inWrite);
        CloseHandle(outRead);
        CloseHandle(errRead);
        return run;
    }

    std::thread writer([&] {
        DWORD written;
        if (!input.empty())
            WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        CloseHandle(inWrite);
    });
    std::thread errReader([&] { run.err = ReadAll(errRead); });
    run.out = ReadAll(outRead);
    if (WaitForSingleObject(process.hProcess, TOOL_WAIT_MS) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &run.exitCode);
    else
        TerminateProcess(process.hProcess, TOOL_TIMED_OUT);
    writer.join();
    errReader.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

// A Unix path as this Windows program opens it (Wine's Z: is the Unix root).
inline std::string WindowsPath(const std::string& unixPath)
{
    return "Z:" + unixPath;
}

// The shell variables that tests/peers/ca.sh wrote for its peers.
inline const std::map<std::string, std::string>& CaPeers()
{
    static const std::map<std::string, std::string> peers = [] {
        std::map<std::string, std::string> values;
        const char* dir = getenv("ORVISTO_PEERS_DIR");
        std::ifstream file(WindowsPath(std::string(dir ? dir : "") + "/ca/peers.env"));
        std::string line;
        while (std::getline(file, line)) {
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }();
    return peers;
}

inline std::string Peer(const char* name)
{
    auto found = CaPeers().find(name);
    return found == CaPeers().end() ? std::string() : found->second;
}

// A PAC script served by the CA peers' nginx from its pac/ folder.
inline std::string ServePac(const char* name, const std::string& script)
{
    const char* dir = getenv("ORVISTO_PEERS_DIR");
    std::ofstream file(WindowsPath(std::string(dir ? dir : "") + "/ca/www/pac/" + name),
                       std::ios::binary);
    file << script;
    return "http://127.0.0.1:" + Peer("CA_FRONT_PORT") + "/pac/" + name;
}

inline std::string TempFile(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + "orvisto-tool-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// A file by its UTF-8 name, which may lie outside the ANSI code page.
inline void WriteFileTextW(const std::string& path, const std::string& text)
{
    FILE* file = _wfopen(Wide(path).c_str(), L"wb");
    if (!file)
        return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

inline std::string ReadFileTextW(const std::string& path)
{
    std::string text;
    FILE* file = _wfopen(Wide(path).c_str(), L"rb");
    if (!file)
        return text;
    char step[4096];
    size_t got;
    while ((got = fread(step, 1, sizeof step, file)) > 0)
        text.append(step, got);
    fclose(file);
    return text;
}

#endif
