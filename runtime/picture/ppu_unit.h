// Picture unit, shared between the unit's own sources (not for other
// units): the dot pipeline's helpers, the background fetch and shifters, the
// sprite slots and the pixel pipe.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/core/hints.h"
#include "runtime/picture/ppu.h"

// 0 = not yet decided, 1 = blank dots take the fast path, 2 = full dots.
// Dots of steady rendering take their own path whatever the value.
extern uint8_t dot_kind;
// 1 = the $2007 strobe chains are idle and their simulation is skipped.
extern uint8_t sm_rest;
extern cyc_ppu_write_hook_fn content_write_hook;

// Dot pipeline helpers.
uint8_t ppu_bus_read();                 // one picture-bus read at octal_latch | (vbus & $3F00)
uint16_t ppu_vertical_increment(uint16_t v);
// A byte reaching the scroll through $2005: the first write of the pair
// sets the coarse and fine horizontal scroll, the second the vertical.
inline void ppu_scroll_write_set(uint8_t b) {
    if (ppu.addr_latch == 0) {
        ppu.fine_x = b & 7;
        ppu.t = (uint16_t)((ppu.t & 0x7FE0) | (b >> 3));
    } else {
        ppu.t = (uint16_t)((ppu.t & 0x0C1F) | ((b & 7) << 12) | ((b & 0xF8) << 2));
    }
}
// A $2005 write's delayed part lands: the byte written, then the toggle
// flips.
inline void ppu_scroll_write_land() {
    ppu_scroll_write_set(ppu.w2005_value);
    ppu.addr_latch ^= 1;
}
// The pre-render line: 261 NTSC, 311 PAL.
inline uint16_t ppu_last_line() { return hw_region_timing.pal ? 311 : 261; }
// A PAL console refreshes sprite memory on lines 265-310: they evaluate
// and fetch sprites whatever the display bits say.
inline bool ppu_pal_refresh_line(uint16_t line) { return hw_region_timing.pal && line >= 265 && line <= 310; }
// The emphasis bits as the frame records them: a PAL console trades the red
// and green inputs.
inline uint8_t ppu_output_emphasis() {
    static const uint8_t traded[2][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 1, 3, 4, 6, 5, 7}};
    return traded[hw_region_timing.pal & 1][ppu.emphasis & 7];
}

// The palette entry addressed by v in $3F00-$3FFF, else entry 0.
inline uint8_t ppu_palette_index(uint16_t v) {
    if ((v & 0x3F00) != 0x3F00) return 0;
    return (v & 3) == 0 ? (uint8_t)(v & 0x0C) : (uint8_t)(v & 0x1F);
}

// Background fetch and shifters.

// The nametable and attribute addresses of the tile v points at.
inline uint16_t ppu_nametable_address(uint16_t v) { return (uint16_t)(0x2000 | (v & 0x0FFF)); }
inline uint16_t ppu_attribute_address(uint16_t v) {
    return (uint16_t)(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
}
// The two bits of an attribute byte for the quadrant v points at.
inline uint8_t ppu_attribute_bits(uint8_t byte, uint16_t v) {
    return (uint8_t)((byte >> ((v & 2) + ((v >> 4) & 4))) & 3);
}
// Coarse X steps, into the next nametable past column 31.
inline uint16_t ppu_coarse_x_step(uint16_t v) {
    return (v & 0x1F) == 31 ? (uint16_t)((v & 0x7FE0) ^ 0x400) : (uint16_t)((v + 1) & 0x7FFF);
}
// Pattern address of the tile in par_chr at the fine row of v.
inline uint16_t ppu_bg_pattern_base() {
    return (uint16_t)((ppu.bg_table ? 0x1000 : 0) | (ppu.par_chr & 0x0FF0) | ((ppu.v >> 12) & 7));
}
// Step k (0-7) of the eight-dot background fetch: even steps put the
// nametable, attribute, low-plane and high-plane addresses on the bus and
// return their low byte; odd steps read through Read and mark the byte for
// the commit at the half dot. Read is the bus read that fits the strobes.
template <uint8_t (*Read)()>
CYC_INLINE uint8_t ppu_bg_fetch_step(int k) {
    const uint16_t v = ppu.v;
    if (!(k & 1)) {
        switch (k) {
        case 0: ppu.vbus = ppu_nametable_address(v); break;
        case 2: ppu.vbus = ppu_attribute_address(v); break;
        case 4: ppu.vbus = ppu.par_chr = ppu_bg_pattern_base(); break;
        default: ppu.vbus = ppu.par_chr = (uint16_t)(ppu_bg_pattern_base() | 8); break;
        }
        return (uint8_t)ppu.vbus;
    }
    const uint16_t high = k == 1 ? (uint16_t)(0x2000 | (v & 0x0F00))
                        : k == 3 ? (uint16_t)(0x2300 | (v & 0x0C00))
                                 : (uint16_t)(ppu.par_chr & 0xFF00);
    ppu.vbus = (uint16_t)(high | ppu.octal_latch);
    ppu.fetch_data = Read();
    ppu.commit |= (uint8_t)(1u << (k >> 1));
    return ppu.fetch_data;
}
// Commit of the attribute byte: the two bits of the quadrant v points at.
inline void ppu_commit_attribute() { ppu.attribute = ppu_attribute_bits(ppu.fetch_data, ppu.v); }
// Commit of the high plane: the shifters take in the tile, and coarse X
// steps (into the next nametable past column 31).
inline void ppu_commit_high_plane() {
    ppu.hi_plane = ppu.fetch_data;
    ppu.bg_lo = (uint16_t)((ppu.bg_lo & 0xFF00) | ppu.lo_plane);
    ppu.bg_hi = (uint16_t)((ppu.bg_hi & 0xFF00) | ppu.hi_plane);
    ppu.attr_latch = ppu.attribute;
    ppu.v = ppu_coarse_x_step(ppu.v);
}
uint8_t bg_fetch();
void ppu_bg_outside_fetch();            // dot 0 and dots 337-340
void ppu_bg_commit();

// Background shift at the half dot: the low plane takes in 0, the high plane
// 1, the attribute registers the two bits of attr_latch.
// The four registers are adjacent 16-bit fields and shift as one word.
static_assert(offsetof(ppu_state, bg_hi) == offsetof(ppu_state, bg_lo) + 2 &&
                  offsetof(ppu_state, attr_lo) == offsetof(ppu_state, bg_lo) + 4 &&
                  offsetof(ppu_state, attr_hi) == offsetof(ppu_state, bg_lo) + 6,
              "background shifters are adjacent");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "background shifters are packed little-endian");
inline void ppu_bg_shift() {
    uint64_t w;
    __builtin_memcpy(&w, &ppu.bg_lo, 8);
    const uint64_t a = ppu.attr_latch;
    w = ((w << 1) & 0xFFFEFFFEFFFEFFFEull) | (1ull << 16) | ((a & 1) << 32) | (((a >> 1) & 1) << 48);
    __builtin_memcpy(&ppu.bg_lo, &w, 8);
}
// The four shifters packed as ppu_bg_shift packs them, after eight shifts
// with the attribute latch unchanged throughout.
inline uint64_t ppu_bg_shifted8(uint64_t w, uint8_t attr_latch) {
    const uint64_t a = attr_latch;
    return ((w << 8) & 0xFF00FF00FF00FF00ull) | (0xFFull << 16) | ((a & 1) ? 0xFFull << 32 : 0) |
           ((a & 2) ? 0xFFull << 48 : 0);
}

// Sprite evaluation, fetch and sprite-memory corruption.
void eval_clear(bool read_only);
void eval_objects(bool read_only);
void ppu_sprite_section();
// ppu_sprite_section on a visible or pre-render line while rendering runs
// steadily (evaluation on, no sprite-memory corruption armed).
void ppu_sprite_section_steady(uint16_t line, uint16_t dot);
// ppu_sprite_section on a PAL refresh line.
void ppu_sprite_refresh_dot();

// Pixel multiplexer and frame output.
inline void ppu_color_pipe_shift() {
    ppu.color[3] = ppu.color[2];
    ppu.color[2] = ppu.color[1];
    ppu.color[1] = ppu.color[0];
}
// Per byte of x: 1 where the byte is nonzero, else 0.
inline uint64_t ppu_nonzero_bytes(uint64_t x) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ((((x & low7) + low7) | x) >> 7) & 0x0101010101010101ull;
}
// Every nonzero sprite X counter decreases by 1.
inline void ppu_sprite_counters_step() {
    uint64_t x;
    __builtin_memcpy(&x, ppu.spr_x, 8);
    if (!x) return;
    x -= ppu_nonzero_bytes(x);
    __builtin_memcpy(ppu.spr_x, &x, 8);
}
// One pixel of the sprite slots: slots whose counter has run out shift their
// pattern bytes, the others count down. counting holds 1 in the bytes of the
// counting slots (ppu_nonzero_bytes of x, or 0 when every slot shifts).
inline void ppu_sprite_slots_step(uint64_t x, uint64_t lo, uint64_t hi, uint64_t counting) {
    const uint64_t shifting = ~(counting * 0xFF);
    const uint64_t keep7 = 0xFEFEFEFEFEFEFEFEull;
    lo = (lo & ~shifting) | ((lo << 1) & keep7 & shifting);
    hi = (hi & ~shifting) | ((hi << 1) & keep7 & shifting);
    x -= counting;
    __builtin_memcpy(ppu.spr_x, &x, 8);
    __builtin_memcpy(ppu.spr_lo, &lo, 8);
    __builtin_memcpy(ppu.spr_hi, &hi, 8);
}
// Any sprite slot still holds a counter or pattern bits.
inline bool ppu_sprites_loaded() {
    uint64_t x, lo, hi;
    __builtin_memcpy(&x, ppu.spr_x, 8);
    __builtin_memcpy(&lo, ppu.spr_lo, 8);
    __builtin_memcpy(&hi, ppu.spr_hi, 8);
    return (x | lo | hi) != 0;
}
// The pixel work of a full dot on a visible line or the pre-render line:
// the pixel step (dots 1-256, visible lines), the sprite shifters (dots
// 1-256) and the frame output (dots 4-259, visible lines).
void ppu_pixel_dot(bool visible);
void ppu_pixel_output();                // dots 4-259 of a visible line
// Palette corruption, carried out at a visible pixel while palc_disabled or
// palc_v_left is set; pixel is the chosen 2-bit pixel value (0 transparent).
void ppu_palette_corrupt(uint8_t pixel);

// Open-bus latch: refresh the decay deadlines of the bits in mask.
void ppu_io_refresh(uint8_t mask);
void ppu_io_decay_due();
// Once per dot: the decay clock runs while the latch is nonzero.
inline void ppu_io_decay_step() {
    if (ppu.io_bus && ++ppu.io_decay_clock == ppu.io_decay_next) ppu_io_decay_due();
}
