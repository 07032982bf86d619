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

/* The argument at index converted to a string in place, as a name for the
 * resolver: null when it holds a zero byte (the resolver would see only the
 * part before it). The text belongs to the engine's value stack. */
const char* ReadNameArgument(duk_context* ctx, duk_idx_t index);

#endif
