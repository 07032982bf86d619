/*
 * Where a known secret shows in a text in any form that decodes to it in one
 * ordinary step: what the credential mask asks at every position of the
 * bytes it is about to show. Platform-free.
 *
 * The forms of a secret S (its bytes):
 *  - S itself (SECRET_FORMS_PLAIN);
 *  - base64 of S (SECRET_FORMS_BASE64): the characters that S alone decides,
 *    for each of the three places S can start at inside a group of three
 *    bytes, so that S is found alone and inside the base64 of a longer text;
 *    the partly decided characters at either end go with them when they fit;
 *    either alphabet (standard, or URL-safe with '-' and '_'), with or
 *    without '=' padding.
 * and each of these written
 *  - with any of its bytes percent-encoded (%XX, either case of hex), and a
 *    space also as '+';
 *  - in UTF-16 of either byte order, each byte one code unit;
 *  - broken over lines: base64 with white space anywhere between its
 *    characters, plain forms with a line break (and a folded line's blanks).
 * A text that ends inside a form, after at least SECRET_FRAGMENT_MIN of its
 * characters, shows the start of the secret: that run counts as a form too.
 */
#ifndef ORVISTO_SECRETFORMS_H
#define ORVISTO_SECRETFORMS_H

#include <stdint.h>

enum SecretFormKinds { SECRET_FORMS_PLAIN = 1, SECRET_FORMS_BASE64 = 2 };

/* Fewer characters than this at the end of a text tell too little of a
 * secret to be hidden: 3 base64 characters carry 18 bits. */
enum { SECRET_FRAGMENT_MIN = 4 };

/* The plain form, and base64 from each of the three places in a group,
 * two of them also from their first, partly decided, character. */
enum { SECRET_FORMS_MAX = 6 };

/* One form of a secret, worked out once for the many positions of a text. */
struct SecretForm {
    int alignment;             /* bytes before the secret in its base64 group; -1: plain */
    uint32_t first;            /* index of its first character in the secret's */
    uint32_t required;         /* characters that must all be there */
    uint32_t total;            /* with a last one that the secret decides in part */
    bool percentInside;        /* a plain form whose secret holds a '%' */
    unsigned char starts[32];  /* bit b set: a byte b can start the form */
    unsigned char seconds[32]; /* and can stand behind a one-byte first character */
};

/* A secret, the kinds of its forms that count, and those forms. */
struct FormSecret {
    const unsigned char* bytes; /* the caller's, for as long as it is used */
    uint32_t length;
    unsigned kinds; /* SecretFormKinds */
    int count;
    SecretForm form[SECRET_FORMS_MAX];
};

/* Works out the forms of the given kinds of the secret in bytes. */
void PrepareSecretForms(const unsigned char* bytes, uint32_t length, unsigned kinds,
                        FormSecret* secret);

/*
 * 1 when a form of secret starts at data[at] (at < length): *end is where
 * the form that reaches furthest ends, length for a run that the data ends
 * inside of. 0 when none starts there.
 */
int FindSecretForm(const unsigned char* data, uint32_t length, uint32_t at,
                   const FormSecret& secret, uint32_t* end);

/* Sets bit b % 8 of starts[b / 8] for every byte b that a form of secret
 * can start with, so that a walk can pass over the other bytes without
 * asking. */
void MarkSecretFormStarts(const FormSecret& secret, unsigned char starts[32]);

#endif
