/*
 * Every text the library writes for people, in one place. The texts are
 * Ukrainian; this file and Messages.cpp are UTF-8, and the library is compiled
 * with -fexec-charset=CP1251, so the bytes in the binary are Windows-1251.
 * Platform-free.
 */
#ifndef ORVISTO_MESSAGES_H
#define ORVISTO_MESSAGES_H

/* Request building. */
extern const char MSG_INVALID_PARAMETER[];

/* Exchange engine. */
extern const char MSG_SOCKET_STARTUP[]; /* %d: WSAStartup's code */
extern const char MSG_SOCKET_OPEN[];    /* %d: WSAGetLastError */
extern const char MSG_RESOLVE[];
extern const char MSG_CONNECT[];      /* %x address, %d port, %d error */
extern const char MSG_CONNECT_IPV6[]; /* %s address text, %d port, %d error */
extern const char MSG_SEND[];         /* %d */
extern const char MSG_NO_MEMORY[];
extern const char MSG_WAIT[];      /* %d */
extern const char MSG_RECEIVE[];   /* %d */
extern const char MSG_NO_STATUS[]; /* %d bytes, answer follows */
extern const char MSG_NO_DATA[];
extern const char MSG_FILE_WRITE[];
extern const char MSG_AUTH_DEMANDED[]; /* %d bytes, answer follows */
extern const char MSG_BAD_STATUS[];    /* %d status, %d bytes, answer follows */
extern const char MSG_INCOMPLETE[];    /* %d bytes, answer follows */
extern const char MSG_BAD_CHUNK_SIZE[];
extern const char MSG_BAD_CONTENT_LENGTH[];

/* Proxies. */
extern const char MSG_PROXY_INTERACTION[];
extern const char MSG_PAC_FAILED[];

/* Pieces of the request report. */
extern const char REPORT_FAILED[]; /* %d result */
extern const char REPORT_SLOW[];   /* %d ms */
extern const char REPORT_IDS[];    /* %d process, %d thread */
extern const char REPORT_SERVER[]; /* %s address, %s port */
extern const char REPORT_PROXY[];  /* %s address, %s port, %s user */
extern const char REPORT_NO_PROXY[];
extern const char REPORT_INFO[];
extern const char REPORT_NO_INFO[];
extern const char REPORT_REQUEST[]; /* %d length */

#endif
