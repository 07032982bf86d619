/* Small text helpers of the tests: expected texts are built here
 * rather than with the library's own routines, so that a fault in those
 * cannot hide itself. */
#ifndef ORVISTO_TEST_TESTTEXT_H
#define ORVISTO_TEST_TESTTEXT_H

#include <string>

struct ByteBuffer;

/* printf into a string; longer results are cut at 4095 bytes. */
std::string Format(const char* format, ...);

/* Standard Base64 with padding. */
std::string Base64(const std::string& bytes);

/* Every byte but letters, digits, '-', '.' and '_' as %XX. */
std::string PercentEncode(const std::string& bytes);

/* The bytes a buffer holds; empty when it holds none. */
std::string BufferText(const ByteBuffer& buffer);

bool StartsWith(const std::string& text, const std::string& start);

bool Contains(const std::string& text, const std::string& part);

/* The text of a message format up to its first conversion, to recognise it. */
std::string Lead(const char* format);

/* The report piece naming a server (REPORT_SERVER). */
std::string ServerPiece(const std::string& address, const std::string& port);

#endif
