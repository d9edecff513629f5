// Board code fed with arbitrary register contents (as a crafted save state
// could hold) and arbitrary bus traffic on every board of the table: every
// access stays inside the buffers (checked by the sanitizer build) and the
// bank maps stay readable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/cart_hash.h"
#include "runtime/cart/eeprom.h"
#include "tests/cart/boards_fixture.h"

namespace {

uint32_t rng_state = 0x12345678u;
uint32_t rnd() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

void fill_random(void* p, size_t n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(rnd());
}

// A cartridge the board accepts, with random sizes.
board_cart_desc random_desc(uint16_t board) {
    const bool chr_and_ram = board == 77 || board == 119;
    const bool chr_rom_only = board == 19 || board == 210 || board == 68;
    const uint32_t chr_kb = chr_and_ram || chr_rom_only ? 32 : ((rnd() & 1) ? 0 : 8u << (rnd() % 5));
    const uint32_t prg_kb = board == 228 && (rnd() & 1) ? 1536 : 8u << (rnd() % 8);
    return {board,       uint8_t(rnd() % 8), uint8_t(rnd() & 1), prg_kb, chr_kb,
            (chr_kb == 0 || chr_and_ram) ? 8u : 0u, (rnd() & 1) ? 8u << (rnd() % 5) : 0u, uint8_t(rnd() & 1)};
}

// What a restored state may hold: anything in the board registers, the
// EEPROM and barcode records, the board-internal RAM and the scalar
// cartridge fields the boards read.
void damage_state() {
    hw_cart_state& c = hw_cart;
    fill_random(&c.shift, sizeof(hw_cart_state) - offsetof(hw_cart_state, shift));
    fill_random(c.eeprom, sizeof c.eeprom);
    fill_random(&c.barcode, sizeof c.barcode);
    fill_random(c.internal_ram, sizeof c.internal_ram);
    c.header.submapper = uint8_t(rnd());
    c.header.four_screen = uint8_t(rnd() & 1);
    if (rnd() & 1) c.wram_size = rnd() % 0x40000;
    if (rnd() & 1) c.wram_bank = rnd();
    c.wram_enabled = uint8_t(rnd() & 1);
}

void random_op() {
    const uint32_t r = rnd();
    const uint16_t addr = uint16_t(r >> 8);
    const uint8_t value = uint8_t(r >> 24);
    hw.cycles += 1 + (r & 3);
    uint8_t v = uint8_t(r);
    switch (r % 11) {
    case 0:
    case 1:
    case 2:
        hw_cart_cpu_write(uint16_t(addr | 0x8000), value);
        break;
    case 3:
        hw_cart_cpu_write(uint16_t(0x4020 + addr % 0x3FE0), value);
        break;
    case 4:
        hw_cart_ppu_addr_watched(addr & 0x3FFF);
        break;
    case 5:
        hw_cart_cpu_read(uint16_t(0x4020 + addr % 0x3FE0), v);
        (void)hw_cart_prg_byte(uint16_t(addr | 0x8000), 0);
        break;
    case 6:
        // The picture-register writes a board that sees them follows.
        if (hw_caps().sees_register_writes) hw_cart_cpu_write(uint16_t(0x2000 + (r & 1)), value);
        (void)hw_cart_chr_read(addr & 0x1FFF);
        hw_cart_ppu_data_read();
        hw_cart_ppu_rd(value & 1);
        break;
    case 7:
        (void)hw_cart_nt_read(uint16_t(0x2000 | (addr & 0xFFF)), value & 1, v);
        (void)hw_cart_nt_write(uint16_t(0x2000 | (addr & 0xFFF)), value);
        (void)hw_cart_nt_index(uint16_t(0x2000 | (addr & 0xFFF)));
        break;
    case 8: {
        char digits[14];
        const int len = (value & 1) ? 13 : 8;
        for (int i = 0; i < len; i++) digits[i] = char('0' + rnd() % 10);
        digits[len] = 0;
        (void)cyc_scan_barcode(digits, 1 + rnd() % 100);
        (void)hw_prg_is_stable();
        break;
    }
    case 9:
        (void)hw_cart_state_hash(r);
        break;
    default:
        if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
        break;
    }
}

TEST(BoardsFuzz, ArbitraryRegistersAndTrafficOnEveryBoard) {
    FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    for (const hw_mapper_info& row : MAPPERS) {
        const uint16_t board = uint16_t(row.number);
        for (int round = 0; round < 40; round++) {
            board_cart cart;
            cart.load(random_desc(board));
            damage_state();
            for (int op = 0; op < 300; op++) random_op();
            hw_cart_state_dump(sink);
            for (int i = 0; i < 8; i++) {
                const uint32_t e = hw_cart.prg_off[i];
                if (!(e & (HW_PRG_WRAM | HW_PRG_OPEN_BUS))) {
                    EXPECT_LT(e | 0xFFFu, hw_cart_prg_alloc) << "board " << board << " slot " << i;
                }
                EXPECT_LT(hw_cart.chr_off[i] | 0x3FFu, hw_cart_chr_alloc) << "board " << board << " slot " << i;
            }
        }
    }
    std::fclose(sink);
}

}  // namespace
