// Picture unit inside the whole machine: the fast path for blank dots gives
// the same pictures and state as running every dot in full.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/cart/rom_loader.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "tests/test_rom_file.h"

namespace {

std::vector<uint8_t> read_rom(const std::string &rel) { return cyc_test_rom_file(rel); }

// Runs the image for a number of frames and folds every frame's picture and
// the picture unit's state into one value.
uint64_t run_frames(const std::vector<uint8_t> &rom, int frames, uint8_t phase, bool full) {
    EXPECT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    hw_slow_paths = full ? HW_SLOW_FULL_DOTS : 0;
    cyc_set_region(0);
    cyc_power_on(phase);
    cyc_run_power_on();
    uint64_t h = 0xCBF29CE484222325ull;
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        const uint16_t *px = cyc_frame_index();
        for (int i = 0; i < 256 * 240; i++) h = (h ^ px[i]) * 0x100000001B3ull;
        h = ppu_state_hash(h);
    }
    hw_slow_paths = 0;
    return h;
}

}  // namespace

TEST(PpuFastPathRoms, SameFramesAsFullDots) {
    // Blank dots, steady rendering and everything in between must match the
    // full path dot for dot: rendering switched on and off, raster effects,
    // boards watching the picture address bus, full sprite lines, sprite 0
    // hits, the odd-frame skip, at several CPU/picture phases.
    struct rom_case {
        const char *rel;
        int frames;
        uint8_t phase;
    };
    const rom_case roms[] = {
        {"nes-test-roms/other/RasterDemo.NES", 600, 0},
        {"nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes", 600, 0},
        {"nes-test-roms/other/BladeBuster.nes", 240, 1},
        {"nes-test-roms/spritecans-2011/spritecans.nes", 120, 2},
        {"nes-test-roms/sprite_hit_tests_2005.10.05/10.timing_order.nes", 60, 3},
        {"nes-test-roms/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 90, 0},
        {"nes-test-roms/oam_stress/oam_stress.nes", 120, 1},
    };
    for (const rom_case &c : roms) {
        std::vector<uint8_t> rom = read_rom(c.rel);
        ASSERT_FALSE(rom.empty()) << c.rel;
        uint64_t fast = run_frames(rom, c.frames, c.phase, false);
        uint64_t full = run_frames(rom, c.frames, c.phase, true);
        EXPECT_EQ(fast, full) << c.rel << " phase " << int(c.phase);
    }
}
