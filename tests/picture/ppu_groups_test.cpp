// Picture unit: the sprite pixels of a visible line drawn a whole eight-dot
// group at a time by ppu_run against single dots, with the sprite slots,
// the background pattern and the left-column bits set up directly: where a
// slot starts inside a group, the first opaque slot over later ones, sprites
// behind the background, the left-column clipping, the sprite-0 hit at
// every pixel of a group (but not at x = 255), the scroll position and
// palette changes between runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "tests/picture/ppu_snapshot.h"
#include "tests/test_machine.h"
#include "tests/test_rom_file.h"

namespace {

// The line the cases draw (visible, rendering on).
const uint16_t test_line = 100;
// The tile every nametable entry names; its pattern is set per case.
const uint8_t test_tile = 0x5A;

struct slot_setup {
    uint8_t x, lo, hi, attr;
};

struct group_case {
    const char *name;
    uint8_t bg_lo, bg_hi;     // pattern of every background tile row
    uint8_t fine_x;
    uint8_t show_bg8, show_spr8;
    uint8_t can_s0hit, cur_has_s0;
    slot_setup slots[8];      // x 0xFF with no pattern: an empty slot
};

class PpuGroups : public ::testing::Test {
protected:
    void SetUp() override {
        // A board without picture-side hooks, with sprites on screen.
        const std::vector<uint8_t> rom = cyc_test_rom_file("nes-test-roms/spritecans-2011/spritecans.nes");
        ASSERT_FALSE(rom.empty());
        ASSERT_TRUE(cyc_test_boot(rom, 0, 20));
        // To the end of dot 0 of the test line, one dot at a time.
        while (!(ppu.scanline == test_line && ppu.dot == 0)) {
            ppu_dot();
            ppu_half_dot();
        }
        ASSERT_TRUE(ppu.show_bg && ppu.show_spr);
        chr_before.assign(hw_cart.chr_data, hw_cart.chr_data + hw_cart_chr_alloc);
        ppu_snapshot_save(line_start);
    }
    void TearDown() override {
        if (!chr_before.empty()) memcpy(hw_cart.chr_data, chr_before.data(), chr_before.size());
    }

    // The background tile pattern in the table the background reads.
    void set_tile_pattern(uint8_t lo, uint8_t hi) {
        const uint16_t base = (uint16_t)((ppu.bg_table ? 0x1000 : 0) | test_tile << 4);
        for (int row = 0; row < 8; row++) {
            for (int plane = 0; plane < 2; plane++) {
                const uint16_t addr = (uint16_t)(base + row + plane * 8);
                const uint32_t i = hw_cart.chr_off[(addr >> 10) & 7] | (addr & 0x3FF);
                ASSERT_LT(i, hw_cart_chr_alloc);
                hw_cart.chr_data[i] = plane ? hi : lo;
            }
        }
    }

    // Sets up the case on the saved line start, then runs k dot pairs once
    // by ppu_run and once dot by dot, and compares everything they leave.
    // nametable_seed 0: every entry names test_tile; otherwise the
    // nametables and attribute tables hold bytes made from the seed.
    // adjust: changes to the set-up state before the runs.
    void check(const group_case &c, uint32_t k, uint32_t nametable_seed = 0,
               const std::function<void()> &adjust = nullptr) {
        SCOPED_TRACE(c.name);
        ppu_snapshot_restore(line_start);
        set_tile_pattern(c.bg_lo, c.bg_hi);
        memset(ppu.ciram, test_tile, sizeof ppu.ciram);
        for (uint32_t i = 0, r = nametable_seed; nametable_seed && i < sizeof ppu.ciram; i++) {
            r = r * 1103515245u + 12345u;
            ppu.ciram[i] = (uint8_t)(r >> 16);
        }
        // The two tiles already in the shifters carry the same pattern.
        ppu.bg_lo = (uint16_t)(c.bg_lo * 0x101);
        ppu.bg_hi = (uint16_t)(c.bg_hi * 0x101);
        ppu.fine_x = c.fine_x;
        ppu.show_bg8 = c.show_bg8;
        ppu.show_spr8 = c.show_spr8;
        ppu.can_s0hit = c.can_s0hit;
        ppu.cur_has_s0 = c.cur_has_s0;
        ppu.s0hit = ppu.s0hit_late = ppu.s0hit_pending1 = ppu.s0hit_pending2 = 0;
        for (int i = 0; i < 8; i++) {
            ppu.spr_x[i] = c.slots[i].x;
            ppu.spr_lo[i] = c.slots[i].lo;
            ppu.spr_hi[i] = c.slots[i].hi;
            ppu.spr_attr[i] = c.slots[i].attr;
        }
        if (adjust) adjust();
        ppu_snapshot start;
        ppu_snapshot_save(start);
        EXPECT_EQ(ppu_run_against_dots(start, k), "") << "run of " << k;
    }

    ppu_snapshot line_start;
    std::vector<uint8_t> chr_before;
};

const slot_setup empty = {0xFF, 0, 0, 0};

// Whole visible line, and runs that stop inside a group or right after one.
const uint32_t group_run_lengths[] = {256, 8, 16, 13, 100};

TEST_F(PpuGroups, SpritePixelsAsSingleDots) {
    const group_case cases[] = {
        // Slots starting at each pixel of a group and running over the next.
        {"starts inside a group", 0x0F, 0x33, 0, 1, 1, 0, 0,
         {{16, 0xFF, 0x00, 0x00}, {17, 0x81, 0x7E, 0x01}, {18, 0xC3, 0xC3, 0x02}, {19, 0xAA, 0x55, 0x03},
          {20, 0xFF, 0xFF, 0x00}, {21, 0x01, 0x80, 0x01}, {22, 0x80, 0x01, 0x02}, {23, 0xF0, 0x0F, 0x03}}},
        // Slot 0 transparent where slot 1 is opaque and the other way round;
        // slot 1 behind the background, slot 2 in front under it.
        {"first opaque slot wins", 0xCC, 0x00, 3, 1, 1, 0, 0,
         {{40, 0xF0, 0x00, 0x00}, {40, 0x3C, 0x3C, 0x21}, {40, 0xFF, 0xFF, 0x02}, empty, empty, empty, empty,
          empty}},
        {"behind an opaque background", 0xFF, 0xFF, 0, 1, 1, 0, 0,
         {{64, 0xFF, 0x00, 0x20}, {66, 0xFF, 0xFF, 0x01}, empty, empty, empty, empty, empty, empty}},
        {"behind a transparent background", 0x00, 0x00, 0, 1, 1, 0, 0,
         {{64, 0xFF, 0x00, 0x20}, {66, 0xFF, 0xFF, 0x21}, empty, empty, empty, empty, empty, empty}},
        // Left column: sprites and background clipped at x 0-7 in each
        // combination, a slot straddling x 7/8.
        {"left column both clipped", 0xFF, 0x00, 0, 0, 0, 1, 1,
         {{0, 0xFF, 0xFF, 0x00}, {4, 0xFF, 0x00, 0x01}, empty, empty, empty, empty, empty, empty}},
        {"left column sprites shown", 0xFF, 0x00, 0, 0, 1, 1, 1,
         {{0, 0xFF, 0xFF, 0x00}, {4, 0xFF, 0x00, 0x01}, empty, empty, empty, empty, empty, empty}},
        {"left column background shown", 0xFF, 0x00, 0, 1, 0, 1, 1,
         {{0, 0xFF, 0xFF, 0x00}, {4, 0xFF, 0x00, 0x01}, empty, empty, empty, empty, empty, empty}},
        // Counters of 8 and more only count down through a group.
        {"counters of 8 and more", 0x0F, 0x0F, 5, 1, 1, 0, 0,
         {{8, 0xFF, 0x00, 0x00}, {9, 0x0F, 0xF0, 0x01}, {15, 0x18, 0x18, 0x02}, {200, 0xFF, 0xFF, 0x03},
          {255, 0xFF, 0x00, 0x00}, {248, 0xF0, 0xF0, 0x01}, {249, 0x01, 0x01, 0x02}, {7, 0x80, 0x00, 0x03}}},
        // Sprite 0 over transparent background pixels only: no hit.
        {"sprite 0 over transparency", 0xF0, 0x00, 0, 1, 1, 1, 1,
         {{36, 0xF0, 0x00, 0x00}, empty, empty, empty, empty, empty, empty, empty}},
        // Sprite 0 in front of slot 1 but transparent where the background
        // is opaque: no hit from slot 1.
        {"opaque slot 1 under sprite 0", 0xFF, 0x00, 0, 1, 1, 1, 1,
         {{80, 0x00, 0x0F, 0x00}, {80, 0xF0, 0x00, 0x00}, empty, empty, empty, empty, empty, empty}},
        // A hit at x = 255 is not detected; at x = 254 it is.
        {"sprite 0 at x 255", 0x01, 0x00, 0, 1, 1, 1, 1,
         {{248, 0x01, 0x00, 0x00}, empty, empty, empty, empty, empty, empty, empty}},
        {"sprite 0 at x 254", 0x02, 0x00, 0, 1, 1, 1, 1,
         {{248, 0x02, 0x00, 0x00}, empty, empty, empty, empty, empty, empty, empty}},
        // A frame that already had its hit, or sprite 0 not on the line.
        {"hit already taken", 0xFF, 0xFF, 0, 1, 1, 0, 1,
         {{50, 0xFF, 0xFF, 0x00}, empty, empty, empty, empty, empty, empty, empty}},
        {"sprite 0 not on the line", 0xFF, 0xFF, 0, 1, 1, 1, 0,
         {{50, 0xFF, 0xFF, 0x00}, empty, empty, empty, empty, empty, empty, empty}},
        // Hit on the left column only where both left-column bits allow it.
        {"hit in the left column", 0xFF, 0x00, 0, 1, 0, 1, 1,
         {{2, 0x80, 0x00, 0x00}, {2, 0x80, 0x00, 0x00}, empty, empty, empty, empty, empty, empty}},
    };
    for (const group_case &c : cases)
        for (uint32_t k : group_run_lengths) check(c, k);
}

TEST_F(PpuGroups, SpriteZeroHitAtEachPixelOfAGroup) {
    // The hit and its two half-dot pipe stages land at each position of a
    // group, so some runs end with the flag still on its way.
    for (int pixel = 0; pixel < 8; pixel++) {
        group_case c = {"hit", 0xFF, 0x00, 0, 1, 1, 1, 1,
                        {{(uint8_t)(64 + pixel), 0x80, 0x00, 0x00}, {60, 0xFF, 0xFF, 0x01}, empty, empty, empty,
                         empty, empty, empty}};
        SCOPED_TRACE(pixel);
        for (uint32_t k : group_run_lengths) check(c, k);
        // Only one background pixel of the group opaque.
        c.bg_lo = (uint8_t)(0x80 >> pixel);
        c.slots[0] = {64, 0xFF, 0xFF, 0x00};
        for (uint32_t k : group_run_lengths) check(c, k);
    }
}

TEST_F(PpuGroups, RandomSlotsAsSingleDots) {
    uint32_t seed = 2024;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (uint8_t)(seed >> 16);
    };
    for (int n = 0; n < 300; n++) {
        group_case c = {"random", next(), next(), (uint8_t)(next() & 7), (uint8_t)(next() & 1),
                        (uint8_t)(next() & 1), (uint8_t)(next() & 1), (uint8_t)(next() & 1), {}};
        for (slot_setup &s : c.slots) {
            const uint8_t r = next();
            s = {next(), (uint8_t)(r & 1 ? 0 : next()), (uint8_t)(r & 2 ? 0 : next()), next()};
            // Many slots within the first groups of the line.
            if (r & 4) s.x &= 0x1F;
        }
        SCOPED_TRACE(n);
        // Every other case over varied tiles and palettes.
        check(c, group_run_lengths[n % std::size(group_run_lengths)], (n & 1) ? seed : 0);
        if (HasFailure()) break;
    }
}

// Runs from each kind of scroll position: the row of nametable entries
// runs on into the next nametable at different groups, attribute quadrants
// start on even and odd columns, and the fine and coarse rows vary.
TEST_F(PpuGroups, ScrollPositionsAsSingleDots) {
    const group_case c = {"scroll", 0x96, 0x5A, 5, 1, 1, 0, 0,
                          {{60, 0xFF, 0x81, 0x01}, {200, 0x3C, 0xC3, 0x22}, empty, empty, empty, empty, empty,
                           empty}};
    for (const uint16_t coarse_y : {0, 13, 29})
        for (const uint16_t coarse_x : {0, 1, 2, 3, 5, 17, 30, 31})
            for (uint16_t nametable = 0; nametable < 4; nametable++) {
                const uint16_t fine_y = (uint16_t)((coarse_x + nametable) & 7);
                const uint16_t v = (uint16_t)(fine_y << 12 | nametable << 10 | coarse_y << 5 | coarse_x);
                SCOPED_TRACE(v);
                for (const uint32_t k : {256u, 100u, 13u}) check(c, k, 11, [v] { ppu.v = v; });
                if (HasFailure()) return;
            }
}

// The runs' colours follow each change of the palette between runs: the
// backdrop, a colour of each background palette and of the sprites' alone,
// then all of them at once.
TEST_F(PpuGroups, PaletteChangesBetweenRuns) {
    const group_case c = {"palette", 0x5A, 0x3C, 3, 1, 1, 0, 0,
                          {{40, 0xF0, 0x0F, 0x00}, {100, 0xFF, 0x0F, 0x03}, empty, empty, empty, empty, empty,
                           empty}};
    // Varied attributes, so every background palette shows.
    const uint32_t seed = 5;
    check(c, 256, seed);
    uint8_t value = 0x21;
    for (int entry : {0, 1, 6, 11, 15, 17, 30}) {
        SCOPED_TRACE(entry);
        check(c, 256, seed, [&] { ppu.palette[entry] = value; });
        value = (uint8_t)((value * 7 + 3) & 0x3F);
    }
    check(c, 256, seed, [] {
        for (uint8_t &p : ppu.palette) p = (uint8_t)((p + 9) & 0x3F);
    });
}

// The shifters, the attribute latch and the background switch as any earlier
// dot may leave them (rendering turned on mid-line, a restored state): the
// two tiles on screen at the run's start and the shifters at its end.
TEST_F(PpuGroups, AnyShifterStateAsSingleDots) {
    uint32_t seed = 77;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (uint16_t)(seed >> 8);
    };
    for (int n = 0; n < 200; n++) {
        group_case c = {"shifters", (uint8_t)next(), (uint8_t)next(), (uint8_t)(next() & 7), (uint8_t)(next() & 1),
                        1, 1, (uint8_t)(next() & 1), {}};
        for (int i = 0; i < 8; i++) c.slots[i] = (n & 2) ? slot_setup{(uint8_t)next(), (uint8_t)next(), 0, 0} : empty;
        const uint16_t bg_lo = next(), bg_hi = next(), attr_lo = next(), attr_hi = next();
        const uint8_t latch = (uint8_t)next();
        const bool show_bg = (n % 5) != 0;
        SCOPED_TRACE(n);
        check(c, group_run_lengths[n % std::size(group_run_lengths)], (n & 1) ? seed : 0, [&] {
            ppu.bg_lo = bg_lo;
            ppu.bg_hi = bg_hi;
            ppu.attr_lo = attr_lo;
            ppu.attr_hi = attr_hi;
            ppu.attr_latch = latch;
            ppu.show_bg = show_bg;
        });
        if (HasFailure()) break;
    }
}

}  // namespace
