#include "PeerFiles.h"

#include <windows.h>

#include <stdlib.h>

#include <string>

std::string PeerFile(const std::string& peer, const std::string& relative)
{
    const char* dir = getenv("ORVISTO_PEERS_DIR");
    return std::string("Z:") + (dir ? dir : "") + "/" + peer + "/" + relative;
}

std::string ReadWholeFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    LARGE_INTEGER size;
    std::string data;
    if (GetFileSizeEx(file, &size)) {
        data.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (done < data.size()) {
            DWORD piece = 0;
            DWORD want = static_cast<DWORD>(data.size() - done > (1u << 24) ? (1u << 24)
                                                                            : data.size() - done);
            if (!ReadFile(file, &data[done], want, &piece, nullptr) || piece == 0)
                break;
            done += piece;
        }
        data.resize(done);
    }
    CloseHandle(file);
    return data;
}
