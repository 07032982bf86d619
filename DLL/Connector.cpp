/*
 * Packs the host's flat argument lists into the structures the request code takes and passes each
 * send on to the free function of the same name, with the connector itself as first argument where
 * that function wants one. Each send runs inside its own try block, so a C++ exception reaches the
 * host as RESULT_FAILED and never crosses the interface. The object lives in a malloc block that
 * Release gives back through the class's own operator delete. The sends share no state here: the
 * code page is stored but none of them reads it.
 */
#include "DLL/Connector.h"

#include <stdlib.h>

#include "Common/ByteBuffer.h"
#include "DLL/DirectPost.h"
#include "DLL/ServiceRequest.h"
#include "DLL/WebRequest.h"
#include "diagnostics/EventSource.h"
#include "tcp/TcpTransport.h"

OrvistoBase::OrvistoBase() : codePage(0)
{
    /* The registration is best effort: a connector works without it. */
    InstallEventSource(EVENT_SOURCE_NAME);
}

OrvistoBase::~OrvistoBase() = default;

Orvisto::Orvisto() = default;
Orvisto::~Orvisto() = default;

void* Orvisto::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size);
}

void Orvisto::operator delete(void* block, const std::nothrow_t&) noexcept
{
    free(block);
}

void Orvisto::operator delete(void* block) noexcept
{
    free(block);
}

void Orvisto::Release()
{
    try {
        // The virtual destructor makes this delete run ~Orvisto first and pick Orvisto's operator
        // delete, which gets the start of the malloc block even where base points further into the
        // object.
        OrvistoBase* base = this;
        delete base;
    } catch (...) {
    }
}

void Orvisto::FreeBuffer(ByteBuffer* buffer)
{
    try {
        if (buffer)
            FreeByteBuffer(buffer); /* a heap block or a body's own block */
    } catch (...) {
    }
}

int Orvisto::SendTcpRequest(const ByteBuffer* request, const char* host, const char* port,
                            ByteBuffer* response)
{
    try {
        // Without the leading :: the name would find this method again and, as the arguments
        // match, recurse without end.
        return ::SendTcpRequest(request, host, port, response);
    } catch (...) {
        return RESULT_FAILED;
    }
}

int Orvisto::SendServiceRequest(const ByteBuffer* request, char* servers, const char* port,
                                int serviceType, int useProxy, const char* proxyAddress,
                                const char* proxyPort, int proxyAuth, const char* proxyUser,
                                const char* proxyPassword, ByteBuffer* response)
{
    try {
        const ServiceCall call = {request, port, serviceType};
        // Filled by position: four of the six values are plain text pointers, so a swapped pair
        // would still compile.
        const ProxySettings proxy = {useProxy,  proxyAddress, proxyPort,
                                     proxyAuth, proxyUser,    proxyPassword};
        // The list is rewritten in place on success: with "a;b;c" and b answering, the host's text
        // becomes "b".
        return ::SendServiceRequest(*this, call, servers, proxy, response);
    } catch (...) {
        return RESULT_FAILED;
    }
}

int Orvisto::SendPostRequestDirect(const char* path, const ByteBuffer* request, const char* host,
                                   const char* port, ByteBuffer* response)
{
    try {
        return ::SendPostRequestDirect(*this, path, request, host, port, response);
    } catch (...) {
        return RESULT_FAILED;
    }
}

int Orvisto::SendGetRequest(const char* url, int useProxy, const char* proxyAddress,
                            const char* proxyPort, int proxyAuth, const char* proxyUser,
                            const char* proxyPassword, ByteBuffer* response, const char* fileName)
{
    try {
        const ProxySettings proxy = {useProxy,  proxyAddress, proxyPort,
                                     proxyAuth, proxyUser,    proxyPassword};
        const BodyTarget target = {response, fileName};
        return ::SendGetRequest(*this, url, proxy, target);
    } catch (...) {
        return RESULT_FAILED;
    }
}

int Orvisto::SendPostRequest(const ByteBuffer* request, const char* url, const char* port,
                             int useProxy, const char* proxyAddress, const char* proxyPort,
                             int proxyAuth, const char* proxyUser, const char* proxyPassword,
                             ByteBuffer* response)
{
    try {
        const ProxySettings proxy = {useProxy,  proxyAddress, proxyPort,
                                     proxyAuth, proxyUser,    proxyPassword};
        return ::SendPostRequest(*this, request, url, port, proxy, response);
    } catch (...) {
        return RESULT_FAILED;
    }
}

int Orvisto::SetCodePage(int newCodePage)
{
    // Tested before the cast, so a negative number is refused rather than stored as a huge
    // unsigned one. A refused value, such as 1252, leaves the earlier setting in force.
    if (newCodePage != 0 && newCodePage != 65001)
        return 1;
    codePage = static_cast<uint32_t>(newCodePage);
    return 0;
}
