// UTF-16 and UTF-8 text of the front end: conversions that cut at a character
// boundary when the destination is full instead of failing, and bounded copies.
#pragma once
#include <cstddef>

// Converts terminated UTF-16 into terminated UTF-8 of at most cap bytes
// (terminator included). Unpaired surrogates become U+FFFD; a character that
// does not fit whole ends the text before it. Returns the bytes written
// without the terminator; cap 0 writes nothing.
size_t text_utf16_to_utf8(const char16_t* in, char* out, size_t cap);

// Converts terminated UTF-8 into terminated UTF-16 of at most cap units.
// Invalid sequences become U+FFFD; a character that does not fit whole (a
// surrogate pair with room for one unit) ends the text. Returns the units
// written without the terminator.
size_t text_utf8_to_utf16(const char* in, char16_t* out, size_t cap);

// Copies terminated UTF-16 into at most cap units (terminator included),
// never leaving the high half of a surrogate pair at the end.
size_t text_copy_utf16(char16_t* out, size_t cap, const char16_t* in);

// Copies ASCII text into UTF-16 (used for fixed names and numbers).
size_t text_ascii_to_utf16(char16_t* out, size_t cap, const char* in);

// Length of terminated UTF-16 text in units.
size_t text_len16(const char16_t* s);
