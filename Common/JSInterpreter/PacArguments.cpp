#include "Common/JSInterpreter/PacArguments.h"

#include <string.h>

const char* ReadNameArgument(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    const char* name = duk_to_lstring(ctx, index, &length);
    return strlen(name) == length ? name : nullptr;
}
