/* A host that needs nothing but the public header, the import library and
 * kernel32: no C run time, no system headers. The build compiles it as C and
 * as C++, with clang for the MSVC target (linked by lld-link against
 * Orvisto.lib) and with the cross compiler (against libOrvisto.dll.a), and
 * with the include wrapped in the host's own 1- or 4-byte packing
 * (HOST_PACK); every build runs against the ca peers. A host that disagreed
 * with the DLL about ByteBuffer or about the order of the slots would get the
 * wrong bytes back or call the wrong operation. */
#ifndef HOST_PACK
#define HOST_PACK 0
#endif

#if HOST_PACK == 1
#pragma pack(push, 1)
#elif HOST_PACK == 4
#pragma pack(push, 4)
#endif
#include "Orvisto.h"
/* A record of the host's own, under the host's packing: its data pointer
 * moves to offset 4 when the packing around the include is in force. */
struct HostRecord {
    uint32_t length;
    unsigned char* data;
};
#if HOST_PACK
#pragma pack(pop)
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* The three kernel32 routines the host prints and ends with. */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long length,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
void HostStart(void);

/* Compilers call these for a record's initialiser even where there is no run
 * time to give them; the volatile keeps them from being turned into calls
 * of themselves. */
void* memset(void* to, int value, size_t count)
{
    volatile unsigned char* bytes = (volatile unsigned char*)to;
    while (count--)
        *bytes++ = (unsigned char)value;
    return to;
}

void* memcpy(void* to, const void* from, size_t count)
{
    volatile unsigned char* bytes = (volatile unsigned char*)to;
    const unsigned char* source = (const unsigned char*)from;
    while (count--)
        *bytes++ = *source++;
    return to;
}
#ifdef __cplusplus
}
#endif

/* One source for both views of the header: in C++ an operation is a member
 * call, in C a call through the table with the connector first. */
#ifdef __cplusplus
#define CALL(connector, operation, ...) (connector)->operation(__VA_ARGS__)
#define RELEASE(connector) (connector)->Release()
#else
#define CALL(connector, operation, ...) (connector)->vtbl->operation((connector), __VA_ARGS__)
#define RELEASE(connector) (connector)->vtbl->Release(connector)
#endif

#define STD_OUTPUT ((unsigned long)-11)
#define FRONT "127.0.0.1:23260"
#define REFUSED "127.0.0.1:23269"
#define JSON_ANSWER "{\"status\":\"ok\"}"

static int failures;

static uint32_t Length(const char* text)
{
    uint32_t n = 0;
    while (text[n])
        n++;
    return n;
}

static void Print(const char* text)
{
    unsigned long written;
    WriteFile(GetStdHandle(STD_OUTPUT), text, Length(text), &written, NULL);
}

static void PrintNumber(unsigned long value)
{
    char digits[24];
    int at = (int)sizeof digits - 1;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    Print(digits + at);
}

static void Check(int good, const char* what)
{
    Print(good ? "ok: " : "FAILED: ");
    Print(what);
    Print("\n");
    if (!good)
        failures++;
}

static int SameText(const ByteBuffer* buffer, const char* text)
{
    uint32_t i;
    if (!buffer->data || buffer->length != Length(text))
        return 0;
    for (i = 0; i < buffer->length; i++)
        if (buffer->data[i] != (unsigned char)text[i])
            return 0;
    return 1;
}

static void GiveBack(IOrvisto* orvisto, ByteBuffer* response)
{
    CALL(orvisto, FreeBuffer, response);
    Check(response->data == NULL && response->length == 0, "FreeBuffer empties the buffer");
}

static void Layout(void)
{
    Print("layout: host record data at ");
    PrintNumber((unsigned long)offsetof(struct HostRecord, data));
    Print(", ByteBuffer ");
    PrintNumber((unsigned long)sizeof(ByteBuffer));
    Print(" bytes with data at ");
    PrintNumber((unsigned long)offsetof(ByteBuffer, data));
    Print("\n");
    Check(offsetof(struct HostRecord, data) == (HOST_PACK ? 4 : 8),
          "the host's own packing is in force around the include");
}

static void Get(IOrvisto* orvisto)
{
    ByteBuffer response = {0, NULL};
    int rc = CALL(orvisto, SendGetRequest, "http://" FRONT "/json/", 0, NULL, NULL, 0, NULL, NULL,
                  &response, NULL);
    Check(rc == RESULT_OK, "SendGetRequest");
    Check(SameText(&response, JSON_ANSWER), "SendGetRequest fills the response");
    GiveBack(orvisto, &response);
}

static void ServiceRequest(IOrvisto* orvisto)
{
    char servers[] = REFUSED "/id/;" FRONT "/id/";
    char body[] = "{}";
    ByteBuffer request = {2, (unsigned char*)body};
    ByteBuffer response = {0, NULL};
    int rc;
    Check(OrvistoSetThreadMessageID("abi-host") == 1, "OrvistoSetThreadMessageID");
    rc = CALL(orvisto, SendServiceRequest, &request, servers, "80", SERVICE_JSON, 0, NULL, NULL, 0,
              NULL, NULL, &response);
    Check(rc == RESULT_OK, "SendServiceRequest walks past a refused server");
    Check(SameText(&response, "id=abi-host\n"), "SendServiceRequest sends the thread's identifier");
    GiveBack(orvisto, &response);
}

static int RunHost(void)
{
    IOrvisto* orvisto = NULL;
    Layout();
    Check(OrvistoGetVersion() == ORVISTO_INTERFACE_VERSION, "OrvistoGetVersion");
    Check(OrvistoGetInterface(&orvisto) == 1 && orvisto != NULL, "OrvistoGetInterface");
    if (!orvisto)
        return 1;
    Get(orvisto);
    ServiceRequest(orvisto);
    Check(CALL(orvisto, SetCodePage, 65001) == 0, "SetCodePage, the last slot");
    RELEASE(orvisto);
    PrintNumber((unsigned long)failures);
    Print(" failed\n");
    return failures ? 1 : 0;
}

/* The entry point: there is no run time to call a main. */
void HostStart(void)
{
    ExitProcess((unsigned int)RunHost());
}
