// Namco 163 beyond plain bank writes: nametable pages in the pattern table,
// the sound-RAM port, the work-RAM protect register, the counter and the
// nametable registers.
#include <gtest/gtest.h>

#include "runtime/cart/cart_ppu.h"
#include "tests/cart/boards_fixture.h"

namespace {

// Board 19 with the same load fields for every Namco 163 test below; each test builds its own
// board_cart and calls this first.
void load163(board_cart& cart) { cart.load({19, 0, 0, 128, 256, 0, 8, 1}); }

TEST(Namco163, ChrValuesFromE0MapNametableRamUnlessForbidden) {
    board_cart cart;
    load163(cart);
    board_write(0x8000, 0xE0);
    board_write(0x9000, 0xE1);  // slot 2
    board_write(0xA000, 0xE1);  // slot 4
    // Bit n of the mask marks slot n as nametable RAM, so 0x15 is slots 0, 2 and 4, the three
    // given $E0 or $E1.
    EXPECT_EQ(hw_cart.chr_ciram_mask, 0x15);
    // The low bit of the value picks the 1 KiB nametable page: $E0 gives offset 0 and $E1 gives
    // $400.
    EXPECT_EQ(hw_cart.chr_off[0], 0x000u);
    EXPECT_EQ(hw_cart.chr_off[2], 0x400u);
    // Nametable RAM slots are writable; slot 1 never got such a value and stays on read-only CHR
    // ROM.
    EXPECT_EQ(hw_cart.chr_writable[0], 1);
    EXPECT_EQ(hw_cart.chr_writable[1], 0);
    // Register 13 bit 6 keeps slots 0-3 on CHR ROM; bit 7 slots 4-7.
    board_write(0xE800, 0x40);
    // With slots 0-3 kept on ROM, only slot 4 remains nametable RAM, so the mask drops to 0x10.
    EXPECT_EQ(hw_cart.chr_ciram_mask, 0x10);
    // On ROM the same value is a plain page number: 0xE0 << 10 is byte $38000.
    EXPECT_EQ(hw_cart.chr_off[0], 0xE0u << 10);
    EXPECT_EQ(hw_cart.chr_writable[0], 0);
    // Each write replaces the register, so bit 6 is cleared here and slots 0 and 2 return to RAM.
    board_write(0xE800, 0x80);
    EXPECT_EQ(hw_cart.chr_ciram_mask, 0x05);
    EXPECT_EQ(hw_cart.chr_off[4], 0xE1u << 10);
}

// Bit 7 of $F800 turns on auto-increment and the low seven bits set the port address; the address
// does not wrap from $7F to $00.
TEST(Namco163, SoundRamPortStopsAtTheEnd) {
    board_cart cart;
    load163(cart);
    board_write(0xF800, 0xFD);  // address $7D, auto-increment
    for (uint8_t v : {0x11, 0x22, 0x33, 0x44}) board_write(0x4800, v);
    EXPECT_EQ(hw_cart.internal_ram[0x7D], 0x11);
    EXPECT_EQ(hw_cart.internal_ram[0x7E], 0x22);
    EXPECT_EQ(hw_cart.internal_ram[0x7F], 0x44);  // stays at $7F
    EXPECT_EQ(hw_cart.internal_ram[0x00], 0x00);
    // Address $7E with auto-increment, to show that reads also advance it.
    board_write(0xF800, 0xFE);
    uint8_t v = 0;
    // $4FFF reaches the same port as $4800, so this reads $7E.
    ASSERT_TRUE(hw_cart_cpu_read(0x4FFF, v));
    EXPECT_EQ(v, 0x22);
    ASSERT_TRUE(hw_cart_cpu_read(0x4800, v));  // reads move the address too
    EXPECT_EQ(v, 0x44);
    board_write(0xF800, 0x05);  // no auto-increment
    board_write(0x4800, 0x66);
    board_write(0x4800, 0x77);
    // Without auto-increment both writes land on $05 and the second one wins.
    EXPECT_EQ(hw_cart.internal_ram[0x05], 0x77);
    EXPECT_EQ(hw_cart.internal_ram[0x06], 0x00);
    // The marker shows that a read that is not driven leaves the out value unchanged.
    v = 0x4A;
    EXPECT_FALSE(hw_cart_cpu_read(0x4700, v));  // below the port: not driven
    EXPECT_EQ(v, 0x4A);
}

TEST(Namco163, WorkRamProtectByQuarter) {
    // The low four bits each protect one 2 KiB quarter (0x44 protects $7000, and 0x49 protects
    // $6000 and $7800); with top bits other than 01, as in 0x00 and 0xC0, no quarter is writable.
    const struct {
        uint8_t protect;
        bool writable[4];  // $6000, $6800, $7000, $7800
    } rows[] = {
        {0x40, {true, true, true, true}},
        {0x4F, {false, false, false, false}},
        {0x44, {true, true, false, true}},
        {0x49, {false, true, true, false}},
        {0x00, {false, false, false, false}},
        {0xC0, {false, false, false, false}},
    };
    for (const auto& r : rows) {
        // A fresh cart per row, so each protect value starts from the load state and not from an
        // earlier row's writes.
        board_cart cart;
        load163(cart);
        board_write(0xF800, r.protect);
        for (int q = 0; q < 4; q++) {
            // Offset 5 into each quarter: $6005, $6805, $7005 and $7805.
            const uint16_t addr = uint16_t(0x6000 + q * 0x800 + 5);
            board_write(addr, 0xA5);
            uint8_t v = 0;
            ASSERT_TRUE(hw_cart_cpu_read(addr, v));  // always readable
            // The quarter counts as writable only if the byte reads back as $A5.
            EXPECT_EQ(v == 0xA5, r.writable[q]) << std::hex << int(r.protect) << " q" << q;
        }
    }
}

TEST(Namco163, CounterCountsWithBit15AndStopsAtTheTop) {
    board_cart cart;
    load163(cart);
    // The low byte goes to $5000 and the high byte to $5800, giving 0x7FFD here.
    board_write(0x5000, 0xFD);
    board_write(0x5800, 0x7F);  // bit 15 clear: never counts
    board_clock(100);
    EXPECT_EQ(hw_cart.namco_irq_counter, 0x7FFD);
    board_write(0x5800, 0xFF);
    // With bit 15 set the counter is $FFFD, so two counts reach $FFFF: $FFFE, then $FFFF.
    EXPECT_EQ(board_cycles_to_irq(10), 2);
    EXPECT_EQ(hw_cart.namco_irq_counter, 0xFFFF);
    board_clock(10);
    EXPECT_EQ(hw_cart.namco_irq_counter, 0xFFFF);
    uint8_t v = 0;
    ASSERT_TRUE(hw_cart_cpu_read(0x5800, v));
    EXPECT_EQ(v, 0xFF);
    board_write(0x5000, 0x00);  // a counter write acknowledges
    EXPECT_FALSE(hw_cart_irq());
    // $5123 falls in the $5000 range, so it returns the low byte just written.
    ASSERT_TRUE(hw_cart_cpu_read(0x5123, v));
    EXPECT_EQ(v, 0x00);
}

TEST(Namco163, NametableRegisters) {
    board_cart cart;
    load163(cart);
    board_write(0xC000, 0xE1);  // $2000: console page 1
    board_write(0xC800, 0xE0);  // $2400: console page 0
    board_write(0xD000, 0x07);  // $2800: CHR ROM page 7
    board_write(0xD800, 0xDF);  // $2C00: CHR ROM page $DF
    // Console page 1 puts $2010 at index $400 + $10; page 0 puts $2410 at $010.
    EXPECT_EQ(hw_cart_nt_index(0x2010), 0x410u);
    EXPECT_EQ(hw_cart_nt_index(0x2410), 0x010u);
    uint8_t v = 0;
    // Console RAM pages are left to the console, so the cart neither reads nor writes them.
    EXPECT_FALSE(hw_cart_nt_read(0x2010, true, v));
    EXPECT_FALSE(hw_cart_nt_write(0x2010, 1));
    EXPECT_TRUE(hw_cart_nt_read(0x2810, true, v));
    // The byte equals the page number, which shows the read came from CHR ROM page 7.
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(hw_cart_nt_read(0x2C10, true, v));
    EXPECT_EQ(v, 0xDF);
    EXPECT_TRUE(hw_cart_nt_write(0x2C10, 1));  // ROM: swallowed
    EXPECT_EQ(cart.chr[0xDF * 1024 + 0x10], 0xDF);
}

TEST(Namco175, RamEnableRegister) {
    board_cart cart;
    cart.load({210, 1, 1, 128, 128, 0, 8, 1});
    // Work RAM starts write-disabled on this board.
    EXPECT_EQ(hw_cart.wram_writable, 0);
    // Bit 0 of $C000 enables both reads and writes of work RAM at $6000.
    board_write(0xC000, 0x01);
    board_write(0x6001, 0x5A);
    uint8_t v = 0;
    ASSERT_TRUE(hw_cart_cpu_read(0x6001, v));
    EXPECT_EQ(v, 0x5A);
    board_write(0xC000, 0x00);
    EXPECT_FALSE(hw_cart_cpu_read(0x6001, v));
    // Board 210 has no port or counter at $4800-$5FFF and no nametable registers.
    board_write(0x5000, 0x12);
    board_write(0xF800, 0xFF);
    EXPECT_EQ(hw_cart.namco_irq_counter, 0);
    EXPECT_EQ(hw_cart.namco_regs[15], 0);
    EXPECT_FALSE(hw_cart_cpu_read(0x4800, v));
}

}  // namespace
