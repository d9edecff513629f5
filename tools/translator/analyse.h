// What the translator translates: the (4 KB bank, CPU slot) pairs and the
// instruction starts in each, found by recursive descent from the vectors
// and from the addresses a profile run of the interpreter executed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct trans_pair {
    int bank;
    int slot;
    std::vector<uint8_t> entry;  // 4096 flags, 1 where an instruction starts
    int entries;
};

struct trans_analysis {
    std::vector<trans_pair> pairs;      // by bank, then slot
    uint16_t exit_from;                 // see trans_pair_code
    // What was left to the interpreter, and why.
    int crossing_slot_end;              // instructions whose bytes run past their slot
    int beyond_table;                   // seeds in banks above the translated range
    int bad_profile_lines;
    int profile_seeds;
};

// Boards whose PRG bank registers answer below $8000: stores that can reach
// $4020 and above end a window function there.
bool trans_board_banks_low(int mapper);

// How a board switches PRG ROM, as far as the descent guesses with it:
// unit = the 4 KB slots switched together (2, 4 or 8; 2 also for boards
// that switch nothing), top_switches = the bank at $F000 can be changed.
struct trans_board_prg {
    int unit;
    bool top_switches;
};
trans_board_prg trans_board_prg_of(int mapper);

// The 4 KB bank power-on maps in CPU slot 0-7 of the loaded cartridge, or
// -1 when the slot does not map PRG ROM.
int trans_power_on_bank(int slot);

// A start the descent must take: an address in the 4 KB bank given.
struct trans_seed {
    int bank;
    uint16_t addr;
};

// Runs the descent over the loaded cartridge (hw_cart). banks: the number of
// 4 KB banks that may be translated (at most 64). profile: the text of a
// profile file, or empty. seeds: further starts (hook sites).
trans_analysis trans_analyse(int banks, const std::string &profile, const std::vector<trans_seed> &seeds = {});
