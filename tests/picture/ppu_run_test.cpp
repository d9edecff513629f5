// Picture unit inside the whole machine: ppu_run(k) leaves exactly the state
// of k single dot and half-dot pairs, started from the same saved records,
// at stop points spread over every kind of line and dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu.h"
#include "tests/picture/ppu_snapshot.h"
#include "tests/test_rom_file.h"

namespace {

std::vector<uint8_t> read_rom(const std::string &rel) { return cyc_test_rom_file("nes-test-roms/" + rel); }

struct rom_case {
    const char *rel;
    unsigned region;        // 0 NTSC, 1 PAL
    uint8_t phase;
    int frames;             // frames run before the first stop point
    unsigned extra_lines;   // extra scanlines after line 240
    int zapper_port;        // 0 none
    bool capture;           // background-only capture on
    int observe_line;       // -1 none
};

// Run lengths in dot pairs: single dots, the eight-dot fetch group and its
// neighbours, whole lines, and more than one frame.
const uint32_t run_lengths[] = {1, 2, 3, 5, 7, 8, 9, 16, 63, 100, 255, 256, 257, 340, 341, 342, 700,
                                1000, 3000, 7777, 20000, 45000, 89341, 89342, 100000, 200000};

void check_rom(const rom_case &c, int stops, bool full_dots = false) {
    SCOPED_TRACE(c.rel);
    std::vector<uint8_t> rom = read_rom(c.rel);
    ASSERT_FALSE(rom.empty());
    ASSERT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    cyc_set_region(c.region);
    cyc_power_on(c.phase);
    if (c.extra_lines) {
        ASSERT_TRUE(cyc_set_extra_scanlines(c.extra_lines));
    }
    if (c.zapper_port) {
        ASSERT_TRUE(cyc_zapper_attach((unsigned)c.zapper_port));
        cyc_set_zapper(120, 100, 0);
    }
    cyc_render_capture_background(c.capture);
    hw_observe_line = c.observe_line;
    cyc_run_power_on();
    for (int f = 0; f < c.frames; f++) cyc_run_frame();

    uint32_t seed = 12345u + c.phase;
    const size_t lengths = sizeof run_lengths / sizeof run_lengths[0];
    ppu_snapshot start;
    for (int s = 0; s < stops; s++) {
        // Move the machine on by a varied number of instructions so that the
        // stop point falls on every kind of line and dot.
        seed = seed * 1103515245u + 12345u;
        const uint32_t steps = 1 + (seed >> 16) % 2500;
        for (uint32_t i = 0; i < steps; i++) cpu_interp_step();

        ppu_snapshot_save(start);
        if (s % 3 == 2) {
            // Open-bus bits about to decay one after another, some of them
            // inside a run.
            start.p.io_bus = 0xFF;
            start.p.io_decay_next = UINT64_MAX;
            for (int i = 0; i < 8; i++) {
                const uint64_t due = start.p.io_decay_clock + 1 + (uint64_t)i * 700 + (seed >> 20) % 500;
                start.p.io_decay_deadline[i] = due;
                if (due < start.p.io_decay_next) start.p.io_decay_next = due;
            }
        }
        if (s % 4 == 1) {
            // A colour pipe still carrying other colours than the next ones.
            for (int i = 0; i < 4; i++) start.p.color[i] = (uint8_t)(0x11 + i * 0x0B);
        }
        if (s % 5 == 3) {
            // The other pattern tables: background fetches then raise A12
            // for the boards that count its rises.
            start.p.bg_table ^= 1;
            start.p.sprite_table ^= 1;
        }
        if (s % 6 == 5) {
            // Colour emphasis, whose red and green a PAL console trades.
            start.p.emphasis = (uint8_t)((seed >> 5) & 7);
        }
        const uint32_t k = run_lengths[(s * 7 + (seed >> 8)) % lengths];
        const std::string diff = ppu_run_against_dots(start, k, full_dots);
        EXPECT_EQ(diff, "") << "stop " << s << " at line " << start.p.scanline << " dot " << start.p.dot
                            << ", run of " << k;
        if (!diff.empty()) break;
        ppu_snapshot_restore(start);
    }
    cyc_render_capture_background(false);
    cyc_set_region(0);
    hw_observe_line = -1;
}

// Runs the image for some frames, then from stop points spread by varied
// numbers of instructions lets adjust(start, seed, stop) change the saved
// records and compares a run of one of the lengths against single dots
// (under PAL timing, against the full path).
template <class Adjust>
void check_adjusted_stops(const char *rel, unsigned region, uint8_t phase, int frames, uint32_t seed,
                          const uint32_t *lengths, size_t length_count, Adjust adjust) {
    SCOPED_TRACE(std::string(rel) + (region ? " PAL" : ""));
    std::vector<uint8_t> rom = read_rom(rel);
    ASSERT_FALSE(rom.empty());
    ASSERT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    cyc_set_region(region);
    cyc_power_on(phase);
    cyc_run_power_on();
    for (int f = 0; f < frames; f++) cyc_run_frame();
    ppu_snapshot start;
    for (int s = 0; s < 300; s++) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t steps = 1 + (seed >> 16) % 700;
        for (uint32_t i = 0; i < steps; i++) cpu_interp_step();
        ppu_snapshot_save(start);
        adjust(start, seed, s);
        const uint32_t k = lengths[(seed >> 12) % length_count];
        const std::string diff = ppu_run_against_dots(start, k, region == 1);
        EXPECT_EQ(diff, "") << "stop " << s << " at line " << start.p.scanline << " dot " << start.p.dot
                            << ", run of " << k;
        if (!diff.empty()) break;
        ppu_snapshot_restore(start);
    }
    cyc_set_region(0);
}

}  // namespace

TEST(PpuRun, SameStateAsSingleDots) {
    // Steady rendering with raster effects, many sprites, sprite 0 hits and
    // overflow, the odd-frame skip and $2002 races, a board that counts
    // picture address A12 rises, rendering off (with the backdrop taken from
    // a palette address), PAL, extra scanlines, a light gun and the
    // background capture.
    const rom_case roms[] = {
        {"other/RasterDemo.NES", 0, 0, 30, 0, 0, false, -1},
        {"spritecans-2011/spritecans.nes", 0, 1, 40, 0, 0, false, -1},
        {"other/S0.NES", 0, 2, 30, 0, 0, false, -1},
        {"sprite_hit_tests_2005.10.05/10.timing_order.nes", 0, 2, 20, 0, 0, false, -1},
        {"sprite_overflow_tests/3.Timing.nes", 0, 3, 20, 0, 0, false, -1},
        {"ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 0, 0, 20, 0, 0, false, -1},
        {"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 0, 1, 20, 0, 0, false, -1},
        {"other/BladeBuster.nes", 0, 1, 60, 0, 0, false, -1},
        {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 2, 20, 0, 0, false, -1},
        {"full_palette/full_palette.nes", 0, 0, 10, 0, 0, false, -1},
        {"other/RasterDemo.NES", 1, 2, 30, 0, 0, false, -1},
        {"other/BladeBuster.nes", 0, 3, 30, 3, 0, false, 8},
        {"spritecans-2011/spritecans.nes", 0, 0, 30, 0, 2, true, -1},
    };
    for (const rom_case &c : roms) check_rom(c, 40);
}

TEST(PpuRun, PalSameStateAsFullDots) {
    // Under PAL timing, against the full path: the sprite-memory refresh
    // lines with rendering on and off, tall sprites within their range, a
    // board that watches the refresh's fetches, an observer stop on one of
    // them, at each of the five alignments; the runs with the refresh's
    // stretches whole, with their sprite share dot by dot, and dot by dot.
    const rom_case roms[] = {
        {"other/RasterDemo.NES", 1, 0, 30, 0, 0, false, -1},
        {"spritecans-2011/spritecans.nes", 1, 3, 40, 0, 0, false, -1},
        {"other/BladeBuster.nes", 1, 4, 60, 0, 0, false, 290},
        {"full_palette/full_palette.nes", 1, 1, 10, 0, 0, false, -1},
        {"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 1, 2, 20, 0, 0, false, -1},
    };
    for (uint16_t slow : {uint16_t(0), uint16_t(HW_SLOW_SPRITE_LINES), uint16_t(HW_SLOW_BG_GROUPS)}) {
        hw_slow_paths = slow;
        for (const rom_case &c : roms) check_rom(c, 40, true);
    }
    hw_slow_paths = 0;
}

TEST(PpuRun, StatusHoldsAsLongAsItSays) {
    // From stop points on every kind of line and dot, at a dot's end and
    // between a dot and its half dot, NTSC and PAL: for as many dots as
    // ppu_status_hold_dots grants to a read that needs up to three lines
    // (and the lazy clock's deadline, ppu_quiet_dots, lets a read wait),
    // what a status read answered from the record returns stays what the
    // dots leave it. Sprite 0 on and off the lines ahead, rows of it with
    // and without opaque pixels, lines with eight sprites and more.
    const struct {
        const char *rel;
        unsigned region;
    } roms[] = {
        {"sprite_overflow_tests/3.Timing.nes", 0},
        {"spritecans-2011/spritecans.nes", 0},
        {"other/RasterDemo.NES", 0},
        {"stress/NEStress.NES", 0},
        {"other/RasterDemo.NES", 1},
        {"spritecans-2011/spritecans.nes", 1},
        {"stress/NEStress.NES", 1},
    };
    const uint32_t need = 3 * 341;
    int granted = 0;
    for (const auto &rom : roms) {
        SCOPED_TRACE(std::string(rom.rel) + (rom.region ? " PAL" : ""));
        std::vector<uint8_t> image = read_rom(rom.rel);
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(cyc_load_ines(image.data(), image.size()));
        cyc_set_region(rom.region);
        cyc_power_on(0);
        cyc_run_power_on();
        for (int f = 0; f < 20; f++) cyc_run_frame();
        uint32_t seed = 99u + rom.region;
        ppu_snapshot start;
        for (int s = 0; s < 300; s++) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t steps = 1 + (seed >> 16) % 500;
            for (uint32_t i = 0; i < steps; i++) cpu_interp_step();
            ppu_snapshot_save(start);
            const bool half_pending = s & 1;
            if (half_pending) ppu_dot();
            const uint8_t value = ppu_status_value(0);
            const uint32_t quiet = ppu_quiet_dots();
            const uint32_t hold = std::min(ppu_status_hold_dots(half_pending, need), quiet);
            granted += hold > 8;
            if (half_pending) ppu_half_dot();
            for (uint32_t n = 1; n <= hold && n <= need; n++) {
                ppu_dot();
                ppu_half_dot();
                ASSERT_EQ(ppu_status_value(ppu.vblank), value)
                    << "stop " << s << " at line " << start.p.scanline << " dot " << start.p.dot << " after " << n
                    << " of " << hold << " dots" << (half_pending ? ", half dot pending" : "");
            }
            ppu_snapshot_restore(start);
        }
    }
    cyc_set_region(0);
    // Not vacuous: long holds were granted.
    EXPECT_GT(granted, 400);
}

TEST(PpuRun, StrobeChainsWithRenderingOffAsSingleDots) {
    // A $2007 read or write on its way through the strobe chains while
    // rendering is off, from stop points on every kind of line and dot, with
    // v in nametable, pattern and palette space: the blank dots that carry
    // the chain steps against single dots.
    const uint32_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 9, 12, 20, 341};
    const uint16_t addresses[] = {0x2000, 0x23C5, 0x0010, 0x1FF8, 0x3F00, 0x3F11, 0x3FFF};
    for (unsigned region = 0; region < 2; region++)
    check_adjusted_stops("blargg_ppu_tests_2005.09.15b/vram_access.nes", region, 0, 10, 777 + region, lengths,
                         sizeof lengths / sizeof lengths[0], [&](ppu_snapshot &start, uint32_t seed, int s) {
                             start.p.show_bg = start.p.show_spr = start.p.eval_bg = start.p.eval_spr = 0;
                             start.p.instant_bg = start.p.instant_spr = 0;
                             start.p.v = start.p.vbus = addresses[s % 7];
                             start.p.inc32 = (seed >> 9) & 1;
                             if (s & 1) {
                                 start.p.wr_sr = 1;
                                 start.p.write_data = (uint8_t)(seed >> 24);
                             } else {
                                 start.p.rd_sr = 1;
                             }
                         });
}

TEST(PpuRun, ScrollWritesOnTheirWayAsSingleDots) {
    // A $2005 write whose effect is still a dot or two away, alone or beside
    // a $2006 write on its way, from stop points on every kind of line and
    // dot of steady rendering: the dots that take the write against single
    // dots.
    const uint32_t lengths[] = {1, 2, 3, 5, 8, 13, 341};
    int rendering = 0;
    for (unsigned region = 0; region < 2; region++)
    check_adjusted_stops("other/RasterDemo.NES", region, 1 + region, 30, 4242, lengths, sizeof lengths / sizeof lengths[0],
                         [&](ppu_snapshot &start, uint32_t seed, int s) {
                             rendering += start.p.show_bg | start.p.show_spr;
                             start.p.w2005_delay = (uint8_t)(1 + (seed >> 9) % 2);
                             start.p.w2005_value = (uint8_t)(seed >> 24);
                             start.p.addr_latch = (seed >> 11) & 1;
                             if (s % 5 == 4) {
                                 start.p.w2006_delay = (uint8_t)(1 + (seed >> 13) % 4);
                                 start.p.w2006_value = (uint16_t)((seed >> 3) & 0x3FFF);
                             }
                         });
    // Most stop points fall in steady rendering.
    EXPECT_GT(rendering, 400);
}
