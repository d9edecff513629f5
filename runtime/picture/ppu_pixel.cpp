// Picture unit: the pixel multiplexer (background against the first opaque
// sprite, priority, sprite-0 hit), the colour pipe, the sprite shifters and
// the frame output with greyscale and emphasis.
#include <cstring>

#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu_unit.h"

// The memcpy calls below read spr_x, spr_lo and spr_hi as 64-bit words with slot i in byte i, so
// the lowest set bit of a candidate mask names the lowest slot only with this byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "sprite slots are packed as little-endian bytes");

// Slot i's two-bit pixel comes from the top bits of its shifters: the high plane gives bit 1 and
// the low plane gives bit 0, so hi 0x80 with lo 0x00 gives 2.
static inline uint8_t sprite_pixel(int i) {
    return (uint8_t)(((ppu.spr_hi[i] >> 6) & 2) | (ppu.spr_lo[i] >> 7));
}

static inline void pixel_step() {
    const uint16_t d = ppu.dot;
    const int fx = ppu.fine_x & 7;
    const bool rendering = ppu.show_bg || ppu.show_spr;

    uint8_t bg = 0, bgpal = 0;
    // Fine X picks a bit from the top byte of the 16-bit shifters: fx 3 reads bit 12. Dots 1-8
    // give 0 unless show_bg8 is set.
    if (ppu.show_bg && (d > 8 || ppu.show_bg8)) {
        bg = (uint8_t)(((ppu.bg_lo >> (15 - fx)) & 1) | (((ppu.bg_hi >> (15 - fx)) & 1) << 1));
        if (bg) bgpal = (uint8_t)(((ppu.attr_lo >> (7 - fx)) & 1) | (((ppu.attr_hi >> (7 - fx)) & 1) << 1));
    }
    // Column is dot minus 1, so dot 1 fills column 0; the flag is set whenever the background
    // pixel is opaque.
    hw_frame_bg[ppu.scanline * 256 + d - 1] = bg != 0;

    int slot = -1;
    uint8_t sp = 0;
    if (ppu.show_spr && !(d <= 8 && !ppu.show_spr8) && ppu_sprites_loaded()) {
        // One byte per slot (slot i = byte i): bit 7 set where the slot's
        // pixel is opaque, and where its counter has run out (active).
        uint64_t x, lo, hi;
        memcpy(&x, ppu.spr_x, 8);
        memcpy(&lo, ppu.spr_lo, 8);
        memcpy(&hi, ppu.spr_hi, 8);
        const uint64_t top = 0x8080808080808080ull;
        uint64_t opaque = (lo | hi) & top;
        uint64_t active = ~(ppu_nonzero_bytes(x) << 7) & top;
        uint64_t candidates;
        if (ppu.skipped_dot || (opaque & active & 0x80)) {
            // Slot 0 wins when opaque; otherwise later slots, counters not
            // consulted.
            candidates = (opaque & 0x80) ? 0x80 : (opaque & ~0xFFull);
        } else {
            candidates = opaque & active & ~0xFFull;
        }
        if (candidates) {
            // Each slot takes 8 bits, so trailing zeros divided by 8 give the slot: candidates
            // 0x8000 has 15 trailing zeros, which gives slot 1.
            slot = __builtin_ctzll(candidates) >> 3;
            sp = sprite_pixel(slot);
        }
    }

    uint8_t pixel = bg, pal = bgpal;
    if (slot >= 0) {
        uint8_t a = ppu.spr_attr[slot];
        // A hit is set at most once while can_s0hit stays set, and dot 256 never sets it.
        if (slot == 0 && ppu.show_bg && ppu.can_s0hit && ppu.cur_has_s0 && bg) {
            if (d <= 255) {
                ppu.s0hit_pending1 = 1;
                ppu.can_s0hit = 0;
            }
        }
        // The sprite pixel wins over a transparent background or when attribute bit 5 is clear; it
        // then uses palettes 4-7.
        if (!bg || !(a & 0x20)) {
            pixel = sp;
            pal = (uint8_t)(4 + (a & 3));
        }
    }

    // With rendering off, the colour is the palette entry that v points at.
    uint8_t index = rendering ? (uint8_t)(pixel | pal << 2) : ppu_palette_index(ppu.v);
    if (ppu.palc_disabled || ppu.palc_v_left) ppu_palette_corrupt(pixel);
    ppu.color[0] = ppu.palette[index & 31] & 0x3F;
    if (cyc_background_enabled)
        cyc_background_pipe[0] = rendering ? (uint8_t)(ppu.palette[bg | bgpal << 2] & 0x3F) : ppu.color[0];
}

static inline void sprite_shift() {
    if (!ppu_sprites_loaded()) return;
    const bool rendering = ppu.show_bg || ppu.show_spr;
    if (!rendering) {
        if (!ppu.skipped_dot) ppu_sprite_counters_step();
        return;
    }
    uint64_t x, lo, hi;
    memcpy(&x, ppu.spr_x, 8);
    memcpy(&lo, ppu.spr_lo, 8);
    memcpy(&hi, ppu.spr_hi, 8);
    // After the skipped dot every slot shifts.
    ppu_sprite_slots_step(x, lo, hi, ppu.skipped_dot ? 0 : ppu_nonzero_bytes(x));
}

void ppu_pixel_output() {
    const uint16_t line = ppu.scanline, d = ppu.dot;
    uint8_t c = ppu.color[3];
    if (ppu.greyscale) c &= 0x30;
    const uint8_t e = ppu_output_emphasis();
    // The output runs three dots behind pixel_step: dot 4 writes column 0, which pixel_step made
    // at dot 1. Greyscale keeps bits 4-5 of the colour, and the emphasis bits sit above bit 6.
    uint32_t at = line * 256u + d - 4;
    uint16_t entry = (uint16_t)(c | e << 6);
    hw_frame_index[at] = entry;
    if (cyc_background_enabled) cyc_render_background_output(at, e, ppu.greyscale != 0);
    if (hw_zapper.port) hw_zapper_pixel(d - 4, line, entry);
}

void ppu_pixel_dot(bool visible) {
    const uint16_t d = ppu.dot;
    // Sprite shifters step on dots 1-256 even when the line isn't visible, but pixels are made
    // only on visible lines.
    if (d >= 1 && d <= 256) {
        if (visible) pixel_step();
        sprite_shift();
    }
    if (visible && d >= 4 && d <= 259) ppu_pixel_output();
}
