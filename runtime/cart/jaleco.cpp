// Jaleco SS88006.
#include "runtime/cart/jaleco.h"

#include "runtime/cart/cart.h"

// Rebuilds the banks, the mirroring and work-RAM access from the registers. Every bank,
// RAM-control or mirroring write ends here.
void jaleco_apply() {
    static const uint8_t mirror[4] = {0, 1, 2, 3};  // horizontal, vertical, one-screen lower, upper
    hw_cart_state& c = hw_cart;
    for (int i = 0; i < 3; i++) map_prg8(i, c.jaleco_prg[i] & 63);
    map_prg8(3, ~0u);
    for (int k = 0; k < 8; k++) map_chr1(k, c.jaleco_chr[k]);
    c.mirroring = mirror[c.jaleco_mirror & 3];
    // Reading needs bit 0 of the RAM control, writing needs bits 0 and 1, and both need
    // wram_enabled.
    c.wram_readable = c.wram_enabled & c.jaleco_ram_ctrl & 1;
    c.wram_writable = (c.wram_enabled && (c.jaleco_ram_ctrl & 3) == 3) ? 1 : 0;
}

static void set_nibble(uint8_t& r, unsigned high, uint8_t v) {
    r = high ? uint8_t((r & 0x0F) | (v << 4)) : uint8_t((r & 0xF0) | v);
}

void jaleco_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // Register i from A12-A14 and A1; A0 picks the nibble.
    const unsigned i = ((addr >> 1) & 1) | ((addr >> 11) & 14);
    const unsigned high = addr & 1;
    const uint8_t v = value & 15;
    if (i < 3) {
        set_nibble(c.jaleco_prg[i], high, v);
    } else if (i == 3) {
        if (high) return;  // $9003: no register
        c.jaleco_ram_ctrl = v;
    } else if (i < 12) {
        set_nibble(c.jaleco_chr[i - 4], high, v);
    } else if (i < 14) {
        // $E000-$E003 load latch nibbles 0-3, lowest first.
        c.jaleco_irq_latch[addr & 3] = v;
        return;
    } else {
        switch (addr & 3) {
        case 0:
            c.jaleco_irq_counter = uint16_t(c.jaleco_irq_latch[0] | (c.jaleco_irq_latch[1] << 4) |
                                            (c.jaleco_irq_latch[2] << 8) | (c.jaleco_irq_latch[3] << 12));
            c.irq_out = 0;
            return;
        case 1:
            c.jaleco_irq_ctrl = v;
            c.irq_out = 0;
            return;
        case 2:
            c.jaleco_mirror = value & 3;
            break;
        default:
            return;  // $F003: the sound chip's port
        }
    }
    jaleco_apply();
}

void jaleco_clock() {
    hw_cart_state& c = hw_cart;
    const uint8_t ctrl = c.jaleco_irq_ctrl;
    if (!(ctrl & 1)) return;
    // The counter is 4, 8, 12 or 16 bits wide; the bits above stay.
    const uint16_t m = (ctrl & 8) ? 0x000F : (ctrl & 4) ? 0x00FF : (ctrl & 2) ? 0x0FFF : 0xFFFF;
    const uint16_t n = c.jaleco_irq_counter;
    // The IRQ fires when the counted bits are 0 before the decrement, which wraps them. In 4-bit
    // mode, 0x1230 raises it and becomes 0x123F.
    if ((n & m) == 0) c.irq_out = 1;
    c.jaleco_irq_counter = uint16_t((n & ~m) | ((n - 1) & m));
}
