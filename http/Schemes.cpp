/*
 * Pairs each scheme with its names: SCHEME_NTLM, 8 = 1 << 3, is entry 3.
 */
#include "http/Schemes.h"

const SchemeEntry SCHEME_TABLE[SCHEME_COUNT] = {
    {nullptr, nullptr},
    {"Basic", nullptr},
    {"Negotiate", "Negotiate"},
    {"NTLM", "NTLM"},
};
