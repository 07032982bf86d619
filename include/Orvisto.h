/*
 * Orvisto.h - the interface of Orvisto.dll for host applications.
 *
 * A host loads Orvisto.dll, asks OrvistoGetInterface for a connector and calls
 * the connector's operations from any number of threads. Every response buffer
 * the library fills is given back through IOrvisto::FreeBuffer before the
 * connector is released.
 *
 * IOrvisto is a plain interface (pure virtual functions, no data, no virtual
 * destructor), so its table of functions has the same layout for every x86-64
 * Windows compiler, as COM interfaces do. Do not reorder its members.
 */
#ifndef ORVISTO_H
#define ORVISTO_H

#include <stdint.h>

#if defined(_WIN32) && !defined(ORVISTO_STATIC)
#  ifdef ORVISTO_BUILDING_DLL
#    define ORVISTO_API __declspec(dllexport)
#  else
#    define ORVISTO_API __declspec(dllimport)
#  endif
#else
#  define ORVISTO_API
#endif

/* A block of bytes: the length comes first, then the pointer. */
struct ByteBuffer {
    uint32_t length;
    unsigned char* data;
};

/* Results of the request operations. */
enum {
    RESULT_OK = 0,             /* answered; the response is in place */
    RESULT_FAILED = 1,         /* failed; the reason is in the Event Log */
    RESULT_AUTH_FAILED = 2,    /* 401 or 407 that could not be satisfied */
    RESULT_CONNECT_FAILED = 3  /* no connection could be opened */
};

/* Services of SendServiceRequest. */
enum ServiceType {
    SERVICE_CMP = 1,
    SERVICE_TSP = 2,
    SERVICE_OCSP = 3,
    SERVICE_JSON = 5
};

#define ORVISTO_INTERFACE_VERSION 8

#ifdef __cplusplus
struct IOrvisto {
    /* slot 0 */ virtual void Release() = 0;
    /* slot 1 */ virtual void FreeBuffer(ByteBuffer* buffer) = 0;
    /* slot 2 */ virtual int SendTcpRequest(const ByteBuffer* request, const char* host,
                                            const char* port, ByteBuffer* response) = 0;
    /* slot 3 */ virtual int SendServiceRequest(const ByteBuffer* request, char* servers,
                                                const char* port, int serviceType, int useProxy,
                                                const char* proxyAddress, const char* proxyPort,
                                                int proxyAuth, const char* proxyUser,
                                                const char* proxyPassword,
                                                ByteBuffer* response) = 0;
    /* slot 4 */ virtual int SendPostRequestDirect(const char* path, const ByteBuffer* request,
                                                   const char* host, const char* port,
                                                   ByteBuffer* response) = 0;
    /* slot 5 */ virtual int SendGetRequest(const char* url, int useProxy,
                                            const char* proxyAddress, const char* proxyPort,
                                            int proxyAuth, const char* proxyUser,
                                            const char* proxyPassword, ByteBuffer* response,
                                            const char* fileName) = 0;
    /* slot 6 */ virtual int SendPostRequest(const ByteBuffer* request, const char* url,
                                             const char* port, int useProxy,
                                             const char* proxyAddress, const char* proxyPort,
                                             int proxyAuth, const char* proxyUser,
                                             const char* proxyPassword,
                                             ByteBuffer* response) = 0;
    /* slot 7 */ virtual int SetCodePage(int codePage) = 0;
};

extern "C" {
#endif

/* Always 8: the version of IOrvisto described here. */
ORVISTO_API int OrvistoGetVersion(void);
/* 1 when a new connector was stored in *out, else 0. */
ORVISTO_API int OrvistoGetInterface(struct IOrvisto** out);
/* Sets the calling thread's request identifier (at most 127 characters are
 * kept; null stores an empty one). 1 when stored, else 0. */
ORVISTO_API int OrvistoSetThreadMessageID(const char* messageId);

typedef int (*OrvistoGetVersionFn)(void);
typedef int (*OrvistoGetInterfaceFn)(struct IOrvisto** out);
typedef int (*OrvistoSetThreadMessageIDFn)(const char* messageId);

#ifdef __cplusplus
}
#endif

#endif /* ORVISTO_H */
