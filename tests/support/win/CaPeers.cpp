#include "CaPeers.h"

#include <windows.h>
#include <winsock2.h>

#include <stdlib.h>

#include <string>

namespace {

/* OpenSSL's checks take well under a second; a stuck checker fails the test. */
const DWORD CHECK_TIMEOUT_MS = 30000;

bool SendAll(SOCKET s, const char* data, size_t length)
{
    while (length > 0) {
        int sent = send(s, data, length > 65536 ? 65536 : static_cast<int>(length), 0);
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

std::string CaPeerPath(const std::string& relative)
{
    return PeerFile("ca", relative);
}

std::string CheckAnswer(const std::string& kind, const std::string& answer)
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return "no checker: WSAStartup";
    std::string verdict = "no checker: connect";
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        DWORD timeout = CHECK_TIMEOUT_MS;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(CA_CHECK_PORT);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            std::string line = kind + " " + std::to_string(answer.size()) + "\n";
            if (SendAll(s, line.data(), line.size()) && SendAll(s, answer.data(), answer.size())) {
                verdict.clear();
                char piece[4096];
                int got;
                while ((got = recv(s, piece, sizeof piece, 0)) > 0)
                    verdict.append(piece, static_cast<size_t>(got));
            }
        }
        closesocket(s);
    }
    WSACleanup();
    return verdict;
}
