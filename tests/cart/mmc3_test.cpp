// MMC3: work-RAM protect, variant CHR wiring, the A12 filter and the scanline
// IRQ counter, fed through the cartridge's picture-side address watch.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/cart/cart_ppu.h"
#include "tests/cart/boards_fixture.h"

namespace {

// Sets or clears an environment variable for this process: a null value unsets it on POSIX and
// passes an empty string to `_putenv_s` on Windows, which removes it there.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

// Each test starts from a mapper 4 board with work RAM, and can reload the cart for another
// layout.
class Mmc3 : public ::testing::Test {
protected:
    board_cart cart;
    void SetUp() override {
        cart.load({4, 0, 0, 256, 256, 0, 8, 0});
        hw.cycles = 1000;
    }
    // A12 low at the current cycle, then high after low_cycles CPU cycles.
    void a12_pulse(uint64_t low_cycles) {
        // $0FF0 has A12 clear and $1FF0 has it set, so the rise happens at the second call; the 20
        // trailing cycles space consecutive pulses apart.
        hw_cart_ppu_addr_watched(0x0FF0);
        hw.cycles += low_cycles;
        hw_cart_ppu_addr_watched(0x1FF0);
        hw.cycles += 20;
    }
    // Ten low cycles clear the three-cycle filter checked below, so every `edge()` is counted.
    void edge() { a12_pulse(10); }
};

TEST_F(Mmc3, WorkRamProtect) {
    struct {
        uint8_t value, readable, writable;
    } const cases[] = {{0xC0, 1, 0}, {0x80, 1, 1}, {0x40, 0, 0}, {0x00, 0, 0}};
    for (const auto& k : cases) {
        board_write(0xA001, k.value);
        EXPECT_EQ(hw_cart.wram_readable, k.readable) << int(k.value);
        EXPECT_EQ(hw_cart.wram_writable, k.writable) << int(k.value);
        EXPECT_EQ(hw_cart.wram_enabled, 1);
    }
    // Read-only: the write is dropped, the old byte still reads back.
    board_write(0xA001, 0x80);
    board_write(0x6000, 0x5A);
    board_write(0xA001, 0xC0);
    board_write(0x6000, 0x11);
    uint8_t v = 0;
    ASSERT_TRUE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(v, 0x5A);
}

TEST_F(Mmc3, NoWorkRamIgnoresProtectRegister) {
    cart.load({4, 0, 0, 128, 128, 0, 0, 0});
    board_write(0xA001, 0x80);
    board_write(0x6000, 0x5A);
    uint8_t v = 0x33;
    // With no work RAM loaded, $6000 stays unmapped even after $A001 enables it, so the read fails
    // and `v` keeps its value.
    EXPECT_FALSE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(hw_cart.wram_enabled, 0);
}

TEST_F(Mmc3, TqromChrRamIsWritableChrRomIsNot) {
    cart.load({119, 0, 0, 128, 64, 8, 0, 0});
    board_write(0x8000, 0x02);
    // Bit 6 of the bank value selects CHR RAM, placed after the 64 KB of CHR ROM: $41 gives 64 KB
    // + 1 × 1 KB. Only that RAM page is writable.
    board_write(0x8001, 0x41);
    EXPECT_EQ(hw_cart.chr_off[4], 64u * 1024 + 1024);
    EXPECT_EQ(hw_cart.chr_writable[4], 1);
    board_write(0x8001, 0x01);
    EXPECT_EQ(hw_cart.chr_off[4], 1024u);
    EXPECT_EQ(hw_cart.chr_writable[4], 0);
    EXPECT_EQ(hw_cart.chr_writable[0], 0);
}

TEST_F(Mmc3, A12FilterNeedsThreeLowCycles) {
    struct {
        uint64_t low;
        bool counted;
    } const cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {8, true}};
    for (const auto& k : cases) {
        cart.load({4, 0, 0, 256, 256, 0, 8, 0});
        board_write(0xC000, 5);
        board_write(0xC001, 0);
        edge();  // reload: counter 5
        ASSERT_EQ(hw_cart.irq_counter, 5);
        a12_pulse(k.low);
        EXPECT_EQ(hw_cart.irq_counter, k.counted ? 4 : 5) << "low for " << k.low << " cycles";
    }
}

TEST_F(Mmc3, CounterReloadsDecrementsAndRaisesAtZero) {
    board_write(0xC000, 2);
    board_write(0xC001, 0);
    // $E001 enables the IRQ output; $E000 later disables it and clears the pending IRQ.
    board_write(0xE001, 0);
    edge();
    EXPECT_EQ(hw_cart.irq_counter, 2);
    edge();
    EXPECT_EQ(hw_cart.irq_counter, 1);
    EXPECT_FALSE(hw_cart_irq());
    edge();
    EXPECT_EQ(hw_cart.irq_counter, 0);
    EXPECT_TRUE(hw_cart_irq());
    // Level output: stays until acknowledged.
    hw_cart_ppu_addr_watched(0x1000);
    EXPECT_TRUE(hw_cart_irq());
    board_write(0xE000, 0);
    EXPECT_FALSE(hw_cart_irq());
    edge();  // counter 0: reload from latch, disabled: no IRQ
    EXPECT_EQ(hw_cart.irq_counter, 2);
    EXPECT_FALSE(hw_cart_irq());
    // $C001 mid-count forces a reload at the next edge.
    edge();
    EXPECT_EQ(hw_cart.irq_counter, 1);
    board_write(0xC000, 7);
    board_write(0xC001, 0);
    edge();
    EXPECT_EQ(hw_cart.irq_counter, 7);
}

TEST_F(Mmc3, LatchZeroRaisesOnEveryEdge) {
    // Latch 0 reloads zero on every counted edge, so each edge raises while enabled; the second
    // edge of each round runs with IRQs disabled, then $E001 re-enables them.
    board_write(0xC000, 0);
    board_write(0xC001, 0);
    board_write(0xE001, 0);
    for (int i = 0; i < 3; i++) {
        edge();
        EXPECT_TRUE(hw_cart_irq()) << i;
        board_write(0xE000, 0);
        EXPECT_FALSE(hw_cart_irq());
        edge();
        EXPECT_FALSE(hw_cart_irq()) << "disabled";
        board_write(0xE001, 0);
    }
}

TEST_F(Mmc3, TaitoTc0690DelaysIrqBy22Cycles) {
    cart.load({48, 0, 0, 128, 128, 0, 0, 0});
    ASSERT_EQ(hw_cart.has_cpu_clock, 1);
    ASSERT_EQ(hw_cart.watches_ppu_address, 1);
    hw_cart.irq_latch = 0;
    hw_cart.irq_enable = 1;
    // On this board a counted edge with counter 0 loads a 22-clock delay into `latch`, and the IRQ
    // appears only on the 22nd CPU clock.
    edge();
    EXPECT_EQ(hw_cart.latch, 22);
    EXPECT_FALSE(hw_cart_irq());
    for (int i = 0; i < 21; i++) hw_cart_cpu_clock();
    EXPECT_FALSE(hw_cart_irq());
    hw_cart_cpu_clock();
    EXPECT_TRUE(hw_cart_irq());
    // A pending IRQ is not re-armed by further counted edges.
    edge();
    EXPECT_EQ(hw_cart.latch, 0);
}

TEST_F(Mmc3, TraceIsDecidedAtTheFirstCountedEdge) {
    set_env("CYC_MMC3_TRACE", nullptr);
    // The first counted edge reads the variable while it is unset, so setting it afterwards must
    // produce no trace output.
    edge();
    set_env("CYC_MMC3_TRACE", "1");
    ::testing::internal::CaptureStderr();
    edge();
    edge();
    const std::string out = ::testing::internal::GetCapturedStderr();
    set_env("CYC_MMC3_TRACE", nullptr);
    EXPECT_EQ(out, "");
}

TEST_F(Mmc3, PowerOnLayoutOfVariants) {
    cart.load({154, 0, 0, 128, 128, 0, 0, 1});
    EXPECT_EQ(hw_cart.mirroring, 2);
    EXPECT_EQ(hw_cart.reg[7], 1);
    // Board 95 keeps the header's mirroring, and its $8000 quarter's second 4 KB half starts at
    // page 2.
    cart.load({95, 0, 0, 128, 64, 0, 0, 1});
    EXPECT_EQ(hw_cart.mirroring, 1);  // as the header says
    EXPECT_EQ(hw_cart.prg_off[2], 2u << 12);
    cart.load({4, 0, 0, 128, 128, 0, 8, 0});
    EXPECT_EQ(hw_cart.mirroring, 1);  // vertical whatever the header says
    EXPECT_EQ(hw_cart.wram_readable, 1);
    EXPECT_EQ(hw_cart.wram_writable, 1);
}

}  // namespace
