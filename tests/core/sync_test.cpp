// The picture unit running lazily behind the CPU: whole runs give the same
// machine, frame by frame, as the per-tick clock; the quiet-dot count never
// covers a dot that changes what the CPU side sees; the lazy mode is taken
// only where it is allowed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/core/sync.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/hooks.h"
#include "runtime/services/registry.h"
#include "runtime/services/trace.h"
#include "tests/test_machine.h"
#include "tests/test_rom_file.h"

namespace {

std::vector<uint8_t> read_rom(const std::string &rel) { return cyc_test_rom_file("nes-test-roms/" + rel); }

std::vector<uint64_t> observer_hashes;
void observer() {
    // The observer sees the picture unit in step with the CPU.
    EXPECT_EQ(hw_sync_lazy, 0);
    observer_hashes.push_back(cyc_test_machine_hash());
}

struct run_result {
    std::vector<uint64_t> frames;
    std::vector<uint64_t> observed;
};

run_result run_rom(const std::vector<uint8_t> &rom, int frames, uint8_t phase, int observe_line, uint16_t slow,
                   unsigned region = 0) {
    run_result r;
    hw_slow_paths = slow;
    EXPECT_TRUE(cyc_test_boot(rom, phase, 0, region));
    hw_observe_line = observe_line;
    cyc_run_observer = observe_line >= 0 ? observer : nullptr;
    observer_hashes.clear();
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        EXPECT_EQ(hw_sync_lazy, 0);
        r.frames.push_back(cyc_test_machine_hash());
    }
    r.observed = observer_hashes;
    hw_slow_paths = 0;
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
    cyc_set_region(0);
    return r;
}

size_t first_difference(const std::vector<uint64_t> &a, const std::vector<uint64_t> &b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? SIZE_MAX : n;
}

TEST(LazyPictureUnit, SameMachineAsPerTickClock) {
    // $2002 polling at every alignment, NMI switched on and off inside
    // vertical blank, the odd-frame skip, sprite 0 hit timing, raster
    // effects, sprite DMA, sample DMA reading the picture registers, an
    // observer stop inside the frame, and boards that stay on the per-tick
    // path beside ones that do not; under PAL timing too, at each of its
    // five alignments (an observer on a sprite-memory refresh line, DMA let
    // in only ahead of an opcode fetch).
    struct rom_case {
        const char *rel;
        int frames;
        uint8_t phase;
        int observe_line;
        unsigned region;
    };
    const rom_case roms[] = {
        {"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 150, 0, -1, 0},
        {"ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 150, 1, -1, 0},
        {"ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 150, 2, 100, 0},
        {"ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 150, 3, -1, 0},
        {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 120, 2, 0, 0},
        {"other/RasterDemo.NES", 120, 1, 241, 0},
        {"spritecans-2011/spritecans.nes", 90, 0, 261, 0},
        {"dmc_dma_during_read4/dma_2007_read.nes", 60, 1, -1, 0},
        {"other/PCM.demo.wgraphics.nes", 60, 3, 20, 0},
        {"mmc3_test_2/rom_singles/3-A12_clocking.nes", 60, 1, -1, 0},
        {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 90, 2, -1, 0},
        {"mmc3_test_2/rom_singles/5-MMC3.nes", 60, 3, 200, 0},
        {"other/BladeBuster.nes", 90, 0, 120, 0},
        {"ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 60, 0, -1, 1},
        {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 40, 1, 290, 1},
        {"dmc_dma_during_read4/dma_2007_read.nes", 40, 2, -1, 1},
        {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 40, 3, 311, 1},
        {"other/RasterDemo.NES", 40, 4, 241, 1},
    };
    for (const rom_case &c : roms) {
        std::vector<uint8_t> rom = read_rom(c.rel);
        ASSERT_FALSE(rom.empty()) << c.rel;
        const char *region = c.region ? " PAL" : "";
        run_result step = run_rom(rom, c.frames, c.phase, c.observe_line, HW_SLOW_LOCKSTEP, c.region);
        // Lazily with register accesses applied ahead of the catch-up, and
        // with each waiting for it.
        for (uint16_t slow : {uint16_t(0), uint16_t(HW_SLOW_ACCESS_SYNC)}) {
            run_result lazy = run_rom(rom, c.frames, c.phase, c.observe_line, slow, c.region);
            EXPECT_EQ(first_difference(lazy.frames, step.frames), SIZE_MAX)
                << c.rel << region << " phase " << int(c.phase) << " switches " << slow << ": first differing frame";
            EXPECT_EQ(first_difference(lazy.observed, step.observed), SIZE_MAX)
                << c.rel << region << " phase " << int(c.phase) << " switches " << slow
                << ": first differing observer stop";
            if (c.observe_line >= 0) {
                EXPECT_GE(lazy.observed.size() + 1, (size_t)c.frames) << c.rel;
            }
        }
    }
}

TEST(LazyPictureUnit, IsolatedRunLeavesThePictureUnitInStep) {
    // An isolated call from the host runs lazily and returns with the
    // picture unit caught up: the machine matches the per-tick clock after
    // it and after the frames that follow.
    std::vector<uint8_t> rom = read_rom("other/RasterDemo.NES");
    ASSERT_FALSE(rom.empty());
    uint64_t h[2][3];
    int outcome[2];
    for (int lockstep = 0; lockstep < 2; lockstep++) {
        hw_slow_paths = lockstep ? HW_SLOW_LOCKSTEP : 0;
        ASSERT_TRUE(cyc_test_boot(rom, 2, 30));
        // An unreachable target with the stack check off: the run ends at the
        // frame's end.
        hw_frame_done = 0;
        outcome[lockstep] = cyc_run_isolated(0x0000, 0x00);
        EXPECT_EQ(hw_sync_lazy, 0);
        h[lockstep][0] = cyc_test_machine_hash();
        hw_frame_done = 0;
        for (int f = 1; f < 3; f++) {
            cyc_run_frame();
            h[lockstep][f] = cyc_test_machine_hash();
        }
        hw_slow_paths = 0;
    }
    EXPECT_EQ(outcome[0], outcome[1]);
    for (int f = 0; f < 3; f++) EXPECT_EQ(h[0][f], h[1][f]) << "frame " << f;
}

TEST(LazyPictureUnit, StopFlagsRiseAfterTheSameInstruction) {
    // Compiled code tests the stop flags before every instruction, with no
    // run loop in between: instruction by instruction, the flags must rise
    // after the same instruction as on the per-tick path, for the frame end
    // and for an observer line, with $2002 polling and without.
    const char *roms[] = {"other/RasterDemo.NES", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes",
                          "mmc3_test_2/rom_singles/4-scanline_timing.nes"};
    for (unsigned region = 0; region < 2; region++)
    for (const char *rel : roms) {
        std::vector<uint8_t> rom = read_rom(rel);
        ASSERT_FALSE(rom.empty()) << rel;
        std::vector<uint64_t> stops[2];
        for (int lockstep = 0; lockstep < 2; lockstep++) {
            ASSERT_TRUE(cyc_test_boot(rom, region ? 3 : 1, 5, region));
            hw_slow_paths = lockstep ? HW_SLOW_LOCKSTEP : 0;
            hw_observe_line = 150;
            for (int stop = 0; stop < 40; stop++) {
                hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
                hw_sync_enter();
                EXPECT_EQ(hw_sync_lazy, lockstep ? 0 : 1) << rel;
                uint64_t steps = 0;
                while (!hw_frame_done) {
                    cpu_interp_step();
                    steps++;
                }
                stops[lockstep].push_back(steps << 32 ^ hw.cycles << 2 ^ hw_frame_end_hit << 1 ^ hw_observe_hit);
                hw_sync_leave();
            }
            hw_observe_line = -1;
            hw_slow_paths = 0;
        }
        EXPECT_EQ(first_difference(stops[0], stops[1]), SIZE_MAX)
            << rel << (region ? " PAL" : "") << ": first differing stop";
    }
    cyc_set_region(0);
}

TEST(LazyPictureUnit, CountedBoardAcrossTheOddFrameSkip) {
    // An MMC3 board's A12 filter reads the cycle of every dot, also inside
    // long catch-ups that cross into line 0 where odd frames skip a dot: the
    // filter state after every stretch of idle CPU cycles matches the
    // per-tick clock, over frames of both parities, at every alignment; and
    // over PAL frames (312 lines, no dot skipped, 16 ticks a cycle) at each
    // of their five.
    std::vector<uint8_t> rom = read_rom("other/BladeBuster.nes");
    ASSERT_FALSE(rom.empty());
    for (unsigned region = 0; region < 2; region++)
    for (uint8_t phase = 0; phase < (region ? 5 : 4); phase++) {
        std::vector<uint64_t> seen[2];
        for (int lockstep = 0; lockstep < 2; lockstep++) {
            ASSERT_TRUE(cyc_test_boot(rom, phase, 40, region));
            ASSERT_TRUE(ppu.show_bg | ppu.show_spr);
            // A counter with its IRQ off sets no deadline of its own.
            hw_cart.irq_enable = 0;
            hw_cart.irq_out = 0;
            hw_slow_paths = lockstep ? HW_SLOW_LOCKSTEP : 0;
            for (int chunk = 0; chunk < 8 * 30; chunk++) {
                hw_sync_enter();
                for (int i = 0; i < 997; i++) {
                    hw_cycle_start(0x0000, HW_IDLE);
                    hw_cycle_finish(false);
                }
                hw_sync_leave();
                seen[lockstep].push_back(hw_cart.a12_low_cycle ^ (uint64_t)hw_cart.irq_counter << 56 ^
                                         (uint64_t)hw_cart.a12 << 48);
            }
            hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
            hw_slow_paths = 0;
        }
        EXPECT_EQ(first_difference(seen[0], seen[1]), SIZE_MAX) << (region ? "PAL " : "") << "phase " << int(phase);
    }
    cyc_set_region(0);
}

TEST(LazyPictureUnit, PalPhaseFollowsTheCountWhileLagging) {
    // The PAL CPU/picture phase is not kept while the picture unit lags:
    // leaving lazy mode gives it again from the count, past a cycle's tick 0
    // and at it (a board write that leaves between a cycle's start and its
    // end), the same as the per-tick clock moving it every cycle.
    std::vector<uint8_t> rom = read_rom("other/RasterDemo.NES");
    ASSERT_FALSE(rom.empty());
    for (uint8_t phase = 0; phase < 5; phase++) {
        std::vector<uint64_t> seen[2];
        for (int lockstep = 0; lockstep < 2; lockstep++) {
            ASSERT_TRUE(cyc_test_boot(rom, phase, 3, 1));
            hw_slow_paths = lockstep ? HW_SLOW_LOCKSTEP : 0;
            for (int stretch = 1; stretch <= 12; stretch++) {
                hw_sync_enter();
                for (int i = 0; i < stretch * 7; i++) {
                    hw_cycle_start(0x0000, HW_READ);
                    hw_read(0x0000);
                    hw_cycle_finish(false);
                }
                const bool at_tick0 = stretch & 1;
                if (at_tick0) hw_cycle_start(0x0000, HW_READ);
                hw_sync_leave();
                seen[lockstep].push_back(cyc_test_machine_hash());
                if (at_tick0) hw_cycle_finish(false);
            }
            hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
            hw_slow_paths = 0;
        }
        EXPECT_EQ(first_difference(seen[0], seen[1]), SIZE_MAX) << "phase " << int(phase);
    }
    cyc_set_region(0);
}

TEST(LazyPictureUnit, TakenOnlyWhereAllowed) {
    std::vector<uint8_t> nrom = read_rom("other/RasterDemo.NES");
    std::vector<uint8_t> mmc1 = read_rom("MMC1_A12/mmc1_a12.nes");
    std::vector<uint8_t> mmc3 = read_rom("other/BladeBuster.nes");
    ASSERT_FALSE(mmc3.empty());
    ASSERT_FALSE(nrom.empty());
    ASSERT_FALSE(mmc1.empty());
    struct row {
        const char *name;
        const std::vector<uint8_t> *rom;
        unsigned region;
        uint16_t extra_lines;
        uint8_t isolated;
        int zapper_port;
        uint8_t trace;
        uint8_t force;
        bool lazy;
    } rows[] = {
        {"NTSC, plain board", &nrom, 0, 0, 0, 0, 0, 0, true},
        {"forced per-tick clock", &nrom, 0, 0, 0, 0, 0, 1, false},
        {"PAL", &nrom, 1, 0, 0, 0, 0, 0, true},
        {"PAL, board whose picture-address watch follows along", &mmc3, 1, 0, 0, 0, 0, 0, true},
        {"extra scanlines", &nrom, 0, 20, 0, 0, 0, 0, false},
        {"isolated call", &nrom, 0, 0, 1, 0, 0, 0, false},
        {"light gun", &nrom, 0, 0, 0, 2, 0, 0, false},
        {"trace", &nrom, 0, 0, 0, 0, 1, 0, false},
        {"board whose picture-address watch follows along", &mmc3, 0, 0, 0, 0, 0, 0, true},
        {"MMC1 whose pattern half moves only CHR banks", &mmc1, 0, 0, 0, 0, 0, 0, true},
        {"MMC1 whose pattern half moves the work-RAM bank", &mmc1, 0, 0, 0, 0, 0, 0, false},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(cyc_load_ines(r.rom->data(), r.rom->size())) << r.name;
        cyc_set_region(r.region);
        cyc_power_on(0);
        cyc_run_power_on();
        cyc_run_frame();
        hw_extra_timing.scanlines = r.extra_lines;
        hw_isolated = r.isolated;
        if (r.zapper_port) cyc_zapper_attach((unsigned)r.zapper_port);
        cyc_trace_enabled = r.trace;
        hw_slow_paths = r.force ? HW_SLOW_LOCKSTEP : 0;
        if (!strcmp(r.name, "MMC1 whose pattern half moves the work-RAM bank")) {
            // 4 KB CHR mode with registers naming different 8 KB work-RAM banks.
            hw_cart.ctrl |= 0x10;
            hw_cart.chr0 = 0x00;
            hw_cart.chr1 = 0x04;
            mmc1_apply();
        }
        hw_sync_enter();
        EXPECT_EQ(hw_sync_lazy != 0, r.lazy) << r.name;
        hw_sync_leave();
        EXPECT_EQ(hw_sync_lazy, 0) << r.name;
        cyc_trace_enabled = 0;
        hw_slow_paths = 0;
        hw_extra_timing.scanlines = 0;
        hw_isolated = 0;
        cyc_zapper_attach(0);
    }
    cyc_set_region(0);
}

TEST(LazyPictureUnit, QuietDotsNeverCoverAVisibleChange) {
    // Dot by dot over three frames with rendering on (odd NTSC frames drop a
    // dot; PAL frames have 312 lines) and an observer line, with $2002 reads
    // now and then: from every position, none of the next ppu_quiet_dots()
    // dots may change the vertical-blank flag or raise a run-loop stop.
    std::vector<uint8_t> rom = read_rom("other/RasterDemo.NES");
    ASSERT_FALSE(rom.empty());
    for (unsigned region = 0; region < 2; region++) {
    SCOPED_TRACE(region ? "PAL" : "NTSC");
    ASSERT_TRUE(cyc_test_boot(rom, 0, 20, region));
    ASSERT_TRUE(ppu.show_bg | ppu.show_spr);
    hw_observe_line = region ? 290 : 37;
    const int total = 3 * (region ? 312 : 262) * 341;
    std::vector<uint32_t> quiet(total);
    std::vector<uint8_t> change(total);
    for (int i = 0; i < total; i++) {
        if (i % 4099 == 0) ppu.read2002 = 1;  // as a $2002 read leaves it
        quiet[i] = ppu_quiet_dots();
        const uint8_t vblank = ppu.vblank;
        hw_frame_done = hw_observe_hit = 0;
        ppu_dot();
        ppu_half_dot();
        change[i] = ppu.vblank != vblank || hw_frame_done || hw_observe_hit;
    }
    hw_frame_done = hw_observe_hit = hw_frame_end_hit = 0;
    hw_observe_line = -1;
    int next = total;  // index of the next changing dot at or after i
    int covered = 0;
    for (int i = total - 1; i >= 0; i--) {
        if (change[i]) next = i;
        if (next < total) {
            EXPECT_LE((int64_t)i + quiet[i], (int64_t)next) << "dot " << i;
            if ((int64_t)i + quiet[i] > next) break;
        }
        covered += quiet[i] > 1000;
        // A register read makes the clock ask again: earlier counts end here.
        if (i % 4099 == 0) next = total;
    }
    // Not vacuous: long quiet stretches were granted.
    EXPECT_GT(covered, total / 2);
    }
    cyc_set_region(0);
}

TEST(LazyPictureUnit, Mmc1WriteThatHandsWorkRamToThePatternHalfLeavesLazyMode) {
    std::vector<uint8_t> rom = read_rom("MMC1_A12/mmc1_a12.nes");
    ASSERT_FALSE(rom.empty());
    ASSERT_TRUE(cyc_test_boot(rom, 0, 1));
    hw_cart.ctrl |= 0x10;
    hw_cart.chr0 = hw_cart.chr1 = 0;
    mmc1_apply();
    hw_sync_enter();
    ASSERT_EQ(hw_sync_lazy, 1);
    // Five serial writes load CHR register 1 with bank bits 2-3 = 1; writes
    // on consecutive cycles are filtered, so each takes a cycle of its own.
    for (int bit = 0; bit < 5; bit++) {
        hw.cycles += 2;
        hw_write(0xC000, (uint8_t)((0x04 >> bit) & 1));
        if (bit < 4) {
            EXPECT_EQ(hw_sync_lazy, 1) << bit;
        }
    }
    EXPECT_EQ(hw_cart.chr1, 0x04);
    EXPECT_EQ(hw_sync_lazy, 0);
}


// An MMC3 program with the board's IRQ every line and a main loop of a
// picture-register read among quiet reads of RAM: at some alignment the
// counted A12 rise falls on the dot of tick 7 of a register read's cycle,
// after that cycle's IRQ sample, and the catch-up at the cycle's end runs
// it. The next cycle's sample must see the line raised, not the end of the
// quiet stretch that follows. The IRQ handler logs the interrupted address.
std::vector<uint8_t> mmc3_irq_every_line() {
    std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x40, 0};
    std::memcpy(image.data(), header, 16);
    uint8_t *prg = image.data() + 16;
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // E000 SEI CLD LDX #$FF TXS
        0xA9, 0x08, 0x8D, 0x00, 0x20,  // E005 LDA #$08 STA $2000   sprites at $1000
        0xA9, 0x1E, 0x8D, 0x01, 0x20,  // E00A LDA #$1E STA $2001   rendering on
        0xA9, 0x00, 0x8D, 0x00, 0xC0,  // E00F LDA #0 STA $C000     latch 0: every line
        0x8D, 0x01, 0xC0,              // E014 STA $C001            reload
        0x8D, 0x01, 0xE0,              // E017 STA $E001            IRQ on
        0x58,                          // E01A CLI
        0xAD, 0x02, 0x20,              // E01B LDA $2002            main loop
        0xA5, 0x00, 0xA5, 0x00,        // E01E LDA $00 LDA $00
        0xA5, 0x00, 0xA5, 0x00,        // E022 LDA $00 LDA $00
        0xE6, 0x10,                    // E026 INC $10
        0x4C, 0x1B, 0xE0,              // E028 JMP $E01B
        0x48, 0x8A, 0x48, 0xBA,        // E02B PHA TXA PHA TSX      IRQ: X A P PCL PCH
        0x8D, 0x00, 0xE0,              // E02F STA $E000            acknowledge
        0x8D, 0x01, 0xE0,              // E032 STA $E001            on again
        0xBD, 0x04, 0x01,              // E035 LDA $0104,X          interrupted address, low byte
        0xA6, 0x11,                    // E038 LDX $11
        0x9D, 0x00, 0x03,              // E03A STA $0300,X
        0xE6, 0x11,                    // E03D INC $11
        0x68, 0xAA, 0x68, 0x40,        // E03F PLA TAX PLA RTI
    };
    std::memcpy(prg + 0x6000, code, sizeof code);
    const uint8_t vectors[6] = {0x2B, 0xE0, 0x00, 0xE0, 0x2B, 0xE0};
    std::memcpy(prg + 0x7FFA, vectors, 6);
    uint8_t *chr = prg + 0x8000;
    for (int i = 0; i < 0x2000; i++) chr[i] = (uint8_t)(i * 7);
    return image;
}

TEST(LazyPictureUnit, BoardIrqRaisedByACatchUpIsSampledBeforeQuietCycles) {
    const std::vector<uint8_t> rom = mmc3_irq_every_line();
    for (unsigned region = 0; region < 2; region++) {
        for (uint8_t phase = 0; phase < (region ? 5 : 4); phase++) {
            const int frames = region ? 12 : 30;
            const run_result step = run_rom(rom, frames, phase, -1, HW_SLOW_LOCKSTEP, region);
            const run_result lazy = run_rom(rom, frames, phase, -1, 0, region);
            EXPECT_EQ(first_difference(lazy.frames, step.frames), SIZE_MAX)
                << (region ? "PAL " : "") << "phase " << int(phase);
        }
    }
}

// An NROM image, 16 KB of PRG ROM at $C000 and 8 KB of CHR ROM: `code`
// from $C000, the vectors (NMI, reset, IRQ) at $FFFA, and CHR byte i
// i * mul | set.
std::vector<uint8_t> nrom_image(const uint8_t *code, size_t size, const uint8_t (&vectors)[6], uint8_t mul,
                                uint8_t set) {
    std::vector<uint8_t> image(16 + 0x4000 + 0x2000, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0x00, 0};
    std::memcpy(image.data(), header, 16);
    uint8_t *prg = image.data() + 16;
    std::memcpy(prg, code, size);
    std::memcpy(prg + 0x3FFA, vectors, 6);
    uint8_t *chr = prg + 0x4000;
    for (int i = 0; i < 0x2000; i++) chr[i] = (uint8_t)(i * mul | set);
    return image;
}

// A PAL NROM program with tall sprites whose bytes (all 250 or 251) keep
// them off the visible lines and put them in range of the first
// sprite-memory refresh lines, whose evaluation compares the whole line
// number: the overflow flag is set there, at line 265. Its main loop reads
// $2002 into a RAM ring and counts the reads that see the flag; on odd
// frames its NMI handler writes $2004 through
// vertical blank into the refresh lines, where the writes only step the
// address.
std::vector<uint8_t> pal_refresh_status_and_oam_writes() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C005 wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C00A and once more
        0xA2, 0x00,                    // C00F LDX #0
        0x8A, 0x29, 0x01, 0x09, 0xFA,  // C011 TXA AND #1 ORA #$FA
        0x9D, 0x00, 0x02,              // C016 STA $0200,X          every byte 250 or 251
        0xE8, 0xD0, 0xF5,              // C019 INX BNE C011
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C01C wait for vertical blank
        0xA9, 0x00, 0x8D, 0x03, 0x20,  // C021 LDA #0 STA $2003
        0xA9, 0x02, 0x8D, 0x14, 0x40,  // C026 LDA #2 STA $4014     sprite DMA from $0200
        0xA9, 0xA0, 0x8D, 0x00, 0x20,  // C02B LDA #$A0 STA $2000   NMI on, 8x16 sprites
        0xA9, 0x18, 0x8D, 0x01, 0x20,  // C030 LDA #$18 STA $2001   rendering on
        0xA2, 0x00,                    // C035 LDX #0
        0xAD, 0x02, 0x20,              // C037 LDA $2002            main loop
        0x9D, 0x00, 0x03,              // C03A STA $0300,X
        0xE8,                          // C03D INX
        0x29, 0x20, 0xF0, 0x02,        // C03E AND #$20 BEQ C044
        0xE6, 0x11,                    // C042 INC $11              reads that saw the overflow flag
        0x4C, 0x37, 0xC0,              // C044 JMP C037
        0x48, 0x98, 0x48,              // C047 PHA TYA PHA          NMI
        0xE6, 0x10,                    // C04A INC $10
        0xA5, 0x10, 0x29, 0x01,        // C04C LDA $10 AND #1
        0xF0, 0x0D,                    // C050 BEQ C05F             even frames: no writes
        0xA0, 0x00, 0xA9, 0xFA,        // C052 LDY #0 LDA #$FA
        0x8D, 0x04, 0x20,              // C056 STA $2004            256 writes 15 cycles apart,
        0xEA, 0xEA, 0xEA,              // C059 NOP NOP NOP          lines 241 to about 277
        0x88, 0xD0, 0xF7,              // C05C DEY BNE C056
        0x68, 0xA8, 0x68, 0x40,        // C05F PLA TAY PLA RTI
    };
    const uint8_t vectors[6] = {0x47, 0xC0, 0x00, 0xC0, 0x47, 0xC0};
    return nrom_image(code, sizeof code, vectors, 13, 0);
}

// A PAL NROM program with rendering off and every sprite byte 255: 8x8
// sprites at Y 255 are in range of none of the refresh lines' evaluations,
// which compare the whole line number; 8x16 ones are in range of those up
// to line 270. Its NMI handler selects 8x8 sprites, waits past line 269's
// evaluation and selects 8x16 ones early on line 270 (the write catches
// the picture unit up there): line 270's evaluation alone sets the
// overflow flag. Its main loop reads $2002 into a RAM ring and counts the
// reads that see the flag.
std::vector<uint8_t> pal_tall_sprites_from_line_270() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C005 wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C00A and once more
        0xA2, 0x00, 0xA9, 0xFF,        // C00F LDX #0 LDA #$FF
        0x9D, 0x00, 0x02,              // C013 STA $0200,X          every byte 255
        0xE8, 0xD0, 0xFA,              // C016 INX BNE C013
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C019 wait for vertical blank: the DMA ends before line 265
        0xA9, 0x00, 0x8D, 0x03, 0x20,  // C01E LDA #0 STA $2003
        0xA9, 0x02, 0x8D, 0x14, 0x40,  // C023 LDA #2 STA $4014     sprite DMA from $0200
        0xA9, 0x80, 0x8D, 0x00, 0x20,  // C028 LDA #$80 STA $2000   NMI on
        0xA2, 0x00, 0x86, 0x11,        // C02D LDX #0 STX $11
        0x86, 0x12,                    // C031 STX $12
        0xAD, 0x02, 0x20,              // C033 LDA $2002            main loop
        0x9D, 0x00, 0x03,              // C036 STA $0300,X
        0xE8,                          // C039 INX
        0x29, 0x20, 0xF0, 0x06,        // C03A AND #$20 BEQ C044
        0xE6, 0x11, 0xD0, 0x02,        // C03E INC $11 BNE C044     reads that saw the overflow flag
        0xE6, 0x12,                    // C042 INC $12              (16 bits)
        0x4C, 0x33, 0xC0,              // C044 JMP C033
        0x48, 0x8A, 0x48, 0x98, 0x48,  // C047 PHA TXA PHA TYA PHA  NMI
        0xA9, 0x80, 0x8D, 0x00, 0x20,  // C04C LDA #$80 STA $2000   8x8 sprites
        0xA0, 0x06,                    // C051 LDY #6               about 3,050 cycles
        0xA2, 0x64,                    // C053 LDX #100
        0xCA, 0xD0, 0xFD,              // C055 DEX BNE C055
        0x88, 0xD0, 0xF8,              // C058 DEY BNE C053
        0xEA, 0xEA, 0xEA, 0xEA,        // C05B NOP x12
        0xEA, 0xEA, 0xEA, 0xEA,        //
        0xEA, 0xEA, 0xEA, 0xEA,        //
        0xA9, 0xA0, 0x8D, 0x00, 0x20,  // C067 LDA #$A0 STA $2000   8x16 sprites, early on line 270
        0x68, 0xA8, 0x68, 0xAA, 0x68,  // C06C PLA TAY PLA TAX PLA
        0x40,                          // C071 RTI
    };
    const uint8_t vectors[6] = {0x47, 0xC0, 0x00, 0xC0, 0x47, 0xC0};
    return nrom_image(code, sizeof code, vectors, 13, 0);
}

// An NROM program with eleven sprites on lines 222-229 and rendering on:
// the evaluation of those lines sets the overflow flag. Its main loop reads
// $2002 into a RAM ring, 14 cycles apart, so that from frame to frame the
// reads fall on every dot around the one that sets the flag.
std::vector<uint8_t> overflow_status_polls() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C005 wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C00A and once more
        0xA2, 0x00, 0xA9, 0xF8,        // C00F LDX #0 LDA #$F8
        0x9D, 0x00, 0x02,              // C013 STA $0200,X          every sprite below the picture
        0xE8, 0xD0, 0xFA,              // C016 INX BNE C013
        0xA9, 0xDE,                    // C019 LDA #222
        0x9D, 0x00, 0x02,              // C01B STA $0200,X          but sprites 0-10 at Y 222
        0xE8, 0xE8, 0xE8, 0xE8,        // C01E INX x4
        0xE0, 0x2C, 0xD0, 0xF5,        // C022 CPX #44 BNE C01B
        0xA9, 0x00, 0x8D, 0x03, 0x20,  // C026 LDA #0 STA $2003
        0xA9, 0x02, 0x8D, 0x14, 0x40,  // C02B LDA #2 STA $4014
        0xA9, 0x18, 0x8D, 0x01, 0x20,  // C030 LDA #$18 STA $2001   rendering on
        0xA2, 0x00,                    // C035 LDX #0
        0xAD, 0x02, 0x20,              // C037 LDA $2002            main loop
        0x9D, 0x00, 0x03,              // C03A STA $0300,X
        0xE8,                          // C03D INX
        0x4C, 0x37, 0xC0,              // C03E JMP C037
    };
    const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
    return nrom_image(code, sizeof code, vectors, 29, 0);
}

// An NROM program with rendering on, ten sprites on line 40 (their
// evaluation sets the overflow flag) and sprite 0 on lines 121-128 over an
// opaque background (a hit there). Its main loop, 127 cycles, runs through
// every line: a status read, a $2005 write, a status read right after it,
// a $2005 write of 0 (the open-bus latch then holds no bit) and two status
// reads in a row, the reads logged into RAM rings that span about a frame.
std::vector<uint8_t> scroll_writes_among_status_reads() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C005 wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C00A and once more
        0xA2, 0x00, 0xA9, 0xF8,        // C00F LDX #0 LDA #$F8
        0x9D, 0x00, 0x02,              // C013 STA $0200,X          every sprite below the picture
        0xE8, 0xD0, 0xFA,              // C016 INX BNE C013
        0xA9, 0x28,                    // C019 LDA #40
        0x9D, 0x04, 0x02,              // C01B STA $0204,X          but sprites 1-10 at Y 40
        0xE8, 0xE8, 0xE8, 0xE8,        // C01E INX x4
        0xE0, 0x28, 0xD0, 0xF5,        // C022 CPX #40 BNE C01B
        0xA9, 0x78, 0x8D, 0x00, 0x02,  // C026 LDA #120 STA $0200   sprite 0 at Y 120
        0xA9, 0x64, 0x8D, 0x03, 0x02,  // C02B LDA #100 STA $0203   and X 100
        0xA9, 0x00, 0x8D, 0x03, 0x20,  // C030 LDA #0 STA $2003
        0xA9, 0x02, 0x8D, 0x14, 0x40,  // C035 LDA #2 STA $4014
        0xA9, 0x1E, 0x8D, 0x01, 0x20,  // C03A LDA #$1E STA $2001   rendering on, left column too
        0xA2, 0x00,                    // C03F LDX #0
        0xAD, 0x02, 0x20,              // C041 LDA $2002            main loop
        0x9D, 0x00, 0x03,              // C044 STA $0300,X
        0xE8,                          // C047 INX
        0x8E, 0x05, 0x20,              // C048 STX $2005
        0xAD, 0x02, 0x20,              // C04B LDA $2002            right after the write
        0x9D, 0x00, 0x04,              // C04E STA $0400,X
        0xA9, 0x00, 0x8D, 0x05, 0x20,  // C051 LDA #0 STA $2005
        0xAD, 0x02, 0x20,              // C056 LDA $2002
        0xAD, 0x02, 0x20,              // C059 LDA $2002
        0x9D, 0x00, 0x05,              // C05C STA $0500,X
        0xA0, 0x10, 0x88, 0xD0, 0xFD,  // C05F LDY #16 DEY BNE C061
        0x4C, 0x41, 0xC0,              // C064 JMP C041
    };
    const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
    return nrom_image(code, sizeof code, vectors, 13, 0x81);
}

// An NROM program with rendering on whose main loop, of 57 to 92 cycles,
// runs through every line: a status read (which clears the toggle a first
// $2005 write left set), a $2005 pair whose second write comes while the
// first is still on its way, a first write, a $2000 write (which catches
// the picture unit up) and a second write with nothing on its way, a $2006
// pair that puts $20xx into v a few dots later, and a first $2005 write.
std::vector<uint8_t> scroll_and_address_writes() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C005 wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C00A and once more
        0xA9, 0x1E, 0x8D, 0x01, 0x20,  // C00F LDA #$1E STA $2001   rendering on, left column too
        0xA2, 0x00,                    // C014 LDX #0
        0xAD, 0x02, 0x20,              // C016 LDA $2002            main loop
        0x8E, 0x05, 0x20,              // C019 STX $2005            first half
        0x8E, 0x05, 0x20,              // C01C STX $2005            second half right after it
        0x8E, 0x05, 0x20,              // C01F STX $2005            first half
        0xA9, 0x00, 0x8D, 0x00, 0x20,  // C022 LDA #0 STA $2000
        0x8E, 0x05, 0x20,              // C027 STX $2005            second half
        0xA9, 0x20, 0x8D, 0x06, 0x20,  // C02A LDA #$20 STA $2006
        0x8E, 0x06, 0x20,              // C02F STX $2006
        0x8E, 0x05, 0x20,              // C032 STX $2005            first half, cleared by the next read
        0x8A, 0x29, 0x07, 0xA8,        // C035 TXA AND #7 TAY
        0x88, 0x10, 0xFD,              // C039 DEY BPL C039
        0xE8,                          // C03C INX
        0x4C, 0x16, 0xC0,              // C03D JMP C016
    };
    const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
    return nrom_image(code, sizeof code, vectors, 13, 0x81);
}

// An NROM program with rendering on, eight sprites on lines 61-68 (the
// secondary memory fills; on odd frames the evaluation's search for a
// ninth then reads a tile byte of 60 as a Y and sets the overflow flag),
// nine on lines 151-158 (the flag), and sprite 0 (flipped both ways, then
// sideways only) over an opaque background, moving 3 dots right and a line
// down each frame from line 81 on: only the last of its tile's rows holds
// opaque pixels, so the hit comes on its last line (its first while it is
// flipped upside down). Its main loop reads $2002 into a RAM ring, 23 to
// 27 cycles apart, and counts the reads that see the hit and those that
// see the overflow flag.
std::vector<uint8_t> sprite_zero_status_polls() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C005 wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C00A and once more
        0xA2, 0x00, 0xA9, 0xF8,        // C00F LDX #0 LDA #$F8
        0x9D, 0x00, 0x02,              // C013 STA $0200,X          every byte 248
        0xE8, 0xD0, 0xFA,              // C016 INX BNE C013
        0xA9, 0x3C,                    // C019 LDA #60
        0x9D, 0x04, 0x02,              // C01B STA $0204,X          sprites 1-8 at Y 60
        0xE8, 0xE8, 0xE8, 0xE8,        // C01E INX x4
        0xE0, 0x20, 0xD0, 0xF5,        // C022 CPX #32 BNE C01B
        0xA9, 0x96,                    // C026 LDA #150
        0x9D, 0x04, 0x02,              // C028 STA $0204,X          sprites 9-17 at Y 150
        0xE8, 0xE8, 0xE8, 0xE8,        // C02B INX x4
        0xE0, 0x44, 0xD0, 0xF5,        // C02F CPX #68 BNE C028
        0xA9, 0x50, 0x8D, 0x00, 0x02,  // C033 LDA #80 STA $0200    sprite 0 at Y 80
        0xA9, 0x10, 0x8D, 0x03, 0x02,  // C038 LDA #16 STA $0203    and X 16
        0xA9, 0x00, 0x8D, 0x03, 0x20,  // C03D LDA #0 STA $2003
        0xA9, 0x02, 0x8D, 0x14, 0x40,  // C042 LDA #2 STA $4014
        0xA9, 0x80, 0x8D, 0x00, 0x20,  // C047 LDA #$80 STA $2000   NMI on
        0xA9, 0x1E, 0x8D, 0x01, 0x20,  // C04C LDA #$1E STA $2001   rendering on, left column too
        0xA2, 0x00,                    // C051 LDX #0
        0xAD, 0x02, 0x20,              // C053 LDA $2002            main loop
        0x9D, 0x00, 0x03,              // C056 STA $0300,X
        0xE8, 0x0A,                    // C059 INX ASL A
        0x10, 0x02, 0xE6, 0x11,        // C05B BPL C05F INC $11     reads that saw the hit
        0x0A,                          // C05F ASL A
        0x10, 0x02, 0xE6, 0x12,        // C060 BPL C064 INC $12     and the overflow flag
        0x4C, 0x53, 0xC0,              // C064 JMP C053
        0x48,                          // C067 PHA                  NMI
        0xAD, 0x03, 0x02, 0x18,        // C068 LDA $0203 CLC
        0x69, 0x03, 0x8D, 0x03, 0x02,  // C06C ADC #3 STA $0203     sprite 0 3 dots right
        0xEE, 0x00, 0x02,              // C071 INC $0200            and a line down
        0xE6, 0x10, 0xA5, 0x10,        // C074 INC $10 LDA $10
        0x29, 0x01, 0xF0, 0x02,        // C078 AND #1 BEQ C07E
        0xA9, 0x3C,                    // C07C LDA #60
        0x8D, 0x29, 0x02,              // C07E STA $0229            sprite 10's tile: 60 on odd frames
        0xA9, 0x40, 0x8D, 0x02, 0x02,  // C081 LDA #$40 STA $0202   sprite 0 flipped sideways only
        0xA9, 0x00, 0x8D, 0x03, 0x20,  // C086 LDA #0 STA $2003
        0xA9, 0x02, 0x8D, 0x14, 0x40,  // C08B LDA #2 STA $4014
        0x68, 0x40,                    // C090 PLA RTI
    };
    const uint8_t vectors[6] = {0x67, 0xC0, 0x00, 0xC0, 0x67, 0xC0};
    std::vector<uint8_t> image = nrom_image(code, sizeof code, vectors, 0, 0);
    uint8_t *chr = image.data() + 16 + 0x4000;
    // The nametables' tiles at power-on, $F0 and $0F: opaque throughout.
    std::memset(chr + 0xF00, 0xFF, 8);
    std::memset(chr + 0x0F0, 0xFF, 8);
    // Sprite tile $F8: its last row alone, pixels 2 and 7 (0 and 5 sideways).
    chr[0xF87] = 0x21;
    return image;
}

// An NROM program with rendering off whose frame-counter IRQ stays raised
// while I is set: after each wait of more than a frame-counter period it
// clears I, then writes $2005 (or reads $2002) as the very next
// instruction, whose last cycle polls the raised input, and logs the
// return address's low byte into a RAM ring at $0300. Its IRQ handler
// acknowledges through $4015 and returns with I set.
std::vector<uint8_t> irq_after_register_access() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xA9, 0x00, 0x8D, 0x17, 0x40,  // C005 LDA #0 STA $4017     4-step sequence, IRQ on
        0xA8,                          // C00A TAY
        0x20, 0x20, 0xC0,              // C00B JSR C020             wait
        0x58,                          // C00E CLI
        0x8D, 0x05, 0x20,              // C00F STA $2005
        0xEA, 0xEA,                    // C012 NOP NOP              IRQ taken at C012
        0x20, 0x20, 0xC0,              // C014 JSR C020             wait
        0x58,                          // C017 CLI
        0xAD, 0x02, 0x20,              // C018 LDA $2002
        0xEA, 0xEA,                    // C01B NOP NOP              IRQ taken at C01B
        0x4C, 0x0B, 0xC0,              // C01D JMP C00B
        0xA2, 0x14,                    // C020 LDX #20              39,000 cycles or more
        0xC6, 0x10, 0xD0, 0xFC,        // C022 DEC $10 BNE C022
        0xCA, 0xD0, 0xF9,              // C026 DEX BNE C022
        0x60,                          // C029 RTS
        0xBA,                          // C02A TSX                  IRQ handler
        0xBD, 0x02, 0x01,              // C02B LDA $0102,X          return address, low byte
        0x99, 0x00, 0x03, 0xC8,        // C02E STA $0300,Y INY
        0xBD, 0x01, 0x01,              // C032 LDA $0101,X
        0x09, 0x04, 0x9D, 0x01, 0x01,  // C035 ORA #4 STA $0101,X   return with I set
        0xAD, 0x15, 0x40,              // C03A LDA $4015            acknowledge
        0x40,                          // C03D RTI
        0x40,                          // C03E RTI                  NMI
    };
    const uint8_t vectors[6] = {0x3E, 0xC0, 0x00, 0xC0, 0x2A, 0xC0};
    return nrom_image(code, sizeof code, vectors, 0, 0);
}

TEST(LazyPictureUnit, StatusReadsAheadOfTheEvaluationThatSetsTheOverflowFlag) {
    // A status read answered ahead of the lagging picture unit while the
    // evaluation runs: the unit finds on a copy whether the dots up to the
    // read's result set the flag, and the read catches up where they do.
    const std::vector<uint8_t> rom = overflow_status_polls();
    for (uint8_t phase = 0; phase < 4; phase++) {
        const run_result plain = run_rom(rom, 24, phase, -1, HW_SLOW_STATUS_SYNC);
        const run_result ahead = run_rom(rom, 24, phase, -1, 0);
        EXPECT_EQ(first_difference(ahead.frames, plain.frames), SIZE_MAX) << "phase " << int(phase);
        // Not vacuous: some logged reads saw the flag, some did not.
        int with = 0;
        for (int i = 0; i < 256; i++) with += (hw.ram[0x300 + i] & 0x20) != 0;
        EXPECT_TRUE(with > 0 && with < 256) << "phase " << int(phase);
    }
}

// At every alignment of both regions, 24 frames: the machine with the
// picture unit lagging, which `check` looks at first, and with each plain
// twin, frame by frame.
template <size_t N, typename Check>
void expect_plains_agree(const std::vector<uint8_t> &rom, const uint16_t (&plains)[N], Check check) {
    for (unsigned region = 0; region < 2; region++) {
        for (uint8_t phase = 0; phase < (region ? 5 : 4); phase++) {
            const run_result lazy = run_rom(rom, 24, phase, -1, 0, region);
            check(region, phase);
            for (uint16_t slow : plains) {
                const run_result plain = run_rom(rom, 24, phase, -1, slow, region);
                EXPECT_EQ(first_difference(lazy.frames, plain.frames), SIZE_MAX)
                    << "region " << region << " phase " << int(phase) << " plain " << slow;
            }
        }
    }
}

TEST(LazyPictureUnit, StatusReadsAndScrollWritesAheadOfTheUnit) {
    // Status reads answered ahead of the lagging picture unit run it through
    // a $2005 write's landing first, apply a waiting read that changes
    // whether the latch holds a bit before the next, and know past the
    // evaluation's first record whether sprite 0 can hit on the next line;
    // $2005 writes in vertical blank are applied ahead of the unit, where
    // nothing up to their landing reads the scroll. The per-tick clock, and
    // each plain twin, give the same machine frame by frame.
    const uint16_t plains[] = {HW_SLOW_LOCKSTEP, HW_SLOW_STATUS_SYNC, HW_SLOW_ACCESS_SYNC};
    expect_plains_agree(scroll_writes_among_status_reads(), plains, [](unsigned region, uint8_t phase) {
        int hit = 0, overflow = 0;
        for (int i = 0; i < 256; i++) {
            hit += (hw.ram[0x300 + i] & 0x40) != 0;
            overflow += (hw.ram[0x300 + i] & 0x20) != 0;
        }
        // Not vacuous: the logged reads saw each flag set and clear.
        EXPECT_TRUE(hit > 0 && hit < 256) << "region " << region << " phase " << int(phase);
        EXPECT_TRUE(overflow > 0 && overflow < 256) << "region " << region << " phase " << int(phase);
    });
}

TEST(LazyPictureUnit, StatusReadsAheadOfSpriteZeroAndTheLinesAfter) {
    // A status read answered ahead of the lagging picture unit on sprite 0's
    // lines up to the dot of its first opaque pixel, and across the next
    // two lines where neither flag can change there: no sprite 0, fewer
    // than eight sprites in range. The per-tick clock and the plain twin
    // give the same machine frame by frame.
    const uint16_t plains[] = {HW_SLOW_LOCKSTEP, HW_SLOW_STATUS_SYNC};
    expect_plains_agree(sprite_zero_status_polls(), plains, [](unsigned region, uint8_t phase) {
        // Not vacuous: reads saw the hit and the overflow flag.
        EXPECT_GT(hw.ram[0x11], 0) << "region " << region << " phase " << int(phase);
        EXPECT_GT(hw.ram[0x12], 0) << "region " << region << " phase " << int(phase);
    });
}

TEST(LazyPictureUnit, QuietRegisterAccessesPollTheInterrupts) {
    // A $2005 write applied ahead of the lagging picture unit, and a status
    // read answered ahead of it, inside a quiet stretch run as quiet cycles;
    // each is still its instruction's last cycle, whose poll finds the IRQ
    // input that CLI let through one instruction late.
    const uint16_t plains[] = {HW_SLOW_LOCKSTEP, HW_SLOW_NO_QUIET};
    expect_plains_agree(irq_after_register_access(), plains, [](unsigned region, uint8_t phase) {
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(hw.ram[0x300 + i], i % 2 ? 0x1B : 0x12)
                << "region " << region << " phase " << int(phase) << " IRQ " << i;
    });
}

TEST(LazyPictureUnit, ScrollAndAddressWritesOnRenderedLines) {
    // The second write of a $2005 pair sets only t's vertical half, which
    // no line before the pre-render line reads: it is applied ahead of the
    // lagging unit there, after the first's landing if that is still on its
    // way. A $2006 write landing on a background-fetch dot takes the steady
    // dot with its landing. The per-tick clock and the plain twins give the
    // same machine frame by frame.
    const uint16_t plains[] = {HW_SLOW_LOCKSTEP, HW_SLOW_ACCESS_SYNC, HW_SLOW_SPRITE_LINES};
    expect_plains_agree(scroll_and_address_writes(), plains, [](unsigned, uint8_t) {});
}

TEST(LazyPictureUnit, PalRefreshLinesSeenByStatusReadsAndSpriteWrites) {
    // A status read answered ahead of the lagging picture unit, or a $2004
    // write applied ahead of it, must not skip what the refresh lines do:
    // the overflow flag their evaluation sets (on the first of them, and on
    // line 270, the last that tall sprites reach, with the unit sitting on
    // it), the address steps of the writes that fall on them.
    const struct {
        const char *name;
        std::vector<uint8_t> rom;
        bool counts;  // RAM $11-$12 count the reads that saw the flag
    } images[] = {
        {"flag from line 265, sprite writes", pal_refresh_status_and_oam_writes(), false},
        {"flag from line 270", pal_tall_sprites_from_line_270(), true},
    };
    for (const auto &image : images) {
        for (uint8_t phase = 0; phase < 5; phase++) {
            const run_result step = run_rom(image.rom, 12, phase, -1, HW_SLOW_LOCKSTEP, 1);
            // Not vacuous: reads saw the flag.
            if (image.counts) {
                EXPECT_GT(hw.ram[0x11] | hw.ram[0x12] << 8, 0) << image.name << " phase " << int(phase);
            }
            const run_result lazy = run_rom(image.rom, 12, phase, -1, 0, 1);
            EXPECT_EQ(first_difference(lazy.frames, step.frames), SIZE_MAX) << image.name << " phase " << int(phase);
        }
    }
}

// An NROM program with rendering on whose main loop, of 19 to 94 cycles,
// writes $2005 (first and second halves in turn, on every line) with the
// instruction right after the write a hook site.
constexpr uint16_t SCROLL_SITE = 0xC019;
std::vector<uint8_t> scroll_write_before_a_hook_site() {
    const uint8_t code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // C000 SEI CLD LDX #$FF TXS
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C005 wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,  // C00A and once more
        0xA9, 0x1E, 0x8D, 0x01, 0x20,  // C00F LDA #$1E STA $2001   rendering on, left column too
        0xA2, 0x00,                    // C014 LDX #0
        0x8E, 0x05, 0x20,              // C016 STX $2005            main loop
        0xE8,                          // C019 INX                  the hook site
        0x8A, 0x29, 0x0F, 0xA8,        // C01A TXA AND #15 TAY
        0x88, 0x10, 0xFD,              // C01E DEY BPL C01E
        0x4C, 0x16, 0xC0,              // C021 JMP C016
    };
    const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
    return nrom_image(code, sizeof code, vectors, 13, 0x81);
}

// What the plugin at the site saw at each arrival: the picture unit's
// record, and how many arrivals found a $2005 write still on its way.
std::vector<uint64_t> site_views;
int site_writes_on_their_way;
int plugin_scroll_site(uint16_t) {
    site_views.push_back(ppu_state_hash(0));
    site_writes_on_their_way += ppu.w2005_delay != 0;
    return 0;
}

// The test's site table, taken back with the plugins disabled when the
// test ends however it ends.
struct test_sites {
    test_sites(const cyc_native_hook_site *sites, uint32_t count) {
        cyc_hooks_sites = sites;
        cyc_hooks_site_count = count;
    }
    ~test_sites() {
        nes_mod_disable_all_function_hooks();
        cyc_hooks_sites = cyc_native_hook_sites;
        cyc_hooks_site_count = cyc_native_hook_site_count;
    }
};

TEST(LazyPictureUnit, HookSiteRightAfterAScrollWrite) {
    // A $2005 write whose landing falls after the end of its instruction:
    // a plugin at a hook site on the next instruction runs with the picture
    // unit in step and must find the write still on its way, as the
    // per-tick clock leaves it (with sites armed the write is not applied
    // ahead of the lagging unit), at every alignment of both regions.
    static const cyc_native_hook_site sites[] = {{nullptr, SCROLL_SITE, 0, 0}};
    const char *const name = "scroll-site";
    const test_sites in_use(sites, 1);
    ASSERT_EQ(nes_mod_register_function_entry_plugin(name, SCROLL_SITE, plugin_scroll_site), 1);
    ASSERT_EQ(cyc_hooks_validate(), 1);
    ASSERT_EQ(nes_mod_set_function_hook_enabled(name, 1), 1);
    ASSERT_TRUE(cyc_hooks_armed);
    const std::vector<uint8_t> rom = scroll_write_before_a_hook_site();
    int on_their_way = 0;
    for (unsigned region = 0; region < 2; region++) {
        for (uint8_t phase = 0; phase < (region ? 5 : 4); phase++) {
            std::vector<uint64_t> views[2];
            run_result runs[2];
            for (int lockstep = 0; lockstep < 2; lockstep++) {
                site_views.clear();
                site_writes_on_their_way = 0;
                runs[lockstep] = run_rom(rom, 8, phase, -1, lockstep ? HW_SLOW_LOCKSTEP : 0, region);
                views[lockstep] = site_views;
            }
            on_their_way += site_writes_on_their_way;
            EXPECT_GT(views[1].size(), 1000u);
            EXPECT_EQ(first_difference(views[0], views[1]), SIZE_MAX)
                << "region " << region << " phase " << int(phase) << ": first differing arrival";
            EXPECT_EQ(first_difference(runs[0].frames, runs[1].frames), SIZE_MAX)
                << "region " << region << " phase " << int(phase) << ": first differing frame";
        }
    }
    // Not vacuous: arrivals found a write on its way.
    EXPECT_GT(on_their_way, 0);
}

}  // namespace
