/*
 * Throughput of the response assembly: a chunked body of growing size, cut
 * into small chunks and fed in 16 KiB receives, against a Content-Length
 * body of the same size. If decoding is linear, MB/s stays flat as the body
 * grows; the growth of the block by copies shows in both columns. Prints one
 * line per size with the final block of each framing; takes no arguments.
 * Build it without sanitizers for figures worth comparing.
 */
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

#include "http/ResponseAssembly.h"

namespace {

const size_t RECEIVE_SIZE = 16384;
const size_t CHUNK_SIZE = 100; /* small chunks: the most framing per byte */

std::string ChunkedResponse(size_t bodySize)
{
    std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    response.reserve(bodySize + bodySize / CHUNK_SIZE * 8 + 64);
    std::string data(CHUNK_SIZE, 'x');
    char line[16];
    for (size_t left = bodySize; left > 0;) {
        size_t size = left < CHUNK_SIZE ? left : CHUNK_SIZE;
        snprintf(line, sizeof line, "%zx\r\n", size);
        response += line;
        response.append(data, 0, size);
        response += "\r\n";
        left -= size;
    }
    response += "0\r\n\r\n";
    return response;
}

std::string LengthResponse(size_t bodySize)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n" +
           std::string(bodySize, 'x');
}

/* Feeds the response; returns seconds, or a negative value on failure. */
double Feed(const std::string& response, int32_t* bodyLength, int32_t* capacity)
{
    auto start = std::chrono::steady_clock::now();
    ResponseAssembly a;
    if (!StartResponseAssembly(&a))
        return -1;
    size_t fed = 0;
    int status = ASSEMBLY_MORE;
    while (status == ASSEMBLY_MORE && fed < response.size()) {
        char* space = nullptr;
        int32_t room = 0;
        if (!ReserveResponseSpace(&a, &space, &room))
            break;
        size_t count = response.size() - fed;
        count = count < RECEIVE_SIZE ? count : RECEIVE_SIZE;
        count = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
        memcpy(space, response.data() + fed, count);
        fed += count;
        status = AddReceivedBytes(&a, static_cast<int32_t>(count));
    }
    int32_t offset = 0;
    *bodyLength = -1;
    if (status == ASSEMBLY_COMPLETE)
        LocateResponseBody(&a, &offset, bodyLength);
    *capacity = a.capacity;
    EndResponseAssembly(&a);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return status == ASSEMBLY_COMPLETE ? elapsed.count() : -1;
}

} // namespace

int main()
{
    const size_t sizes[] = {1 << 20, 64 << 20, 256 << 20};
    printf("%10s %12s %12s %8s %16s %16s\n", "body MB", "chunked MB/s", "length MB/s", "body ok",
           "chunked block MB", "length block MB");
    for (size_t size : sizes) {
        const double mb = static_cast<double>(size) / 1048576.0;
        int32_t chunkedBody = 0, lengthBody = 0, chunkedBlock = 0, lengthBlock = 0;
        double chunked = Feed(ChunkedResponse(size), &chunkedBody, &chunkedBlock);
        double length = Feed(LengthResponse(size), &lengthBody, &lengthBlock);
        bool ok = chunked > 0 && length > 0 && static_cast<size_t>(chunkedBody) == size &&
                  static_cast<size_t>(lengthBody) == size;
        printf("%10.0f %12.0f %12.0f %8s %16.1f %16.1f\n", mb, chunked > 0 ? mb / chunked : 0.0,
               length > 0 ? mb / length : 0.0, ok ? "yes" : "NO",
               static_cast<double>(chunkedBlock) / 1048576.0,
               static_cast<double>(lengthBlock) / 1048576.0);
        if (!ok)
            return 1;
    }
    return 0;
}
