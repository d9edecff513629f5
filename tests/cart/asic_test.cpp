// Bandai, Jaleco, Irem, Taito and Tengen boards beyond plain bank writes:
// their counters, RAM windows and the picture-side hooks.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/rambo.h"
#include "tests/cart/boards_fixture.h"
#include "tests/cart/cart_test_util.h"

namespace {

// ---- Bandai ----

TEST(Bandai, Lz93d50CounterLoadsFromLatchFcgWritesCounter) {
    board_cart cart;
    cart.load({16, 0, 0, 128, 128, 0, 0, 1});
    board_write(0x800B, 0x03);  // latch $0003 at $8000 and up
    board_write(0x800C, 0x00);
    EXPECT_EQ(hw_cart.irq_counter16, 0);
    board_write(0x800A, 0x01);  // enable: counter := latch
    EXPECT_EQ(hw_cart.irq_counter16, 3);
    // The cycle after the write is skipped; 3, 2, 1, 0, then the wrap.
    EXPECT_EQ(board_cycles_to_irq(10), 5);
    EXPECT_EQ(hw_cart.irq_counter16, 0xFFFF);
    board_write(0x800A, 0x00);
    EXPECT_FALSE(hw_cart_irq());
    // The FCG writes the counter itself at $6000 and has no latch copy.
    board_write(0x600B, 0x01);
    board_write(0x600C, 0x00);
    board_write(0x600A, 0x01);
    EXPECT_EQ(hw_cart.irq_counter16, 1);
    EXPECT_EQ(hw_cart.irq_latch16, 3);
    EXPECT_EQ(board_cycles_to_irq(10), 3);
}

TEST(Bandai, BaJump2RamAndOuterBankFromPatternQuarter) {
    board_cart cart;
    cart.load({153, 0, 0, 512, 0, 8, 8, 1});
    ASSERT_EQ(hw_cart.watches_ppu_address, 1);
    board_write(0x6010, 0x44);  // RAM disabled at power-on
    uint8_t v = 0x12;
    EXPECT_FALSE(hw_cart_cpu_read(0x6010, v));
    board_write(0x800D, 0x20);  // RAM enable
    board_write(0x6010, 0x44);
    ASSERT_TRUE(hw_cart_cpu_read(0x6010, v));
    EXPECT_EQ(v, 0x44);
    EXPECT_EQ(hw_cart.wram[0x10], 0x44);
    board_write(0x800D, 0xA0);  // bit 7 clears data line 4
    board_write(0x6011, 0xFF);
    ASSERT_TRUE(hw_cart_cpu_read(0x6011, v));
    EXPECT_EQ(v, 0xEF);
    board_write(0x800D, 0x80);  // RAM off, bit 7 still drives the bus
    v = 0xFF;
    ASSERT_TRUE(hw_cart_cpu_read(0x6011, v));
    EXPECT_EQ(v, 0xEF);

    // CHR register 2's bit 0 is PRG A18 while the picture fetches quarter 2.
    board_write(0x8002, 0x01);
    EXPECT_EQ(hw_cart.prg_off[0], 0u);
    hw_cart_ppu_addr_watched(0x0800);
    EXPECT_EQ(hw_cart.bank_select, 2);
    EXPECT_EQ(hw_cart.prg_off[0], 64u << 12);
    EXPECT_EQ(hw_cart.prg_off[4], 124u << 12);
    EXPECT_FALSE(hw_prg_is_stable());
    hw_cart_ppu_addr_watched(0x2C00);  // nametable $2C00: quarter 3
    EXPECT_EQ(hw_cart.prg_off[0], 0u);
}

// ---- Jaleco ----

TEST(Jaleco, CounterWidths) {
    const struct {
        uint8_t ctrl;
        uint16_t start, after;  // counter before and after one cycle
        bool irq;
    } rows[] = {
        {0x01, 0x1234, 0x1233, false}, {0x01, 0x0000, 0xFFFF, true},
        {0x03, 0x1000, 0x1FFF, true},  {0x03, 0x1234, 0x1233, false},
        {0x05, 0x1200, 0x12FF, true},  {0x09, 0x1230, 0x123F, true},
        {0x09, 0x1231, 0x1230, false}, {0x0F, 0x1230, 0x123F, true},  // bit 3 wins
        {0x00, 0x0000, 0x0000, false},
    };
    for (const auto& r : rows) {
        board_cart cart;
        cart.load({18, 0, 0, 128, 128, 0, 8, 1});
        for (int i = 0; i < 4; i++) board_write(uint16_t(0xE000 + i), (r.start >> (4 * i)) & 15);
        board_write(0xF000, 0);  // counter := latch
        board_write(0xF001, r.ctrl);
        board_clock();
        EXPECT_EQ(hw_cart.jaleco_irq_counter, r.after) << std::hex << int(r.ctrl) << " " << r.start;
        EXPECT_EQ(hw_cart.irq_out != 0, r.irq) << std::hex << int(r.ctrl) << " " << r.start;
    }
}

TEST(Jaleco, WorkRamControl) {
    board_cart cart;
    cart.load({18, 0, 0, 128, 128, 0, 8, 1});
    uint8_t v = 0;
    EXPECT_FALSE(hw_cart_cpu_read(0x6000, v));
    board_write(0x9002, 0x03);
    board_write(0x6000, 0x5A);
    board_write(0x9002, 0x01);  // read only
    board_write(0x6000, 0x11);
    ASSERT_TRUE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(v, 0x5A);
    board_write(0x9003, 0x00);  // no register
    EXPECT_EQ(hw_cart.jaleco_ram_ctrl, 1);
}

// ---- Irem ----

TEST(IremH3001, CounterReloadsAndStopsAtZero) {
    board_cart cart;
    cart.load({65, 0, 0, 128, 128, 0, 0, 1});
    board_write(0x9005, 0x00);  // latch high
    board_write(0x9006, 0x03);  // latch low
    board_write(0x9004, 0x00);  // reload
    board_write(0x9003, 0x80);  // enable
    EXPECT_EQ(board_cycles_to_irq(10), 3);
    EXPECT_EQ(hw_cart.irq_counter16, 0);
    board_clock(5);
    EXPECT_EQ(hw_cart.irq_counter16, 0);
    board_write(0x9003, 0x80);  // acknowledge; the counter stays at 0
    EXPECT_FALSE(hw_cart_irq());
    EXPECT_EQ(board_cycles_to_irq(10), -1);
    board_write(0x9004, 0x00);  // reload acknowledges too
    EXPECT_EQ(board_cycles_to_irq(10), 3);
    board_write(0x9004, 0x00);
    EXPECT_FALSE(hw_cart_irq());
}

// ---- Taito ----

TEST(TaitoTc0690, IrqRegistersInvertLatchAndClearTheDelay) {
    board_cart cart;
    cart.load({48, 0, 0, 128, 128, 0, 0, 1});
    board_write(0xC000, 0xFF);  // latch := NOT $FF = 0
    EXPECT_EQ(hw_cart.irq_latch, 0);
    board_write(0xC001, 0);
    board_write(0xC002, 0);
    EXPECT_EQ(hw_cart.irq_reload, 1);
    EXPECT_EQ(hw_cart.irq_enable, 1);
    hw_cart_ppu_addr_watched(0x0000);
    hw.cycles += 10;
    hw_cart_ppu_addr_watched(0x1000);  // a counted edge: counter 0, delay starts
    EXPECT_EQ(hw_cart.latch, 22);
    board_write(0xC003, 0);
    EXPECT_EQ(hw_cart.latch, 0);
    EXPECT_EQ(hw_cart.irq_enable, 0);
    EXPECT_EQ(board_cycles_to_irq(40), -1);
}

TEST(TaitoX1, X1017RamRegionsOpenOnTheirOwnKeys) {
    const struct {
        uint8_t key0, key1, key2;
        bool open[4];  // $6000, $6800, $7000, $7400
    } rows[] = {
        {0xCA, 0x69, 0x84, {true, true, true, false}},
        {0xCA, 0x00, 0x00, {true, false, false, false}},
        {0x00, 0x69, 0x00, {false, true, false, false}},
        {0x00, 0x00, 0x84, {false, false, true, false}},
        {0xCB, 0x69, 0x84, {false, true, true, false}},
    };
    for (const auto& r : rows) {
        board_cart cart;
        cart.load({82, 0, 0, 128, 128, 0, 0, 1});
        hw_cart.wram_size = 5120;  // the loader's size for board 82
        hw_cart.wram_enabled = 1;
        board_write(0x7EF7, r.key0);
        board_write(0x7EF8, r.key1);
        board_write(0x7EF9, r.key2);
        const uint16_t addrs[4] = {0x6001, 0x6801, 0x7001, 0x7401};
        for (int i = 0; i < 4; i++) {
            board_write(addrs[i], uint8_t(0x10 + i));
            uint8_t v = 0xEE;
            EXPECT_EQ(hw_cart_cpu_read(addrs[i], v), r.open[i]) << i;
            if (r.open[i]) {
                EXPECT_EQ(v, 0x10 + i) << i;
            }
        }
        // Offsets run on from $6000 across the regions.
        if (r.open[2]) {
            EXPECT_EQ(hw_cart.wram[0x1001], 0x12);
        }
    }
}

TEST(TaitoX1, X1005RamNeedsKeyA3) {
    board_cart cart;
    cart.load({80, 0, 0, 128, 128, 0, 0, 1});
    hw_cart.wram_size = 128;
    hw_cart.wram_enabled = 1;
    uint8_t v = 0;
    board_write(0x7F05, 0x42);
    EXPECT_FALSE(hw_cart_cpu_read(0x7F05, v));
    board_write(0x7EF8, 0xA3);
    board_write(0x7F05, 0x42);
    ASSERT_TRUE(hw_cart_cpu_read(0x7F85, v));  // 128 bytes repeat
    EXPECT_EQ(v, 0x42);
    EXPECT_FALSE(hw_cart_cpu_read(0x7E05, v));  // below $7F00: nothing
    board_write(0x7EF9, 0x00);                  // either key register
    EXPECT_FALSE(hw_cart_cpu_read(0x7F05, v));
}

TEST(TaitoX1, Board207TakesNametableA10FromChrRegisters) {
    board_cart cart;
    cart.load({207, 0, 0, 128, 128, 0, 0, 1});
    board_write(0x7EF0, 0x80);
    board_write(0x7EF1, 0x00);
    board_write(0x7EF6, 0x00);  // the mirroring bit does not apply
    board_write(0x7EF7, 0x00);  // at either address of its pair
    EXPECT_EQ(hw_cart_nt_index(0x2005), 0x405u);
    EXPECT_EQ(hw_cart_nt_index(0x2405), 0x405u);
    EXPECT_EQ(hw_cart_nt_index(0x2805), 0x005u);
    EXPECT_EQ(hw_cart.mirroring, 1);
}

// ---- Tengen RAMBO-1 ----

class Rambo : public ::testing::Test {
protected:
    board_cart cart;
    void SetUp() override { cart.load({64, 0, 0, 128, 128, 0, 0, 1}); }
    // A12 low, then high after ten CPU cycles.
    void edge() {
        hw_cart_ppu_addr_watched(0x0FF0);
        hw.cycles += 10;
        hw_cart_ppu_addr_watched(0x1FF0);
    }
};

TEST_F(Rambo, ReloadWithLatchZeroRaisesAtThatStep) {
    board_write(0xC000, 0x00);
    board_write(0xC001, 0x00);  // A12 mode, reload
    board_write(0xE001, 0x00);
    edge();
    EXPECT_EQ(hw_cart.irq_counter, 0);
    EXPECT_FALSE(hw_cart_irq());
    // Two CPU cycles after the A12 step.
    EXPECT_EQ(board_cycles_to_irq(5), 2);
}

TEST_F(Rambo, ReloadSetsBit0AndCountsDownInA12Mode) {
    board_write(0xC000, 0x04);
    board_write(0xC001, 0x00);
    board_write(0xE001, 0x00);
    edge();
    EXPECT_EQ(hw_cart.irq_counter, 5);  // latch OR 1
    for (int i = 0; i < 4; i++) edge();
    EXPECT_EQ(hw_cart.irq_counter, 1);
    EXPECT_EQ(board_cycles_to_irq(5), -1);
    edge();
    EXPECT_EQ(board_cycles_to_irq(5), 2);
    board_write(0xE000, 0x00);
    EXPECT_FALSE(hw_cart_irq());
    edge();  // from 0: reload with the latch
    EXPECT_EQ(hw_cart.irq_counter, 4);
}

TEST_F(Rambo, CycleModeStepsEveryFourthCycle) {
    board_write(0xC000, 0x02);
    board_write(0xC001, 0x01);  // cycle mode, reload: counter 3 at the first step
    board_write(0xE001, 0x00);
    board_clock(3);
    EXPECT_EQ(hw_cart.irq_counter, 0);
    board_clock(1);
    EXPECT_EQ(hw_cart.irq_counter, 3);
    edge();  // A12 does not count in cycle mode
    EXPECT_EQ(hw_cart.irq_counter, 3);
    board_clock(12);
    EXPECT_EQ(hw_cart.irq_counter, 0);
    EXPECT_FALSE(hw_cart_irq());
    EXPECT_EQ(board_cycles_to_irq(5), 1);  // one cycle after a cycle step
}

// The register decode, A AND $E001: each address form written at its base
// address and at the top of its mirror range, on both boards. The write must
// set its fields and may change no other byte of the record; $A001 decodes
// to no register at all.
struct rambo_span {
    size_t offset;
    size_t size;
};
#define RAMBO_FIELD(name) rambo_span{offsetof(hw_cart_state, name), sizeof(hw_cart_state::name)}

struct rambo_form {
    uint16_t addr;
    uint8_t value;
    uint8_t enable_before;  // irq_enable before the write, so that the write shows
    std::vector<rambo_span> may_change;
    std::function<void(uint16_t mapper, const std::vector<uint8_t>& before)> expect;
};

TEST(RamboDecode, EveryAddressFormOfBoards64And158) {
    const rambo_span bank_maps[] = {RAMBO_FIELD(prg_off), RAMBO_FIELD(chr_off), RAMBO_FIELD(rambo_ciram)};
    const rambo_span r6 = {offsetof(hw_cart_state, rambo_regs) + 6, 1};
    const rambo_form forms[] = {
        {0x8000, 0xC6, 1, {RAMBO_FIELD(bank_select), bank_maps[0], bank_maps[1], bank_maps[2]},
         [](uint16_t, const std::vector<uint8_t>&) {
             EXPECT_EQ(hw_cart.bank_select, 0xC6);
             EXPECT_EQ(hw_cart.prg_off[0], 3u * 8192);  // bit 6: R15 at $8000, R6 at $C000
             EXPECT_EQ(hw_cart.prg_off[4], 4u * 8192);
             EXPECT_EQ(hw_cart.chr_off[0], 9u * 1024);  // bit 7: R2 in the first half
         }},
        {0x8001, 0x05, 1, {r6, bank_maps[0], bank_maps[1], bank_maps[2]},
         [](uint16_t, const std::vector<uint8_t>&) {
             EXPECT_EQ(hw_cart.rambo_regs[6], 5);
             EXPECT_EQ(hw_cart.prg_off[0], 5u * 8192);
         }},
        {0xA000, 0x01, 1, {RAMBO_FIELD(mirror_reg), RAMBO_FIELD(mirroring)},
         [](uint16_t mapper, const std::vector<uint8_t>& before) {
             EXPECT_EQ(hw_cart.mirror_reg, 1);
             // Board 158 takes its nametables from the CHR banks instead.
             EXPECT_EQ(hw_cart.mirroring,
                       mapper == 64 ? 0 : before[offsetof(hw_cart_state, mirroring)]);
         }},
        {0xA001, 0xFF, 0, {}, [](uint16_t, const std::vector<uint8_t>&) { EXPECT_EQ(hw_cart.irq_enable, 0); }},
        {0xC000, 0x33, 1, {RAMBO_FIELD(irq_latch)},
         [](uint16_t, const std::vector<uint8_t>&) { EXPECT_EQ(hw_cart.irq_latch, 0x33); }},
        {0xC001, 0x01, 1, {RAMBO_FIELD(rambo_cycle_mode), RAMBO_FIELD(irq_reload), RAMBO_FIELD(rambo_prescaler)},
         [](uint16_t, const std::vector<uint8_t>&) {
             EXPECT_EQ(hw_cart.rambo_cycle_mode, 1);
             EXPECT_EQ(hw_cart.irq_reload, 1);
             EXPECT_EQ(hw_cart.rambo_prescaler, 0);
         }},
        {0xE000, 0x00, 1, {RAMBO_FIELD(irq_enable), RAMBO_FIELD(irq_out), RAMBO_FIELD(rambo_irq_delay)},
         [](uint16_t, const std::vector<uint8_t>&) {
             EXPECT_EQ(hw_cart.irq_enable, 0);
             EXPECT_EQ(hw_cart.irq_out, 0);
             EXPECT_EQ(hw_cart.rambo_irq_delay, 0);
         }},
        {0xE001, 0x00, 0, {RAMBO_FIELD(irq_enable)},
         [](uint16_t, const std::vector<uint8_t>&) { EXPECT_EQ(hw_cart.irq_enable, 1); }},
    };
    for (uint16_t mapper : {uint16_t(64), uint16_t(158)}) {
        for (const rambo_form& form : forms) {
            for (uint16_t addr : {form.addr, uint16_t(form.addr | 0x1FFE)}) {
                SCOPED_TRACE(testing::Message() << "board " << mapper << " write $" << std::hex << addr);
                board_cart cart;
                cart.load({mapper, 0, 0, 128, 128, 0, 0, 1});
                hw_cart_state& c = hw_cart;
                c.bank_select = 0x06;
                c.rambo_regs[2] = 9;
                c.rambo_regs[6] = 4;
                c.rambo_regs[15] = 3;
                rambo_apply();
                c.irq_latch = 0x10;
                c.irq_counter = 5;
                c.irq_out = 1;
                c.rambo_irq_delay = 2;
                c.rambo_prescaler = 2;
                c.irq_enable = form.enable_before;
                const std::vector<uint8_t> before = cart_bytes();
                board_write(addr, form.value);
                const std::vector<uint8_t> after = cart_bytes();
                for (size_t i = 0; i < after.size(); i++) {
                    if (after[i] == before[i]) continue;
                    bool allowed = false;
                    for (const rambo_span& f : form.may_change) allowed |= i >= f.offset && i < f.offset + f.size;
                    EXPECT_TRUE(allowed) << "record byte " << std::dec << i << " changed";
                }
                form.expect(mapper, before);
            }
        }
    }
}
#undef RAMBO_FIELD

// An MMC3-style acknowledge-and-enable write to $A001 leaves the IRQ off: a
// cycle-mode reload must not end in an IRQ.
TEST_F(Rambo, A001WriteDoesNotEnableTheIrq) {
    board_write(0xC000, 0x00);
    board_write(0xC001, 0x01);  // cycle mode, reload with latch 0
    board_write(0xA001, 0x80);
    EXPECT_EQ(board_cycles_to_irq(64), -1);
}

TEST(Rambo158, NametableA10FollowsChrBit7) {
    board_cart cart;
    cart.load({158, 0, 0, 128, 128, 0, 0, 1});
    board_write(0x8000, 0x20);  // 1 KB mode
    board_write(0x8001, 0x80);  // R0: slot 0
    board_write(0x8000, 0x28);
    board_write(0x8001, 0x00);  // R8: slot 1
    board_write(0x8000, 0x21);
    board_write(0x8001, 0x81);  // R1: slot 2
    EXPECT_EQ(hw_cart_nt_index(0x2005), 0x405u);
    EXPECT_EQ(hw_cart_nt_index(0x2405), 0x005u);
    EXPECT_EQ(hw_cart_nt_index(0x2805), 0x405u);
    EXPECT_EQ(hw_cart_nt_index(0x2C05), 0x005u);
    board_write(0xA000, 0x01);  // the mirroring register does not apply
    EXPECT_EQ(hw_cart_nt_index(0x2005), 0x405u);
}

}  // namespace
