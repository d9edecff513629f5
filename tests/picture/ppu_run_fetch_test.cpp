// Picture unit inside the whole machine, the end of each rendered line
// (the sprite fetch at dots 257-320, the prefetch at 321-336 and the
// nametable fetches at 337-340): ppu_run(k) from a given dot leaves exactly
// the state of k single dot and half-dot pairs. The start states are taken
// from running images and then bent towards cases the images rarely show:
// secondary sprite memory with arbitrary contents and index (full or about
// to wrap), tall and flipped sprites, the other pattern tables, an
// open-bus decay deadline among the fetch dots, and scroll register writes
// taking effect among them.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/core/sync.h"
#include "runtime/picture/ppu.h"
#include "tests/picture/ppu_snapshot.h"
#include "tests/test_machine.h"
#include "tests/test_rom_file.h"

namespace {

// How the start state is bent before the comparison.
enum bend : unsigned {
    AS_IS = 0,
    SECONDARY = 1,     // arbitrary secondary memory, index and full flag
    TALL = 2,          // 8x16 sprites
    FLIPPED = 4,       // both flips on every secondary-memory attribute byte
    TABLES = 8,        // the other background and sprite pattern tables
    DECAY = 16,        // open-bus bits due to decay among the next dots
    WRITES = 32,       // $2005 and $2006 writes landing among the next dots
};

void bend_state(unsigned how, uint32_t &seed) {
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (uint8_t)(seed >> 16);
    };
    if (how & SECONDARY) {
        // Y bytes near the line so that rows fall in and out of range.
        for (int i = 0; i < 32; i++)
            ppu.oam2[i] = (i & 3) == 0 ? (uint8_t)((ppu.scanline & 0xFF) - (next() & 31)) : next();
        ppu.oam2_addr = next() & 31;
        ppu.oam2_full = next() & 1;
    }
    if (how & TALL) ppu.sprite16 = 1;
    if (how & FLIPPED)
        for (int i = 2; i < 32; i += 4) ppu.oam2[i] |= 0xC0;
    if (how & TABLES) {
        ppu.bg_table ^= 1;
        ppu.sprite_table ^= 1;
    }
    if (how & WRITES) {
        ppu.w2005_value = next();
        ppu.w2005_delay = 1 + (next() & 3);
        ppu.t = (uint16_t)((next() << 8 | next()) & 0x7FFF);
        ppu.w2006_delay = 1 + (next() & 7);
    }
    if (how & DECAY) {
        ppu.io_bus = 0xFF;
        ppu.io_decay_next = UINT64_MAX;
        for (int i = 0; i < 8; i++) {
            const uint64_t due = ppu.io_decay_clock + 1 + (uint64_t)i * 5 + (next() & 3);
            ppu.io_decay_deadline[i] = due;
            if (due < ppu.io_decay_next) ppu.io_decay_next = due;
        }
    }
}

struct fetch_rom_case {
    const char *rel;
    int frames;  // frames run before the first start point
};

// Start dots (the dot just finished) around the slot, group and tail
// boundaries, and run lengths that end inside, at and past them.
const uint16_t start_dots[] = {255, 256, 257, 258, 259, 260, 263, 264, 265, 268, 300, 312, 319, 320,
                               321, 324, 328, 329, 335, 336, 337, 338, 339};
const uint32_t fetch_run_lengths[] = {1, 3, 4, 7, 8, 9, 15, 16, 17, 30, 64, 65, 70, 84, 85, 90, 341, 700};
const unsigned bends[] = {AS_IS,  SECONDARY, SECONDARY | TALL, SECONDARY | FLIPPED, TABLES,
                          SECONDARY | TALL | FLIPPED | TABLES, DECAY, SECONDARY | DECAY, WRITES,
                          WRITES | SECONDARY | DECAY};
// Visible lines and the pre-render line.
const uint16_t start_lines[] = {30, 120, 239, 261};

// Runs the machine's picture unit alone, dot by dot, to the given position.
void move_to(uint16_t line, uint16_t dot) {
    for (int i = 0; i < 2 * 262 * 341 && !(ppu.scanline == line && ppu.dot == dot); i++) {
        ppu_dot();
        ppu_half_dot();
    }
}

void check_rom_fetch(const fetch_rom_case &c) {
    SCOPED_TRACE(c.rel);
    const std::vector<uint8_t> rom = cyc_test_rom_file(std::string("nes-test-roms/") + c.rel);
    ASSERT_FALSE(rom.empty());
    hw_observe_line = -1;
    ASSERT_TRUE(cyc_test_boot(rom, 0, c.frames));
    ASSERT_TRUE(ppu.show_bg || ppu.show_spr) << "the image must render";

    ppu_snapshot start, bent;
    uint32_t seed = 777;
    int failures = 0;
    // The start points come in order through one frame.
    for (uint16_t line : start_lines) {
        for (size_t i = 0; i < sizeof start_dots / sizeof start_dots[0]; i++) {
            move_to(line, start_dots[i]);
            ppu_snapshot_save(start);
            for (size_t b = 0; b < sizeof bends / sizeof bends[0]; b++) {
                ppu_snapshot_restore(start);
                bend_state(bends[b], seed);
                ppu_snapshot_save(bent);
                const uint32_t k = fetch_run_lengths[(i * 5 + b * 3 + line) % std::size(fetch_run_lengths)];
                // As inside a catch-up stretch, the MMC3's A12 filter places
                // each dot at its own CPU cycle, so the dots at which A12
                // moves are seen.
                hw_sync_stretch = 1;
                hw_sync_stretch_tick = 1000000;
                hw_sync_stretch_from = line * 341u + start_dots[i];
                const std::string diff = ppu_run_against_dots(bent, k);
                hw_sync_stretch = 0;
                EXPECT_EQ(diff, "") << "line " << line << " dot " << start_dots[i] << ", bend " << bends[b]
                                    << ", run of " << k;
                if (!diff.empty() && ++failures > 5) return;
            }
            ppu_snapshot_restore(start);
        }
    }
}

}  // namespace

TEST(PpuRunFetch, LineEndSameStateAsSingleDots) {
    // Sprites on CHR ROM, an MMC3 game counting A12 rises, an MMC1 board
    // that switches CHR banks on A12, and an MMC1 demo.
    const fetch_rom_case roms[] = {
        {"spritecans-2011/spritecans.nes", 40},
        {"other/BladeBuster.nes", 60},
        {"MMC1_A12/mmc1_a12.nes", 30},
        {"other/pulsar.nes", 60},
    };
    for (const fetch_rom_case &c : roms) check_rom_fetch(c);
}
