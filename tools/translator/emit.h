// Writes the C++ of compiled program code: the window functions of one
// (4 KB bank, CPU slot) pair, each translated instruction as straight-line
// code with the instruction stream's bytes and every derived address folded
// in as constants.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct trans_pair_code {
    int slot;               // 0-7: the pair's CPU slot, $8000 + slot x $1000
    const uint8_t *bytes;   // the bank's 4096 bytes
    const uint8_t *entry;   // 4096 flags: 1 where a translated instruction starts
    // Stores whose address can be this or above end the window function:
    // $8000, or $4020 on boards with PRG bank registers below $8000.
    uint16_t exit_from;
    // 4096 flags, 1 where a hook site lies, or null: an entry that is a site
    // returns to the run loop when the site is due.
    const uint8_t *site;
    // RAM code (a view): the first address of `bytes` and `entry`, which
    // then cover ram_size addresses from it; -1 for PRG ROM.
    int ram_base = -1;
    int ram_size = 0;
};

// The instruction at addr fits its slot: all its bytes lie inside it.
bool trans_fits_slot(const trans_pair_code &pair, uint16_t addr);

// Appends the window function `name` for window w (0-3) of the pair: a
// switch over the window's entries, then one block per entry in address
// order. Every entry must fit its slot.
void trans_emit_window(std::string *out, const char *name, const trans_pair_code &pair, int w);

// Appends the view function `name` of RAM code: the same form as a window
// function over the entries of pair (ram_base set), with every
// instruction-stream byte read from RAM and a return to the run loop after
// any store that changed watched code.
void trans_emit_ram_view(std::string *out, const char *name, const trans_pair_code &pair);

// Appends printf-formatted text (at most 511 bytes of it).
void trans_put(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Appends the includes a source of window functions needs.
void trans_emit_prologue(std::string *out);
