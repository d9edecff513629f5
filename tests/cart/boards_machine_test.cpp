// Boards on the real CPU and bus: the MMC1 sees the two writes of a
// read-modify-write instruction on consecutive cycles and takes only the first.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"

namespace {

// Board 1, 128 KB PRG, CHR RAM; the program sits in the last 16 KB bank
// (fixed at $C000 after power-on), every vector points at $C000.
std::vector<uint8_t> mmc1_image(const std::vector<uint8_t>& code) {
    const size_t prg_size = 128 * 1024;
    std::vector<uint8_t> img(16 + prg_size, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 8, 0, 0x10, 0};
    std::copy(header, header + 16, img.begin());
    uint8_t* last = img.data() + 16 + prg_size - 16384;
    std::copy(code.begin(), code.end(), last);
    for (int v = 0x3FFA; v < 0x4000; v += 2) {
        last[v] = 0x00;
        last[v + 1] = 0xC0;
    }
    return img;
}

void boot_mmc1(const std::vector<uint8_t>& img, int instructions) {
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    ASSERT_EQ(hw_cart.mapper, 1);
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    cpu_power_on_sequence();
    ASSERT_EQ(cpu.pc, 0xC000);
    for (int i = 0; i < instructions; i++) cpu_interp_step();
}

TEST(Mmc1Machine, ReadModifyWriteLoadsOneBit) {
    // LDA #$80; STA $8000 (reset); INC $8000 (writes $00, then $01 on the
    // next cycle); JMP *
    const std::vector<uint8_t> code = {0xA9, 0x80, 0x8D, 0x00, 0x80, 0xEE, 0x00, 0x80, 0x4C, 0x08, 0xC0};
    boot_mmc1(mmc1_image(code), 6);
    EXPECT_EQ(hw_cart.shift_count, 1);
    EXPECT_EQ(hw_cart.shift, 0);
}

TEST(Mmc1Machine, SeparateStoresLoadAFullRegister) {
    // Five STA $E000 of bits 1, 1, 0, 0, 0 (value 3) with LSR in between:
    // LDA #$03; STA; LSR; STA; LSR; STA; LSR; STA; LSR; STA; JMP *
    const std::vector<uint8_t> code = {0xA9, 0x03, 0x8D, 0x00, 0xE0, 0x4A, 0x8D, 0x00, 0xE0, 0x4A,
                                       0x8D, 0x00, 0xE0, 0x4A, 0x8D, 0x00, 0xE0, 0x4A, 0x8D, 0x00,
                                       0xE0, 0x4C, 0x15, 0xC0};
    boot_mmc1(mmc1_image(code), 12);
    EXPECT_EQ(hw_cart.prg, 3);
    EXPECT_EQ(hw_cart.prg_off[0], 12u << 12);  // 16 KB bank 3 at $8000
}

}  // namespace
