// Discrete boards beyond plain bank writes: CHR gating, the Oeka Kids
// address watch, the NTDEC 2722 timer and fixed $6000 bank, RAM write-through.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/rom_loader.h"
#include "tests/cart/boards_fixture.h"
#include "tests/cart/cart_test_util.h"

namespace {

// Board 185 with submapper 0 hides the CHR byte for the first three $2007 reads. Reading $0922
// gives $23, not the stored byte. After three reads, $0923 shows the $77 written there.
TEST(CnromProtect, Submapper0GatesChrForTheFirstThreeDataReads) {
    board_cart cart;
    cart.load({185, 0, 0, 32, 8, 0, 0, 1});
    cart.chr[0x0923] = 0x77;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(hw_cart_chr_read(0x0922), 0x23) << "after " << i << " reads";
        hw_cart_ppu_data_read();
    }
    EXPECT_EQ(hw_cart_chr_read(0x0923), 0x77);
    for (int i = 0; i < 300; i++) hw_cart_ppu_data_read();
    // The counter stops at 255 instead of wrapping. 3 + 300 reads would otherwise leave it at 47
    // in eight bits.
    EXPECT_EQ(hw_cart.data_reads, 255);
}

// Only one latch value shows CHR for each submapper, namely sub − 4. For example, submapper 6
// shows the $42 only after latch 2 is written; every other latch reads $01.
TEST(CnromProtect, Submappers4To7EnableOnOneLatchValue) {
    for (uint8_t sub = 4; sub <= 7; sub++) {
        for (uint8_t latch = 0; latch < 4; latch++) {
            board_cart cart;
            cart.load({185, sub, 1, 32, 8, 0, 0, 1});
            cart.chr[0x0100] = 0x42;
            board_write(0x8000, latch);  // ROM bytes are $FF: no conflict loss
            const uint8_t expect = latch == sub - 4 ? 0x42 : 0x01;
            EXPECT_EQ(hw_cart_chr_read(0x0100), expect) << "sub " << int(sub) << " latch " << int(latch);
        }
    }
}

// Writes of $30 and $31 differ only in bit 0. That bit alone turns CHR reads and the writable flag
// of all eight slots off and on.
TEST(Sunsoft2, ChrEnableBitGatesReadsAndRamWrites) {
    board_cart cart;
    cart.load({93, 0, 0, 128, 0, 8, 0, 1});
    cart.chr[0x0155] = 0x99;
    EXPECT_EQ(hw_cart_chr_read(0x0155), 0x99);  // enabled at power-on
    board_write(0x8000, 0x30);
    EXPECT_EQ(hw_cart_chr_read(0x0155), 0x55);
    for (int i = 0; i < 8; i++) EXPECT_EQ(hw_cart.chr_writable[i], 0);
    board_write(0x8000, 0x31);
    EXPECT_EQ(hw_cart_chr_read(0x0155), 0x99);
    for (int i = 0; i < 8; i++) EXPECT_EQ(hw_cart.chr_writable[i], 1);
}

// Here the latched chr0 matches bits 8-9 of the nametable address: $2300 gives 3 and $2100 gives
// 1. It changes only when the fetch just before it was a pattern fetch.
TEST(OekaKids, NametableFetchAfterPatternFetchSelectsLowerBank) {
    board_cart cart;
    cart.load({96, 0, 0, 128, 0, 32, 0, 1});
    ASSERT_EQ(hw_cart.watches_ppu_address, 1);
    board_write(0x8000, 0x04);  // upper CHR block
    hw_cart_ppu_addr_watched(0x0FF0);
    hw_cart_ppu_addr_watched(0x2300);
    EXPECT_EQ(hw_cart.chr0, 3);
    // The value 28 << 10 is 28 KB, which is 4 KB bank 7 (3 | 4). Later, 20 << 10 is bank 5 (1 |
    // 4).
    EXPECT_EQ(hw_cart.chr_off[0], 28u << 10);  // 4 KB bank 3 OR 4
    EXPECT_EQ(hw_cart.chr_off[4], 28u << 10);
    hw_cart_ppu_addr_watched(0x2100);  // nametable after nametable: no latch
    EXPECT_EQ(hw_cart.chr0, 3);
    hw_cart_ppu_addr_watched(0x1000);
    hw_cart_ppu_addr_watched(0x2100);
    EXPECT_EQ(hw_cart.chr0, 1);
    EXPECT_EQ(hw_cart.chr_off[0], 20u << 10);
    EXPECT_EQ(hw_cart.pattern_addr, 0x2100);
}

// On this board, $6000-$7FFF reads the 8 KB of PRG at offset $C000. $6123 maps to $C123, and $7FFF
// maps to $DFFF.
TEST(Ntdec2722, FixedBankAt6000) {
    board_cart cart;
    cart.load({40, 0, 0, 64, 8, 0, 0, 1});
    cart.prg[0xC000 + 0x0123] = 0x6B;
    cart.prg[0xC000 + 0x1FFF] = 0x6C;
    uint8_t v = 0;
    ASSERT_TRUE(hw_cart_cpu_read(0x6123, v));
    EXPECT_EQ(v, 0x6B);
    ASSERT_TRUE(hw_cart_cpu_read(0x7FFF, v));
    EXPECT_EQ(v, 0x6C);
}

TEST(Ntdec2722, TimerSkipsCycleAfterEnableAndHoldsIrq) {
    board_cart cart;
    cart.load({40, 0, 0, 64, 8, 0, 0, 1});
    ASSERT_EQ(hw_cart.has_cpu_clock, 1);
    hw.cycles = 100;
    hw_cart_cpu_write(0xA000, 0);
    // The clock on the cycle after the enabling $A000 write does not count, so the counter is
    // still 0. After it, 0x0FFF clocks reach 0x0FFF with no IRQ. The next clock reaches 0x1000 and
    // raises the IRQ, and the counter then holds there.
    hw.cycles = 101;
    hw_cart_cpu_clock();
    EXPECT_EQ(hw_cart.irq_counter16, 0);
    for (int i = 0; i < 0x0FFF; i++) {
        hw.cycles++;
        hw_cart_cpu_clock();
    }
    EXPECT_EQ(hw_cart.irq_counter16, 0x0FFF);
    EXPECT_FALSE(hw_cart_irq());
    hw.cycles++;
    hw_cart_cpu_clock();
    EXPECT_TRUE(hw_cart_irq());
    for (int i = 0; i < 10; i++) {
        hw.cycles++;
        hw_cart_cpu_clock();
    }
    EXPECT_EQ(hw_cart.irq_counter16, 0x1000);
    hw_cart_cpu_write(0xA000, 0);  // already running: no effect
    EXPECT_TRUE(hw_cart_irq());
    // A $9FFF write clears the IRQ and zeroes the counter. It also stops counting.
    hw_cart_cpu_write(0x9FFF, 0);
    EXPECT_FALSE(hw_cart_irq());
    EXPECT_EQ(hw_cart.irq_counter16, 0);
    hw.cycles++;
    hw_cart_cpu_clock();
    EXPECT_EQ(hw_cart.irq_counter16, 0);  // stopped
}

// The $7FFF write does two things. It stores the byte at wram[0x1FFF], and it sets the upper CHR
// slots to 4 KB bank 5 (20 KB).
TEST(Nina001, RegisterWritesAlsoReachWorkRam) {
    board_cart cart;
    cart.load({34, 0, 0, 64, 64, 0, 8, 1});
    board_write(0x7FFF, 0x05);
    EXPECT_EQ(hw_cart.wram[0x1FFF], 0x05);
    EXPECT_EQ(hw_cart.chr_off[4], 20u << 10);
}

// Slots 0-1 map CHR ROM and slots 2-7 map the board's CHR RAM.
TEST(IremLrog017, ChrRamSlotsWritableRomSlotsNot) {
    board_cart cart;
    cart.load({77, 0, 0, 128, 32, 8, 0, 0});
    const uint8_t expect[8] = {0, 0, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(hw_cart.chr_writable[i], expect[i]) << i;
}

// Action 53 carries 32 KB of CHR RAM in four 8 KB banks (register $00 bits
// 0-1). An iNES 1.0 header without CHR ROM gets all four; a NES 2.0 header
// keeps the size it states, here 8 KB, one bank that all four select.
TEST(Action53, ChrRamBanksFollowTheHeader) {
    const struct {
        const char* name;
        uint8_t byte7, byte11;
        uint32_t chr_ram;
        uint8_t seen[4];  // the byte each bank holds after bank b got $B0 + b
    } rows[] = {
        {"ines", 0x10, 0x00, 32 * 1024, {0xB0, 0xB1, 0xB2, 0xB3}},
        {"nes2_8k", 0x18, 0x07, 8 * 1024, {0xB3, 0xB3, 0xB3, 0xB3}},
    };
    for (const auto& r : rows) {
        // In the header, byte 4 = 2 gives 32 KB of PRG, which is the whole payload, so there is no
        // CHR ROM. The mapper is (0x10 | 0xC0 >> 4) = 28. Byte 7 = $18 marks NES 2.0, and byte 11
        // = 7 gives 64 << 7 = 8 KB of CHR RAM.
        const std::vector<uint8_t> img = make_ines({{4, 2}, {6, 0xC0}, {7, r.byte7}, {11, r.byte11}}, 32 * 1024);
        ASSERT_TRUE(cyc_load_ines(img.data(), img.size())) << r.name;
        EXPECT_EQ(hw_cart.header.chr_ram, r.chr_ram) << r.name;
        for (uint8_t bank = 0; bank < 4; bank++) {
            board_port_write(0x5000, 0x8000, 0x00, bank);
            ASSERT_TRUE(hw_cart.chr_writable[0]) << r.name;
            // A pattern write ($2007) lands where the slot maps.
            hw_cart.chr_data[hw_cart_chr_slot_index(0x0123)] = uint8_t(0xB0 + bank);
        }
        // With 8 KB, every bank selects the same RAM. Each read therefore returns the last write,
        // $B3.
        for (uint8_t bank = 0; bank < 4; bank++) {
            board_port_write(0x5000, 0x8000, 0x00, bank);
            EXPECT_EQ(hw_cart_chr_read(0x0123), r.seen[bank]) << r.name << " bank " << int(bank);
        }
    }
    // Unlike board_cart, cyc_load_ines allocated real buffers, and those have to be freed here.
    test_cart_unload();
}

TEST(Action52, OpenBusChipReadsAsBusValue) {
    board_cart cart;
    cart.load({228, 0, 0, 1536, 512, 0, 0, 0});
    board_write(0x9000, 0x00);
    // The loop covers $8000, $9000, … $F000, eight addresses. Adding $1000 to $F000 wraps to 0,
    // which ends it. With chip 0 selected, each read returns the bus value passed in.
    for (uint16_t a = 0x8000; a >= 0x8000; a += 0x1000) {
        EXPECT_FALSE(hw_prg_is_rom(a));
        EXPECT_EQ(hw_cart_prg_byte(a, 0x5C), 0x5C);
    }
}

}  // namespace
