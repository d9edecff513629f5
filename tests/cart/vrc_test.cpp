// Konami VRC boards beyond plain bank writes: the IRQ counters, the VRC2
// latch and VRC4 RAM window, the VRC6 nametable modes and the stored sound
// registers.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/cart/cart_ppu.h"
#include "tests/cart/boards_fixture.h"

namespace {

// Where each VRC IRQ lives: latch writes, control and acknowledge.
struct vrc_irq_board {
    const char* name;
    board_cart_desc desc;
    std::vector<std::pair<uint16_t, uint8_t>> latch;  // writes that set a latch of $FF
    uint16_t control, ack;
};

const vrc_irq_board kIrqBoards[] = {
    {"vrc4a", {21, 0, 0, 128, 128, 0, 8, 1}, {{0xF000, 0x0F}, {0xF002, 0x0F}}, 0xF004, 0xF006},
    {"vrc4e", {23, 0, 0, 128, 128, 0, 8, 1}, {{0xF000, 0x0F}, {0xF001, 0x0F}}, 0xF002, 0xF003},
    {"vrc4b", {25, 0, 0, 128, 128, 0, 8, 1}, {{0xF000, 0x0F}, {0xF002, 0x0F}}, 0xF001, 0xF003},
    {"vrc6a", {24, 0, 0, 128, 128, 0, 8, 1}, {{0xF000, 0xFF}}, 0xF001, 0xF002},
    {"vrc6b", {26, 0, 0, 128, 128, 0, 8, 1}, {{0xF000, 0xFF}}, 0xF002, 0xF001},
    {"vrc7", {85, 0, 0, 128, 128, 0, 8, 1}, {{0xE010, 0xFF}}, 0xF000, 0xF010},
};

TEST(VrcIrq, ScanlinePrescalerSteps114_114_113) {
    for (const vrc_irq_board& b : kIrqBoards) {
        board_cart cart;
        cart.load(b.desc);
        ASSERT_EQ(hw_cart.has_cpu_clock, 1) << b.name;
        for (auto w : b.latch) board_write(w.first, w.second);
        // Enabled in scanline mode, enabled again by each acknowledge: with
        // a latch of $FF every counter step raises the IRQ.
        board_write(b.control, 0x03);
        std::vector<int> steps;
        for (int n = 1; steps.size() < 7 && n < 1000; n++) {
            board_clock();
            if (hw_cart.irq_out) {
                steps.push_back(n);
                hw_cart_cpu_write(b.ack, 0);  // in the same cycle
            }
        }
        ASSERT_EQ(steps.size(), 7u) << b.name;
        // The cycle after the write is skipped; from the next one on the
        // steps come 114, 114, 113 cycles apart, over and over.
        const int expect[] = {114, 114, 113, 114, 114, 113, 114};
        int from = 1;
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(steps[i] - from, expect[i]) << b.name << " step " << i;
            from = steps[i];
        }
    }
}

TEST(VrcIrq, CycleModeRaisesOnSecondCycleAndAckFollowsModeBit0) {
    for (const vrc_irq_board& b : kIrqBoards) {
        board_cart cart;
        cart.load(b.desc);
        for (auto w : b.latch) board_write(w.first, w.second);
        board_write(b.control, 0x06);  // enabled, cycle mode, no re-enable on ack
        EXPECT_EQ(board_cycles_to_irq(10), 2) << b.name;
        // Overflow reloads $FF: every further cycle raises it again.
        board_write(b.ack, 0);
        EXPECT_FALSE(hw_cart_irq()) << b.name;
        EXPECT_EQ(hw_cart.irq_enable, 0) << b.name;
        EXPECT_EQ(board_cycles_to_irq(10), -1) << b.name;

        board_write(b.control, 0x07);  // same, with enable after acknowledge
        EXPECT_EQ(board_cycles_to_irq(10), 2) << b.name;
        board_write(b.ack, 0);
        EXPECT_EQ(hw_cart.irq_enable, 1) << b.name;
        EXPECT_EQ(board_cycles_to_irq(10), 1) << b.name;
        // A control write drops the output at once.
        board_write(b.control, 0x00);
        EXPECT_FALSE(hw_cart_irq()) << b.name;
        EXPECT_EQ(board_cycles_to_irq(400), -1) << b.name;
    }
}

TEST(VrcIrq, Vrc2HasNoCounter) {
    board_cart cart;
    cart.load({23, 3, 1, 128, 128, 0, 8, 1});
    EXPECT_EQ(hw_cart.has_cpu_clock, 0);
    board_write(0xF002, 0x06);
    EXPECT_EQ(hw_cart.irq_enable, 0);
}

TEST(Vrc3, SixteenAndEightBitCounters) {
    board_cart cart;
    cart.load({73, 0, 0, 128, 0, 8, 8, 1});
    // Latch $12FE by nibbles.
    board_write(0x8000, 0xE);
    board_write(0x9000, 0xF);
    board_write(0xA000, 0x2);
    board_write(0xB000, 0x1);
    EXPECT_EQ(hw_cart.irq_latch16, 0x12FE);
    board_write(0xC000, 0x02);  // 16-bit mode
    EXPECT_EQ(hw_cart.irq_counter16, 0x12FE);
    EXPECT_EQ(board_cycles_to_irq(0x10000), 0xED02 + 1);  // $12FE..$FFFF, then the reload; one cycle skipped
    EXPECT_EQ(hw_cart.irq_counter16, 0x12FE);

    // 8-bit mode counts the low byte only and reloads only it: a new high
    // latch nibble does not reach the counter.
    board_write(0xC000, 0x06);
    board_write(0xB000, 0x7);
    EXPECT_EQ(board_cycles_to_irq(10), 2);  // $FE->$FF, overflow (the skipped cycle passed with the next write)
    EXPECT_EQ(hw_cart.irq_counter16, 0x12FE);
    board_write(0xD000, 0);  // acknowledge, mode bit 0 clear: disabled
    EXPECT_FALSE(hw_cart_irq());
    EXPECT_EQ(board_cycles_to_irq(300), -1);
}

TEST(Vrc24, Vrc2LatchWithoutWorkRam) {
    board_cart cart;
    cart.load({22, 0, 0, 128, 128, 0, 0, 1});
    board_write(0x6000, 0xFF);
    uint8_t v = 0xA4;
    ASSERT_TRUE(hw_cart_cpu_read(0x6FFF, v));
    EXPECT_EQ(v, 0xA5);  // open bus with data line 0 from the latch
    board_write(0x6800, 0xFE);
    v = 0xA5;
    ASSERT_TRUE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(v, 0xA4);
    board_write(0x7000, 0x01);  // not decoded
    v = 0x33;
    EXPECT_FALSE(hw_cart_cpu_read(0x7000, v));
    EXPECT_EQ(hw_cart.latch, 0);
}

TEST(Vrc24, Vrc4WithTwoKilobytesLeavesUpperHalfUndecoded) {
    board_cart cart;
    cart.load({21, 0, 0, 128, 128, 0, 0, 1});
    hw_cart.wram_size = 2048;
    hw_cart.wram_enabled = 1;
    board_write(0x9004, 0x01);  // work RAM enable
    board_write(0x6001, 0x11);
    board_write(0x7001, 0x22);  // dropped
    uint8_t v = 0;
    ASSERT_TRUE(hw_cart_cpu_read(0x6801, v));  // 2 KB repeats in $6000-$6FFF
    EXPECT_EQ(v, 0x11);
    EXPECT_FALSE(hw_cart_cpu_read(0x7001, v));
    board_write(0x9004, 0x00);  // disabled
    EXPECT_FALSE(hw_cart_cpu_read(0x6001, v));
}

// Console RAM A10 per nametable quadrant, or CHR pages, by the VRC6
// control register ($B003).
TEST(Vrc6, NametableModes) {
    const struct {
        uint8_t ctrl;
        int a10[4];   // console RAM A10 per quadrant; -1 where CHR serves
        int page[4];  // CHR page served per quadrant (when a10 is -1)
    } rows[] = {
        {0x20, {0, 1, 0, 1}, {}},            // pairs, m 0: vertical
        {0x24, {0, 0, 1, 1}, {}},            // m 1: horizontal
        {0x28, {0, 0, 0, 0}, {}},            // m 2: one-screen lower
        {0x2C, {1, 1, 1, 1}, {}},            // m 3: one-screen upper
        {0x23, {0, 0, 1, 1}, {}},            // mode 3 flips m: horizontal
        {0x00, {1, 1, 0, 0}, {}},            // R6 (5) for $2000-$27FF, R7 (10) after
        {0x01, {0, 1, 1, 0}, {}},            // R4-R7: 8, 9, 5, 10
        {0x02, {1, 0, 1, 0}, {}},            // R6, R7 alternating
        {0x10, {-1, -1, -1, -1}, {5, 5, 10, 10}},
        {0x11, {-1, -1, -1, -1}, {8, 9, 5, 10}},
        {0x34, {-1, -1, -1, -1}, {4, 10, 5, 11}},  // pairs from ROM: page bit from A11, pair by A10
    };
    for (const auto& r : rows) {
        board_cart cart;
        cart.load({24, 0, 0, 128, 128, 0, 8, 1});
        board_write(0xE000, 8);   // R4
        board_write(0xE001, 9);   // R5
        board_write(0xE002, 5);   // R6
        board_write(0xE003, 10);  // R7
        board_write(0xB003, r.ctrl);
        for (int q = 0; q < 4; q++) {
            const uint16_t addr = uint16_t(0x2000 + q * 0x400 + 0x123);
            uint8_t v = 0xEE;
            const bool served = hw_cart_nt_read(addr, true, v);
            if (r.a10[q] < 0) {
                EXPECT_TRUE(served) << std::hex << int(r.ctrl) << " q" << q;
                EXPECT_EQ(v, r.page[q]) << std::hex << int(r.ctrl) << " q" << q;
                EXPECT_TRUE(hw_cart_nt_write(addr, 0x77));  // ROM: swallowed
                EXPECT_EQ(cart.chr[uint32_t(r.page[q]) * 1024 + 0x123], r.page[q]);
            } else {
                EXPECT_FALSE(served) << std::hex << int(r.ctrl) << " q" << q;
                EXPECT_EQ(hw_cart_nt_index(addr), uint32_t(r.a10[q] * 0x400 + 0x123))
                    << std::hex << int(r.ctrl) << " q" << q;
            }
        }
    }
}

TEST(Vrc6, ChrRamNametablesTakeWrites) {
    board_cart cart;
    cart.load({24, 0, 0, 128, 0, 8, 8, 1});
    board_write(0xE002, 3);  // R6
    board_write(0xB003, 0x10);
    EXPECT_TRUE(hw_cart_nt_write(0x2042, 0x5D));
    EXPECT_EQ(cart.chr[3 * 1024 + 0x42], 0x5D);
    uint8_t v = 0;
    EXPECT_TRUE(hw_cart_nt_read(0x2442, true, v));
    EXPECT_EQ(v, 0x5D);
}

TEST(Vrc6, SoundRegistersAreStored) {
    board_cart cart;
    cart.load({26, 0, 0, 128, 128, 0, 8, 1});
    // VRC6b swaps A0 and A1: $A002 is channel 1 register 1, $B001 channel 2 register 2.
    board_write(0x9000, 0x11);
    board_write(0xA002, 0x22);
    board_write(0xB001, 0x33);
    board_write(0x9003, 0xFF);
    EXPECT_EQ(hw_cart.vrc6_regs[0], 0x11);
    EXPECT_EQ(hw_cart.vrc6_regs[4], 0x22);
    EXPECT_EQ(hw_cart.vrc6_regs[8], 0x33);
    EXPECT_EQ(hw_cart.vrc6_control, 7);
    EXPECT_EQ(hw_cart.vrc6_step[0], 15);  // the pulses start at step 15
    EXPECT_EQ(hw_cart.vrc6_step[1], 15);
    EXPECT_EQ(hw_cart.vrc6_step[2], 0);
}

TEST(Vrc7, SoundPortsStoreUnlessMuted) {
    board_cart cart;
    cart.load({85, 0, 0, 128, 128, 0, 8, 1});
    board_write(0x9010, 0x30);
    board_write(0x9030, 0x5A);
    EXPECT_EQ(hw_cart.vrc7.address, 0x30);
    EXPECT_EQ(hw_cart.vrc7.reg[0x30], 0x5A);
    board_write(0x9010, 0x40);  // no such register
    board_write(0x9030, 0x77);
    board_write(0xE000, 0x40);  // muted: the sound core resets, the ports clear
    EXPECT_EQ(hw_cart.vrc7.reg[0x30], 0);
    board_write(0x9010, 0x10);
    board_write(0x9030, 0x99);
    EXPECT_EQ(hw_cart.vrc7.address, 0);
    EXPECT_EQ(hw_cart.vrc7.reg[0x10], 0);
    EXPECT_EQ(hw_cart.wram_readable, 0);
    board_write(0xE000, 0x80);  // unmuted, work RAM on
    EXPECT_EQ(hw_cart.wram_writable, 1);
}

}  // namespace
