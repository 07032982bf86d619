/* The few name-service calls of the PAC helper functions, kept behind one
 * seam so that the evaluator builds and runs on Linux too. */
#ifndef ORVISTO_PACRESOLVER_H
#define ORVISTO_PACRESOLVER_H

#include <stdint.h>

/* First IPv4 address of name, in network byte order. 1 found, 0 not. */
int ResolveIPv4(const char* name, uint32_t* address);

/* This computer's host name. 1, or 0 when it cannot be had. */
int GetLocalHostName(char* name, uint32_t size);

/* inet_addr: a dotted text to an address in network order; 0xFFFFFFFF when
 * the text is no address. */
uint32_t ParseIPv4(const char* text);

/* Dotted text of an address in network order into out (at least 16 bytes). */
void FormatIPv4(uint32_t address, char* out);

#endif
