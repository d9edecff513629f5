// Picture unit (PPU), modelled at the level of its internal signals: one
// ppu_dot and one ppu_half_dot per picture dot, called by the master clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/clock.h"
#include "runtime/core/record_fields.h"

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
using ppu_field = cyc_record_field;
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
// The next dot may take the fast path for blank dots: rendering off,
// nothing in flight, not a dot of the PAL sprite-memory refresh.
bool is_blank();
// The number of upcoming dots certain not to change the NMI input, the
// frame-end stop or the observer stop, from the record alone (the lazy
// clock's deadline).
uint32_t ppu_quiet_dots();
// A $2002 read while the unit lags behind the read's result: the number of
// dots it may lag (at most) for them to change neither the flags nor the
// open-bus bits the read returns, with the read clearing no vertical-blank
// flag, so that it can be answered from the record (ppu_status_value) and
// its effect applied when the unit reaches it (ppu_status_read_done); 0
// when it may not lag at all. The record alone decides it (half_pending:
// the last dot's half dot has still to run), so it holds while the record
// stays as it is. Lines after the current one count only as far as `need`
// dots; `more` (when given) tells whether a larger need may find more.
uint32_t ppu_status_hold_dots(bool half_pending, uint32_t need = UINT32_MAX, bool *more = nullptr);
uint8_t ppu_status_value(uint8_t vblank);
void ppu_status_read_done(uint8_t value);
// The same effect applied while the unit still has `dots` dots to run up to
// it, none of which sees the toggle or reaches an open-bus decay deadline:
// the decay clock is set back so that the catch-up brings it to the read.
void ppu_status_read_ahead_done(uint8_t value, uint32_t dots);
// A $2004 write while the unit lags `dots` dots behind it: when none of
// those dots can read or move sprite memory or its address and no open-bus
// bit decays on the way, the write is applied at once, its open-bus decay
// counted from the write's moment, and true returned.
bool ppu_oam_write_ahead(uint32_t dots, uint8_t value);
// A $2005 write while the unit lags `dots` dots behind it lands unseen when
// neither those dots nor the ones up to its landing read what it sets (the
// first of a pair: vertical-blank lines before the pre-render line; the
// second: any line before the pre-render line) and no write is still on its
// way. Such a write is applied at once, landing and all, its
// open-bus decay counted from the write's moment, unless an open-bus bit
// decays on the way (false, nothing changed).
bool ppu_scroll_write_unseen(uint32_t dots);
bool ppu_scroll_write_ahead(uint32_t dots, uint8_t value);
// A $2005 write on its way that lands at the start of the next dot, landed
// now, ahead of a lagging unit: nothing before that dot's start (at most
// the half dot before it) reads what the landing sets, the scroll, fine X
// and the toggle. False (nothing changed) when it lands later.
bool ppu_scroll_landing_ahead();

// A mod's content write hook is set (it runs inside $2006 and $2007 writes).
bool ppu_write_hook_set();

// CPU side.
uint8_t ppu_read(uint16_t address);
void ppu_write(uint16_t address, uint8_t value);

// Machine side.
void ppu_power_on();
void ppu_state_reloaded();
// True when a record from outside holds only values the unit can reach in
// its flags, latches, delays and positions in its tables (the frame position
// is the region's to check).
bool ppu_record_valid(const ppu_state &rec);
uint64_t ppu_state_hash(uint64_t seed);
void ppu_state_dump(FILE *file);

// Host and mod interface.
const char *cyc_ppu_implementation();
void cyc_mod_set_ppu_write_hook(cyc_ppu_write_hook_fn fn);
hw_frame_line *cyc_frame_lines();
uint8_t *cyc_frame_bg_opaque();
