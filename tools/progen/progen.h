// Generated test programs: random but valid 6502 programs on a chosen
// board, each reproducible from a 64-bit seed, for comparing every fast
// path of the machine with its plain twin and compiled code with the
// interpreter. A program runs for ever: a reset routine sets the machine
// up, a main loop of bounded blocks repeats, and NMI, IRQ and BRK handlers
// return to where they came from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the seed may be held to; -1 leaves the choice to the seed.
struct progen_options {
    int board = -1;   // iNES mapper number, one of progen_boards()
    int region = -1;  // 0 NTSC, 1 PAL
    int phase = -1;   // CPU/picture phase at power-on: 0-3 NTSC, 0-4 PAL
};

// An address range, inclusive.
struct progen_range {
    uint16_t lo, hi;
};

struct progen_program {
    std::vector<uint8_t> image;  // the iNES image
    int board = 0;
    int region = 0;
    int phase = 0;
    std::string summary;  // one line: board, region, phase, the features it mixes
    std::string listing;  // the program as assembly text, one instruction a line
    // What a mod may change under the program without changing what it does:
    // ROM addresses its absolute reads name inside the switchable banks'
    // data (never code, whichever bank a window shows), and the memory where
    // any stored value is harmless.
    std::vector<uint16_t> data_reads;
    std::vector<progen_range> data_ranges;
};

// The program of a seed: the same bytes on every host.
progen_program progen_make(uint64_t seed, const progen_options &opt = {});

// The boards programs are made for.
const std::vector<int> &progen_boards();

// Where every program keeps its own counters, in zero page; each counts by
// one and wraps. The harness and the tests read them to see a program alive
// and its features reached. Random data stores never reach $00-$3F.
enum progen_marker : uint16_t {
    PROGEN_HEARTBEAT = 0x00,   // every main-loop round
    PROGEN_NMI = 0x01,         // NMI handler runs
    PROGEN_IRQ = 0x02,         // IRQ handler runs for a hardware IRQ
    PROGEN_BRK = 0x03,         // IRQ handler runs for a BRK
    PROGEN_FRAME_IRQ = 0x04,   // the handler's $4015 read showed the frame IRQ
    PROGEN_DMC_IRQ = 0x05,     // the handler's $4015 read showed the DMC IRQ
    PROGEN_BOARD_IRQ = 0x06,   // a hardware IRQ without either audio source (the board's)
    PROGEN_SPRITE0 = 0x07,     // a $2002 read showed the sprite-0 hit
    PROGEN_OVERFLOW = 0x08,    // a $2002 read showed sprite overflow
    PROGEN_OAM_DMA = 0x09,     // deliberate sprite DMAs ($4014 writes) made
    PROGEN_DMC_DMA = 0x0A,     // $4015 showed the sample being read right after a start
    PROGEN_BANK_CALLS = 0x0B,  // returns from routines in switchable banks
    PROGEN_RAM_CALLS = 0x0C,   // returns from routines running in RAM
    PROGEN_SAVED_S = 0x0D,     // S saved by a top-level stack window; 0 outside one
};
// At the top level S is $FF: outside a stack window (PROGEN_SAVED_S
// nonzero) only the calls and interrupts in progress take it lower.
