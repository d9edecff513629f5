// Action 53: an outer 32 KB bank, an inner bank whose bits replace the low
// bits of the outer one by the outer bank size, and three PRG modes.
#include "runtime/cart/action53.h"

#include "runtime/cart/cart.h"

// Registers: bank_select the selected register ($00, $01, $80 or $81),
// reg[0] CHR bank ($00), reg[1] inner bank ($01), ctrl mode ($80), prg outer
// bank ($81).

// 16 KB bank seen at CPU A14 = `a14`.
static uint32_t action53_bank(unsigned a14) {
    const hw_cart_state& c = hw_cart;
    const uint32_t outer = uint32_t(c.prg) << 1;
    const uint32_t inner = c.reg[1] & 15;
    // Mode bits 4-5: outer bank size 32, 64, 128 or 256 KB; the inner bank
    // replaces that many low bits of the 16 KB bank number.
    const uint32_t mask = (2u << ((c.ctrl >> 4) & 3)) - 1;
    switch ((c.ctrl >> 2) & 3) {
    case 2:  // first 16 KB of the outer bank fixed at $8000
        return a14 ? (outer & ~mask) | (inner & mask) : outer;
    case 3:  // last 16 KB of the outer bank fixed at $C000
        return a14 ? (outer | 1) : (outer & ~mask) | (inner & mask);
    default:  // 32 KB: CPU A14 passes through
        return (outer & ~mask) | (((inner << 1) | a14) & mask);
    }
}

void action53_apply() {
    // Mode bits 0-1: one-screen lower, one-screen upper, vertical, horizontal.
    static const uint8_t mirror[4] = {2, 3, 1, 0};
    hw_cart_state& c = hw_cart;
    map_prg16(0, uint8_t(action53_bank(0)));
    map_prg16(1, uint8_t(action53_bank(1)));
    map_chr8(c.reg[0] & 3);
    c.mirroring = mirror[c.ctrl & 3];
}

void action53_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (addr >= 0x5000 && addr < 0x6000) {
        c.bank_select = value & 0x81;
        return;
    }
    if (addr < 0x8000) return;
    switch (c.bank_select & 0x81) {
    case 0x00:
    case 0x01:
        c.reg[c.bank_select & 1] = value;
        // In the one-screen modes bit 4 of these two registers picks the screen.
        if (!(c.ctrl & 2)) c.ctrl = uint8_t((c.ctrl & ~1) | ((value >> 4) & 1));
        break;
    case 0x80:
        c.ctrl = value;
        break;
    default:
        c.prg = value;
        break;
    }
    action53_apply();
}

void action53_reset() {
    // The last 32 KB at power-on, where a menu's reset code lives.
    hw_cart.prg = 0xFF;
    action53_apply();
}
