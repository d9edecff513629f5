// Picture unit: background fetch on the multiplexed picture bus, the fetch
// commits at the following half dot, and the background shift registers.
#include "runtime/picture/ppu_unit.h"

uint8_t bg_fetch() {
    // With ale and rd both high, the octal latch takes the bus's low byte before the step drives a
    // new address.
    if (ppu.ale && ppu.rd) ppu.octal_latch = (uint8_t)ppu.vbus;
    uint16_t d = ppu.dot;
    // On the sprite fetch dots 257-320, step 1 is always used; otherwise k is the dot's place in
    // the 8-dot cycle, so dot 1 gives 0, dot 8 gives 7 and dot 9 gives 0.
    int k = (d >= 257 && d <= 320) ? 1 : ((d - 1) & 7);
    uint8_t result = ppu_bg_fetch_step<ppu_bus_read>(k);
    // Ale high with rd low after the step latches the new address byte, and that byte replaces the
    // step's result.
    if (ppu.ale && !ppu.rd) {
        ppu.octal_latch = (uint8_t)ppu.vbus;
        result = ppu.octal_latch;
    }
    return result;
}

void ppu_bg_outside_fetch() {
    if (ppu.rd) ppu.octal_latch = (uint8_t)ppu.vbus;
    uint16_t d = ppu.dot;
    // Dots 337 and 339 only drive a nametable address; dot 338 reads it and marks a name commit,
    // while dot 340 reads without committing.
    if (d == 337 || d == 339) {
        ppu.vbus = ppu_nametable_address(ppu.v);
    } else if (d == 338) {
        ppu.vbus = ppu_nametable_address(ppu.v);
        ppu.fetch_data = ppu_bus_read();
        ppu.commit |= 1;
    } else if (d == 340) {
        ppu.fetch_data = ppu_bus_read();
    } else if (d == 0) {
        ppu.par_chr = ppu_bg_pattern_base();
        // On the last line, the pattern base is kept in par_chr but not put on the bus.
        if (ppu.scanline != ppu_last_line()) ppu.vbus = ppu.par_chr;
    }
    if (ppu.ale && !ppu.rd) ppu.octal_latch = (uint8_t)ppu.vbus;
}

void ppu_bg_commit() {
    uint8_t c = ppu.commit;
    if (c & 1) {
        // The tile goes into bits 4-11, while bits 12 and 0-3 of par_chr are kept; for example,
        // tile 0x3A with par_chr 0x1007 gives 0x13A7.
        uint8_t tile = (ppu.dot >= 256 && ppu.dot <= 320) ? ppu.load_tile : (uint8_t)ppu.vbus;
        ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | (tile << 4));
    }
    if (c & 2) ppu_commit_attribute();
    if (c & 4) ppu.lo_plane = ppu.fetch_data;
    if (c & 8) ppu_commit_high_plane();
    // Clearing the flags makes each fetch commit exactly once.
    ppu.commit = 0;
}
