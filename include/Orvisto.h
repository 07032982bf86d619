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
 *
 * C hosts see the same object as a pointer to its table of functions,
 * IOrvistoVtbl, whose entries stand in the order of the C++ members and take
 * the connector as their first argument:
 *
 *     orvisto->vtbl->SendGetRequest(orvisto, url, 0, NULL, NULL, 0, NULL, NULL,
 *                                   &response, NULL);
 */
#ifndef ORVISTO_H
#define ORVISTO_H

#include <stdint.h>

#if defined(_WIN32) && !defined(ORVISTO_STATIC)
#ifdef ORVISTO_BUILDING_DLL
#define ORVISTO_API __declspec(dllexport)
#else
#define ORVISTO_API __declspec(dllimport)
#endif
#else
#define ORVISTO_API
#endif

/* A block of bytes: the length comes first, then the pointer. */
typedef struct ByteBuffer ByteBuffer;
struct ByteBuffer {
    uint32_t length;
    unsigned char* data;
};

struct IOrvisto;

/* Results of the request operations. */
enum {
    RESULT_OK = 0,            /* answered; the response is in place */
    RESULT_FAILED = 1,        /* failed; the reason is in the Event Log */
    RESULT_AUTH_FAILED = 2,   /* 401 or 407 that could not be satisfied */
    RESULT_CONNECT_FAILED = 3 /* no connection could be opened */
};

/* Services of SendServiceRequest. */
enum ServiceType { SERVICE_CMP = 1, SERVICE_TSP = 2, SERVICE_OCSP = 3, SERVICE_JSON = 5 };

#define ORVISTO_INTERFACE_VERSION 8

#ifdef __cplusplus
struct IOrvisto {
    /* slot 0 */ virtual void Release() = 0;
    /* slot 1 */ virtual void FreeBuffer(ByteBuffer* buffer) = 0;
    /* slot 2 */ virtual int SendTcpRequest(const ByteBuffer* request, const char* host,
                                            const char* port, ByteBuffer* response) = 0;
    /* slot 3 */ virtual int
    SendServiceRequest(const ByteBuffer* request, char* servers, const char* port, int serviceType,
                       int useProxy, const char* proxyAddress, const char* proxyPort, int proxyAuth,
                       const char* proxyUser, const char* proxyPassword, ByteBuffer* response) = 0;
    /* slot 4 */ virtual int SendPostRequestDirect(const char* path, const ByteBuffer* request,
                                                   const char* host, const char* port,
                                                   ByteBuffer* response) = 0;
    /* slot 5 */ virtual int SendGetRequest(const char* url, int useProxy, const char* proxyAddress,
                                            const char* proxyPort, int proxyAuth,
                                            const char* proxyUser, const char* proxyPassword,
                                            ByteBuffer* response, const char* fileName) = 0;
    /* slot 6 */ virtual int SendPostRequest(const ByteBuffer* request, const char* url,
                                             const char* port, int useProxy,
                                             const char* proxyAddress, const char* proxyPort,
                                             int proxyAuth, const char* proxyUser,
                                             const char* proxyPassword, ByteBuffer* response) = 0;
    /* slot 7 */ virtual int SetCodePage(int codePage) = 0;
};

extern "C" {
#else
typedef struct IOrvisto IOrvisto;

/* The table of functions behind every connector, slot for slot. */
typedef struct IOrvistoVtbl {
    /* slot 0 */ void (*Release)(IOrvisto* self);
    /* slot 1 */ void (*FreeBuffer)(IOrvisto* self, ByteBuffer* buffer);
    /* slot 2 */ int (*SendTcpRequest)(IOrvisto* self, const ByteBuffer* request, const char* host,
                                       const char* port, ByteBuffer* response);
    /* slot 3 */ int (*SendServiceRequest)(IOrvisto* self, const ByteBuffer* request, char* servers,
                                           const char* port, int serviceType, int useProxy,
                                           const char* proxyAddress, const char* proxyPort,
                                           int proxyAuth, const char* proxyUser,
                                           const char* proxyPassword, ByteBuffer* response);
    /* slot 4 */ int (*SendPostRequestDirect)(IOrvisto* self, const char* path,
                                              const ByteBuffer* request, const char* host,
                                              const char* port, ByteBuffer* response);
    /* slot 5 */ int (*SendGetRequest)(IOrvisto* self, const char* url, int useProxy,
                                       const char* proxyAddress, const char* proxyPort,
                                       int proxyAuth, const char* proxyUser,
                                       const char* proxyPassword, ByteBuffer* response,
                                       const char* fileName);
    /* slot 6 */ int (*SendPostRequest)(IOrvisto* self, const ByteBuffer* request, const char* url,
                                        const char* port, int useProxy, const char* proxyAddress,
                                        const char* proxyPort, int proxyAuth, const char* proxyUser,
                                        const char* proxyPassword, ByteBuffer* response);
    /* slot 7 */ int (*SetCodePage)(IOrvisto* self, int codePage);
} IOrvistoVtbl;

/* A connector as C sees it: nothing but the pointer to its table. */
struct IOrvisto {
    const IOrvistoVtbl* vtbl;
};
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
