// Picture unit inside the whole machine: ppu_run(k) leaves exactly the state
// of k single dot and half-dot pairs, started from the same saved records,
// at stop points spread over every kind of line and dot.
#include <gtest/gtest.h>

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
#include "tests/test_rom_file.h"

namespace {

std::vector<uint8_t> read_rom(const std::string &rel) { return cyc_test_rom_file("nes-test-roms/" + rel); }

// Everything a run of dots may touch.
struct snapshot {
    ppu_state p;
    hw_cart_state cart;
    std::vector<uint8_t> chr;
    hw_state h;
    hw_extra_timing_state extra;
    hw_zapper_state zapper;
    std::vector<hw_frame_line> lines;
    std::vector<uint16_t> index;
    std::vector<uint8_t> bg;
    uint8_t pipe[4];
    std::vector<uint32_t> background;
    uint8_t done, end_hit, observe_hit, kind, rest;
};

void save(snapshot &s) {
    s.p = ppu;
    memcpy(&s.cart, &hw_cart, sizeof hw_cart);
    s.chr.assign(hw_cart.chr_data, hw_cart.chr_data + (hw_cart.chr_data ? hw_cart_chr_alloc : 0));
    s.h = hw;
    s.extra = hw_extra_timing;
    s.zapper = hw_zapper;
    s.lines.assign(hw_frame_lines, hw_frame_lines + 240);
    s.index.assign(hw_frame_index, hw_frame_index + 240 * 256);
    s.bg.assign(hw_frame_bg, hw_frame_bg + 240 * 256);
    memcpy(s.pipe, cyc_background_pipe, 4);
    s.background.assign(256 * 240, 0);
    cyc_render_background(s.background.data());
    s.done = hw_frame_done;
    s.end_hit = hw_frame_end_hit;
    s.observe_hit = hw_observe_hit;
    s.kind = dot_kind;
    s.rest = sm_rest;
}

// A state load: the records back, then the unit's caches reset.
void restore(const snapshot &s) {
    ppu = s.p;
    memcpy(&hw_cart, &s.cart, sizeof hw_cart);
    if (!s.chr.empty()) memcpy(hw_cart.chr_data, s.chr.data(), s.chr.size());
    hw = s.h;
    hw_extra_timing = s.extra;
    hw_zapper = s.zapper;
    memcpy(hw_frame_lines, s.lines.data(), sizeof hw_frame_lines);
    memcpy(hw_frame_index, s.index.data(), sizeof hw_frame_index);
    memcpy(hw_frame_bg, s.bg.data(), sizeof hw_frame_bg);
    memcpy(cyc_background_pipe, s.pipe, 4);
    hw_frame_done = s.done;
    hw_frame_end_hit = s.end_hit;
    hw_observe_hit = s.observe_hit;
    ppu_state_reloaded();
}

// Names the first differing field of two snapshots, or returns "".
std::string first_difference(const snapshot &a, const snapshot &b) {
    const uint8_t *pa = (const uint8_t *)&a.p, *pb = (const uint8_t *)&b.p;
    for (const ppu_field &f : ppu_fields) {
        uint64_t n = f.size ? f.size : 1;
        if (memcmp(pa + f.offset, pb + f.offset, n)) return std::string("ppu.") + f.name;
    }
    if (memcmp(&a.p, &b.p, sizeof a.p)) return "ppu (unnamed bytes)";
    if (memcmp(&a.cart, &b.cart, sizeof a.cart)) return "hw_cart";
    if (a.chr != b.chr) return "CHR memory";
    if (memcmp(&a.h, &b.h, sizeof a.h)) return "hw";
    if (memcmp(&a.extra, &b.extra, sizeof a.extra)) return "hw_extra_timing";
    if (memcmp(&a.zapper, &b.zapper, sizeof a.zapper)) return "hw_zapper";
    if (memcmp(a.lines.data(), b.lines.data(), 240 * sizeof(hw_frame_line))) return "hw_frame_lines";
    for (size_t i = 0; i < a.index.size(); i++)
        if (a.index[i] != b.index[i])
            return "hw_frame_index at line " + std::to_string(i / 256) + " x " + std::to_string(i % 256);
    if (a.bg != b.bg) return "hw_frame_bg";
    if (memcmp(a.pipe, b.pipe, 4)) return "cyc_background_pipe";
    if (a.background != b.background) return "background capture";
    if (a.done != b.done || a.end_hit != b.end_hit || a.observe_hit != b.observe_hit) return "run-stop flags";
    if (a.kind != b.kind || a.rest != b.rest) return "dot_kind/sm_rest";
    return "";
}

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

void check_rom(const rom_case &c, int stops) {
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

    snapshot start, by_run, by_dots;
    uint32_t seed = 12345u + c.phase;
    const size_t lengths = sizeof run_lengths / sizeof run_lengths[0];
    for (int s = 0; s < stops; s++) {
        // Move the machine on by a varied number of instructions so that the
        // stop point falls on every kind of line and dot.
        seed = seed * 1103515245u + 12345u;
        const uint32_t steps = 1 + (seed >> 16) % 2500;
        for (uint32_t i = 0; i < steps; i++) cpu_interp_step();

        save(start);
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
        const uint32_t k = run_lengths[(s * 7 + (seed >> 8)) % lengths];
        restore(start);
        ppu_run(k);
        save(by_run);
        restore(start);
        for (uint32_t i = 0; i < k; i++) {
            ppu_dot();
            ppu_half_dot();
        }
        save(by_dots);
        const std::string diff = first_difference(by_run, by_dots);
        EXPECT_EQ(diff, "") << "stop " << s << " at line " << start.p.scanline << " dot " << start.p.dot
                            << ", run of " << k;
        if (!diff.empty()) break;
        restore(start);
    }
    cyc_render_capture_background(false);
    hw_observe_line = -1;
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
