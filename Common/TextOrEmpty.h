/* How a text the host may leave out is read: a null text is an empty one.
 * Platform-free. */
#ifndef ORVISTO_TEXTOREMPTY_H
#define ORVISTO_TEXTOREMPTY_H

/* text, or "" when text is null. */
inline const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

#endif
