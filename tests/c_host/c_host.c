/* A host written in C calls every operation of the connector through the C
 * view of the header, against the loopback peers, and checks what comes
 * back: the table of functions must line up slot for slot with the C++
 * class the DLL implements, or the wrong operation runs. It is built with
 * -std=c11 -Wall -Wextra -pedantic -Werror and linked with the import
 * library, as a C host would be, and runs against the ca and tcp peers. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "Orvisto.h"

/* The certificate-authority peers and the TCP echo peer. */
#define FRONT "127.0.0.1:23260"
#define REFUSED "127.0.0.1:23269"
#define PAC_URL "http://" FRONT "/pac/proxy.pac"
#define SQUID_HOST "127.0.0.1"
#define SQUID_BASIC_PORT "23265"
#define SQUID_USER "caclient"
#define SQUID_PASSWORD "s3cret-Pass"
#define RECORDER_HOST "127.0.0.1"
#define RECORDER_PORT "23266"
#define TCP_ECHO_PORT "23264"

#define JSON_ANSWER "{\"status\":\"ok\"}"

static int failures;

static void Check(int good, const char* what)
{
    printf("%s: %s\n", good ? "ok" : "FAILED", what);
    if (!good)
        failures++;
}

static ByteBuffer Bytes(const char* text)
{
    ByteBuffer buffer;
    buffer.length = (uint32_t)strlen(text);
    buffer.data = (unsigned char*)text;
    return buffer;
}

static int SameText(const ByteBuffer* buffer, const char* text)
{
    return buffer->data && buffer->length == strlen(text) &&
           memcmp(buffer->data, text, buffer->length) == 0;
}

/* Gives the buffer back and checks that the connector emptied it. */
static void GiveBack(IOrvisto* orvisto, ByteBuffer* response)
{
    orvisto->vtbl->FreeBuffer(orvisto, response);
    Check(response->data == NULL && response->length == 0, "FreeBuffer empties the buffer");
}

static int FileHolds(const char* path, const char* text)
{
    char bytes[256];
    size_t n;
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    n = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    return n == strlen(text) && memcmp(bytes, text, n) == 0;
}

static void ServiceRequest(IOrvisto* orvisto)
{
    char servers[] = REFUSED "/id/;" FRONT "/id/";
    ByteBuffer request = Bytes("{\"from\":\"c\"}");
    ByteBuffer response = {0, NULL};
    int rc;
    Check(OrvistoSetThreadMessageID("c-host-7") == 1, "OrvistoSetThreadMessageID");
    rc = orvisto->vtbl->SendServiceRequest(orvisto, &request, servers, "80", SERVICE_JSON, 0, NULL,
                                           NULL, 0, NULL, NULL, &response);
    Check(rc == RESULT_OK, "SendServiceRequest walks past a refused server");
    Check(SameText(&response, "id=c-host-7\n"), "SendServiceRequest sends the thread's identifier");
    Check(strcmp(servers, FRONT "/id/") == 0, "SendServiceRequest names the server that answered");
    GiveBack(orvisto, &response);
}

static void PostDirect(IOrvisto* orvisto)
{
    ByteBuffer request = Bytes("direct body");
    ByteBuffer response = {0, NULL};
    int rc = orvisto->vtbl->SendPostRequestDirect(orvisto, "p/q", &request, RECORDER_HOST,
                                                  RECORDER_PORT, &response);
    Check(rc == RESULT_OK, "SendPostRequestDirect");
    /* The recording peer answers with the request as it arrived. */
    Check(SameText(&response, "POST http://" RECORDER_HOST "/p/q HTTP/1.0\r\nAccept: */*\r\n"
                              "Content-Length: 11\r\n\r\ndirect body"),
          "SendPostRequestDirect sends the path and the body");
    GiveBack(orvisto, &response);
}

static void GetThroughPac(IOrvisto* orvisto)
{
    char file[MAX_PATH + 32];
    ByteBuffer response = {0, NULL};
    int rc;
    DWORD n = GetTempPathA(MAX_PATH, file);
    Check(n > 0 && n < MAX_PATH, "a temporary folder");
    strcat(file, "orvisto-c-host.json");
    DeleteFileA(file);
    /* An address with a path is a PAC script's URL; its port is the
     * script server's. The script offers a refused proxy, then Squid. */
    rc = orvisto->vtbl->SendGetRequest(orvisto, "http://" FRONT "/json/", 1, PAC_URL, "23260", 0,
                                       NULL, NULL, &response, file);
    Check(rc == RESULT_OK, "SendGetRequest through the PAC script's proxies");
    Check(SameText(&response, JSON_ANSWER), "SendGetRequest fills the response");
    Check(FileHolds(file, JSON_ANSWER), "SendGetRequest writes the file");
    GiveBack(orvisto, &response);
    DeleteFileA(file);
}

static void PostThroughSquid(IOrvisto* orvisto)
{
    ByteBuffer request = Bytes("{\"post\":\"from c\"}");
    ByteBuffer response = {0, NULL};
    int rc = orvisto->vtbl->SendPostRequest(orvisto, &request, "http://" FRONT "/echo/", "80", 1,
                                            SQUID_HOST, SQUID_BASIC_PORT, 1, SQUID_USER,
                                            SQUID_PASSWORD, &response);
    Check(rc == RESULT_OK, "SendPostRequest through Squid with Basic");
    Check(SameText(&response, "{\"post\":\"from c\"}"), "SendPostRequest brings the echo back");
    GiveBack(orvisto, &response);

    rc = orvisto->vtbl->SendPostRequest(orvisto, &request, "http://" FRONT "/echo/", "80", 1,
                                        SQUID_HOST, SQUID_BASIC_PORT, 1, SQUID_USER, "wrong",
                                        &response);
    Check(rc == RESULT_AUTH_FAILED, "SendPostRequest with a wrong password: RESULT_AUTH_FAILED");
    Check(response.data == NULL, "no response after a failure");
}

static void TcpFrame(IOrvisto* orvisto)
{
    ByteBuffer request = Bytes("frame from c");
    ByteBuffer response = {0, NULL};
    int rc =
        orvisto->vtbl->SendTcpRequest(orvisto, &request, "127.0.0.1", TCP_ECHO_PORT, &response);
    Check(rc == 0, "SendTcpRequest");
    Check(SameText(&response, "frame from c"), "SendTcpRequest brings the frame back");
    GiveBack(orvisto, &response);
}

int main(void)
{
    IOrvisto* orvisto = NULL;
    Check(OrvistoGetVersion() == ORVISTO_INTERFACE_VERSION, "OrvistoGetVersion");
    Check(OrvistoGetInterface(NULL) == 0, "OrvistoGetInterface refuses a null pointer");
    Check(OrvistoGetInterface(&orvisto) == 1 && orvisto != NULL, "OrvistoGetInterface");
    if (!orvisto)
        return 1;
    Check(orvisto->vtbl->SetCodePage(orvisto, 65001) == 0, "SetCodePage accepts 65001");
    Check(orvisto->vtbl->SetCodePage(orvisto, 1251) == 1, "SetCodePage refuses 1251");
    ServiceRequest(orvisto);
    PostDirect(orvisto);
    GetThroughPac(orvisto);
    PostThroughSquid(orvisto);
    TcpFrame(orvisto);
    orvisto->vtbl->Release(orvisto);
    printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
