/* Bodies in and out of the host tool, byte for byte. */
#ifndef ORVISTO_TOOL_TOOLIO_H
#define ORVISTO_TOOL_TOOLIO_H

#include <stdint.h>

#include <string>

/* Puts standard input and output in binary mode, so that no CR LF
 * translation or end-of-file character changes a body. */
void SetBinaryStandardStreams();

/* Reads the whole of FILE, or of standard input for "-". Bodies travel with a
 * 32-bit length, so a longer one is refused. */
bool ReadBody(const std::string& from, std::string* body, std::string* error);

/* Writes length bytes to FILE, or to standard output for "-". */
bool WriteBody(const std::string& to, const unsigned char* data, uint32_t length,
               std::string* error);

/* The first line of FILE, without its line end. */
bool ReadFirstLine(const std::string& from, std::string* line, std::string* error);

/* The size of FILE in bytes, or -1. */
long long FileSize(const std::string& path);

#endif
