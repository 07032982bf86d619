/* How much of a long text a PAC diagnostic line shows. Platform-free. */
#ifndef ORVISTO_PACDIAGNOSTIC_H
#define ORVISTO_PACDIAGNOSTIC_H

#include <stddef.h>
#include <string.h>

/* A diagnostic shows at most this many bytes of a text that a script, a
 * peer or the caller made: written whole, a 50 MB script kept a request
 * waiting on standard output for a minute and a half after its deadline. */
enum { PAC_SHOWN_BYTES = 256 };

/* What to print of a text: the first length bytes ("%.*s"), then more ("%s"),
 * which is "..." when the text was cut and empty when it is whole. */
struct PacShown {
    int length;
    const char* more;
};

inline PacShown ShowPacText(size_t length)
{
    if (length <= PAC_SHOWN_BYTES)
        return PacShown{static_cast<int>(length), ""};
    return PacShown{PAC_SHOWN_BYTES, "..."};
}

/* The same for a zero-terminated text, read no further than needed. */
inline PacShown ShowPacString(const char* text)
{
    return ShowPacText(strnlen(text, PAC_SHOWN_BYTES + 1));
}

#endif
