// Test-ROM verdicts read from plain memory: the $6000 status protocol, the
// zero-page $F8 result, text drawn into a nametable, and the detailed result
// code of the mapper test cartridge.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
    RUNNER_NONE = 0,   // no verdict (yet)
    RUNNER_PASS = 1,
    RUNNER_FAIL = 2,
    RUNNER_RESET = 3,  // the ROM asks for a reset press
};

enum { RUNNER_TEXT_MAX = 2048 };

struct runner_verdict {
    int kind;
    int code;                    // failure code; the result code for the mapper test
    char text[RUNNER_TEXT_MAX];  // what the ROM reported, lines joined by '\n'
};

const char *runner_verdict_name(int kind);

// mem holds the bytes from $6000 on. True when the signature $DE $B0 $61
// stands at $6001-$6003; the status $80 (running) gives RUNNER_NONE.
bool runner_read_6000(const uint8_t *mem, size_t size, runner_verdict *out);

// The result byte of the 2005-era shells after the run ($F8, or $F0 in the
// APU and PPU sets): 1 pass, 2 and up the failing case, 0 no verdict.
void runner_read_zp(uint16_t addr, uint8_t value, runner_verdict *out);

// One 1 KB nametable page as text: 30 rows of 32 characters, tile numbers
// $20-$7E taken as ASCII, anything else as a space; with low_letters the
// tiles $01-$1A are the letters A-Z (the mapper test's font). Rows are
// trimmed on the right; empty rows are left out. Returns the length written.
size_t runner_screen_text(const uint8_t *page, char *out, size_t cap, bool low_letters = false);

// Looks for "Passed", "Failed", "FAIL OP", "Error n" and the like (any case)
// in each 1 KB page of the nametable RAM. A failure word wins over "Passed".
// pass_text, when not null, also counts as "Passed" (for shells that print
// only a checksum). True when a verdict was found.
bool runner_read_screen(const uint8_t *ciram, size_t size, runner_verdict *out,
                        const char *pass_text = nullptr);

// Reads "DETAILED TEST RESULT: wxyz" and passes when the four digits match one
// of the comma-separated patterns ('x' matches any digit). True when found.
bool runner_read_mapperel(const uint8_t *ciram, size_t size, const char *patterns,
                          runner_verdict *out);

bool runner_code_matches(const char *code, const char *patterns);
// A pattern list as --codes takes it: entries of four hex digits or 'x',
// joined by commas, none empty. False with the first bad entry in bad
// (empty for an empty entry).
bool runner_codes_valid(const char *patterns, char *bad, size_t cap);
