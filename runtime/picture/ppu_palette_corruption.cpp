// Picture unit: palette corruption after rendering is switched off, or the
// address leaves the palette range, in the middle of a drawn line.
#include <cstring>

#include "runtime/core/clock.h"
#include "runtime/picture/ppu_unit.h"

// The first 16 entries as they stood before the corruption (p) and as it
// leaves them (n). Every right-hand side reads the old values.
static void combine(const uint8_t *p, uint8_t *n, uint8_t pixel, uint8_t k) {
    // Pixel 0 changes a single entry and returns; the switch below only sees pixels 1-3. Bitwise
    // majority means each bit ends up set where at least two of the three inputs have it.
    if (pixel == 0) {
        // The entry addressed by v takes the bitwise majority of itself, the
        // entry at the same place of colour 0 (k & 12) and the backdrop.
        const uint8_t a = p[k], b = p[k & 12];
        // Worked example with k = 6, so b is p[4]: a = 0x21, b = 0x01, p[0] = 0x20 gives a & b =
        // 0x01 and (a | b) & p[0] = 0x20, so n[6] = 0x21.
        n[k] = (uint8_t)((a & b) | ((a | b) & p[0]));
        return;
    }
    // The key puts the pixel in the high nibble and k in the low one, e.g. pixel 2 with k = 9
    // gives 0x29. n is the live palette, so any entry a case does not assign keeps its value.
    switch (pixel << 4 | k) {
    // In the pixel-1 cases with k a multiple of 4, the colour-0 entries 0, 4, 8 and 12 are
    // rewritten from entries 1, 5, 9 and 13, with the addressed one mixing in its old value.
    case 0x10: n[0] = (p[1] & p[13]) | p[0]; n[4] = p[5]; n[8] = p[9]; n[12] = p[13]; break;
    case 0x12:
        n[2] = (p[13] | p[2]) & p[3]; n[3] = (p[2] | p[1]) & p[3]; n[6] = (p[5] | p[6]) & p[7];
        n[10] = (p[9] | p[10]) & p[11]; n[14] = p[13]; n[15] = p[13];
        break;
    case 0x13: n[3] = p[3] & (p[1] | p[13]); n[15] = p[13]; break;
    case 0x14: n[0] = p[1]; n[4] = (p[5] & p[13]) | p[4]; n[8] = p[9]; n[12] = p[13]; break;
    case 0x16:
        n[2] = (p[1] | p[2]) & p[3]; n[6] = (p[7] | p[6]) & p[13]; n[7] = (p[7] | p[6]) & p[5];
        n[10] = (p[9] | p[10]) & p[11]; n[14] = p[13]; n[15] = p[13];
        break;
    case 0x17: n[7] = p[7] & (p[5] | p[13]); n[15] = p[13]; break;
    case 0x18: n[0] = p[1]; n[4] = p[5]; n[8] = (p[9] & p[13]) | p[8]; n[12] = p[13]; break;
    case 0x1A:
        n[2] = (p[1] | p[2]) & p[3]; n[6] = (p[6] | p[13]) & p[7]; n[10] = (p[11] | p[13]) & p[10];
        n[11] = (p[10] | p[9]) & p[11]; n[14] = p[13]; n[15] = p[13];
        break;
    case 0x1B: n[11] = p[11] & (p[9] | p[13]); n[15] = p[13]; break;
    case 0x1C: n[0] = p[1]; n[4] = p[5]; n[8] = p[9]; n[12] = p[13]; break;
    case 0x1E:
        n[2] = (p[1] | p[2]) & p[3]; n[6] = (p[6] | p[13]) & p[7]; n[10] = (p[9] | p[10]) & p[11];
        n[14] = p[13]; n[15] = p[13];
        break;
    case 0x1F: n[15] = p[13]; break;

    // The pixel-2 cases follow the same layout, drawing on entries 2, 6, 10 and 14 in place of 1,
    // 5, 9 and 13.
    case 0x20: n[0] = (p[2] & p[14]) | p[0]; n[4] = p[6]; n[8] = p[10]; n[12] = p[14]; break;
    case 0x21:
        n[1] = ((p[1] | p[2]) & p[3]) | p[14]; n[3] = (p[2] | p[14] | 0x3C) & p[3];
        n[5] = (p[7] | p[6]) & p[5]; n[9] = (p[11] | p[10]) & p[9]; n[13] = p[14]; n[15] = p[14];
        break;
    case 0x23: n[3] = p[3] & (p[2] | p[14]); n[15] = p[14]; break;
    case 0x24: n[0] = p[2]; n[4] = (p[6] & p[14]) | p[4]; n[8] = p[10]; n[12] = p[14]; break;
    case 0x25:
        n[1] = (p[1] | p[2]) & p[3]; n[5] = p[5] & (p[6] | p[14]); n[7] = (p[6] | p[14]) & p[7];
        n[13] = p[14]; n[15] = p[14];
        break;
    case 0x27: n[7] = p[7] & (p[14] | p[6]); break;
    case 0x28: n[0] = p[2]; n[4] = p[6]; n[8] = (p[10] & p[14]) | p[8]; n[12] = p[14]; break;
    case 0x29:
        n[1] = (p[1] | p[2]) & p[3]; n[5] = (p[5] | p[6]) & p[7]; n[9] = (p[10] | p[14] | 0x01) & p[9];
        n[11] = (p[10] | p[14] | 0x31) & p[11]; n[13] = p[14]; n[15] = p[14];
        break;
    case 0x2B: n[11] = p[11] & (p[10] | p[14]); n[15] = p[14]; break;
    case 0x2C: n[0] = p[2]; n[4] = p[6]; n[8] = p[10]; n[12] = p[14]; break;
    case 0x2D:
        n[1] = (p[1] | p[2]) & p[3]; n[5] = (p[5] | p[6]) & p[7]; n[9] = (p[9] | p[10]) & p[11];
        n[13] = p[14]; n[15] = p[14];
        break;
    case 0x2F: n[15] = p[14]; break;

    // The pixel-3 cases draw on entries 3, 7, 11 and 15, and several of them also keep bits of the
    // old entry through an AND.
    case 0x30:
        n[0] = (p[0] & p[15]) | p[3]; n[4] = p[4] & p[7]; n[8] = p[8] & (p[9] | p[10] | p[11] | p[15] | 0x22);
        n[12] = p[15];
        break;
    case 0x31: n[1] = (p[1] | p[15]) & p[3]; n[5] = p[7]; n[9] = p[11]; n[13] = p[15]; break;
    case 0x32: n[2] = p[3]; n[6] = p[7]; n[10] = p[11]; n[14] = p[15]; break;
    case 0x34:
        n[0] = p[0] & ((uint8_t)~p[15] | p[1] | p[2] | p[3] | 0x07); n[4] = p[4] & (p[7] | p[15]);
        n[8] = p[8] & ((uint8_t)~p[12] | p[11] | p[15]); n[12] = (p[7] & p[15]) | p[12];
        break;
    case 0x35: n[1] = p[3]; n[5] = (p[5] | p[15]) & p[7]; n[9] = p[11]; n[13] = p[15]; break;
    case 0x36: n[2] = p[3]; n[6] = (p[6] | p[15]) & p[7]; n[10] = p[11]; n[14] = p[15]; break;
    case 0x38:
        n[0] = p[0] & ((uint8_t)~p[15] | p[1] | p[2] | p[3] | 0x23); n[4] = p[7];
        n[8] = p[8] & (p[15] | p[11] | (uint8_t)~p[12]); n[12] = (p[11] & p[15]) | p[12];
        break;
    case 0x39: n[1] = p[3]; n[5] = p[7]; n[9] = (p[9] | p[15]) & p[11]; n[13] = p[15]; break;
    case 0x3A: n[2] = p[3]; n[6] = p[7]; n[10] = (p[10] | p[15]) & p[11]; n[14] = p[15]; break;
    case 0x3C:
        n[0] = p[0] & ((uint8_t)~p[15] | p[1] | p[2] | p[3] | 0x37); n[4] = p[7]; n[8] = p[8] & (p[11] | 0x2F);
        n[12] = p[15];
        break;
    case 0x3D: n[1] = p[3]; n[5] = p[7]; n[9] = p[11]; n[13] = p[15]; break;
    case 0x3E: n[2] = p[3]; n[6] = p[7]; n[10] = p[11]; n[14] = p[15]; break;
    default: break; // the combinations the hardware leaves alone (k & 3 = pixel among them)
    }
}

// Both arming flags are cleared before the alignment test, so an armed corruption is consumed
// exactly once whether or not it changes anything.
void ppu_palette_corrupt(uint8_t pixel) {
    ppu.palc_disabled = 0;
    ppu.palc_v_left = 0;
    // Only one CPU/picture alignment corrupts; at the others the armed
    // corruption is dropped without effect.
    if ((hw.align & 3) != 2) return;
    // The copy is needed because combine writes into ppu.palette itself. Without it, a case that
    // assigns an entry and later reads that same entry would see the new value.
    uint8_t old[16];
    memcpy(old, ppu.palette, sizeof old);
    // Only two pixel bits and the low four bits of v matter: v = 0x3F0A with pixel 5 gives pixel 1
    // and k = 10, which selects case 0x1A.
    combine(old, ppu.palette, (uint8_t)(pixel & 3), (uint8_t)(ppu.v & 15));
    // Every entry is masked back to the six-bit range that bus_write_data also keeps when it
    // stores palette bytes.
    for (uint8_t &entry : ppu.palette) entry &= 0x3F;
}
