/* The concrete connector handed to hosts. */
#ifndef ORVISTO_CONNECTOR_H
#define ORVISTO_CONNECTOR_H

#include <stddef.h>

#include <new>

#include "DLL/OrvistoBase.h"
#include "Orvisto.h"

/* Joins the interface the host calls with the base the request code takes as const OrvistoBase&,
   so one object serves both sides without a conversion or a second allocation. */
class Orvisto : public IOrvisto, public OrvistoBase {
public:
    Orvisto();
    ~Orvisto() override;

    /* Straight from the C heap: the run time's own nothrow new throws and
     * catches inside, which leaves memory behind on a thread that runs out. */
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    /* The language calls this form only when the constructor throws inside new (std::nothrow).
       Without it the malloc block would not be given back. */
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    /* The form a plain delete uses, as in Release. It must stay paired with the malloc in operator
       new. */
    static void operator delete(void* block) noexcept;

    /* Ends the object's life, so the pointer must not be used or released again. */
    void Release() override;
    void FreeBuffer(ByteBuffer* buffer) override;
    int SendTcpRequest(const ByteBuffer* request, const char* host, const char* port,
                       ByteBuffer* response) override;
    /* servers must be writable, since a success shortens it to the entry that answered; null is
       walked as an empty list. */
    int SendServiceRequest(const ByteBuffer* request, char* servers, const char* port,
                           int serviceType, int useProxy, const char* proxyAddress,
                           const char* proxyPort, int proxyAuth, const char* proxyUser,
                           const char* proxyPassword, ByteBuffer* response) override;
    int SendPostRequestDirect(const char* path, const ByteBuffer* request, const char* host,
                              const char* port, ByteBuffer* response) override;
    int SendGetRequest(const char* url, int useProxy, const char* proxyAddress,
                       const char* proxyPort, int proxyAuth, const char* proxyUser,
                       const char* proxyPassword, ByteBuffer* response,
                       const char* fileName) override;
    int SendPostRequest(const ByteBuffer* request, const char* url, const char* port, int useProxy,
                        const char* proxyAddress, const char* proxyPort, int proxyAuth,
                        const char* proxyUser, const char* proxyPassword,
                        ByteBuffer* response) override;
    int SetCodePage(int codePage) override;
};

#endif
