/*
 * Converts text between terminated UTF-16 and UTF-8, and copies UTF-16 or ASCII text into bounded
 * buffers. Each converting or copying function keeps one unit of cap for the terminator and stops
 * before a character that would not fit whole. It returns the count written without the
 * terminator, and writes nothing when cap is 0. UTF-8 input is decoded one character at a time by
 * next_utf8. UTF-16 input has its surrogate pairs joined before encoding.
 */
#include "app/text.h"
#include <cstdint>

static bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

size_t text_len16(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

size_t text_utf16_to_utf8(const char16_t* in, char* out, size_t cap)
{
    if (cap == 0)
        return 0;
    size_t n = 0;
    while (*in) {
        uint32_t cp = *in++;
        // A high half followed by a low half is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. A high half before the terminator fails is_low(0) and becomes U+FFFD.
        if (is_high(char16_t(cp)) && is_low(*in))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(*in++) - 0xDC00);
        else if (is_high(char16_t(cp)) || is_low(char16_t(cp)))
            cp = 0xFFFD;
        char b[4];
        size_t len;
        // Picks 1 to 4 bytes by range. For example, U+00E9 takes two: 0xC0 | (0xE9 >> 6) = 0xC3,
        // then 0x80 | 0x29 = 0xA9.
        if (cp < 0x80) {
            b[0] = char(cp);
            len = 1;
        } else if (cp < 0x800) {
            b[0] = char(0xC0 | (cp >> 6));
            b[1] = char(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            b[0] = char(0xE0 | (cp >> 12));
            b[1] = char(0x80 | ((cp >> 6) & 0x3F));
            b[2] = char(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            b[0] = char(0xF0 | (cp >> 18));
            b[1] = char(0x80 | ((cp >> 12) & 0x3F));
            b[2] = char(0x80 | ((cp >> 6) & 0x3F));
            b[3] = char(0x80 | (cp & 0x3F));
            len = 4;
        }
        // Keeps the last byte for the terminator. With cap 4, n 2 and len 2, 4 > 3 stops here,
        // even if a shorter character follows.
        if (n + len > cap - 1)
            break;
        for (size_t i = 0; i < len; i++)
            out[n++] = b[i];
    }
    out[n] = 0;
    return n;
}

// Decodes one UTF-8 character at s, advancing it; invalid, overlong or
// surrogate sequences consume one byte and give U+FFFD.
static uint32_t next_utf8(const unsigned char*& s)
{
    unsigned c = *s;
    // Sorts the lead byte by its top bits: 110 gives 2, 1110 gives 3, 11110 gives 4. A
    // continuation byte or a byte from 0xF8 up gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 1) {
        s++;
        return c;
    }
    static const uint32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for 2, 0x0F for 3, 0x07 for 4.
    uint32_t cp = len ? c & (0x7F >> len) : 0;
    // A byte that is not a continuation sets len to 0, which ends the loop at once. The terminator
    // fails this test, so reading never passes it.
    for (int i = 1; len && i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            len = 0;
        else
            cp = (cp << 6) | (s[i] & 0x3F);
    }
    // MIN rejects overlong forms; for example, C0 80 decodes to 0, which is below 0x80. Consuming
    // one byte makes each following stray continuation byte its own U+FFFD.
    if (len == 0 || cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        s++;
        return 0xFFFD;
    }
    s += len;
    return cp;
}

size_t text_utf8_to_utf16(const char* in, char16_t* out, size_t cap)
{
    if (cap == 0)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(in);
    size_t n = 0;
    while (*s) {
        uint32_t cp = next_utf8(s);
        // Characters above U+FFFF need two units: 0x1F600 - 0x10000 = 0xF600 gives D800 + 0x3D =
        // D83D and DC00 + 0x200 = DE00.
        if (cp < 0x10000) {
            if (n + 1 > cap - 1)
                break;
            out[n++] = char16_t(cp);
        } else {
            if (n + 2 > cap - 1)
                break;
            cp -= 0x10000;
            out[n++] = char16_t(0xD800 + (cp >> 10));
            out[n++] = char16_t(0xDC00 + (cp & 0x3FF));
        }
    }
    out[n] = 0;
    return n;
}

size_t text_copy_utf16(char16_t* out, size_t cap, const char16_t* in)
{
    if (cap == 0)
        return 0;
    size_t n = 0;
    while (in[n] && n < cap - 1)
        n++;
    // With cap 3 and input 'a', D83D, DE00, n stops at 2 on the low half. It then drops back to 1,
    // so only "a" is copied.
    if (n > 0 && in[n] && is_high(in[n - 1]) && is_low(in[n]))
        n--;  // the pair does not fit whole
    for (size_t i = 0; i < n; i++)
        out[i] = in[i];
    out[n] = 0;
    return n;
}

size_t text_ascii_to_utf16(char16_t* out, size_t cap, const char* in)
{
    if (cap == 0)
        return 0;
    size_t n = 0;
    while (in[n] && n < cap - 1) {
        // Each byte is widened by value, so bytes from 0x80 become U+0080 to U+00FF.
        out[n] = char16_t(static_cast<unsigned char>(in[n]));
        n++;
    }
    out[n] = 0;
    return n;
}
