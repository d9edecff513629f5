// Boards on the whole machine: a 6502 probe program assembled at build time
// runs a script of register writes, reads and timed IRQ windows from
// power-on. A table per board family gives the scripts and what the CPU
// must read back; a second table per family gives IRQ timings, measured by
// moving the IRQ window one cycle at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/clock.h"
#include "tests/test_machine.h"

namespace {

using script = std::vector<uint8_t>;

script operator+(script a, const script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint8_t lo(uint16_t a) { return uint8_t(a); }
uint8_t hi(uint16_t a) { return uint8_t(a >> 8); }

// The probe's operations (probe/probe.s).
script W(uint16_t a, uint8_t v) { return {1, lo(a), hi(a), v}; }  // CPU write
script R(uint16_t a) { return {2, lo(a), hi(a)}; }                // CPU read: one result
script P(uint16_t a) { return {3, lo(a), hi(a)}; }                // picture-memory read: one result
script Q(uint16_t a, uint8_t v) { return {4, lo(a), hi(a), v}; }  // picture-memory write
script F(uint8_t n) { return {6, n}; }                            // n vertical blanks
script N(uint8_t v) { return {7, v}; }                            // nametable $2000 filled with v

// The write of value to addr, then an IRQ window `delay` cycles later than
// the earliest one (0-1334): one result, the IRQs taken.
script T(uint16_t a, uint8_t v, int delay) {
    const int d = delay + 5;  // the loop and the sled take 5n + 64 - k cycles
    int n = d <= 69 ? 1 : (d - 64 + 4) / 5;
    const int k = 64 - (d - 5 * n);
    return {5, lo(a), hi(a), v, uint8_t(n), uint8_t(k)};
}

struct probe_board {
    uint16_t mapper;
    uint8_t sub;
    uint32_t prg_kb;
    uint32_t chr_kb;    // CHR ROM; 0: 8 KB of CHR RAM
    uint32_t ram;       // volatile work RAM bytes
    uint32_t nvram;     // battery-backed work RAM bytes
    uint8_t vertical;
};

const std::vector<uint8_t>& probe_base() {
    static std::vector<uint8_t> data;
    if (data.empty()) {
        FILE* f = std::fopen(CYC_PROBE_ROM, "rb");
        if (f) {
            for (int c; (c = std::fgetc(f)) != EOF;) data.push_back(uint8_t(c));
            std::fclose(f);
        }
    }
    return data;
}

uint8_t size_nibble(uint32_t bytes) {
    uint8_t n = 0;
    while (bytes && (64u << n) < bytes) n++;
    return bytes ? n : 0;
}

// The probe image for a board: the last prg_kb of the probe's PRG, the first
// chr_kb of its CHR, an NES 2.0 header and the script at $E000.
std::vector<uint8_t> probe_image(const probe_board& b, const script& s) {
    const std::vector<uint8_t>& base = probe_base();
    const size_t prg = b.prg_kb * 1024, chr = b.chr_kb * 1024;
    std::vector<uint8_t> img(16 + prg + chr);
    if (base.size() != 16 + 0x80000 + 0x40000 || prg > 0x80000 || chr > 0x40000 || s.size() > 0xFF0) return {};
    std::copy(base.begin() + long(16 + 0x80000 - prg), base.begin() + long(16 + 0x80000), img.begin() + 16);
    std::copy(base.begin() + long(16 + 0x80000), base.begin() + long(16 + 0x80000 + chr), img.begin() + long(16 + prg));
    std::copy(s.begin(), s.end(), img.begin() + long(16 + prg - 0x2000));
    // BA-JUMP2 switches PRG A18 under its fixed bank: the code in both halves.
    if (b.mapper == 153 && prg > 0x40000) {
        std::copy(img.end() - long(chr) - 0x4000, img.end() - long(chr), img.begin() + long(16 + prg / 2 - 0x4000));
    }
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(prg / 16384), uint8_t(chr / 8192),
                                uint8_t(((b.mapper & 15) << 4) | (b.nvram ? 2 : 0) | b.vertical),
                                uint8_t((b.mapper & 0xF0) | 0x08), uint8_t((b.sub << 4) | (b.mapper >> 8)), 0,
                                uint8_t(size_nibble(b.ram) | (size_nibble(b.nvram) << 4)), uint8_t(chr ? 0 : 7)};
    std::copy(header, header + 16, img.begin());
    return img;
}

// The probe's results, or nothing when the image is refused or the script
// does not end.
std::vector<uint8_t> run_probe(const probe_board& b, const script& s) {
    const std::vector<uint8_t> img = probe_image(b, s + script{0});
    if (img.empty() || !cyc_test_boot(img)) {
        ADD_FAILURE() << "board " << b.mapper << ": image refused";
        return {};
    }
    for (int frame = 0; frame < 60 && hw.ram[0xF0] != 0xA5; frame++) cyc_run_frame();
    if (hw.ram[0xF0] != 0xA5) {
        ADD_FAILURE() << "board " << b.mapper << ": the script did not end";
        return {};
    }
    return std::vector<uint8_t>(hw.ram + 0x300, hw.ram + 0x300 + hw.ram[0xF1]);
}

// ---- registers, banks, RAM and nametables ----

struct probe_case {
    const char* name;
    probe_board board;
    script ops;
    std::vector<uint8_t> expect;  // one byte per R and P
};

void run_cases(const std::vector<probe_case>& cases) {
    ASSERT_FALSE(probe_base().empty()) << CYC_PROBE_ROM;
    for (const probe_case& c : cases) {
        EXPECT_EQ(run_probe(c.board, c.ops), c.expect) << c.name;
    }
}

// PRG bank reads show the 4 KB page's distance from the last page (read at
// $xFF0); CHR reads show the 1 KB page number. Unmapped reads show the CPU's
// open bus, the high byte of the address read.

TEST(BoardsProbe, Mmc2Mmc4) {
    const probe_board mmc2 = {9, 0, 128, 128, 0, 0, 1};
    run_cases({
        {"mmc2_banks", mmc2,
         W(0xA000, 3) + R(0x8FF0) + R(0x9FF0) + R(0xAFF0) + W(0xC000, 5) + P(0x0000) + W(0xE000, 7) + P(0x1000),
         {25, 24, 5, 20, 28}},
        // Background tiles $FD or $FE switch the left half between its two
        // registers once rendered.
        {"mmc2_latch_by_rendering", mmc2,
         W(0xB000, 4) + W(0xC000, 5) + W(0x2000, 0x08) + N(0xFD) + W(0x2001, 0x0A) + F(2) + W(0x2001, 0) +
             P(0x0000) + N(0xFE) + W(0x2001, 0x0A) + F(2) + W(0x2001, 0) + P(0x0000),
         {16, 20}},
        {"mmc4_16k", {10, 0, 128, 128, 8192, 0, 1},
         W(0xA000, 3) + R(0x8FF0) + R(0xBFF0) + R(0xCFF0) + W(0x6000, 0x5A) + R(0x6000), {19, 16, 3, 0x5A}},
    });
}

// What the MMC5 test ROMs do not reach: the multiplier, the work-RAM keys,
// RAM in the $8000 window, the IRQ flags and the timer.
TEST(BoardsProbe, Mmc5) {
    const probe_board mmc5 = {5, 0, 128, 128, 8192, 0, 1};
    const script two_windows = T(0x5205, 0, 1334) + T(0x5205, 0, 1334);  // some 2800 cycles
    const script no_frame_irq = W(0x4017, 0x40);  // the audio unit's frame IRQ stays off
    run_cases({
        {"mmc5_multiplier", mmc5,
         W(0x5205, 200) + W(0x5206, 150) + R(0x5205) + R(0x5206) + W(0x5205, 255) + W(0x5206, 255) + R(0x5206),
         {0x30, 0x75, 0xFE}},
        {"mmc5_ram_keys", mmc5,
         W(0x6000, 0x5A) + R(0x6000) + W(0x5102, 2) + W(0x6000, 0x5A) + R(0x6000) + W(0x5103, 1) + W(0x6000, 0x5A) +
             R(0x6000) + W(0x5102, 0) + W(0x6000, 0x11) + R(0x6000),
         {0x00, 0x00, 0x5A, 0x5A}},
        {"mmc5_prg_and_ram_windows", mmc5,
         W(0x5102, 2) + W(0x5103, 1) + W(0x5114, 0x00) + W(0x8000, 0x66) + R(0x6000) + W(0x5114, 0x82) + R(0x8FF0) +
             W(0x5100, 0) + R(0x8FF0),
         {0x66, 27, 7}},
        // Rendering switched on mid-frame: the line-10 compare has matched
        // by the next vertical blank, out of frame; a read clears it. Some
        // 2800 cycles after a vertical blank starts the frame is on.
        {"mmc5_irq_flags", mmc5,
         no_frame_irq + W(0x5203, 10) + W(0x2001, 0x08) + F(2) + R(0x5204) + R(0x5204) + W(0x5203, 0) + F(1) + two_windows +
             R(0x5204) + W(0x2001, 0) + F(1) + R(0x5204),
         {0x80, 0x00, 0, 0, 0x40, 0x00}},
        {"mmc5_scanline_irq_line", mmc5,
         no_frame_irq + W(0x5203, 10) + W(0x2001, 0x08) + F(2) + T(0x5204, 0x80, 0) + R(0x5204) + T(0x5205, 0, 0), {1, 0x80, 0}},
        {"mmc5_timer", mmc5,
         no_frame_irq + T(0x5209, 20, 100) + R(0x5209) + R(0x5209) + T(0x5209, 250, 0) + F(1) + R(0x5209),
         {1, 0x80, 0x00, 0, 0x80}},
    });
}

TEST(BoardsProbe, Vrc) {
    run_cases({
        {"vrc4a_wiring_and_prg_swap", {21, 0, 128, 128, 8192, 0, 1},
         W(0x8000, 5) + W(0x9004, 2) + R(0x8FF0) + R(0xCFF0) + W(0xB000, 3) + W(0xB002, 1) + P(0x0000) +
             W(0xB080, 7) + P(0x0400),
         {3, 21, 19, 7}},
        {"vrc4_sub1_first_wiring_only", {21, 1, 128, 128, 8192, 0, 1}, W(0xB000, 3) + W(0xB040, 1) + P(0x0000), {1}},
        {"vrc4_sub2_second_wiring_only", {21, 2, 128, 128, 8192, 0, 1},
         W(0xB002, 4) + P(0x0000) + W(0xB0C0, 1) + P(0x0400), {4, 16}},
        {"vrc4e_a2_a3", {23, 2, 128, 128, 8192, 0, 1}, W(0xB004, 1) + W(0xB000, 2) + P(0x0000), {18}},
        {"vrc4b_a1_a0", {25, 1, 128, 128, 8192, 0, 1}, W(0xB002, 1) + W(0xB000, 4) + P(0x0000), {20}},
        {"vrc2a_chr_and_latch", {22, 0, 128, 128, 0, 0, 1},
         W(0xB000, 6) + W(0xB002, 1) + P(0x0000) + W(0x6000, 1) + R(0x6000) + W(0x6FFF, 0) + R(0x6000) + R(0x7000),
         {11, 0x61, 0x60, 0x70}},
        {"vrc4_2k_ram", {21, 0, 128, 128, 2048, 0, 1},
         W(0x9004, 1) + W(0x6001, 0x11) + W(0x7001, 0x22) + R(0x6801) + R(0x7001) + W(0x9004, 0) + R(0x6001),
         {0x11, 0x70, 0x60}},
        {"vrc6_banks_and_rom_nametables", {24, 0, 128, 128, 8192, 0, 1},
         W(0x8000, 3) + R(0x8FF0) + W(0xC000, 5) + R(0xCFF0) + W(0xE002, 5) + W(0xE003, 10) + W(0xB003, 0x10) +
             P(0x2000) + P(0x2C00),
         {19, 21, 5, 10}},
        {"vrc6b_swapped_lines", {26, 0, 128, 128, 8192, 0, 1}, W(0xD002, 9) + P(0x0400) + W(0xD001, 6) + P(0x0800), {9, 6}},
        {"vrc7_banks_and_ram", {85, 0, 128, 128, 8192, 0, 1},
         W(0x8010, 7) + R(0xAFF0) + W(0xE000, 0x80) + W(0x6000, 0x5A) + R(0x6000) + W(0xE000, 0x00) + R(0x6000),
         {17, 0x5A, 0x60}},
        {"vrc3_prg", {73, 0, 128, 0, 8192, 0, 1}, W(0xF000, 5) + R(0x8FF0) + R(0xCFF0), {11, 3}},
        {"vrc1", {75, 0, 128, 128, 0, 0, 1}, W(0x8000, 3) + R(0x8FF0) + W(0x9000, 2) + W(0xE000, 1) + P(0x0000), {25, 68}},
    });
}

TEST(BoardsProbe, Sunsoft) {
    run_cases({
        {"fme7_6000_window", {69, 0, 128, 128, 8192, 0, 1},
         W(0x8000, 8) + W(0xA000, 3) + R(0x6FF0) + W(0xA000, 0xC0) + W(0x6000, 0x77) + R(0x6000) + W(0xA000, 0x40) +
             R(0x6000),
         {25, 0x77, 0x60}},
        {"sunsoft3_chr", {67, 0, 128, 128, 0, 0, 1}, W(0x8800, 5) + P(0x0000) + P(0x0400) + W(0xF800, 2) + R(0x8FF0),
         {10, 11, 23}},
        {"sunsoft4_rom_nametables", {68, 0, 128, 256, 8192, 0, 1},
         W(0xC000, 4) + W(0xD000, 5) + W(0xE000, 0x11) + P(0x2000) + P(0x2800) + W(0xE000, 0x01) + Q(0x2000, 0x3C) +
             P(0x2400),
         {132, 133, 0x3C}},
    });
}

TEST(BoardsProbe, Namco) {
    run_cases({
        {"n163_port_and_ram_protect", {19, 0, 128, 128, 8192, 0, 1},
         W(0xF800, 0x80) + W(0x4800, 0x12) + W(0x4800, 0x34) + W(0xF800, 0x80) + R(0x4800) + R(0x4800) +
             W(0x6000, 0x55) + R(0x6000) + W(0xF800, 0x40) + W(0x6000, 0x55) + R(0x6000),
         {0x12, 0x34, 0x00, 0x55}},
        {"n163_nametable_ram_in_pattern_table", {19, 0, 128, 128, 8192, 0, 1},
         W(0xC000, 0xE0) + Q(0x2005, 0x5A) + W(0x8000, 0xE0) + P(0x0005) + W(0xC800, 7) + P(0x2400), {0x5A, 7}},
        {"n175_ram_enable", {210, 1, 128, 128, 0, 8192, 1},
         W(0x6000, 5) + R(0x6000) + W(0xC000, 1) + W(0x6000, 5) + R(0x6000), {0x60, 5}},
        {"namco109", {76, 0, 128, 128, 0, 0, 1},
         W(0x8000, 6) + W(0x8001, 5) + R(0x8FF0) + W(0x8000, 2) + W(0x8001, 9) + P(0x0000), {21, 18}},
    });
}

TEST(BoardsProbe, Bandai) {
    run_cases({
        {"bandai_both_windows", {16, 0, 128, 128, 0, 0, 1}, W(0x6008, 3) + R(0x8FF0) + W(0x8000, 7) + P(0x0000), {19, 7}},
        {"fcg_ignores_8000", {16, 4, 128, 128, 0, 0, 1}, W(0x8008, 3) + R(0x8FF0) + W(0x6008, 2) + R(0x8FF0), {31, 23}},
        {"lz93d50_ignores_6000", {16, 5, 128, 128, 0, 0, 1}, W(0x6008, 3) + R(0x8FF0) + W(0x8008, 2) + R(0x8FF0), {31, 23}},
        {"ba_jump2_ram", {153, 0, 512, 0, 0, 8192, 1},
         W(0x6000, 0x11) + R(0x6000) + W(0x800D, 0x20) + W(0x6000, 0x11) + R(0x6000) + W(0x800D, 0xA0) + R(0x6000),
         {0x60, 0x11, 0x01}},
    });
}

TEST(BoardsProbe, JalecoIremTaitoTengen) {
    run_cases({
        {"jaleco_nibbles_and_ram", {18, 0, 256, 128, 8192, 0, 1},
         W(0x8000, 5) + W(0x8001, 1) + R(0x8FF0) + W(0xA000, 0xF) + W(0xA001, 0) + P(0x0000) + W(0x9002, 3) +
             W(0x6000, 0x44) + R(0x6000) + W(0x9002, 1) + W(0x6000, 0x55) + R(0x6000),
         {21, 15, 0x44, 0x44}},
        {"g101", {32, 0, 128, 128, 0, 0, 1},
         W(0x9000, 2) + W(0x8000, 3) + R(0xCFF0) + R(0x8FF0) + W(0xB003, 77) + P(0x0C00), {25, 3, 77}},
        {"h3001_one_screen", {65, 0, 128, 128, 0, 0, 1},
         W(0x9001, 0xC0) + Q(0x2000, 0x11) + P(0x2C00) + W(0xB007, 99) + P(0x1C00), {0x11, 99}},
        {"tc0190_horizontal", {33, 0, 128, 128, 0, 0, 1},
         W(0x8000, 0x45) + R(0x8FF0) + Q(0x2000, 0x22) + Q(0x2800, 0x33) + P(0x2400) + P(0x2C00), {21, 0x22, 0x33}},
        {"x1005_ram_key", {80, 0, 128, 128, 128, 0, 1},
         W(0x7F00, 0x33) + R(0x7F00) + W(0x7EF8, 0xA3) + W(0x7F00, 0x33) + R(0x7F80), {0x7F, 0x33}},
        {"x1017_ram_keys", {82, 0, 128, 128, 0, 0, 1},
         W(0x7EF7, 0xCA) + W(0x6000, 0x11) + W(0x7000, 0x22) + R(0x6000) + R(0x7000) + W(0x7EF9, 0x84) +
             W(0x7000, 0x22) + R(0x7000) + R(0x7400),
         {0x11, 0x70, 0x22, 0x74}},
        {"rambo_banks", {64, 0, 128, 128, 0, 0, 1},
         W(0x8000, 0x06) + W(0x8001, 5) + R(0x8FF0) + W(0x8000, 0x0F) + W(0x8001, 7) + W(0x8000, 0x46) + R(0x8FF0),
         {21, 17}},
    });
}

// ---- IRQ timing ----

// The earliest IRQ window, in cycles after the arming write less a fixed
// amount, in which the IRQ is taken: 0 when already at the earliest, -1
// when none up to 1334.
int irq_threshold(const probe_board& b, const script& setup, uint16_t addr, uint8_t value) {
    auto taken = [&](int d) {
        const std::vector<uint8_t> r = run_probe(b, setup + T(addr, value, d));
        return !r.empty() && r.back() != 0;
    };
    int low = 0, high = 1334;
    if (!taken(high)) return -1;
    if (taken(low)) return 0;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (taken(mid) ? high : low) = mid;
    }
    return high;
}

struct irq_variant {
    script setup;
    uint8_t value;  // written to the arming address
    int raise;      // the CPU cycle after the write (1: the next) that raises the IRQ; -1: never
};

struct irq_case {
    const char* name;
    probe_board board;
    uint16_t arm;
    std::vector<irq_variant> variants;
};

// Every board runs the same probe code, so thresholds compare across boards:
// the reference is the Jaleco 16-bit counter loaded with $0080, which raises
// the IRQ on the 129th cycle after the write enabling it (it tests for 0
// before each decrement).
int reference_threshold() {
    static const int t = irq_threshold({18, 0, 128, 128, 8192, 0, 1},
                                       W(0xE000, 0) + W(0xE001, 8) + W(0xE002, 0) + W(0xE003, 0) + W(0xF000, 0), 0xF001,
                                       0x01);
    return t;
}

void run_irq_cases(const std::vector<irq_case>& cases) {
    ASSERT_FALSE(probe_base().empty()) << CYC_PROBE_ROM;
    const int ref = reference_threshold();
    ASSERT_GT(ref, 0);
    for (const irq_case& c : cases) {
        for (size_t i = 0; i < c.variants.size(); i++) {
            const irq_variant& v = c.variants[i];
            const int t = irq_threshold(c.board, v.setup, c.arm, v.value);
            if (v.raise < 0) {
                EXPECT_EQ(t, -1) << c.name << " variant " << i;
                continue;
            }
            EXPECT_GT(t, 0) << c.name << " variant " << i << ": raised before the earliest window";
            EXPECT_EQ(t - ref, v.raise - 129) << c.name << " variant " << i;
        }
    }
}

script vrc4_latch(uint8_t l) { return W(0xF000, l & 15) + W(0xF002, l >> 4); }
script vrc3_latch(uint16_t l) {
    return W(0x8000, l & 15) + W(0x9000, (l >> 4) & 15) + W(0xA000, (l >> 8) & 15) + W(0xB000, l >> 12);
}

TEST(BoardsProbe, VrcIrqTiming) {
    // The cycle after the enabling write is never counted. Cycle mode counts
    // every cycle from the latch up to the overflow; scanline mode steps
    // after 114, 114, 113 counted cycles, over and over.
    run_irq_cases({
        {"vrc4a", {21, 0, 128, 128, 8192, 0, 1}, 0xF004,
         {{vrc4_latch(0xD0), 0x06, 49}, {vrc4_latch(0x80), 0x06, 129}, {vrc4_latch(0xFF), 0x02, 115},
          {vrc4_latch(0xFE), 0x02, 229}, {vrc4_latch(0xFD), 0x02, 342}, {vrc4_latch(0xFC), 0x02, 456}}},
        {"vrc6", {24, 0, 128, 128, 8192, 0, 1}, 0xF001,
         {{W(0xF000, 0xD0), 0x06, 49}, {W(0xF000, 0xFF), 0x02, 115}, {W(0xF000, 0xFE), 0x02, 229}}},
        {"vrc7", {85, 0, 128, 128, 8192, 0, 1}, 0xF000,
         {{W(0xE010, 0xD0), 0x06, 49}, {W(0xE010, 0xFF), 0x02, 115}, {W(0xE010, 0xFD), 0x02, 342}}},
        // VRC3: 16-bit counting, or 8-bit in the low byte.
        {"vrc3", {73, 0, 128, 0, 8192, 0, 1}, 0xC000,
         {{vrc3_latch(0xFFD0), 0x02, 49}, {vrc3_latch(0x12D0), 0x06, 49}, {vrc3_latch(0xFED0), 0x02, 305}}},
        // The VRC2 has no counter.
        {"vrc2b", {23, 3, 128, 128, 8192, 0, 1}, 0xF002, {{W(0xF000, 0) + W(0xF001, 0xD), 0x06, -1}}},
    });
}

TEST(BoardsProbe, AsicIrqTiming) {
    auto jaleco = [](uint16_t n) {
        return W(0xE000, n & 15) + W(0xE001, (n >> 4) & 15) + W(0xE002, (n >> 8) & 15) + W(0xE003, n >> 12) +
               W(0xF000, 0);
    };
    auto fme7 = [](uint16_t n) {
        return W(0x8000, 14) + W(0xA000, lo(n)) + W(0x8000, 15) + W(0xA000, hi(n)) + W(0x8000, 13);
    };
    auto counter16 = [](uint16_t lo_addr, uint16_t hi_addr, uint16_t n) { return W(lo_addr, lo(n)) + W(hi_addr, hi(n)); };
    run_irq_cases({
        // Jaleco: 8, 12 and 16-bit widths; the bits above the width stay.
        {"jaleco", {18, 0, 128, 128, 8192, 0, 1}, 0xF001,
         {{jaleco(0xFF40), 0x05, 65}, {jaleco(0xF100), 0x03, 257}, {jaleco(0x0200), 0x01, 513}}},
        // Namco 163 counts up to $7FFF while bit 15 is set.
        {"namco163", {19, 0, 128, 128, 8192, 0, 1}, 0x5800,
         {{W(0x5000, 0xC0), 0xFF, 63}, {W(0x5000, 0x80), 0xFF, 127}, {W(0x5000, 0xC0), 0x7F, -1}}},
        // MMC5 timer: the low-byte write starts it, the cycle after a write
        // is not counted, and it raises at 0; 0 does not start it.
        {"mmc5_timer", {5, 0, 128, 128, 8192, 0, 1}, 0x5209,
         {{W(0x520A, 0), 100, 101}, {W(0x520A, 0), 200, 201}, {W(0x520A, 1), 0x10, 273}, {W(0x520A, 0), 0, -1}}},
        // FME-7 and Sunsoft-3 raise on the wrap from 0.
        {"fme7", {69, 0, 128, 128, 8192, 0, 1}, 0xA000,
         {{fme7(50), 0x81, 51}, {fme7(128), 0x81, 129}, {fme7(50), 0x80, -1}, {fme7(50), 0x01, -1}}},
        {"sunsoft3", {67, 0, 128, 128, 0, 0, 1}, 0xD800,
         {{W(0xC800, 0) + W(0xC800, 50), 0x10, 51}, {W(0xC800, 0) + W(0xC800, 60), 0x10, 61}}},
        // LZ93D50: the counter takes the latch and skips the cycle after the
        // write; the FCG writes the counter itself and skips it too.
        {"lz93d50", {16, 5, 128, 128, 0, 0, 1}, 0x800A,
         {{counter16(0x800B, 0x800C, 50), 1, 52}, {counter16(0x800B, 0x800C, 57), 1, 59}}},
        {"fcg", {16, 4, 128, 128, 0, 0, 1}, 0x600A, {{counter16(0x600B, 0x600C, 50), 1, 52}}},
        // H3001 raises on reaching 0.
        {"h3001", {65, 0, 128, 128, 0, 0, 1}, 0x9003,
         {{counter16(0x9006, 0x9005, 50) + W(0x9004, 0), 0x80, 50}, {counter16(0x9006, 0x9005, 80) + W(0x9004, 0), 0x80, 80}}},
        // RAMBO-1 cycle mode: a step every fourth cycle from the $C001 write
        // (the reload gives latch OR 1), the IRQ one cycle after the step
        // that leaves 0.
        {"rambo1_cycle_mode", {64, 0, 128, 128, 0, 0, 1}, 0xC001,
         {{W(0xC000, 10) + W(0xE001, 0), 1, 49}, {W(0xC000, 20) + W(0xE001, 0), 1, 89}}},
    });
}

}  // namespace
