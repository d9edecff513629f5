// Picture unit (PPU), modelled at the level of its internal signals: one
// ppu_dot and one ppu_half_dot per picture dot, called by the master clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/clock.h"
#include "runtime/core/hints.h"

// The whole unit. The named fields come first, in the order of ppu_fields
// (the hash and the dump walk that table); the record is saved and copied
// whole, so its layout is fixed and has no implicit padding.
struct ppu_state {
    uint16_t scanline;          // 0-239 visible, 240 post-render, 241 vblank start, 261/311 pre-render
    uint16_t dot;               // 0-340
    uint8_t odd_frame;
    uint8_t skipped_dot;        // from the dot that replaced the skipped one until dot 2 of line 0
    uint8_t nmi_enable;         // $2000 bit 7
    uint8_t inc32;              // $2000 bit 2
    uint8_t sprite16;           // $2000 bit 5
    uint8_t sprite_table;       // $2000 bit 3
    uint8_t bg_table;           // $2000 bit 4
    uint8_t greyscale;          // effective $2001 bit 0
    uint8_t emphasis;           // effective $2001 bits 5-7 as 0-7
    uint8_t show_bg8;           // $2001 bit 1
    uint8_t show_spr8;          // $2001 bit 2
    uint8_t show_bg;            // effective $2001 bit 3
    uint8_t show_spr;           // effective $2001 bit 4
    uint8_t eval_bg;            // show_bg as fetch/evaluation sees it
    uint8_t eval_spr;
    uint8_t instant_bg;         // show_bg for the sprite-memory corruption logic
    uint8_t instant_spr;
    uint8_t render_count;       // dots since rendering was switched on, saturating at 5
    uint8_t w2001_value;
    uint8_t w2001_delay;
    uint8_t w2001_emph_delay;
    uint8_t w2001_oam_delay;
    uint8_t w2001_was_rendering;
    uint8_t w2005_value;
    uint8_t w2005_delay;
    uint8_t w2006_delay;
    uint8_t copy_v;
    uint8_t pad0[1];
    uint16_t w2006_value;
    uint16_t w2006_old_v;
    uint16_t v;                 // fine Y 12-14, nametable 10-11, coarse Y 5-9, coarse X 0-4
    uint16_t t;
    uint8_t fine_x;
    uint8_t addr_latch;         // shared $2005/$2006 write toggle
    uint8_t vblank;
    uint8_t s0hit;
    uint8_t s0hit_late;         // $2002 bit 6 as the CPU sees it
    uint8_t s0hit_pending1;
    uint8_t s0hit_pending2;
    uint8_t can_s0hit;
    uint8_t overflow;
    uint8_t overflow_late;      // $2002 bit 5 as the CPU sees it
    uint8_t vset;
    uint8_t vset_latch1;
    uint8_t vset_latch2;
    uint8_t vblank_pending;
    uint8_t read2002;
    uint8_t io_bus;             // open-bus latch of the register data bus
    uint64_t io_decay_clock;
    uint64_t io_decay_deadline[8];
    uint8_t read_buffer;
    uint8_t oam_addr;
    uint16_t vbus;              // picture bus: address bits 0-13, data in the low byte after a strobe
    uint8_t octal_latch;
    uint8_t ale;
    uint8_t rd;
    uint8_t wr;
    uint8_t rd_sr;
    uint8_t wr_sr;
    uint8_t rl[5];
    uint8_t wl[5];
    uint8_t pd_rb;
    uint8_t rd_ale;
    uint8_t wr_ale;
    uint8_t db_par;
    uint8_t tstep_latch;
    uint8_t blnk_latch;
    uint8_t pal_enable;
    uint8_t write_data;
    uint16_t par_chr;
    uint8_t fetch_data;
    uint8_t commit;             // 1 name, 2 attribute, 4 low plane, 8 high plane
    uint8_t lo_plane;
    uint8_t hi_plane;
    uint8_t attribute;
    uint8_t attr_latch;
    uint16_t bg_lo;
    uint16_t bg_hi;
    uint16_t attr_lo;
    uint16_t attr_hi;
    uint8_t oam2[32];
    uint8_t oam2_addr;
    uint8_t oam2_full;
    uint8_t oam2_reset;
    uint8_t eval_tick;
    uint8_t eval_wrapped;
    uint8_t eval_nine;
    uint8_t eval_odd_corrupt;
    uint8_t pad1[1];
    uint16_t sprite_row;
    uint8_t oam_buffer_in;
    uint8_t oam_buffer;
    uint8_t oam_latch;
    uint8_t spr_lo[8];
    uint8_t spr_hi[8];
    uint8_t spr_attr[8];
    uint8_t spr_x[8];
    uint8_t load_tile;
    uint8_t load_attr;
    uint8_t next_has_s0;
    uint8_t cur_has_s0;
    uint8_t oamc_disabled;
    uint8_t oamc_disabled_now;
    uint8_t oamc_pending;
    uint8_t oamc_index;
    uint8_t oamc_reenabled;
    uint8_t palc_disabled;
    uint8_t palc_v_left;
    uint8_t color[4];           // pixel pipe: stage 0 new colour, stage 3 output
    uint64_t io_decay_next;     // earliest pending decay deadline, all ones when none
    uint8_t oam[256];
    uint8_t palette[32];
    uint8_t ciram[4096];
};
static_assert(offsetof(ppu_state, w2006_value) == 32, "ppu_state layout");
static_assert(offsetof(ppu_state, io_decay_clock) == 56, "ppu_state layout");
static_assert(offsetof(ppu_state, read_buffer) == 128, "ppu_state layout");
static_assert(offsetof(ppu_state, oam2) == 172, "ppu_state layout");
static_assert(offsetof(ppu_state, sprite_row) == 212, "ppu_state layout");
static_assert(offsetof(ppu_state, color) == 260, "ppu_state layout");
static_assert(offsetof(ppu_state, io_decay_next) == 264, "ppu_state layout");
static_assert(offsetof(ppu_state, oam) == 272, "ppu_state layout");
static_assert(sizeof(ppu_state) == 4656, "ppu_state is saved whole");

extern ppu_state ppu;

// One row of ppu_fields: name, byte offset and size of a named field.
struct ppu_field {
    const char *name;
    uint64_t offset;
    uint64_t size;
};
enum : int { PPU_FIELD_COUNT = 109 };
extern const ppu_field ppu_fields[PPU_FIELD_COUNT];

// Per visible line: the scroll and control state at dot 1 of the line.
struct hw_frame_line {
    uint16_t v;
    uint8_t fine_x;
    uint8_t ctrl;   // sprite_table << 3 | bg_table << 4 | sprite16 << 5
    uint8_t mask;   // the $2001 layout of the effective display bits
    uint8_t pad0;
};
static_assert(sizeof(hw_frame_line) == 6, "hw_frame_line layout");

extern hw_frame_line hw_frame_lines[240];
// Colour number (bits 0-5) | output emphasis << 6, row-major 256 x 240.
extern uint16_t hw_frame_index[240 * 256];
// 1 where the background pixel was opaque.
extern uint8_t hw_frame_bg[240 * 256];

// Content write hook for mods: reg 7 ($2007) or 6 ($2006), picture address,
// CPU byte, address step 1 or 32.
typedef void (*cyc_ppu_write_hook_fn)(uint8_t reg, uint16_t addr, uint8_t value, uint8_t step);

// Clock side.
void ppu_dot();
void ppu_half_dot();
// n dots, each followed by its half dot: the same as n pairs of ppu_dot and
// ppu_half_dot, for a clock that lets the unit catch up in runs.
void ppu_run(uint32_t n);
bool is_blank();
// The number of upcoming dots certain not to change the NMI input, the
// frame-end stop or the observer stop, from the record alone (the lazy
// clock's deadline).
uint32_t ppu_quiet_dots();

// CPU side.
uint8_t ppu_read(uint16_t address);
void ppu_write(uint16_t address, uint8_t value);

// Machine side.
void ppu_power_on();
void ppu_state_reloaded();
uint64_t ppu_state_hash(uint64_t seed);
void ppu_state_dump(FILE *file);

// Host and mod interface.
const char *cyc_ppu_implementation();
void cyc_mod_set_ppu_write_hook(cyc_ppu_write_hook_fn fn);
hw_frame_line *cyc_frame_lines();
uint8_t *cyc_frame_bg_opaque();

// ---- Shared between the unit's own sources (not for other units) ----

// 0 = not yet decided, 1 = blank dots take the fast path, 2 = full dots.
// Dots of steady rendering take their own path whatever the value.
extern uint8_t dot_kind;
// 1 = the $2007 strobe chains are idle and their simulation is skipped.
extern uint8_t sm_rest;
extern cyc_ppu_write_hook_fn content_write_hook;

// Dot pipeline helpers.
uint8_t ppu_bus_read();                 // one picture-bus read at octal_latch | (vbus & $3F00)
uint16_t ppu_vertical_increment(uint16_t v);
// The pre-render line: 261 NTSC, 311 PAL.
inline uint16_t ppu_last_line() { return hw_region_timing.pal ? 311 : 261; }

// The palette entry addressed by v in $3F00-$3FFF, else entry 0.
inline uint8_t ppu_palette_index(uint16_t v) {
    if ((v & 0x3F00) != 0x3F00) return 0;
    return (v & 3) == 0 ? (uint8_t)(v & 0x0C) : (uint8_t)(v & 0x1F);
}

// Background fetch and shifters.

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
        case 0: ppu.vbus = (uint16_t)(0x2000 | (v & 0x0FFF)); break;
        case 2: ppu.vbus = (uint16_t)(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7)); break;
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
inline void ppu_commit_attribute() {
    const int s = (ppu.v & 2) + ((ppu.v >> 4) & 4);
    ppu.attribute = (ppu.fetch_data >> s) & 3;
}
// Commit of the high plane: the shifters take in the tile, and coarse X
// steps (into the next nametable past column 31).
inline void ppu_commit_high_plane() {
    ppu.hi_plane = ppu.fetch_data;
    ppu.bg_lo = (uint16_t)((ppu.bg_lo & 0xFF00) | ppu.lo_plane);
    ppu.bg_hi = (uint16_t)((ppu.bg_hi & 0xFF00) | ppu.hi_plane);
    ppu.attr_latch = ppu.attribute;
    if ((ppu.v & 0x1F) == 31)
        ppu.v = (uint16_t)((ppu.v & 0x7FE0) ^ 0x400);
    else
        ppu.v = (uint16_t)((ppu.v + 1) & 0x7FFF);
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

// Sprite evaluation, fetch and sprite-memory corruption.
void eval_clear(bool read_only);
void eval_objects(bool read_only);
void ppu_sprite_section();
// ppu_sprite_section on a visible or pre-render line while rendering runs
// steadily (evaluation on, no sprite-memory corruption armed, NTSC).
void ppu_sprite_section_steady(uint16_t line, uint16_t dot);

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
