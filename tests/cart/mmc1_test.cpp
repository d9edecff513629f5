// MMC1: the serial port and its consecutive-cycle filter, the PRG outer bank
// and work-RAM lines that follow the picture unit's pattern half.
#include <gtest/gtest.h>

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/mmc1.h"
#include "tests/cart/boards_fixture.h"

namespace {

// Five writes of a 5-bit value, each a few cycles apart.
void serial(uint16_t addr, uint8_t value) {
    for (int bit = 0; bit < 5; bit++) board_write(addr, (value >> bit) & 1);
}

TEST(Mmc1, WriteOnTheNextCycleIsIgnored) {
    board_cart cart;
    cart.load({1, 0, 0, 256, 128, 0, 8, 1});
    hw.cycles = 5000;
    hw_cart_cpu_write(0xE000, 1);
    EXPECT_EQ(hw_cart.shift_count, 1);
    hw.cycles = 5001;  // read-modify-write: the second write lands on the next cycle
    hw_cart_cpu_write(0xE000, 1);
    EXPECT_EQ(hw_cart.shift_count, 1);
    EXPECT_EQ(hw_cart.last_write_cycle, 5000u);
    // A reset write is dropped the same way.
    hw.cycles = 5002;
    hw_cart_cpu_write(0xE000, 0);
    EXPECT_EQ(hw_cart.shift_count, 2);
    hw.cycles = 5003;
    hw_cart_cpu_write(0x8000, 0x80);
    EXPECT_EQ(hw_cart.shift_count, 2);
    // Two cycles later writes are taken again; the value completes.
    hw.cycles = 5005;
    hw_cart_cpu_write(0xE000, 1);
    hw.cycles = 5007;
    hw_cart_cpu_write(0xE000, 0);
    hw.cycles = 5009;
    hw_cart_cpu_write(0xE000, 0);
    EXPECT_EQ(hw_cart.shift_count, 0);
    EXPECT_EQ(hw_cart.prg, 0x05);  // bits 1, 0, 1, 0, 0 from the low end
}

TEST(Mmc1, ResetWriteKeepsMirroringAndChrModeForcesPrgMode3) {
    board_cart cart;
    cart.load({1, 0, 0, 256, 128, 0, 8, 1});
    serial(0x8000, 0x13);  // 4 KB CHR, PRG mode 0, horizontal
    board_write(0xE000, 1);
    board_write(0xE000, 1);  // a partial value, dropped by the reset
    board_write(0x8000, 0x80);
    EXPECT_EQ(hw_cart.ctrl, 0x1F);
    EXPECT_EQ(hw_cart.shift, 0);
    EXPECT_EQ(hw_cart.shift_count, 0);
    EXPECT_EQ(hw_cart.mirroring, 0);
    EXPECT_EQ(hw_cart.prg_off[4], 60u << 12);  // last bank fixed at $C000
}

TEST(Mmc1, OuterBankFollowsPatternHalfOn512K) {
    board_cart cart;
    cart.load({1, 0, 0, 512, 0, 8, 8, 1});
    serial(0x8000, 0x1C);  // 4 KB CHR mode, PRG mode 3
    serial(0xA000, 0x00);
    serial(0xC000, 0x10);
    serial(0xE000, 0x03);
    EXPECT_EQ(hw_cart.prg_off[0], 12u << 12);
    EXPECT_EQ(hw_cart.prg_off[4], 60u << 12);
    EXPECT_FALSE(hw_prg_is_stable());
    hw_cart_ppu_addr_watched(0x1000);  // fetching from $1000: chr1 drives A18
    EXPECT_EQ(hw_cart.a12, 1);
    EXPECT_EQ(hw_cart.prg_off[0], (64u + 12) << 12);
    EXPECT_EQ(hw_cart.prg_off[4], (64u + 60) << 12);
    hw_cart_ppu_addr_watched(0x2000);
    EXPECT_EQ(hw_cart.prg_off[0], 12u << 12);
    // Same bit 4 in both registers: the mapping no longer moves.
    serial(0xA000, 0x10);
    EXPECT_TRUE(hw_prg_is_stable());
}

TEST(Mmc1, WorkRamBankAndEnable) {
    struct {
        const char* name;
        board_cart_desc desc;
        uint16_t reg;       // CHR register written
        uint8_t value;
        uint8_t prg;        // PRG register
        uint32_t bank;      // expected wram_bank
        uint8_t enabled;    // expected wram_readable / wram_writable
    } const cases[] = {
        {"snrom_chr_bit4_disables", {1, 0, 0, 256, 0, 8, 8, 1}, 0xA000, 0x10, 0x00, 0, 0},
        {"snrom_enabled", {1, 0, 0, 256, 0, 8, 8, 1}, 0xA000, 0x00, 0x00, 0, 1},
        {"prg_bit4_disables", {1, 0, 0, 128, 128, 0, 8, 1}, 0xA000, 0x00, 0x10, 0, 0},
        {"mmc1a_prg_bit4_keeps_ram", {155, 0, 0, 128, 128, 0, 8, 1}, 0xA000, 0x00, 0x10, 0, 1},
        {"sub3_prg_bit4_keeps_ram", {1, 3, 1, 128, 128, 0, 8, 1}, 0xA000, 0x00, 0x10, 0, 1},
        {"sorom_16k_bank", {1, 0, 0, 256, 0, 8, 16, 1}, 0xA000, 0x08, 0x00, 8192, 1},
        {"sxrom_32k_bank", {1, 0, 0, 512, 0, 8, 32, 1}, 0xA000, 0x0C, 0x00, 24576, 1},
        {"chr_rom_16k_ram_bank", {1, 0, 0, 128, 128, 0, 16, 1}, 0xA000, 0x10, 0x00, 8192, 1},
        {"plain_8k", {1, 0, 0, 128, 128, 0, 8, 1}, 0xA000, 0x1F, 0x00, 0, 1},
    };
    for (const auto& k : cases) {
        board_cart cart;
        cart.load(k.desc);
        serial(k.reg, k.value);
        serial(0xE000, k.prg);
        EXPECT_EQ(hw_cart.wram_bank, k.bank) << k.name;
        EXPECT_EQ(hw_cart.wram_readable, k.enabled) << k.name;
        EXPECT_EQ(hw_cart.wram_writable, k.enabled) << k.name;
    }
}

TEST(Mmc1, BankedWorkRamThroughTheBus) {
    board_cart cart;
    cart.load({1, 0, 0, 512, 0, 8, 32, 1});
    serial(0xA000, 0x04);  // bank 1
    board_write(0x6010, 0xA1);
    serial(0xA000, 0x08);  // bank 2
    board_write(0x6010, 0xA2);
    EXPECT_EQ(hw_cart.wram[0x2010], 0xA1);
    EXPECT_EQ(hw_cart.wram[0x4010], 0xA2);
    serial(0xA000, 0x04);
    uint8_t v = 0;
    ASSERT_TRUE(hw_cart_cpu_read(0x6010, v));
    EXPECT_EQ(v, 0xA1);
}

// Whether the fetched pattern half can change the CPU's view of memory: only
// in 4 KB CHR mode, and only when the two CHR registers differ in a bit that
// drives PRG A18, the work-RAM bank or SNROM's RAM enable.
TEST(Mmc1, PatternHalfReachesTheCpuOnlyThroughUpperLines) {
    struct {
        const char* name;
        board_cart_desc desc;
        uint8_t ctrl, chr0, chr1;
        bool reaches;
    } const cases[] = {
        {"8k_chr_mode_ignores_chr1", {1, 0, 0, 512, 0, 8, 8, 1}, 0x0C, 0x00, 0x10, false},
        {"512k_outer_bank_differs", {1, 0, 0, 512, 0, 8, 8, 1}, 0x1C, 0x00, 0x10, true},
        {"512k_same_outer_bank", {1, 0, 0, 512, 0, 8, 8, 1}, 0x1C, 0x13, 0x1F, false},
        {"snrom_ram_enable_differs", {1, 0, 0, 256, 0, 8, 8, 1}, 0x1C, 0x10, 0x00, true},
        {"snrom_low_bits_only", {1, 0, 0, 256, 0, 8, 8, 1}, 0x1C, 0x01, 0x02, false},
        {"sorom_ram_bank_differs", {1, 0, 0, 256, 0, 8, 16, 1}, 0x1C, 0x08, 0x00, true},
        {"sxrom_ram_bank_differs", {1, 0, 0, 512, 0, 8, 32, 1}, 0x1C, 0x04, 0x00, true},
        {"chr_rom_banks_only", {1, 0, 0, 128, 128, 0, 8, 1}, 0x1C, 0x10, 0x03, false},
    };
    for (const auto& k : cases) {
        board_cart cart;
        cart.load(k.desc);
        serial(0x8000, k.ctrl);
        serial(0xA000, k.chr0);
        serial(0xC000, k.chr1);
        EXPECT_EQ(mmc1_a12_reaches_cpu(), k.reaches) << k.name;
        if (k.reaches) continue;
        // Where it does not reach, a change of A12 leaves every CPU-side line.
        hw_cart_ppu_addr_watched(0x0000);
        const uint32_t prg0 = hw_cart.prg_off[0], prg4 = hw_cart.prg_off[4], bank = hw_cart.wram_bank;
        const uint8_t readable = hw_cart.wram_readable;
        hw_cart_ppu_addr_watched(0x1000);
        EXPECT_EQ(hw_cart.prg_off[0], prg0) << k.name;
        EXPECT_EQ(hw_cart.prg_off[4], prg4) << k.name;
        EXPECT_EQ(hw_cart.wram_bank, bank) << k.name;
        EXPECT_EQ(hw_cart.wram_readable, readable) << k.name;
    }
}

}  // namespace
