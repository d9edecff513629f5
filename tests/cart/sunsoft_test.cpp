// Sunsoft boards beyond plain bank writes: the FME-7 counter and $6000
// window, the Sunsoft-3 counter and the Sunsoft-4 ROM nametables.
#include <gtest/gtest.h>

#include "runtime/cart/cart_ppu.h"
#include "tests/cart/boards_fixture.h"

namespace {

void fme7(uint8_t command, uint8_t value) { board_port_write(0x8000, 0xA000, command, value); }

TEST(Fme7, CounterWrapsFromZeroAndAcknowledgeRewritesEnables) {
    board_cart cart;
    cart.load({69, 0, 0, 128, 128, 0, 8, 1});
    fme7(14, 0x02);
    fme7(15, 0x00);
    fme7(13, 0x81);  // count, IRQ on
    EXPECT_EQ(board_cycles_to_irq(10), 3);  // 2, 1, 0, then the wrap
    EXPECT_EQ(hw_cart.fme7.counter, 0xFFFF);
    fme7(13, 0x80);  // acknowledge; counting on, IRQ off
    EXPECT_FALSE(hw_cart_irq());
    fme7(14, 0x00);
    fme7(15, 0x00);
    EXPECT_EQ(board_cycles_to_irq(10), -1);
    EXPECT_EQ(hw_cart.fme7.counter, 0xFFF6);
    fme7(13, 0x01);  // IRQ on, counting off
    EXPECT_EQ(board_cycles_to_irq(10), -1);
    EXPECT_EQ(hw_cart.fme7.counter, 0xFFF6);
}

TEST(Fme7, Window6000) {
    board_cart cart;
    cart.load({69, 0, 0, 128, 128, 0, 8, 1});
    cart.prg[3 * 0x2000 + 0x0456] = 0x3C;
    uint8_t v = 0;
    fme7(8, 0x03);  // PRG ROM bank 3
    ASSERT_TRUE(hw_cart_cpu_read(0x6456, v));
    EXPECT_EQ(v, 0x3C);
    board_write(0x6456, 0x99);  // ROM: the write goes nowhere
    fme7(8, 0xC0);               // work RAM, enabled
    board_write(0x6456, 0x99);
    ASSERT_TRUE(hw_cart_cpu_read(0x6456, v));
    EXPECT_EQ(v, 0x99);
    fme7(8, 0x40);  // work RAM selected but disabled: open bus
    v = 0x5E;
    EXPECT_FALSE(hw_cart_cpu_read(0x6456, v));
    EXPECT_EQ(v, 0x5E);
    board_write(0x6456, 0x11);
    fme7(8, 0xC1);  // bank 1 wraps onto the 8 KB of work RAM
    ASSERT_TRUE(hw_cart_cpu_read(0x6456, v));
    EXPECT_EQ(v, 0x99);
}

TEST(Fme7, SoundRegistersAreStored) {
    board_cart cart;
    cart.load({69, 0, 0, 128, 128, 0, 8, 1});
    board_write(0xC000, 0x0D);
    board_write(0xE000, 0x0E);
    board_write(0xC000, 0x10);  // no such register
    board_write(0xE000, 0x55);
    EXPECT_EQ(hw_cart.s5b.reg[13], 0x0E);
    EXPECT_EQ(hw_cart.s5b.address, 0x10);
    for (int i = 0; i < 16; i++) {
        if (i != 13) {
            EXPECT_EQ(hw_cart.s5b.reg[i], 0) << i;
        }
    }
    EXPECT_EQ(hw_cart.s5b.lfsr_lo, 1);  // the noise register starts at 1
}

TEST(Sunsoft3, CounterWritesAlternateHighThenLow) {
    board_cart cart;
    cart.load({67, 0, 0, 128, 128, 0, 0, 1});
    board_write(0xC800, 0x12);
    board_write(0xC800, 0x34);
    EXPECT_EQ(hw_cart.irq_counter16, 0x1234);
    board_write(0xC800, 0x56);  // high again
    board_write(0xD800, 0x00);  // restarts the alternation at the high byte
    board_write(0xC800, 0x00);
    board_write(0xC800, 0x01);
    EXPECT_EQ(hw_cart.irq_counter16, 0x0001);
    board_write(0xD800, 0x10);  // enable
    EXPECT_EQ(board_cycles_to_irq(10), 2);  // 1, 0, then the wrap
    EXPECT_EQ(hw_cart.irq_enable, 0);       // the wrap stops the counter
    EXPECT_EQ(hw_cart.irq_counter16, 0xFFFF);
    board_clock(5);
    EXPECT_EQ(hw_cart.irq_counter16, 0xFFFF);
    board_write(0x8000, 0);  // acknowledge
    EXPECT_FALSE(hw_cart_irq());
}

TEST(Sunsoft4, RomNametablesByMirroring) {
    const struct {
        uint8_t ctrl;
        int page[4];  // CHR page per nametable quadrant; -1: console RAM
    } rows[] = {
        {0x10, {132, 133, 132, 133}},  // vertical: A10 picks the register
        {0x11, {132, 132, 133, 133}},  // horizontal: A11
        {0x12, {132, 132, 132, 132}},  // one-screen lower: $C000 register
        {0x13, {133, 133, 133, 133}},  // one-screen upper: $D000 register
        {0x00, {-1, -1, -1, -1}},
    };
    for (const auto& r : rows) {
        board_cart cart;
        cart.load({68, 0, 0, 128, 256, 0, 8, 1});
        board_write(0xC000, 0x04);  // stored as $84
        board_write(0xD000, 0x05);
        board_write(0xE000, r.ctrl);
        for (int q = 0; q < 4; q++) {
            const uint16_t addr = uint16_t(0x2000 + q * 0x400 + 0x3FF);
            uint8_t v = 0;
            const bool served = hw_cart_nt_read(addr, true, v);
            EXPECT_EQ(served, r.page[q] >= 0) << std::hex << int(r.ctrl) << " q" << q;
            EXPECT_EQ(hw_cart_nt_write(addr, 0x77), r.page[q] >= 0);
            if (r.page[q] >= 0) {
                EXPECT_EQ(v, uint8_t(r.page[q])) << std::hex << int(r.ctrl) << " q" << q;
            }
        }
    }
}

TEST(Sunsoft4, FourScreenHeaderUsesFirstRegisterForFirstNametable) {
    board_cart cart;
    cart.load({68, 0, 0, 128, 256, 0, 8, 1});
    hw_cart.header.four_screen = 1;
    board_write(0xC000, 0x04);
    board_write(0xD000, 0x05);
    board_write(0xE000, 0x10);
    for (int q = 0; q < 4; q++) {
        uint8_t v = 0;
        ASSERT_TRUE(hw_cart_nt_read(uint16_t(0x2000 + q * 0x400), true, v));
        EXPECT_EQ(v, q == 0 ? 132 : 133) << q;
    }
}

}  // namespace
