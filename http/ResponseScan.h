/*
 * Stateless scanners over a byte range (pointer and signed 32-bit length; a
 * length below 1 is empty). None reads outside its range or relies on a zero
 * terminator. White space is exactly SP, HT, CR and LF; a line end is CR LF.
 * Case folding touches only A-Z. Platform-free.
 */
#ifndef ORVISTO_RESPONSESCAN_H
#define ORVISTO_RESPONSESCAN_H

#include <stdint.h>

/* Offset of the first occurrence of the zero-terminated pattern wholly
 * inside the range, or -1 (an empty pattern is never found). The NoCase form
 * folds A-Z in both. */
int32_t FindBytes(const char* data, int32_t length, const char* pattern);
int32_t FindBytesNoCase(const char* data, int32_t length, const char* pattern);

/* Offset of the first white-space byte outside quotes and escapes that ends the
 * leading token, or -1 when the range ends first. */
int32_t TokenLength(const char* data, int32_t length);

/* 1 when the token has the word's length and equals it ignoring case. */
int TokenEqualsNoCase(const char* token, int32_t length, const char* word);

/*
 * Finds a header field by its whole name at the start of a header line: the
 * name follows a CR LF inside the range, optional SP/HT and a colon follow it.
 * The first line of the range (the status line, when the range is a head) is
 * never a field, and the search ends at the first empty line (the end of the
 * head). Folded continuation lines belong to the field. A range that starts
 * with the CR LF ending an earlier field finds a field on the very next line,
 * so fields can be walked one after another. Returns 1 and the offset of the
 * name and the field's length (name to the byte before its final line end)
 * through the non-null outputs, else 0.
 */
int FindHeaderField(const char* data, int32_t length, const char* name, int32_t* nameOffset,
                    int32_t* fieldLength);

/* Status code of the first line of the range ("HTTP/x.y NNN ..."), once that
 * line's end has arrived. 1 found. */
int ParseStatusCode(const char* data, int32_t length, int* status);

/* Outcomes of ParseContentLength. */
enum ContentLengthResult {
    CONTENT_LENGTH_INVALID = -1, /* present, but no length that can be trusted */
    CONTENT_LENGTH_ABSENT = 0,
    CONTENT_LENGTH_FOUND = 1
};

/*
 * Content-Length of a head. The value is decimal digits only, optionally with
 * white space around them; leading zeros are read as the number they are.
 * Every Content-Length field of the head counts: each may hold one number or
 * a comma list of numbers, and all of them must be the same number (a proxy
 * that merged duplicate fields sends "5, 5"). Anything else in a present
 * field is CONTENT_LENGTH_INVALID: no value, a sign, other bytes after the
 * digits ("12abc", "1 2"), an empty list element, or two different numbers.
 * On CONTENT_LENGTH_FOUND gives the value, with every number of INT32_MAX or
 * more given as INT32_MAX (no response block holds that much).
 */
ContentLengthResult ParseContentLength(const char* data, int32_t length, int32_t* value);

/* The same reading, for a body that goes to a file and may pass 4 GiB: the
 * value as a 64-bit number, every number of INT64_MAX or more given as
 * INT64_MAX. */
ContentLengthResult ParseContentLength64(const char* data, int32_t length, int64_t* value);

/* 1 when the head's Transfer-Encoding lists "chunked". */
int IsChunked(const char* data, int32_t length);

/* Outcomes of ParseChunkSize. */
enum ChunkSizeResult {
    CHUNK_SIZE_INVALID = -1,   /* the line is complete but is no chunk size */
    CHUNK_SIZE_INCOMPLETE = 0, /* the line end has not arrived */
    CHUNK_SIZE_FOUND = 1
};

/* Longest chunk-size line, extensions and line end included: a longer line
 * is invalid rather than incomplete, so that no peer can keep a decoder
 * waiting for a line end that never comes. Real lines are a few bytes. */
enum { CHUNK_LINE_MAX = 4096 };

/*
 * Reads the chunk-size line at the start of the range: optional white space,
 * hexadecimal digits (any number of leading zeros, then at most 8 more), then
 * only white space or a ';' extension, and the line end. No digit, a ninth
 * significant digit, any other byte before the ';' or line
 * end, or no line end within CHUNK_LINE_MAX bytes: CHUNK_SIZE_INVALID. A line
 * whose end has not arrived yet: CHUNK_SIZE_INCOMPLETE. On CHUNK_SIZE_FOUND
 * gives the line's length with its line end, and the size.
 */
ChunkSizeResult ParseChunkSize(const char* data, int32_t length, int32_t* lineLength,
                               uint32_t* size);

#endif
