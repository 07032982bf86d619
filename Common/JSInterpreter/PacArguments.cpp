#include "Common/JSInterpreter/PacArguments.h"

#include <string.h>

const char* ReadWholeText(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    const char* text = duk_to_lstring(ctx, index, &length);
    return strlen(text) == length ? text : nullptr;
}

const char* ReadNameArgument(duk_context* ctx, duk_idx_t index)
{
    if (duk_is_undefined(ctx, index))
        return nullptr;
    return ReadWholeText(ctx, index);
}

void InstallPacNatives(duk_context* ctx, const PacNative* table, size_t count)
{
    duk_push_global_object(ctx); /* -> [ global ] */
    for (size_t i = 0; i < count; i++) {
        duk_push_c_function(ctx, table[i].function, table[i].argumentCount);
        duk_put_prop_string(ctx, -2, table[i].name); /* -> [ global ] */
    }
    duk_pop(ctx); /* -> [ ] */
}

void* PacSandboxOf(duk_context* ctx)
{
    duk_memory_functions memory;
    // udata is the pointer the heap was created with.
    duk_get_memory_functions(ctx, &memory);
    return memory.udata;
}
