/*
 * Bytes of an exchange shown in a diagnostic text as base64 (the peer's
 * answer behind an error message, the request in a report), with the
 * credentials hidden before they are encoded: once in base64 nothing could
 * find them. Platform-free.
 *
 * Only the part that can show is masked and encoded. The first k characters
 * of base64 depend only on the first 3 * ceil(k / 4) bytes, and a text longer
 * than its room is cut anyway, so a 100 MB answer costs no 130 MB of base64
 * to fill a kilobyte.
 */
#ifndef ORVISTO_SHOWNBASE64_H
#define ORVISTO_SHOWNBASE64_H

#include <stdint.h>

#include "Common/CredentialMask.h"

/*
 * Masks data[0..length) by the credential rule (secrets may be null: field
 * values only) and encodes the start of the masked form that is long enough
 * to fill room characters and still be cut: at least room + 4 characters
 * when data has that much, else all of it. The encoding of more bytes would
 * only add characters behind those. A secret straddling the cut is still
 * hidden. *text receives a new zero-terminated heap text (free it with
 * FreeShownBase64). Returns 1, or 0 when memory runs out (*text is then null).
 */
int EncodeShownBase64(const unsigned char* data, uint32_t length, const MaskSecrets* secrets,
                      uint32_t room, char** text);

/* Wipes and frees a text from EncodeShownBase64; null is allowed. */
void FreeShownBase64(char* text);

#endif
