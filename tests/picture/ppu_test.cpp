// Picture-unit tests against a fake clock and cartridge: register behaviour,
// frame timing, rendering, sprite evaluation and the fast path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu_unit.h"
#include "tests/picture/ppu_fakes.h"

namespace {

std::string dump_text() {
    FILE *f = tmpfile();
    ppu_state_dump(f);
    std::string s;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) s.push_back((char)c);
    fclose(f);
    return s;
}

std::string dump_line(const std::string &key) {
    std::string all = dump_text();
    size_t at = all.find("ppu." + key + " ");
    if (at == std::string::npos) return "";
    return all.substr(at, all.find('\n', at) - at);
}

// Counts dots from one frame end (line 241 dot 1) to the next; the unit must
// stand at a frame end (see sync_frame_end).
long frame_length() {
    hw_frame_end_hit = 0;
    long n = 0;
    while (!hw_frame_end_hit) {
        fake_dots(1);
        n++;
    }
    return n;
}

void sync_frame_end() {
    hw_frame_end_hit = 0;
    while (!hw_frame_end_hit) fake_dots(1);
}

}  // namespace

TEST(PpuState, PowerOnDumpAndOpenBusDecay) {
    fake_power_on(0, false);
    EXPECT_EQ(dump_line("oam2"), "ppu.oam2 " + std::string(64, 'F'));
    EXPECT_EQ(dump_line("odd_frame"), "ppu.odd_frame 01");
    EXPECT_EQ(ppu.ciram[0], 0xF0);
    EXPECT_EQ(ppu.ciram[2], 0x0F);
    EXPECT_EQ(ppu.ciram[2048], 0);
    EXPECT_EQ(ppu.palette[2], 0x28);

    ppu.scanline = 5;
    EXPECT_EQ(dump_line("scanline"), "ppu.scanline 0500");
    std::string deadline = dump_line("io_decay_deadline");
    EXPECT_EQ(deadline.size(), std::string("ppu.io_decay_deadline ").size() + 128 + 1);

    fake_power_on(0, false);
    EXPECT_EQ(ppu_read(0x2000), 0);
    ppu_write(0x2000, 0xA5);
    EXPECT_EQ(ppu_read(0x3FFD), 0xA5);  // $2005 mirror
    fake_dots(1786829);
    EXPECT_EQ(ppu_read(0x2005), 0xA5);
    fake_dots(1);
    EXPECT_EQ(ppu_read(0x2005), 0x00);
    // While the latch is 0 the decay clock stands still.
    uint64_t clock = ppu.io_decay_clock;
    fake_dots(1000);
    EXPECT_EQ(ppu.io_decay_clock, clock);
    EXPECT_EQ(ppu.io_decay_next, UINT64_MAX);
}

TEST(PpuState, PowerOnStrobesIdle) {
    // No $2007 access was made: the first dots neither write pattern memory
    // nor step the address.
    fake_power_on(0, false);
    fake_chr[0] = 0x55;
    fake_dots(20);
    EXPECT_EQ(fake_chr[0], 0x55);
    EXPECT_EQ(ppu.v, 0);
    EXPECT_EQ(dot_kind, 1);  // blank dots take the fast path at once
}

TEST(PpuState, HashCoversNamedFieldsOnly) {
    fake_power_on(0, false);
    uint64_t h = ppu_state_hash(7);
    ppu.oam[3] = 0x55;  // memories are not hashed
    EXPECT_EQ(ppu_state_hash(7), h);
    ppu.color[3] = 1;  // the last named field is
    EXPECT_NE(ppu_state_hash(7), h);
    EXPECT_NE(ppu_state_hash(8), ppu_state_hash(7));
}

TEST(PpuRegisters, StatusReadResetsWriteToggle) {
    fake_power_on(0, false);
    fake_cpu_write(0x2005, 0x7D);  // first write: fine X and coarse X
    fake_cpu_idle(2);
    EXPECT_EQ(ppu.addr_latch, 1);
    EXPECT_EQ(ppu.fine_x, 5);
    fake_cpu_read(0x2002);
    EXPECT_EQ(ppu.addr_latch, 0);
    fake_cpu_write(0x2005, 0x5E);  // a first write again
    fake_cpu_idle(2);
    EXPECT_EQ(ppu.fine_x, 6);
    EXPECT_EQ(ppu.t & 0x1F, 0x5E >> 3);
    fake_cpu_write(0x2005, 0xFF);  // second write: fine Y and coarse Y
    fake_cpu_idle(2);
    EXPECT_EQ(ppu.addr_latch, 0);
    EXPECT_EQ(ppu.t & 0x73E0, 0x73E0);
}

TEST(PpuRegisters, ScrollAndAddressWritesLandAfterAlignmentDelay) {
    // A $2005 write lands after one dot, the second $2006 write after four;
    // each one dot later at alignment 2.
    struct Case {
        uint16_t reg;
        uint8_t align;
        int dots;
    } cases[] = {
        {0x2005, 0, 1}, {0x2005, 1, 1}, {0x2005, 2, 2}, {0x2005, 3, 1},
        {0x2006, 0, 4}, {0x2006, 1, 4}, {0x2006, 2, 5}, {0x2006, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reg << " alignment " << int(c.align));
        fake_power_on(c.align, false);
        fake_dots(400);
        const bool scroll = c.reg == 0x2005;
        if (scroll) {
            hw.data_bus = 0xF8;  // previous CPU bus value
            ppu_write(0x2005, 0x13);
            // The previous bus value reaches t and fine X first.
            EXPECT_EQ(ppu.fine_x, 0);
            EXPECT_EQ(ppu.t & 0x1F, 0x1F);
        } else {
            ppu.v = 0x0000;
            ppu_write(0x2006, 0x21);
            ppu_write(0x2006, 0x08);
            EXPECT_EQ(ppu.t, 0x2108);
        }
        auto landed = [&] {
            return scroll ? ppu.fine_x == 3 && (ppu.t & 0x1F) == 0x02 && ppu.addr_latch == 1 : ppu.v == 0x2108;
        };
        fake_dots(c.dots - 1);
        EXPECT_FALSE(landed());
        fake_dots(1);
        EXPECT_TRUE(landed());
    }
}

TEST(PpuRegisters, MaskWriteTakesPreviousBusValueFirst) {
    // Greyscale and blue emphasis take the previous CPU bus value at once at
    // alignments 0 and 3; red and green emphasis take the new byte at once.
    struct Case {
        uint8_t align;
        uint8_t greyscale_now, emphasis_now;
    } cases[] = {{0, 1, 7}, {1, 0, 3}, {2, 0, 3}, {3, 1, 7}};
    for (const Case &c : cases) {
        fake_power_on(c.align, false);
        fake_dots(400);
        hw.data_bus = 0x81;
        ppu_write(0x2001, 0x60);
        EXPECT_EQ(ppu.greyscale, c.greyscale_now) << int(c.align);
        EXPECT_EQ(ppu.emphasis, c.emphasis_now) << int(c.align);
        fake_dots(2);
        EXPECT_EQ(ppu.greyscale, 0) << int(c.align);
        EXPECT_EQ(ppu.emphasis, 3) << int(c.align);
    }
}

namespace {

struct HookCall {
    uint8_t reg;
    uint16_t addr;
    uint8_t value, step;
};
std::vector<HookCall> hook_calls;

void record_hook(uint8_t reg, uint16_t addr, uint8_t value, uint8_t step) {
    hook_calls.push_back({reg, addr, value, step});
}

// A hook that moves the address the $2006 write lands on.
void redirect_hook(uint8_t reg, uint16_t, uint8_t, uint8_t) {
    if (reg == 6) ppu.t = 0x2345;
}

}  // namespace

TEST(PpuRegisters, ContentWriteHook) {
    fake_power_on(0, false);
    hook_calls.clear();
    cyc_mod_set_ppu_write_hook(record_hook);
    fake_cpu_write(0x2000, 0x04);
    fake_set_ppu_addr(0x7F10);  // masked to $3F10 for the hook
    fake_cpu_write(0x2007, 0x99);
    hw_isolated = 1;  // isolated mod calls do not reach the hook
    ppu_write(0x2007, 0x11);
    hw_isolated = 0;
    ASSERT_EQ(hook_calls.size(), 2u);
    EXPECT_EQ(hook_calls[0].reg, 6);
    EXPECT_EQ(hook_calls[0].addr, 0x3F10);
    EXPECT_EQ(hook_calls[0].value, 0x10);
    EXPECT_EQ(hook_calls[0].step, 32);
    EXPECT_EQ(hook_calls[1].reg, 7);
    EXPECT_EQ(hook_calls[1].addr, 0x3F10);
    EXPECT_EQ(hook_calls[1].value, 0x99);

    cyc_mod_set_ppu_write_hook(redirect_hook);
    fake_set_ppu_addr(0x2000);
    EXPECT_EQ(ppu.v, 0x2345);
    EXPECT_EQ(ppu.addr_latch, 0);
    cyc_mod_set_ppu_write_hook(nullptr);
}

TEST(PpuRegisters, VblankFlagRaceAtExactDots) {
    // Position of the unit when the $2002 read begins (its seven-tick advance
    // starts with the next dot), at alignment 0.
    struct Case {
        int line, dot;
        uint8_t bit7;
        uint8_t flag_after;
    } cases[] = {
        {240, 340, 0x00, 1},  // read before the flag: it rises afterwards
        {241, 0, 0x00, 0},    // advance starts with the setting dot: suppressed
        {241, 1, 0x80, 0},    // flag visible and cleared by the read
        {241, 5, 0x80, 0},
    };
    for (const Case &c : cases) {
        fake_power_on(0, false);
        fake_run_to(c.line, c.dot);
        hw.tick = 0;
        uint8_t v = ppu_read(0x2002);
        EXPECT_EQ(v & 0x80, c.bit7) << c.line << ":" << c.dot;
        fake_dots(100);
        EXPECT_EQ(ppu.vblank, c.flag_after) << c.line << ":" << c.dot;
    }
}

TEST(PpuRegisters, StatusReadKeepsLowOpenBusBits) {
    fake_power_on(0, false);
    ppu_write(0x2000, 0x1F);
    ppu.s0hit = 1;
    hw.tick = 0;
    uint8_t v = ppu_read(0x2002);
    EXPECT_EQ(v, 0x40 | 0x1F);
    EXPECT_EQ(ppu.io_bus, 0x5F);
}

TEST(PpuRegisters, DataReadGoesThroughBuffer) {
    fake_power_on(0, false);
    ppu.ciram[0x005] = 0x11;
    ppu.ciram[0x006] = 0x22;
    fake_set_ppu_addr(0x2005);
    uint8_t first = fake_cpu_read(0x2007);
    EXPECT_NE(first, 0x11);  // the old buffer
    fake_cpu_idle(3);
    EXPECT_EQ(ppu.read_buffer, 0x11);
    EXPECT_EQ(ppu.v, 0x2006);
    EXPECT_EQ(fake_cpu_read(0x2007), 0x11);
    fake_cpu_idle(3);
    EXPECT_EQ(fake_cpu_read(0x2007), 0x22);

    fake_cpu_write(0x2000, 0x04);  // step 32
    fake_set_ppu_addr(0x2000);
    fake_cpu_read(0x2007);
    fake_cpu_idle(3);
    EXPECT_EQ(ppu.v, 0x2020);
}

TEST(PpuRegisters, PaletteWritesAndReads) {
    fake_power_on(0, false);
    struct Case {
        uint16_t addr;
        int entry;
    } cases[] = {{0x3F10, 0x00}, {0x3F11, 0x11}, {0x3F14, 0x04}, {0x3F1F, 0x1F}, {0x3F03, 0x03}};
    uint8_t value = 0x20;
    for (const Case &c : cases) {
        fake_set_ppu_addr(c.addr);
        fake_cpu_write(0x2007, (uint8_t)(value | 0xC0));
        fake_cpu_idle(3);
        EXPECT_EQ(ppu.palette[c.entry], value) << std::hex << c.addr;
        value++;
    }
    // A palette read at $3F10 returns entry 0 with bits 6-7 from the latch.
    ppu.palette[0] = 0x2A;
    fake_set_ppu_addr(0x3F10);
    ppu_write(0x2000, 0xC0);  // open-bus bits 6-7 set; NMI and sprite table bits only
    uint8_t v = fake_cpu_read(0x2007);
    EXPECT_EQ(v, 0xC0 | 0x2A);
    // Greyscale masks the colour to its column.
    fake_cpu_write(0x2001, 0x01);
    fake_cpu_idle(3);
    fake_set_ppu_addr(0x3F10);
    EXPECT_EQ(fake_cpu_read(0x2007) & 0x3F, 0x20);
}

TEST(PpuRegisters, SpriteMemoryPort) {
    fake_power_on(0, false);
    fake_run_to(241, 10);
    fake_cpu_write(0x2003, 0x02);
    fake_cpu_write(0x2004, 0xFF);  // attribute byte: bits 2-4 are not stored
    EXPECT_EQ(ppu.oam[2], 0xE3);
    EXPECT_EQ(ppu.oam_addr, 3);
    fake_cpu_write(0x2003, 0x02);
    EXPECT_EQ(fake_cpu_read(0x2004), 0xE3);
    EXPECT_EQ(ppu.oam_addr, 2);

    // During rendering writes are dropped and the address moves to the next
    // multiple of 4.
    fake_cpu_write(0x2001, 0x18);
    fake_run_to(10, 100);
    ppu.oam_addr = 0xFE;
    uint8_t before[256];
    memcpy(before, ppu.oam, 256);
    ppu_write(0x2004, 0x77);
    EXPECT_EQ(ppu.oam_addr, 0x00);
    EXPECT_EQ(memcmp(before, ppu.oam, 256), 0);
}

TEST(PpuTiming, FrameLengths) {
    // Rendering on: odd and even frames alternate 89,341 and 89,342 dots.
    fake_power_on(0, false);
    fake_cpu_write(0x2001, 0x08);
    fake_cpu_idle(4);
    sync_frame_end();
    long a = frame_length(), b = frame_length(), c = frame_length();
    EXPECT_EQ(a + b, 89341 + 89342);
    EXPECT_EQ(a, c);
    EXPECT_NE(a, b);

    fake_power_on(0, false);
    sync_frame_end();
    EXPECT_EQ(frame_length(), 89342);
    EXPECT_EQ(frame_length(), 89342);

    fake_power_on(0, true);
    sync_frame_end();
    EXPECT_EQ(frame_length(), 106392);
    fake_cpu_write(0x2001, 0x08);
    sync_frame_end();
    EXPECT_EQ(frame_length(), 106392);
    EXPECT_EQ(frame_length(), 106392);
}

TEST(PpuTiming, ExtraScanlinesRepeatLine240) {
    fake_power_on(0, false);
    hw_extra_timing.scanlines = 3;
    sync_frame_end();
    long n = frame_length();
    EXPECT_EQ(n, 89342 + 3 * 341);
    fake_run_to(240, 5);
    EXPECT_EQ(hw_extra_timing.active, 0);
    fake_run_to(240, 0);
    EXPECT_EQ(hw_extra_timing.active, 1);
    EXPECT_EQ(hw_extra_timing.line, 1);
}

TEST(PpuTiming, ObserverAndFrameEndStops) {
    fake_power_on(0, false);
    hw_observe_line = 8;
    fake_run_to(7, 340);
    EXPECT_EQ(hw_frame_done, 0);
    fake_dots(1);
    EXPECT_EQ(ppu.scanline, 8);
    EXPECT_EQ(ppu.dot, 0);
    EXPECT_EQ(hw_observe_hit, 1);
    EXPECT_EQ(hw_frame_done, 1);
    EXPECT_EQ(hw_frame_end_hit, 0);
    hw_frame_done = hw_observe_hit = 0;
    fake_run_to(241, 0);
    EXPECT_EQ(hw_frame_done, 0);
    fake_dots(1);
    EXPECT_EQ(hw_frame_end_hit, 1);
    EXPECT_EQ(hw_frame_done, 1);
    EXPECT_EQ(hw_observe_hit, 0);
}

namespace {

// A background of one opaque tile (1) at nametable $2000 column 0 and
// transparent tiles elsewhere; palette 0 = $0F, 1 = $16.
void setup_background() {
    for (int i = 0; i < 8; i++) fake_chr[0x10 + i] = 0x80;  // tile 1: leftmost pixel
    for (int i = 0; i < 8; i++) fake_chr[0x20 + i] = 0xFF;  // tile 2: all pixels, value 1
    memset(ppu.ciram, 0, sizeof ppu.ciram);
    ppu.ciram[0] = 1;
    ppu.palette[0] = 0x0F;
    ppu.palette[1] = 0x16;
    ppu.palette[0x11] = 0x2A;
}

void run_frames(int n) {
    for (int i = 0; i < n; i++) {
        hw_frame_end_hit = 0;
        while (!hw_frame_end_hit) fake_cpu_idle(1);
    }
}

}  // namespace

TEST(PpuRender, FirstPixelComesFromTileAtNametableStart) {
    fake_power_on(0, false);
    setup_background();
    fake_run_to(241, 10);
    fake_cpu_write(0x2000, 0x00);
    fake_cpu_write(0x2005, 0x00);
    fake_cpu_write(0x2005, 0x00);
    fake_cpu_write(0x2001, 0x0A);
    run_frames(2);
    EXPECT_EQ(hw_frame_index[0], 0x16);
    EXPECT_EQ(hw_frame_index[1], 0x0F);
    EXPECT_EQ(hw_frame_index[8], 0x0F);
    EXPECT_EQ(hw_frame_bg[0], 1);
    EXPECT_EQ(hw_frame_bg[1], 0);
    EXPECT_EQ(hw_frame_index[7 * 256], 0x16);   // every row of the tile
    EXPECT_EQ(hw_frame_index[8 * 256], 0x0F);   // next tile row is tile 0
    // The line record of line 0 holds the scroll and mask at dot 1.
    EXPECT_EQ(hw_frame_lines[0].mask, 0x0A);
    EXPECT_EQ(hw_frame_lines[0].fine_x, 0);

    // Hiding the left column shows the backdrop there.
    fake_cpu_write(0x2001, 0x08);
    run_frames(2);
    EXPECT_EQ(hw_frame_index[0], 0x0F);
    EXPECT_EQ(hw_frame_bg[0], 0);
}

TEST(PpuRender, RenderingOffShowsPaletteEntryAddressedByV) {
    fake_power_on(0, false);
    ppu.palette[5] = 0x21;
    ppu.palette[0] = 0x0F;
    fake_set_ppu_addr(0x3F05);
    run_frames(2);
    for (int i : {0, 255, 120 * 256 + 7, 239 * 256 + 255}) EXPECT_EQ(hw_frame_index[i], 0x21) << i;
    fake_set_ppu_addr(0x2000);
    run_frames(2);
    EXPECT_EQ(hw_frame_index[1000], 0x0F);
}

TEST(PpuRender, GreyscaleAndEmphasisInOutput) {
    struct Case {
        bool pal;
        uint8_t mask;
        uint16_t entry;
    } cases[] = {
        {false, 0x00, 0x16},
        {false, 0x01, 0x10},
        {false, 0x20, 0x16 | 1 << 6},
        {false, 0xE0, 0x16 | 7 << 6},
        {true, 0x20, 0x16 | 2 << 6},  // PAL trades red and green
        {true, 0x40, 0x16 | 1 << 6},
    };
    for (const Case &c : cases) {
        fake_power_on(0, c.pal);
        ppu.palette[0] = 0x16;
        fake_cpu_write(0x2001, c.mask);
        run_frames(2);
        EXPECT_EQ(hw_frame_index[50 * 256 + 50], c.entry) << int(c.mask) << " pal " << c.pal;
    }
}

namespace {

void setup_sprites_hidden() {
    memset(ppu.oam, 0xF8, sizeof ppu.oam);  // all sprites below the picture
}

void start_rendering(uint8_t mask) {
    fake_run_to(241, 10);
    fake_cpu_write(0x2000, 0x00);
    fake_cpu_write(0x2005, 0x00);
    fake_cpu_write(0x2005, 0x00);
    fake_cpu_write(0x2001, mask);
}

}  // namespace

TEST(PpuSprites, SpriteZeroHit) {
    struct Case {
        uint8_t x;
        uint8_t mask;
        bool hit;
    } cases[] = {
        {50, 0x1E, true},
        {255, 0x1E, false},  // x = 255 is never detected
        {0, 0x1E, true},
        {0, 0x1A, false},  // left column hides the sprite
        {0, 0x1C, false},  // left column hides the background
        {50, 0x10, false},  // background off
    };
    for (const Case &c : cases) {
        fake_power_on(0, false);
        setup_background();
        for (int i = 0; i < 960; i++) ppu.ciram[i] = 2;  // opaque everywhere
        setup_sprites_hidden();
        ppu.oam[0] = 30;
        ppu.oam[1] = 2;
        ppu.oam[2] = 0;
        ppu.oam[3] = c.x;
        start_rendering(c.mask);
        run_frames(1);
        fake_run_to(100, 0);
        EXPECT_EQ((fake_cpu_read(0x2002) & 0x40) != 0, c.hit) << int(c.x) << " " << int(c.mask);
    }
}

TEST(PpuSprites, SpriteZeroHitTimingAndPixel) {
    fake_power_on(0, false);
    setup_background();
    for (int i = 0; i < 960; i++) ppu.ciram[i] = 2;
    setup_sprites_hidden();
    ppu.oam[0] = 30;
    ppu.oam[1] = 2;
    ppu.oam[2] = 0;
    ppu.oam[3] = 50;
    start_rendering(0x1E);
    run_frames(1);
    // The sprite is drawn on line 31 (Y + 1), from x = 50.
    fake_run_to(31, 50);
    EXPECT_EQ(ppu.s0hit, 0);
    fake_run_to(31, 60);
    EXPECT_EQ(ppu.s0hit, 1);
    run_frames(1);
    EXPECT_EQ(hw_frame_index[31 * 256 + 50], 0x2A);
    EXPECT_EQ(hw_frame_index[31 * 256 + 49], 0x16);
    EXPECT_EQ(hw_frame_index[30 * 256 + 50], 0x16);
}

TEST(PpuSprites, OverflowSearch) {
    struct Case {
        const char *name;
        int in_range;      // sprites 0..n-1 at Y = 20
        int ninth_y;       // Y of sprite n (out of range unless 20)
        int tenth_tile;    // tile byte of sprite n + 1
        int tenth_y;
        bool overflow;
    } cases[] = {
        {"nine in range", 9, 20, 0, 0xF8, true},
        {"eight in range", 8, 0xF8, 0, 0xF8, false},
        // Eight found: the search moves diagonally and tests the next
        // sprite's tile byte as a Y coordinate.
        {"diagonal hit", 8, 0xF8, 20, 0xF8, true},
        {"diagonal miss", 8, 0xF8, 0xF8, 20, false},
    };
    for (const Case &c : cases) {
        fake_power_on(0, false);
        setup_sprites_hidden();
        for (int i = 0; i < c.in_range; i++) ppu.oam[i * 4] = 20;
        ppu.oam[c.in_range * 4] = (uint8_t)c.ninth_y;
        ppu.oam[(c.in_range + 1) * 4] = (uint8_t)c.tenth_y;
        ppu.oam[(c.in_range + 1) * 4 + 1] = (uint8_t)c.tenth_tile;
        start_rendering(0x18);
        run_frames(1);
        fake_run_to(20, 0);
        EXPECT_EQ(ppu.overflow, 0) << c.name;
        fake_run_to(22, 0);
        EXPECT_EQ(ppu.overflow, c.overflow) << c.name;
        EXPECT_EQ((fake_cpu_read(0x2002) & 0x20) != 0, c.overflow) << c.name;
    }
}

TEST(PpuSprites, EightSpritesDrawnOfNine) {
    fake_power_on(0, false);
    setup_background();
    memset(ppu.ciram, 0, 960);
    setup_sprites_hidden();
    for (int i = 0; i < 9; i++) {
        ppu.oam[i * 4] = 40;
        ppu.oam[i * 4 + 1] = 2;
        ppu.oam[i * 4 + 2] = 0;
        ppu.oam[i * 4 + 3] = (uint8_t)(i * 16 + 8);
    }
    start_rendering(0x1E);
    run_frames(2);
    for (int i = 0; i < 8; i++) EXPECT_EQ(hw_frame_index[41 * 256 + i * 16 + 8], 0x2A) << i;
    EXPECT_EQ(hw_frame_index[41 * 256 + 8 * 16 + 8], 0x0F);
}

TEST(PpuSprites, PreRenderLineKeepsSecondaryMemory) {
    fake_power_on(0, false);
    setup_sprites_hidden();
    ppu.oam[4] = 238;
    start_rendering(0x18);
    run_frames(1);
    fake_run_to(239, 300);
    uint8_t copy[32];
    memcpy(copy, ppu.oam2, 32);
    EXPECT_EQ(copy[0], 238);
    fake_run_to(261, 300);
    EXPECT_EQ(memcmp(copy, ppu.oam2, 32), 0);
}

TEST(PpuSprites, RenderingToggleCorruptsSpriteMemory) {
    struct Case {
        uint8_t align;
        bool corrupted;
    } cases[] = {
        {0, true},
        {3, true},
        {1, false},  // switching back on at alignment 1 cancels the armed row
        // At alignment 2 the display bits go off a dot later, so the armed
        // row is written at once while rendering still counts as on.
        {2, true},
    };
    for (const Case &c : cases) {
        fake_power_on(c.align, false);
        setup_sprites_hidden();
        for (int i = 0; i < 256; i++) ppu.oam[i] = (uint8_t)(i < 12 ? 20 : 0xF0 - (i & 0x0F));
        for (int i = 0; i < 3; i++) ppu.oam[i * 4] = 20;  // three sprites on line 20
        start_rendering(0x18);
        run_frames(1);
        uint8_t before[256];
        memcpy(before, ppu.oam, 256);
        fake_run_to(20, 100);
        uint8_t row = ppu.oam2_addr;
        row = (uint8_t)((row + 3) & ~3);  // moved up to the next multiple of 4
        ppu_write(0x2001, 0x00);
        fake_run_to(30, 100);
        ppu_write(0x2001, 0x18);
        fake_run_to(32, 0);
        uint8_t expect[256];
        memcpy(expect, before, 256);
        if (c.corrupted) memcpy(&expect[8 * (row & 31)], before, 8);
        EXPECT_EQ(row, 12) << int(c.align);
        EXPECT_EQ(memcmp(expect, ppu.oam, 256), 0) << int(c.align);
        EXPECT_EQ(ppu.oamc_pending, 0) << int(c.align);
    }
}

namespace {

// A busy scenario touching most of the unit: rendering switched on and off,
// scroll and address writes mid-frame, data-port traffic, sprites.
uint64_t run_scenario(bool force_full, std::vector<uint16_t> &frame) {
    fake_power_on(1, false);
    hw_slow_paths = force_full ? HW_SLOW_FULL_DOTS : 0;
    setup_background();
    for (int i = 0; i < 960; i++) ppu.ciram[i] = (uint8_t)(i % 3);
    for (int i = 0; i < 64; i++) {
        ppu.oam[i * 4] = (uint8_t)(i * 5);
        ppu.oam[i * 4 + 1] = 2;
        ppu.oam[i * 4 + 2] = (uint8_t)(i & 0x63);
        ppu.oam[i * 4 + 3] = (uint8_t)(i * 13);
    }
    hw_cart.watches_ppu_address = 1;
    uint64_t h = 0;
    for (int f = 0; f < 12; f++) {
        hw_frame_end_hit = 0;
        while (!hw_frame_end_hit) fake_cpu_idle(1);
        // Vblank: data-port traffic.
        fake_set_ppu_addr(0x3F00);
        fake_cpu_write(0x2007, (uint8_t)(0x0F + f));
        fake_set_ppu_addr((uint16_t)(0x2100 + f));
        fake_cpu_read(0x2007);
        fake_cpu_read(0x2007);
        fake_cpu_write(0x2007, (uint8_t)f);
        fake_cpu_write(0x2005, (uint8_t)(f * 3));
        fake_cpu_write(0x2005, (uint8_t)(f * 7));
        fake_cpu_write(0x2000, (uint8_t)(f & 1 ? 0x20 : 0x00));
        fake_cpu_write(0x2001, (uint8_t)((f % 4) == 3 ? 0x00 : 0x1E | (f & 1) << 5));
        // Mid-frame: rendering off and on, a scroll change.
        if (f & 1) {
            fake_run_to(60, 120);
            fake_cpu_write(0x2001, 0x00);
            fake_run_to(70, 30);
            fake_cpu_write(0x2001, 0x1E);
            fake_cpu_write(0x2006, 0x04);
            fake_cpu_write(0x2006, 0x40);
        }
        h = ppu_state_hash(h);
    }
    frame.assign(hw_frame_index, hw_frame_index + 240 * 256);
    hw_slow_paths = 0;
    hw_cart.watches_ppu_address = 0;
    return h ^ fake_watch_count;
}

}  // namespace

TEST(PpuFastPath, EqualsFullDots) {
    std::vector<uint16_t> fast, full;
    uint64_t hf = run_scenario(false, fast);
    uint64_t hs = run_scenario(true, full);
    EXPECT_EQ(hf, hs);
    EXPECT_TRUE(fast == full);
}
