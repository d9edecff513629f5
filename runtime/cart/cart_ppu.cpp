// Cartridge picture-side hooks and nametable routing.
#include "runtime/cart/cart_ppu.h"

#include "runtime/cart/cart.h"
#include "runtime/cart/discrete.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/mmc3.h"
#include "runtime/picture/ppu.h"

// The CHR byte of a pattern address on the boards that can disable their
// CHR (93, 185): true with the byte the bus then sees.
static bool chr_gated(uint16_t addr, uint8_t* value) {
    switch (hw_cart.mapper) {
    case 93:
    case 185:
        return discrete_chr_disabled(addr, value);
    default:
        return false;
    }
}

// The CHR buffer byte of a pattern address through chr_off.
static uint8_t chr_buffer_byte(uint16_t addr) {
    const uint32_t index = hw_cart_chr_wrap(hw_cart.chr_off[(addr >> 10) & 7] | (addr & 0x3FFu));
    // chr_off may come from a restored state: read only inside the buffer.
    return (hw_cart.chr_data && index < hw_cart_chr_alloc) ? hw_cart.chr_data[index] : 0;
}

uint8_t hw_cart_chr_peek(uint16_t addr) {
    addr &= 0x1FFF;
    const int slot = (addr >> 10) & 7;
    if (hw_cart.chr_ciram_mask & (1u << slot)) return ppu.ciram[((addr & 0x3FFu) | hw_cart.chr_off[slot]) & 0xFFF];
    uint8_t v;
    if (chr_gated(addr, &v)) return v;
    return chr_buffer_byte(addr);
}

uint8_t hw_cart_chr_read(uint16_t addr) {
    uint8_t v;
    if (chr_gated(addr, &v)) return v;
    const uint8_t result = chr_buffer_byte(addr);
    if (hw_cart.mapper == 9 || hw_cart.mapper == 10) {
        if (!hw_cart.pattern_pending) {
            hw_cart.pattern_pending = 1;
            hw_cart.pattern_addr = addr;
        }
    }
    return result;
}

void hw_cart_ppu_data_read() {
    if (hw_cart.mapper == 185 && hw_cart.data_reads < 255) hw_cart.data_reads++;
}

void hw_cart_ppu_rd(bool level) {
    if (level) return;
    switch (hw_cart.mapper) {
    case 5:
        hw_cart.mmc5_fetch_seen = 0;
        break;
    case 9:
    case 10:
        // The latch switch of these boards follows the end of the fetch; it
        // is applied here once their handlers are built.
        hw_cart.pattern_pending = 0;
        break;
    default:
        break;
    }
}

void hw_cart_ppu_addr_watched(uint16_t addr) {
    switch (hw_cart.mapper) {
    case 4: case 48: case 118: case 119:
        mmc3_ppu_addr(addr);
        break;
    case 1:
    case 155:
        mmc1_ppu_addr(addr);
        break;
    case 96:
        oeka_ppu_addr(addr);
        break;
    default:
        break;
    }
}

uint32_t hw_cart_nt_a10(uint16_t addr) {
    switch (hw_cart.mapper) {
    case 118: {
        const uint32_t slot = ((addr >> 10) & 7) ^ ((hw_cart.bank_select & 0x80) ? 4u : 0u);
        const uint8_t r = slot < 2 ? hw_cart.reg[0] : slot < 4 ? hw_cart.reg[1] : hw_cart.reg[slot - 2];
        return (r & 0x80) ? 0x400u : 0u;
    }
    case 95: {
        const uint8_t r = (addr & 0x800) ? hw_cart.reg[1] : hw_cart.reg[0];
        return (r & 0x20) ? 0x400u : 0u;
    }
    case 207: {
        const uint8_t r = (addr & 0x800) ? hw_cart.reg[1] : hw_cart.reg[0];
        return (r & 0x80) ? 0x400u : 0u;
    }
    default:
        // Boards 19, 24, 26 and 158 drive A10 from their own registers once
        // built; until then they follow the mirroring.
        return hw_cart_mirroring_a10(addr);
    }
}

uint32_t hw_cart_nt_index(uint16_t addr) {
    uint32_t high;
    switch (hw_cart.mapper) {
    case 19: case 24: case 26: case 95: case 118: case 158: case 207:
        high = hw_cart_nt_a10(addr) & 0x400u;
        break;
    default:
        high = hw_cart.header.four_screen ? (addr & 0xC00u) : hw_cart_mirroring_a10(addr);
        break;
    }
    return high | (addr & 0x3FFu);
}

bool hw_cart_nt_read(uint16_t addr, bool reading, uint8_t& value) {
    (void)addr;
    (void)reading;
    (void)value;
    switch (hw_cart.mapper) {
    default:
        // Boards 5, 19, 24, 26 and 68 serve nametables here once built (the
        // picture unit asks only those, through hw_cart_nt_fetch).
        return false;
    }
}

bool hw_cart_nt_write(uint16_t addr, uint8_t value) {
    (void)addr;
    (void)value;
    switch (hw_cart.mapper) {
    default:
        return false;
    }
}
