/* The concrete connector handed to hosts. */
#ifndef ORVISTO_CONNECTOR_H
#define ORVISTO_CONNECTOR_H

#include "Orvisto.h"
#include "OrvistoBase.h"

class Orvisto : public IOrvisto, public OrvistoBase {
public:
    Orvisto();
    ~Orvisto() override;

    void Release() override;
    void FreeBuffer(ByteBuffer* buffer) override;
    int SendTcpRequest(const ByteBuffer* request, const char* host, const char* port,
                       ByteBuffer* response) override;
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
    int SendPostRequest(const ByteBuffer* request, const char* url, const char* port,
                        int useProxy, const char* proxyAddress, const char* proxyPort,
                        int proxyAuth, const char* proxyUser, const char* proxyPassword,
                        ByteBuffer* response) override;
    int SetCodePage(int codePage) override;
};

#endif
