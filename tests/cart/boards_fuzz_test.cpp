// Board code fed with arbitrary register contents (as a crafted save state
// could hold) and arbitrary bus traffic: every access stays inside the
// buffers (checked by the sanitizer build) and the bank maps stay readable.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cart/cart_ppu.h"
#include "tests/cart/boards_fixture.h"

namespace {

uint32_t rng_state = 0x12345678u;
uint32_t rnd() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

TEST(BoardsFuzz, ArbitraryRegistersAndTraffic) {
    const uint16_t boards[] = {0,  1,  2,  3,  4,  7,  11, 13, 31, 34, 40,  41,  48,  66,  70,  71,  72,  77,  78,
                               79, 86, 87, 88, 89, 92, 93, 94, 95, 96, 97, 101, 113, 118, 119, 140, 144, 146, 148,
                               152, 154, 155, 180, 184, 185, 206, 228, 232};
    for (uint16_t board : boards) {
        for (int round = 0; round < 40; round++) {
            board_cart cart;
            const uint32_t chr_kb = (board == 77 || board == 119) ? 32 : ((rnd() & 1) ? 0 : 8u << (rnd() % 5));
            cart.load({board, uint8_t(rnd() % 8), uint8_t(rnd() & 1), 8u << (rnd() % 8), chr_kb,
                       (chr_kb == 0 || board == 77 || board == 119) ? 8u : 0u, (rnd() & 1) ? 8u : 0u, uint8_t(rnd() & 1)});
            // A restored state may hold anything in the board registers.
            uint8_t* regs = &hw_cart.shift;
            const size_t n = sizeof(hw_cart_state) - offsetof(hw_cart_state, shift);
            for (size_t i = 0; i < n; i++) regs[i] = uint8_t(rnd());
            hw_cart.header.submapper = uint8_t(rnd());
            for (int op = 0; op < 300; op++) {
                const uint32_t r = rnd();
                const uint16_t addr = uint16_t(r >> 8);
                hw.cycles += 1 + (r & 3);
                switch (r & 7) {
                case 0:
                case 1:
                case 2:
                    hw_cart_cpu_write(uint16_t(addr | 0x8000), uint8_t(r >> 24));
                    break;
                case 3:
                    hw_cart_cpu_write(uint16_t(0x4020 + addr % 0x3FE0), uint8_t(r >> 24));
                    break;
                case 4:
                    hw_cart_ppu_addr_watched(addr & 0x3FFF);
                    break;
                case 5: {
                    uint8_t v = 0;
                    hw_cart_cpu_read(uint16_t(0x4020 + addr % 0x3FE0), v);
                    (void)hw_cart_prg_byte(uint16_t(addr | 0x8000), 0);
                    break;
                }
                case 6:
                    (void)hw_cart_chr_read(addr & 0x1FFF);
                    hw_cart_ppu_data_read();
                    break;
                default:
                    if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
                    break;
                }
            }
            for (int i = 0; i < 8; i++) {
                const uint32_t e = hw_cart.prg_off[i];
                if (!(e & (HW_PRG_WRAM | HW_PRG_OPEN_BUS))) {
                    EXPECT_LT(e | 0xFFFu, hw_cart_prg_alloc) << "board " << board << " slot " << i;
                }
                EXPECT_LT(hw_cart.chr_off[i] | 0x3FFu, hw_cart_chr_alloc) << "board " << board << " slot " << i;
            }
        }
    }
}

}  // namespace
