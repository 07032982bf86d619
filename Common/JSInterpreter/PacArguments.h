/* Reading the arguments of the PAC helpers: what every family of natives
 * takes from its script the same way. Platform-free. */
#ifndef ORVISTO_PACARGUMENTS_H
#define ORVISTO_PACARGUMENTS_H

#include "duktape.h"

/* The argument at index converted to a string in place, as a name for the
 * resolver: null when it holds a zero byte (the resolver would see only the
 * part before it). The text belongs to the engine's value stack. */
const char* ReadNameArgument(duk_context* ctx, duk_idx_t index);

#endif
