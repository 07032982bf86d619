/*
 * Hiding credentials in bytes that are about to become a diagnostic text
 * (the peer's answer in a message, the request bytes in a report).
 * Platform-free.
 *
 * One rule, applied wherever bytes of an exchange are shown:
 *  - the value of every field whose name ends in "authorization" (any case:
 *    Authorization, Proxy-Authorization), folded lines included, becomes
 *    MASK_MARKER; a leading scheme word (Basic, NTLM, Negotiate) stays;
 *  - every form of a known secret becomes MASK_MARKER (SecretForms.h: as
 *    it is, in base64, percent-encoded, in UTF-16, broken over lines, and
 *    the start of one that the bytes end inside of): of the password, of
 *    "user:password", of the authorization values the request itself
 *    carried (a peer may quote an NTLM or Negotiate token without its
 *    field name) and of the credentials inside a Basic one.
 * The marker has a fixed length, so it does not tell how long a secret was.
 */
#ifndef ORVISTO_CREDENTIALMASK_H
#define ORVISTO_CREDENTIALMASK_H

#include <stdint.h>

#include "Orvisto.h"

/* What stands in for a hidden value. */
#define MASK_MARKER "********"
enum { MASK_MARKER_LENGTH = sizeof MASK_MARKER - 1 };

/* The secrets of one exchange. Any of them may be null or empty; an empty
 * password hides nothing by itself, but "user:" still has its base64. */
struct MaskSecrets {
    const char* user;
    const char* password;
    const ByteBuffer* request; /* the request sent: its head's authorization
                                  values are secrets too */
};

/*
 * Masks data[0..length) into a new block (*out; free it with
 * WipeAndFreeByteBuffer, Common/Wipe.h) holding at most outLimit bytes: the
 * start of the masked form of all of data. A secret or field value that starts within those
 * bytes is recognised from the whole of data, so one that straddles the cut
 * is still hidden. secrets may be null (field values only). Returns 1, or 0
 * when memory runs out (*out then stays empty).
 */
int MaskCredentials(const unsigned char* data, uint32_t length, const MaskSecrets* secrets,
                    uint32_t outLimit, ByteBuffer* out);

#endif
