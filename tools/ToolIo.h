/* Bodies in and out of the host tool, byte for byte. */
#ifndef ORVISTO_TOOL_TOOLIO_H
#define ORVISTO_TOOL_TOOLIO_H

#include <stdint.h>

#include <string>

#include <stdio.h>

/* Puts standard input and output in binary mode, so that no CR LF
 * translation or end-of-file character changes a body. */
void SetBinaryStandardStreams();

/* The library prints its PAC diagnostics on the process's standard output.
 * Called before the library loads, this keeps the original standard output
 * for the tool alone and points the process's standard output (the C run
 * time's and the Windows handle) at standard error. */
void SeparateResponseStream();

/* When standard error is a console, the tool's UTF-8 lines reach it through
 * a pipe and a thread that writes them with WriteConsoleW: consoles show
 * UTF-8 bytes written as bytes wrongly on older systems and under Wine.
 * Call it once, after SeparateResponseStream; the rest goes at exit. */
void WriteStandardErrorAsConsoleText();

/* While one lives, what is printed on the process's standard output (the
 * library's PAC diagnostics among it) goes nowhere: for an evaluation the
 * tool makes beside the library's own, whose lines would show twice. */
class QuietStandardOutput {
public:
    QuietStandardOutput();
    ~QuietStandardOutput();
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
    int kept; /* the descriptor standard output had, or -1 */
};

/* The original standard output: responses, help, answers. */
FILE* ToolOut();

/* Whether the stream is a terminal (a console) rather than a file, a pipe or
 * the NUL device. */
bool IsTerminal(FILE* stream);

/* Reads the whole of FILE, or of standard input for "-". Bodies travel with a
 * 32-bit length, so a longer one is refused. */
bool ReadBody(const std::string& from, std::string* body, std::string* error);

/* Writes length bytes to FILE, or to the original standard output for "-". */
bool WriteBody(const std::string& to, const unsigned char* data, uint32_t length,
               std::string* error);

/* The first line of FILE, without its line end. */
bool ReadFirstLine(const std::string& from, std::string* line, std::string* error);

/* Whether the folder FILE would be created in exists ("" for none is the
 * current folder, which does). */
bool FolderOfFileExists(const std::string& path);

/* The size of FILE in bytes, or -1. */
long long FileSize(const std::string& path);

#endif
