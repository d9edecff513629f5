/*
 * Turns the memory a test ROM leaves behind into a runner_verdict, read from the $6000 status
 * block, a zero-page result byte, or text drawn into nametable pages. Both screen readers render
 * each 1 KB page with runner_screen_text and then search the text. runner_read_screen looks for
 * failure and pass words through find_word and number_after. runner_read_mapperel reads a labelled
 * four-digit code and checks it with runner_code_matches against patterns of the form
 * runner_codes_valid accepts. Readers that can return false clear the verdict first, so a false
 * return leaves kind RUNNER_NONE and empty text.
 */
#include "tools/runner/runner_verdict.h"

#include <climits>
#include <cstdio>
#include <cstring>

const char *runner_verdict_name(int kind) {
    switch (kind) {
    case RUNNER_PASS: return "pass";
    case RUNNER_FAIL: return "fail";
    case RUNNER_RESET: return "reset";
    default: return "none";
    }
}

static void set_text(runner_verdict *out, const char *text, size_t len) {
    if (len >= RUNNER_TEXT_MAX) len = RUNNER_TEXT_MAX - 1;
    std::memcpy(out->text, text, len);
    out->text[len] = 0;
}

bool runner_read_6000(const uint8_t *mem, size_t size, runner_verdict *out) {
    out->kind = RUNNER_NONE;
    out->code = 0;
    out->text[0] = 0;
    if (size < 4 || mem[1] != 0xDE || mem[2] != 0xB0 || mem[3] != 0x61) return false;
    uint8_t status = mem[0];
    // Any status other than $80, $81 and $00 is a failure, and code keeps the raw byte in every
    // case; for example, $03 gives fail with code 3.
    if (status == 0x80) out->kind = RUNNER_NONE;
    else if (status == 0x81) out->kind = RUNNER_RESET;
    else if (status == 0x00) out->kind = RUNNER_PASS;
    else out->kind = RUNNER_FAIL;
    out->code = status;
    // The text repeats the screen; keep printable characters and line breaks.
    size_t n = 0, i = 4;
    while (i < size && mem[i] == '\n') i++;  // leading blank lines
    // Copying stops at a NUL, at the end of mem, or when only one byte is left for the terminator.
    for (; i < size && mem[i] != 0 && n + 1 < RUNNER_TEXT_MAX; i++) {
        uint8_t c = mem[i];
        if (c == 0x1B && i + 1 < size && mem[i + 1] == '[') {
            // Terminal colour sequences: ESC [ parameters final-letter.
            i += 2;
            while (i < size && mem[i] != 0 && !((mem[i] >= 'A' && mem[i] <= 'Z') || (mem[i] >= 'a' && mem[i] <= 'z'))) i++;
            if (i >= size || mem[i] == 0) break;
            continue;
        }
        // Other control bytes and non-ASCII bytes show as '?', so a tab before "OK" becomes "?OK".
        out->text[n++] = (c == '\n' || (c >= 0x20 && c < 0x7F)) ? char(c) : '?';
    }
    while (n > 0 && (out->text[n - 1] == '\n' || out->text[n - 1] == ' ')) n--;
    out->text[n] = 0;
    return true;
}

void runner_read_zp(uint16_t addr, uint8_t value, runner_verdict *out) {
    // For example, addr $F8 with value 2 gives fail, code 2 and text "$F8 = $02".
    out->kind = value == 1 ? RUNNER_PASS : value >= 2 ? RUNNER_FAIL : RUNNER_NONE;
    out->code = value;
    std::snprintf(out->text, RUNNER_TEXT_MAX, "$%02X = $%02X", unsigned(addr), unsigned(value));
}

size_t runner_screen_text(const uint8_t *page, char *out, size_t cap, bool low_letters) {
    size_t n = 0;
    if (cap == 0) return 0;
    for (int row = 0; row < 30; row++) {
        char line[33];
        int len = 0;
        for (int col = 0; col < 32; col++) {
            uint8_t t = page[row * 32 + col];
            line[col] = (t >= 0x20 && t < 0x7F)                 ? char(t)
                        : (low_letters && t >= 0x01 && t <= 0x1A) ? char('A' + t - 1)
                                                                  : ' ';
            if (line[col] != ' ') len = col + 1;
        }
        if (len == 0) continue;
        // A line break goes only between kept rows, and every write checks n + 1 < cap so the NUL
        // at out[n] always has room; text past cap is dropped.
        if (n > 0 && n + 1 < cap) out[n++] = '\n';
        for (int i = 0; i < len && n + 1 < cap; i++) out[n++] = line[i];
    }
    out[n] = 0;
    return n;
}

static char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

static bool is_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Case-insensitive search for a whole word (or phrase); returns the offset
// of the match or -1.
static int find_word(const char *text, const char *word) {
    size_t wl = std::strlen(word);
    for (size_t i = 0; text[i]; i++) {
        size_t k = 0;
        while (k < wl && text[i + k] && upper(text[i + k]) == word[k]) k++;
        if (k != wl) continue;
        if (i > 0 && is_word_char(text[i - 1])) continue;
        // text[i + wl] is in bounds because wl non-NUL characters were just matched; a letter,
        // digit or underscore on either side rejects the match, so "ERRORS" does not count as
        // "ERROR".
        if (is_word_char(text[i + wl])) continue;
        return int(i);
    }
    return -1;
}

// The first number after a match ("Error 3", "Failed #2", "FAILED: #4");
// a number too long for an int reads as INT_MAX.
static int number_after(const char *text, int at) {
    const char *p = text + at;
    while (*p && *p != '\n' && !(*p >= '0' && *p <= '9')) p++;
    int v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        const int d = *p - '0';
        // The check happens before the multiply, so v never overflows: "99999999999" reads as
        // INT_MAX.
        v = v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
    }
    return v;
}

bool runner_read_screen(const uint8_t *ciram, size_t size, runner_verdict *out, const char *pass_text) {
    static const char *const fail_words[] = {
        "FAILED", "FAIL OP", "INTERNAL ERROR", "UNKNOWN ERROR", "BASIC TIMING WRONG", "ERROR",
    };
    out->kind = RUNNER_NONE;
    out->code = 0;
    out->text[0] = 0;
    bool passed = false;
    for (size_t page = 0; page + 1024 <= size; page += 1024) {
        char text[RUNNER_TEXT_MAX];
        size_t len = runner_screen_text(ciram + page, text, sizeof text);
        // A failure word on any page returns at once, even when an earlier page already passed;
        // the order of fail_words decides which match sets code.
        for (const char *w : fail_words) {
            int at = find_word(text, w);
            if (at < 0) continue;
            out->kind = RUNNER_FAIL;
            out->code = number_after(text, at);
            set_text(out, text, len);
            return true;
        }
        // pass_text is matched case-sensitively with strstr, unlike "PASSED"; the text kept is
        // that of the first page that passed.
        bool pass_seen = find_word(text, "PASSED") >= 0 || (pass_text && *pass_text && std::strstr(text, pass_text));
        if (!passed && pass_seen) {
            passed = true;
            set_text(out, text, len);
        }
    }
    if (passed) out->kind = RUNNER_PASS;
    return passed;
}

static int hex_digit(char c) {
    c = upper(c);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool runner_codes_valid(const char *patterns, char *bad, size_t cap) {
    const char *p = patterns;
    for (;;) {
        const size_t len = std::strcspn(p, ",");
        // Only entries of exactly four characters pass, so "12x4," fails with an empty bad and
        // "123" fails with bad "123".
        bool ok = len == 4;
        for (size_t i = 0; i < len && ok; i++) ok = p[i] == 'x' || p[i] == 'X' || hex_digit(p[i]) >= 0;
        if (!ok) {
            std::snprintf(bad, cap, "%.*s", int(len), p);
            return false;
        }
        p += len;
        if (!*p) return true;
        p++;  // the comma: an entry must follow
    }
}

bool runner_code_matches(const char *code, const char *patterns) {
    const char *p = patterns;
    while (*p) {
        size_t len = std::strcspn(p, ",");
        // Entries that are not four characters long are skipped here rather than rejected; code
        // must hold at least four characters.
        if (len == 4) {
            bool ok = true;
            for (int i = 0; i < 4 && ok; i++)
                ok = p[i] == 'x' || p[i] == 'X' || upper(p[i]) == upper(code[i]);
            if (ok) return true;
        }
        p += len;
        if (*p == ',') p++;
    }
    return false;
}

bool runner_read_mapperel(const uint8_t *ciram, size_t size, const char *patterns,
                          runner_verdict *out) {
    static const char label[] = "DETAILED TEST RESULT:";
    out->kind = RUNNER_NONE;
    out->code = 0;
    out->text[0] = 0;
    for (size_t page = 0; page + 1024 <= size; page += 1024) {
        char text[RUNNER_TEXT_MAX];
        size_t len = runner_screen_text(ciram + page, text, sizeof text, true);
        const char *at = std::strstr(text, label);
        if (!at) continue;
        const char *d = at + sizeof label - 1;
        while (*d == ' ') d++;
        int code = 0;
        for (int i = 0; i < 4; i++) {
            int v = hex_digit(d[i]);
            // The first page that carries the label decides: missing digits there give false
            // without looking at later pages.
            if (v < 0) return false;  // the digits are not drawn yet
            // The digits are read as hexadecimal, so "0A1F" gives code 0x0A1F = 2591.
            code = code << 4 | v;
        }
        char digits[5] = {d[0], d[1], d[2], d[3], 0};
        out->kind = runner_code_matches(digits, patterns) ? RUNNER_PASS : RUNNER_FAIL;
        out->code = code;
        set_text(out, text, len);
        return true;
    }
    return false;
}
