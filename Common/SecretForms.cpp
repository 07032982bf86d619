/*
 * A form is matched one character at a time, reading the text through the
 * layers that may have written it, outermost first:
 *
 *   bytes --(width: a byte, or a UTF-16 unit of either order)--> characters
 *         --(percent-decoding: "%XX" is one byte)------------> the form's
 *
 * and comparing each with what the secret decides of that character. A
 * plain form's characters are the secret's bytes. A base64 form's are its
 * 6-bit characters, each with the mask of the bits that come from the
 * secret: the characters at either end also carry bits of whatever stands
 * beside the secret, and only the secret's own bits are compared. Between
 * two characters a gap of white space may stand (see SkipGap).
 *
 * Each attempt reads at most the form's length in characters and a bounded
 * gap between each two, so the cost of a position is bounded by the lengths
 * of the secrets, however long the text.
 */
#include "Common/SecretForms.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/Base64.h"

namespace {

enum Width { WIDTH_BYTE, WIDTH_UTF16_LITTLE, WIDTH_UTF16_BIG, WIDTH_COUNT };

/* How reading one more character went: it was there and fits, it does not
 * fit (or is no character of this width), or the text ended first. */
enum Step { STEP_OK, STEP_NO, STEP_END };

/* Longest gap of white space between two characters of one form: room for
 * a line break and a folded line's indentation, or the end of a wrapped
 * base64 line. A wider gap is ordinary text between two words, and the
 * bound keeps the cost of one attempt in proportion to the form. */
const uint32_t GAP_MAX = 32;

/* A base64 form needs this many characters that the secret decides alone;
 * a secret of a byte or two would have forms that ordinary words match. */
const uint32_t BASE64_WHOLE_MIN = 4;

/* At most two '=' end a base64 text. */
const int PADS_MAX = 2;

/* The element index that stands for a '=' of padding. */
const uint32_t PAD_ELEMENT = UINT32_MAX;

const char PAD = '=';

struct Cursor {
    const unsigned char* data;
    uint32_t length;
    uint32_t at;
    Width width;
    bool escapes; /* "%XX" may stand for a byte */
};

/* One form of one secret, as the matching routines take it. */
struct Form {
    const FormSecret* secret;
    const SecretForm* shape;
};

/* One character of the text in the cursor's width. */
Step ReadChar(Cursor* c, unsigned char* ch)
{
    if (c->at >= c->length)
        return STEP_END;
    if (c->width == WIDTH_BYTE) {
        *ch = c->data[c->at++];
        return STEP_OK;
    }
    const bool little = c->width == WIDTH_UTF16_LITTLE;
    if (c->length - c->at < 2) {
        /* Cut inside its last unit: a little-endian one has shown its
         * character already. */
        if (!little)
            return STEP_END;
        *ch = c->data[c->at++];
        return STEP_OK;
    }
    const unsigned char low = c->data[c->at + (little ? 0 : 1)];
    const unsigned char high = c->data[c->at + (little ? 1 : 0)];
    if (high != 0)
        return STEP_NO;
    *ch = low;
    c->at += 2;
    return STEP_OK;
}

/* One byte of the form's text: a character, or with escapes allowed the
 * byte of a "%XX" escape (*escaped). A '%' without two hex digits behind it
 * stands for itself; one that the text ends behind may be an escape cut
 * short. */
Step ReadByte(Cursor* c, bool escapes, unsigned char* byte, bool* escaped)
{
    *escaped = false;
    const Step step = ReadChar(c, byte);
    if (step != STEP_OK || *byte != '%' || !escapes)
        return step;
    Cursor digits = *c;
    unsigned char high = 0;
    unsigned char low = 0;
    const Step first = ReadChar(&digits, &high);
    if (first == STEP_END)
        return STEP_END;
    if (first == STEP_NO || AsciiHexValue(static_cast<char>(high)) < 0)
        return STEP_OK;
    const Step second = ReadChar(&digits, &low);
    if (second == STEP_END)
        return STEP_END;
    if (second == STEP_NO || AsciiHexValue(static_cast<char>(low)) < 0)
        return STEP_OK;
    *byte = static_cast<unsigned char>(AsciiHexValue(static_cast<char>(high)) << 4 |
                                       AsciiHexValue(static_cast<char>(low)));
    *escaped = true;
    *c = digits;
    return STEP_OK;
}

/* Byte j of the secret's base64 group stream (alignment bytes, then the
 * secret), and 0 around it; with inSecret, 0xFF for a byte of the secret. */
unsigned StreamByte(const Form& form, int64_t j, bool inSecret)
{
    const int64_t at = j - form.shape->alignment;
    if (at < 0 || at >= static_cast<int64_t>(form.secret->length))
        return 0;
    return inSecret ? 0xFFu : form.secret->bytes[at];
}

/* The bits of base64 character `index` that the secret decides (*mask) and
 * their values: the six bits at 6 * index of the stream. */
void Base64Bits(const Form& form, uint32_t index, unsigned* value, unsigned* mask)
{
    const int64_t bit = 6 * static_cast<int64_t>(index);
    const int64_t byte = bit / 8;
    const int shift = 10 - static_cast<int>(bit % 8);
    *value =
        ((StreamByte(form, byte, false) << 8 | StreamByte(form, byte + 1, false)) >> shift) & 0x3Fu;
    *mask =
        ((StreamByte(form, byte, true) << 8 | StreamByte(form, byte + 1, true)) >> shift) & 0x3Fu;
}

/* 1 when byte (read as escaped or not) is element i of the form. */
bool Fits(unsigned char byte, bool escaped, const Form& form, uint32_t i)
{
    if (i == PAD_ELEMENT)
        return byte == PAD;
    if (form.shape->alignment < 0) {
        const unsigned char wanted = form.secret->bytes[form.shape->first + i];
        return byte == wanted || (wanted == ' ' && byte == '+' && !escaped);
    }
    const int six = Base64CharValue(static_cast<char>(byte));
    if (six < 0)
        return false;
    unsigned value = 0;
    unsigned mask = 0;
    Base64Bits(form, form.shape->first + i, &value, &mask);
    return ((static_cast<unsigned>(six) ^ value) & mask) == 0;
}

/* Element i at the cursor: an escape first, and where the byte it stands
 * for does not fit, its '%' as itself (a secret may hold "%41"). */
Step TakeElement(Cursor* c, const Form& form, uint32_t i)
{
    const Cursor start = *c;
    unsigned char byte = 0;
    bool escaped = false;
    const Step step = ReadByte(c, c->escapes, &byte, &escaped);
    if (step != STEP_OK)
        return step;
    if (Fits(byte, escaped, form, i))
        return STEP_OK;
    if (!escaped)
        return STEP_NO;
    *c = start;
    ReadByte(c, false, &byte, &escaped);
    return Fits(byte, false, form, i) ? STEP_OK : STEP_NO;
}

/* Passes over the white space between two characters of a form: any for
 * base64, which decoders read across line ends; for a plain form only a
 * gap with a line break in it (a folded or wrapped line), since a space
 * inside a password is a character of its own. */
Step SkipGap(Cursor* c, bool plain)
{
    uint32_t count = 0;
    bool lineBreak = false;
    for (;;) {
        const Cursor before = *c;
        unsigned char byte = 0;
        bool escaped = false;
        const Step step = ReadByte(c, c->escapes, &byte, &escaped);
        if (step == STEP_END)
            return STEP_END;
        if (step == STEP_NO || !IsHttpSpace(static_cast<char>(byte))) {
            *c = before;
            break;
        }
        lineBreak |= byte == '\r' || byte == '\n';
        if (++count > GAP_MAX)
            return STEP_NO;
    }
    return count > 0 && (lineBreak || !plain) ? STEP_OK : STEP_NO;
}

/* Element i at the cursor, or behind a gap when one may stand before it. */
Step MatchElement(Cursor* c, const Form& form, uint32_t i, bool gapAllowed)
{
    const Cursor start = *c;
    const Step step = TakeElement(c, form, i);
    if (step != STEP_NO || !gapAllowed)
        return step;
    *c = start;
    const Step gap = SkipGap(c, form.shape->alignment < 0);
    if (gap != STEP_OK)
        return gap;
    return TakeElement(c, form, i);
}

/* What may follow a whole form: its partly decided last character and a
 * base64 form's padding. Each goes with the form when it is there whole;
 * 1 when the text ends inside one of them, which then goes too. */
int TakeOptionalEnd(Cursor* c, const Form& form)
{
    const SecretForm& shape = *form.shape;
    if (shape.total > shape.required) {
        Cursor next = *c;
        const Step step = MatchElement(&next, form, shape.required, true);
        if (step == STEP_END)
            return 1;
        if (step == STEP_OK)
            *c = next;
    }
    if (shape.alignment < 0)
        return 0;
    for (int pad = 0; pad < PADS_MAX; pad++) {
        Cursor next = *c;
        const Step step = MatchElement(&next, form, PAD_ELEMENT, true);
        if (step == STEP_END)
            return 1;
        if (step != STEP_OK)
            return 0;
        *c = next;
    }
    return 0;
}

/* 1 and *end when the form starts at the cursor: whole, or cut by the end
 * of the text after at least SECRET_FRAGMENT_MIN of its characters. */
int MatchForm(Cursor c, const Form& form, uint32_t* end)
{
    for (uint32_t i = 0; i < form.shape->required; i++) {
        const Step step = MatchElement(&c, form, i, i > 0);
        if (step == STEP_NO)
            return 0;
        if (step == STEP_END) {
            if (i < SECRET_FRAGMENT_MIN)
                return 0;
            *end = c.length;
            return 1;
        }
    }
    *end = TakeOptionalEnd(&c, form) ? c.length : c.at;
    return 1;
}

/* The base64 form of a secret starting `alignment` bytes into its group,
 * from its first partly decided character (withLead) or from its first
 * whole one. 0 when there is no such form. */
int Base64Shape(uint32_t length, int alignment, bool withLead, SecretForm* shape)
{
    const uint64_t bitFirst = 8u * static_cast<uint64_t>(alignment);
    const uint64_t bitEnd = bitFirst + 8u * static_cast<uint64_t>(length);
    const uint64_t touchedFirst = bitFirst / 6;
    const uint64_t wholeFirst = (bitFirst + 5) / 6;
    const uint64_t wholeEnd = bitEnd / 6;
    const uint64_t touchedEnd = (bitEnd + 5) / 6;
    if (wholeEnd < wholeFirst + BASE64_WHOLE_MIN || (withLead && touchedFirst == wholeFirst))
        return 0;
    const uint64_t first = withLead ? touchedFirst : wholeFirst;
    shape->alignment = alignment;
    shape->first = static_cast<uint32_t>(first);
    shape->required = static_cast<uint32_t>(wholeEnd - first);
    shape->total = static_cast<uint32_t>(touchedEnd - first);
    return 1;
}

void MarkByte(unsigned char* bits, unsigned b)
{
    bits[b / 8] = static_cast<unsigned char>(bits[b / 8] | 1u << (b % 8));
}

bool HasByte(const unsigned char* bits, unsigned char b)
{
    return (bits[b / 8] >> (b % 8) & 1u) != 0;
}

/* The characters that may be element i of the form, as bytes: a plain
 * form's byte (and '+' for a space), or any of base64's in either alphabet;
 * those that fit it are marked in bits. */
void MarkElementBytes(const Form& form, uint32_t i, unsigned char* bits)
{
    static const char BASE64_CHARS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_";
    if (form.shape->alignment < 0) {
        const unsigned char wanted = form.secret->bytes[form.shape->first + i];
        MarkByte(bits, wanted);
        if (wanted == ' ')
            MarkByte(bits, '+');
        return;
    }
    unsigned value = 0;
    unsigned mask = 0;
    Base64Bits(form, form.shape->first + i, &value, &mask);
    for (const char* c = BASE64_CHARS; *c; c++) {
        if (((static_cast<unsigned>(Base64CharValue(*c)) ^ value) & mask) == 0)
            MarkByte(bits, static_cast<unsigned char>(*c));
    }
}

/* The bytes a form can start with (its first character as a byte, the '%'
 * of an escape, the zero of a big-endian UTF-16 unit), and those that can
 * stand behind a first character written as one byte: the second character
 * as a byte, white space of a gap, the '%' of an escape, the zero of a
 * little-endian unit. A form of one character takes any byte behind it. */
void MarkStarts(const Form& form, SecretForm* shape)
{
    MarkElementBytes(form, 0, shape->starts);
    MarkByte(shape->starts, '%');
    MarkByte(shape->starts, 0);
    if (shape->required < 2) {
        memset(shape->seconds, 0xFF, sizeof shape->seconds);
        return;
    }
    static const unsigned char BEHIND[] = {'%', 0, ' ', '\t', '\r', '\n'};
    MarkElementBytes(form, 1, shape->seconds);
    for (unsigned char b : BEHIND)
        MarkByte(shape->seconds, b);
}

/* 1 when the bytes at data[at] can start the form. */
bool CanStart(const SecretForm& shape, const unsigned char* data, uint32_t length, uint32_t at)
{
    if (!HasByte(shape.starts, data[at]))
        return false;
    /* A '%' or a zero may start a unit or an escape of more bytes. */
    if (data[at] == '%' || data[at] == 0 || at + 1 == length)
        return true;
    return HasByte(shape.seconds, data[at + 1]);
}

/* 1 when a unit of the width can start at data[at]: a UTF-16 unit of an
 * ASCII character has a zero byte on one side. */
bool WidthCanStart(Width width, const unsigned char* data, uint32_t length, uint32_t at)
{
    if (width == WIDTH_UTF16_BIG)
        return data[at] == 0;
    if (width == WIDTH_UTF16_LITTLE)
        return at + 1 == length || data[at + 1] == 0;
    return true;
}

} // namespace

void PrepareSecretForms(const unsigned char* bytes, uint32_t length, unsigned kinds,
                        FormSecret* secret)
{
    *secret = FormSecret();
    secret->bytes = bytes;
    secret->length = length;
    secret->kinds = kinds;
    if (length == 0)
        return;
    SecretForm* shapes = secret->form;
    int count = 0;
    if (kinds & SECRET_FORMS_PLAIN) {
        shapes[count] = SecretForm();
        shapes[count].alignment = -1;
        shapes[count].required = length;
        shapes[count].total = length;
        shapes[count].percentInside = memchr(bytes, '%', length) != nullptr;
        count++;
    }
    if (kinds & SECRET_FORMS_BASE64) {
        for (int alignment = 0; alignment < 3; alignment++) {
            count += Base64Shape(length, alignment, true, &shapes[count]);
            count += Base64Shape(length, alignment, false, &shapes[count]);
        }
    }
    secret->count = count;
    for (int f = 0; f < count; f++)
        MarkStarts({secret, &shapes[f]}, &shapes[f]);
}

int FindSecretForm(const unsigned char* data, uint32_t length, uint32_t at,
                   const FormSecret& secret, uint32_t* end)
{
    int found = 0;
    uint32_t furthest = at;
    for (int f = 0; f < secret.count; f++) {
        const SecretForm& shape = secret.form[f];
        const Form form = {&secret, &shape};
        if (!CanStart(shape, data, length, at))
            continue;
        /* Where the secret holds a '%' of its own, an escape taken early can
         * stand for it wrongly: its text is also read with no escapes. */
        const int readings = shape.percentInside ? 2 : 1;
        for (int reading = 0; reading < readings; reading++) {
            for (int width = 0; width < WIDTH_COUNT; width++) {
                if (!WidthCanStart(static_cast<Width>(width), data, length, at))
                    continue;
                const Cursor start = {data, length, at, static_cast<Width>(width), reading == 0};
                uint32_t formEnd = 0;
                if (MatchForm(start, form, &formEnd) && formEnd > furthest) {
                    furthest = formEnd;
                    found = 1;
                }
            }
        }
    }
    if (found)
        *end = furthest;
    return found;
}

void MarkSecretFormStarts(const FormSecret& secret, unsigned char starts[32])
{
    for (int f = 0; f < secret.count; f++) {
        for (int i = 0; i < 32; i++)
            starts[i] = static_cast<unsigned char>(starts[i] | secret.form[f].starts[i]);
    }
}
