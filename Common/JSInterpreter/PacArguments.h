/* Reading the arguments of the PAC helpers: what every family of natives
 * takes from its script the same way. Platform-free. */
#ifndef ORVISTO_PACARGUMENTS_H
#define ORVISTO_PACARGUMENTS_H

#include <stddef.h>

#include "duktape.h"

/* One native that a family of helpers puts on the global object. */
struct PacNative {
    const char* name;
    duk_c_function function;
    duk_idx_t argumentCount; /* or DUK_VARARGS */
};

/* Puts the count natives of table on the global object. Throws like any
 * Duktape call: run it inside a protected call. */
void InstallPacNatives(duk_context* ctx, const PacNative* table, size_t count);

/* The evaluation's sandbox, which the heap's allocator carries: what the
 * deadline is asked through. */
void* PacSandboxOf(duk_context* ctx);

/* The argument at index converted to a string in place, whole: null when it
 * holds a zero byte. The readers of addresses, prefixes and names take a
 * zero-terminated text and would stop at that byte, so that
 * "127.0.0.1/8\0x" read as a network; with the byte the text is none. The
 * text belongs to the engine's value stack. */
const char* ReadWholeText(duk_context* ctx, duk_idx_t index);

/* The argument at index as a name for the resolver: the whole text as
 * above, or null for a missing argument (undefined), which names nothing
 * and is not looked up as the text "undefined". */
const char* ReadNameArgument(duk_context* ctx, duk_idx_t index);

#endif
