// MMC2 and MMC4: CHR latches flipped by the fetches of tiles $FD and $FE.
#include "runtime/cart/mmc2.h"

#include "runtime/cart/cart.h"

void mmc2_chr_apply() {
    hw_cart_state& c = hw_cart;
    // The latches may come from a restored state: only bit 0 selects.
    map_chr4(0, c.reg[c.chr0 & 1]);
    map_chr4(1, c.reg[2 + (c.chr1 & 1)]);
}

void mmc2_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    const unsigned page = addr >> 12;
    if (page == 0xA) {
        c.prg = value & 15;
        if (c.mapper == 9) {
            map_prg8(0, c.prg);
        } else {
            map_prg16(0, c.prg);
        }
    } else if (page >= 0xB && page <= 0xE) {
        c.reg[page - 0xB] = value & 31;
        mmc2_chr_apply();
    } else if (page == 0xF) {
        // Bit 0 clear: vertical; set: horizontal.
        c.mirroring = uint8_t(~value & 1);
    }
}

void mmc2_reset() {
    hw_cart_state& c = hw_cart;
    if (c.mapper == 9) {
        map_prg8(0, 0);
        map_prg8(1, ~2u);
        map_prg8(2, ~1u);
        map_prg8(3, ~0u);
    } else {
        map_prg16(0, 0);
        map_prg16(1, 0xFF);
    }
    c.chr0 = c.chr1 = 1;
    mmc2_chr_apply();
}

void mmc2_fetch_end() {
    hw_cart_state& c = hw_cart;
    c.pattern_pending = 0;
    uint16_t a = c.pattern_addr;
    // MMC2 matches the left-half markers at one address only (the first
    // byte of the tile's upper plane); the right half, and every half of
    // the MMC4, over the eight rows of the plane.
    if ((a & 0x1000) || c.mapper == 10) a &= 0x1FF8;
    switch (a) {
    case 0x0FD8: c.chr0 = 0; break;
    case 0x0FE8: c.chr0 = 1; break;
    case 0x1FD8: c.chr1 = 0; break;
    case 0x1FE8: c.chr1 = 1; break;
    default: return;
    }
    mmc2_chr_apply();
}
