// MMC2 and MMC4 latches: the fetches of tiles $FD and $FE switch a pattern
// half to its other CHR register once the fetch ends.
#include <gtest/gtest.h>

#include "runtime/cart/cart_ppu.h"
#include "tests/cart/boards_fixture.h"

namespace {

// One pattern fetch at addr, ended by the falling read strobe.
void fetch(uint16_t addr) {
    (void)hw_cart_chr_read(addr);
    hw_cart_ppu_rd(false);
}

TEST(Mmc2, MarkerFetchesFlipTheLatches) {
    const struct {
        uint16_t board;
        uint16_t addr;
        int chr0, chr1;  // latches after the fetch, from 1 and 1; -1: unchanged
    } rows[] = {
        {9, 0x0FD8, 0, -1},  {9, 0x0FD9, -1, -1}, {9, 0x0FDF, -1, -1}, {9, 0x0FE8, 1, -1},
        {9, 0x1FD8, -1, 0},  {9, 0x1FDC, -1, 0},  {9, 0x1FEF, -1, 1},  {9, 0x0FD0, -1, -1},
        {10, 0x0FD9, 0, -1}, {10, 0x0FDF, 0, -1}, {10, 0x1FEF, -1, 1}, {10, 0x1FD3, -1, -1},
    };
    for (const auto& r : rows) {
        board_cart cart;
        cart.load({r.board, 0, 0, 128, 128, 0, 0, 1});
        ASSERT_EQ(hw_cart.chr0, 1);
        ASSERT_EQ(hw_cart.chr1, 1);
        if (r.chr1 == 1) hw_cart.chr1 = 0;  // make the flip to 1 visible
        if (r.chr0 == 1) hw_cart.chr0 = 0;
        fetch(r.addr);
        EXPECT_EQ(hw_cart.chr0, r.chr0 < 0 ? 1 : r.chr0) << r.board << " " << std::hex << r.addr;
        EXPECT_EQ(hw_cart.chr1, r.chr1 < 0 ? 1 : r.chr1) << r.board << " " << std::hex << r.addr;
    }
}

TEST(Mmc2, LatchTakesEffectAfterTheFetchAndFollowsTheRegisters) {
    board_cart cart;
    cart.load({9, 0, 0, 128, 128, 0, 0, 1});
    board_write(0xB000, 4);  // $0000, latch 0
    board_write(0xC000, 5);  // $0000, latch 1
    EXPECT_EQ(hw_cart.chr_off[0], 20u << 10);
    // The fetch that hits the marker still reads the old bank (4 KB bank
    // 5: page 23 at $0C00).
    EXPECT_EQ(hw_cart_chr_read(0x0FD8), 23);
    EXPECT_EQ(hw_cart.chr_off[0], 20u << 10);
    // Further reads of the same fetch are not the marker's first address.
    (void)hw_cart_chr_read(0x0FE8);
    hw_cart_ppu_rd(false);
    EXPECT_EQ(hw_cart.chr0, 0);
    EXPECT_EQ(hw_cart.chr_off[0], 16u << 10);
    // Writing the register of the latch not shown changes nothing visible.
    board_write(0xC000, 7);
    EXPECT_EQ(hw_cart.chr_off[0], 16u << 10);
    fetch(0x0FE8);
    EXPECT_EQ(hw_cart.chr_off[0], 28u << 10);
}

TEST(Mmc2, RestoredLatchOutOfRangeStaysOnItsRegisters) {
    board_cart cart;
    cart.load({10, 0, 0, 128, 128, 0, 0, 1});
    board_write(0xB000, 2);
    board_write(0xC000, 3);
    hw_cart.chr0 = 0xFE;  // as a damaged state could hold
    hw_cart.chr1 = 0xFF;
    board_write(0xD000, 1);
    EXPECT_EQ(hw_cart.chr_off[0], 8u << 10);   // reg[0]: bit 0 of the latch
    EXPECT_EQ(hw_cart.chr_off[4], 0u << 10);   // reg[3]
}

}  // namespace
