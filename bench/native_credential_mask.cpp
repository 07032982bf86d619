/*
 * Cost of the credential mask per byte shown, for texts of growing size:
 * an ordinary answer, a text of base64 (where most positions start some
 * base64 form of a secret), and a text made to match the start of the
 * secrets again and again without finishing them. If the mask is linear in
 * the text, ns per byte stays flat as the text grows. Prints one line per
 * kind and size; takes no arguments. Build it without sanitizers for
 * figures worth comparing.
 */
#include <stdio.h>

#include <chrono>
#include <string>

#include "Common/CredentialMask.h"
#include "Common/Wipe.h"

namespace {

const char USER[] = "bench-user";
const char PASSWORD[] = "Bench-Pa$$w0rd/+?x";

/* The text of one kind cut or repeated to size bytes. */
std::string Text(const char* unit, size_t size)
{
    std::string text;
    while (text.size() < size)
        text += unit;
    text.resize(size);
    return text;
}

/* Nanoseconds per byte of one masking of all of text. */
double MaskNsPerByte(const std::string& text, const ByteBuffer* request)
{
    const MaskSecrets secrets = {USER, PASSWORD, request};
    const int rounds = text.size() < 65536 ? 200 : 4;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) {
        ByteBuffer out = {0, nullptr};
        if (!MaskCredentials(reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<uint32_t>(text.size()), &secrets, UINT32_MAX, &out))
            return -1;
        WipeAndFreeByteBuffer(&out);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / rounds / static_cast<double>(text.size());
}

} // namespace

int main()
{
    /* A request as the library sends it through a proxy that wanted Basic. */
    std::string head = "GET http://a.example/ HTTP/1.1\r\nHost: a.example\r\n"
                       "Proxy-Authorization: Basic YmVuY2gtdXNlcjpCZW5jaC1QYSQkdzByZC8rP3g=\r\n"
                       "Proxy-Connection: Keep-Alive\r\n\r\n";
    ByteBuffer request = {static_cast<uint32_t>(head.size()),
                          reinterpret_cast<unsigned char*>(&head[0])};
    const struct {
        const char* name;
        const char* unit;
    } kinds[] = {
        {"answer", "HTTP/1.1 502 Bad Gateway\r\nServer: bench\r\nContent-Type: text/html\r\n"
                   "\r\n<html><body>The proxy could not reach the server.</body></html>\r\n"},
        {"base64", "R0VUIGh0dHA6Ly9hLmV4YW1wbGUvIEhUVFAvMS4xDQpIb3N0OiBhLmV4YW1wbGUNCg0K"},
        {"near misses", "YmVuY2gtdXNlcjpCZW5j Bench-Pa$$w0r bench-user:Bench-Pa$ "},
    };
    printf("%-12s %10s %12s\n", "text", "bytes", "ns/byte");
    for (const auto& kind : kinds) {
        for (size_t size = 1024; size <= (1u << 20); size *= 8) {
            const double ns = MaskNsPerByte(Text(kind.unit, size), &request);
            printf("%-12s %10zu %12.1f\n", kind.name, size, ns);
        }
    }
    return 0;
}
