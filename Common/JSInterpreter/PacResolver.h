/* The few name-service calls of the PAC helper functions, kept behind one
 * seam so that the evaluator builds and runs on Linux too. IPv4 only. */
#ifndef ORVISTO_PACRESOLVER_H
#define ORVISTO_PACRESOLVER_H

#include <stdint.h>

/* First IPv4 address of name, in network byte order. 1 found, 0 not. */
int ResolveIPv4(const char* name, uint32_t* address);

/* This computer's host name, zero-terminated. 1, or 0 when it cannot be had. */
int GetLocalHostName(char* name, uint32_t size);

/* Dotted text of an address in network order into out. */
enum { IPV4_TEXT_SIZE = 16 }; /* "255.255.255.255" and its zero */
void FormatIPv4(uint32_t address, char out[IPV4_TEXT_SIZE]);

#endif
