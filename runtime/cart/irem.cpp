// Irem G-101 and H3001.
#include "runtime/cart/irem.h"

#include "runtime/cart/cart.h"

// The registers both chips share: 8 KB PRG banks at $8000 and $A000, and
// the eight 1 KB CHR slots at $B000-$B007 (mapped at once). True when the
// PRG map needs recomputing.
static bool irem_bank_write(uint16_t addr, uint8_t value) {
    switch (addr & 0xF000) {
    case 0x8000:
        hw_cart.reg[0] = value;
        return true;
    case 0xA000:
        hw_cart.reg[1] = value;
        return true;
    case 0xB000:
        map_chr1(addr & 7, value);
        return false;
    default:
        return false;
    }
}

void irem_g101_apply() {
    hw_cart_state& c = hw_cart;
    // Submapper 1 (Major League) ties the PRG mode low and the mirroring to
    // one-screen upper.
    const bool one_screen = c.header.submapper == 1;
    map_prg8_swap(!one_screen && (c.ctrl & 2), c.reg[0] & 31, c.reg[1] & 31, ~1u);
    c.mirroring = one_screen ? 3 : uint8_t(~c.ctrl & 1);
}

void irem_g101_write(uint16_t addr, uint8_t value) {
    if ((addr & 0xF000) == 0x9000) {
        hw_cart.ctrl = value;
    } else if (!irem_bank_write(addr, value)) {
        return;
    }
    irem_g101_apply();
}

void irem_h3001_apply() {
    hw_cart_state& c = hw_cart;
    // The fixed banks take the last page's offset within 512 KB.
    const uint32_t last = ((hw_cart.prg_pages - 1) & 0x7Fu) >> 1;
    map_prg8_swap(c.ctrl & 0x80, c.reg[0], c.reg[1], last - 1, last);
    // Mirror register bits 6-7: 0 vertical, 2 horizontal, 1 and 3 one-screen lower.
    static const uint8_t mirror[4] = {1, 2, 0, 2};
    c.mirroring = mirror[c.mirror_reg >> 6];
}

void irem_h3001_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if ((addr & 0xF000) != 0x9000) {
        if (irem_bank_write(addr, value)) irem_h3001_apply();
        return;
    }
    switch (addr & 7) {
    case 0:
        c.ctrl = value;
        break;
    case 1:
        c.mirror_reg = value;
        break;
    case 3:
        c.irq_enable = value >> 7;
        c.irq_out = 0;
        return;
    case 4:
        c.irq_counter16 = c.irq_latch16;
        c.irq_out = 0;
        return;
    case 5:
        c.irq_latch16 = uint16_t((c.irq_latch16 & 0x00FF) | (value << 8));
        return;
    case 6:
        c.irq_latch16 = uint16_t((c.irq_latch16 & 0xFF00) | value);
        return;
    default:
        return;
    }
    irem_h3001_apply();
}

void irem_h3001_clock() {
    hw_cart_state& c = hw_cart;
    if (!c.irq_enable || c.irq_counter16 == 0) return;
    if (--c.irq_counter16 == 0) c.irq_out = 1;
}

void irem_reset() {
    if (hw_cart.mapper == 65) {
        hw_cart.reg[1] = 1;
        irem_h3001_apply();
    } else {
        irem_g101_apply();
    }
    map_chr8(0);
}
