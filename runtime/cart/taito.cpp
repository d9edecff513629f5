// Taito TC0190, TC0690, X1-005 and X1-017.
#include "runtime/cart/taito.h"

void taito_apply() {
    hw_cart_state& c = hw_cart;
    map_prg8(0, c.reg[0] & 63);
    map_prg8(1, c.reg[1] & 63);
    map_prg16(1, 0xFF);
    map_chr2(0, c.reg[2]);
    map_chr2(1, c.reg[3]);
    for (int i = 0; i < 4; i++) map_chr1(4 + i, c.reg[4 + i]);
    c.mirroring = (c.mirror_reg & 0x40) ? 0 : 1;
}

void taito_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // TC0190 decodes A15, A13, A1 and A0; TC0690 also A14.
    const uint16_t a = addr & (c.mapper == 33 ? 0xA003 : 0xE003);
    switch (a) {
    case 0x8000:
        c.reg[0] = value;
        if (c.mapper == 33) c.mirror_reg = value;  // TC0190: bit 6 is the mirroring
        break;
    case 0x8001:
    case 0x8002:
    case 0x8003:
        c.reg[a & 3] = value;
        break;
    case 0xA000:
    case 0xA001:
    case 0xA002:
    case 0xA003:
        c.reg[4 + (a & 3)] = value;
        break;
    case 0xC000:
        c.irq_latch = uint8_t(~value);
        return;
    case 0xC001:
        c.irq_counter = 0;
        c.irq_reload = 1;
        return;
    case 0xC002:
        c.irq_enable = 1;
        return;
    case 0xC003:
        c.irq_enable = 0;
        c.irq_out = 0;
        c.latch = 0;
        return;
    case 0xE000:
        c.mirror_reg = value;
        break;
    default:
        return;
    }
    taito_apply();
}

static bool x1_017() { return hw_cart.mapper == 82 || hw_cart.mapper == 552; }

// An 8 KB PRG register value as the board wires it: X1-005 bits 0-5,
// board 82 bits 2-7, board 552 bits 0-5 in reverse order.
static uint32_t x1_prg_bank(uint8_t v) {
    switch (hw_cart.mapper) {
    case 82:
        return v >> 2;
    case 552: {
        uint32_t r = 0;
        for (int bit = 0; bit < 6; bit++) r |= ((v >> bit) & 1u) << (5 - bit);
        return r;
    }
    default:
        return v & 63;
    }
}

void taito_x1_apply() {
    hw_cart_state& c = hw_cart;
    map_prg8(0, x1_prg_bank(c.reg[6]));
    map_prg8(1, x1_prg_bank(c.reg[7]));
    map_prg8(2, x1_prg_bank(c.chr0));
    map_prg8(3, ~0u);
    const uint32_t bank[8] = {c.reg[0] & ~1u, c.reg[0] | 1u, c.reg[1] & ~1u, c.reg[1] | 1u,
                              c.reg[2],       c.reg[3],      c.reg[4],       c.reg[5]};
    // X1-017 control bit 1 swaps the two pattern halves.
    const int swap = (x1_017() && (c.ctrl & 2)) ? 4 : 0;
    for (int k = 0; k < 8; k++) map_chr1(k ^ swap, bank[k]);
    // Board 207 routes nametable A10 from the CHR registers instead.
    if (c.mapper != 207) c.mirroring = c.ctrl & 1;
}

// Index into wram of the on-chip RAM at addr; false where it is closed.
static bool x1_ram_index(uint16_t addr, uint32_t& index) {
    const hw_cart_state& c = hw_cart;
    if (!c.wram_enabled || c.wram_size == 0) return false;
    if (!x1_017()) {
        // X1-005: 128 bytes at $7F00-$7FFF, open while the key is $A3.
        if (addr < 0x7F00 || c.vrc_chr[0] != 0xA3) return false;
        index = ((addr & 0x7Fu) % c.wram_size) & 0x1FFFFu;
        return true;
    }
    // X1-017: three regions, each with its own key.
    static const uint8_t key[3] = {0xCA, 0x69, 0x84};
    unsigned region;
    if (addr < 0x6800) {
        region = 0;
    } else if (addr < 0x7000) {
        region = 1;
    } else if (addr < 0x7400) {
        region = 2;
    } else {
        return false;
    }
    if (c.vrc_chr[region] != key[region]) return false;
    index = ((addr - 0x6000u) % c.wram_size) & 0x1FFFFu;
    return true;
}

// The register block at $7EF0-$7EFF; the X1-017 decodes none at its last
// three addresses.
bool taito_x1_register(uint16_t addr) {
    return (addr & 0xFFF0) == 0x7EF0 && (!x1_017() || (addr & 15) <= 12);
}

void taito_x1_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (addr < 0x6000 || addr >= 0x8000) return;
    if ((addr & 0xFFF0) != 0x7EF0) {
        uint32_t index;
        if (x1_ram_index(addr, index)) c.wram[index] = value;
        return;
    }
    const unsigned i = addr & 15;
    if (i < 6) {
        c.reg[i] = value;
    } else if (x1_017()) {
        switch (i) {
        case 6: c.ctrl = value; break;
        case 7: c.vrc_chr[0] = value; break;
        case 8: c.vrc_chr[1] = value; break;
        case 9: c.vrc_chr[2] = value; break;
        case 10: c.reg[6] = value; break;
        case 11: c.reg[7] = value; break;
        case 12: c.chr0 = value; break;
        default: return;
        }
    } else {
        // X1-005: from $7EF6 on each register answers at both addresses of
        // its pair (A0 is not decoded there).
        switch (i >> 1) {
        case 3: c.ctrl = value; break;
        case 4: c.vrc_chr[0] = value; break;
        case 5: c.reg[6] = value; break;
        case 6: c.reg[7] = value; break;
        default: c.chr0 = value; break;  // $7EFE/$7EFF
        }
    }
    taito_x1_apply();
}

cart_read_result taito_x1_read(uint16_t addr, uint8_t& value) {
    if (addr < 0x6000) return CART_READ_GO_ON;
    uint32_t index;
    if (!x1_ram_index(addr, index)) return CART_READ_OPEN;
    value = hw_cart.wram[index];
    return CART_READ_DRIVEN;
}
