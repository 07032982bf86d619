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
 *
 * The binary interface, which every host compiler must agree with:
 * - The DLL is x86-64 Windows code; this header refuses any other target
 *   (a 32-bit or ARM64 process cannot load the DLL).
 * - Every function, the exports and the connector's operations alike, uses
 *   the one x86-64 Windows calling convention (on x86-64 __cdecl, __stdcall
 *   and __thiscall all mean it). In C++ the connector is the hidden first
 *   argument of an operation, in C the explicit first one: the same register.
 * - int is 32 bits, pointers 64; every string is a zero-terminated char array.
 * - The structures are laid out with 8-byte packing whatever the host's own
 *   packing (/Zp, #pragma pack around the include, -fpack-struct=N): ByteBuffer
 *   is 16 bytes, its length at offset 0, 4 bytes of padding, its data pointer
 *   at offset 8. A compile-time check stops a host that sees it otherwise.
 * - A connector starts with the address of its table of functions, eight
 *   pointers in the slot order below and nothing after them.
 * - Within one interface version (ORVISTO_INTERFACE_VERSION, the package's
 *   major version) the slot order, the signatures and the layout stay as they
 *   are; a change to any of them is a new major version.
 */
#ifndef ORVISTO_H
#define ORVISTO_H

/* The library's own tests build its platform-free core on Linux as well and
 * say so with ORVISTO_NATIVE_CORE; a host never defines it. */
#if !(defined(_WIN64) && (defined(_M_X64) || defined(__x86_64__))) && !defined(ORVISTO_NATIVE_CORE)
#error "Orvisto.dll is x86-64 Windows code: build the host for x86-64 Windows"
#endif

#include <stddef.h>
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

/* The structures keep the DLL's layout whatever packing the host compiles
 * with, as the system's own headers do. */
#pragma pack(push, 8)

/* A block of bytes: the length comes first, then the pointer. */
typedef struct ByteBuffer ByteBuffer;
struct ByteBuffer {
    uint32_t length;
    unsigned char* data;
};

/* A host that sees another layout would hand the DLL a pointer in the wrong
 * place; it is stopped here instead. */
#if defined(__cplusplus)
static_assert(sizeof(ByteBuffer) == 16, "ByteBuffer must be 16 bytes, as the DLL sees it");
static_assert(offsetof(ByteBuffer, data) == 8, "ByteBuffer::data must sit at offset 8");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(ByteBuffer) == 16, "ByteBuffer must be 16 bytes, as the DLL sees it");
_Static_assert(offsetof(ByteBuffer, data) == 8, "ByteBuffer.data must sit at offset 8");
#else
/* Before C11: an array of negative size when the layout is wrong. */
typedef char OrvistoByteBufferMustBe16Bytes[sizeof(ByteBuffer) == 16 ? 1 : -1];
typedef char OrvistoByteBufferDataMustSitAt8[offsetof(ByteBuffer, data) == 8 ? 1 : -1];
#endif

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

protected:
    /* Not virtual, so the table holds the eight operations and nothing
     * else; protected, so a host cannot delete a connector: Release ends it. */
    ~IOrvisto() = default;
};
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

#pragma pack(pop)

#ifdef __cplusplus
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
