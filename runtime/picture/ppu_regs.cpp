// Picture unit: state record, the eight CPU-visible registers with their
// alignment-dependent delays, the open-bus latch and its decay, power-on,
// state hash and dump.
#include "runtime/picture/ppu_unit.h"
#include "runtime/picture/ppu_sprites.h"
#include "runtime/services/trace.h"

#include <cinttypes>
#include <cstring>

#include "runtime/cart/cart_ppu.h"
#include "runtime/core/clock.h"
#include "runtime/core/interp.h"
#include "runtime/core/run.h"
#include "runtime/core/sync.h"

ppu_state ppu;
uint8_t dot_kind;
uint8_t sm_rest;
cyc_ppu_write_hook_fn content_write_hook;

#define PPU_FIELD(name) CYC_RECORD_FIELD(ppu_state, name)
const ppu_field ppu_fields[PPU_FIELD_COUNT] = {
    PPU_FIELD(scanline), PPU_FIELD(dot), PPU_FIELD(odd_frame), PPU_FIELD(skipped_dot),
    PPU_FIELD(nmi_enable), PPU_FIELD(inc32), PPU_FIELD(sprite16), PPU_FIELD(sprite_table),
    PPU_FIELD(bg_table), PPU_FIELD(greyscale), PPU_FIELD(emphasis), PPU_FIELD(show_bg8),
    PPU_FIELD(show_spr8), PPU_FIELD(show_bg), PPU_FIELD(show_spr), PPU_FIELD(eval_bg),
    PPU_FIELD(eval_spr), PPU_FIELD(instant_bg), PPU_FIELD(instant_spr), PPU_FIELD(render_count),
    PPU_FIELD(w2001_value), PPU_FIELD(w2001_delay), PPU_FIELD(w2001_emph_delay),
    PPU_FIELD(w2001_oam_delay), PPU_FIELD(w2001_was_rendering), PPU_FIELD(w2005_value),
    PPU_FIELD(w2005_delay), PPU_FIELD(w2006_delay), PPU_FIELD(copy_v), PPU_FIELD(w2006_value),
    PPU_FIELD(w2006_old_v), PPU_FIELD(v), PPU_FIELD(t), PPU_FIELD(fine_x), PPU_FIELD(addr_latch),
    PPU_FIELD(vblank), PPU_FIELD(s0hit), PPU_FIELD(s0hit_late), PPU_FIELD(s0hit_pending1),
    PPU_FIELD(s0hit_pending2), PPU_FIELD(can_s0hit), PPU_FIELD(overflow), PPU_FIELD(overflow_late),
    PPU_FIELD(vset), PPU_FIELD(vset_latch1), PPU_FIELD(vset_latch2), PPU_FIELD(vblank_pending),
    PPU_FIELD(read2002), PPU_FIELD(io_bus), PPU_FIELD(io_decay_clock), PPU_FIELD(io_decay_deadline),
    PPU_FIELD(read_buffer), PPU_FIELD(oam_addr), PPU_FIELD(vbus), PPU_FIELD(octal_latch),
    PPU_FIELD(ale), PPU_FIELD(rd), PPU_FIELD(wr), PPU_FIELD(rd_sr), PPU_FIELD(wr_sr), PPU_FIELD(rl),
    PPU_FIELD(wl), PPU_FIELD(pd_rb), PPU_FIELD(rd_ale), PPU_FIELD(wr_ale), PPU_FIELD(db_par),
    PPU_FIELD(tstep_latch), PPU_FIELD(blnk_latch), PPU_FIELD(pal_enable), PPU_FIELD(write_data),
    PPU_FIELD(par_chr), PPU_FIELD(fetch_data), PPU_FIELD(commit), PPU_FIELD(lo_plane),
    PPU_FIELD(hi_plane), PPU_FIELD(attribute), PPU_FIELD(attr_latch), PPU_FIELD(bg_lo),
    PPU_FIELD(bg_hi), PPU_FIELD(attr_lo), PPU_FIELD(attr_hi), PPU_FIELD(oam2), PPU_FIELD(oam2_addr),
    PPU_FIELD(oam2_full), PPU_FIELD(oam2_reset), PPU_FIELD(eval_tick), PPU_FIELD(eval_wrapped),
    PPU_FIELD(eval_nine), PPU_FIELD(eval_odd_corrupt), PPU_FIELD(sprite_row), PPU_FIELD(oam_buffer_in),
    PPU_FIELD(oam_buffer), PPU_FIELD(oam_latch), PPU_FIELD(spr_lo), PPU_FIELD(spr_hi),
    PPU_FIELD(spr_attr), PPU_FIELD(spr_x), PPU_FIELD(load_tile), PPU_FIELD(load_attr),
    PPU_FIELD(next_has_s0), PPU_FIELD(cur_has_s0), PPU_FIELD(oamc_disabled),
    PPU_FIELD(oamc_disabled_now), PPU_FIELD(oamc_pending), PPU_FIELD(oamc_index),
    PPU_FIELD(oamc_reenabled), PPU_FIELD(palc_disabled), PPU_FIELD(palc_v_left), PPU_FIELD(color),
};
#undef PPU_FIELD

// Dots until an open-bus bit that is no longer driven reads back as 0.
static const uint64_t IO_DECAY_DOTS = 1786830;

// Display-bit and sprite-memory-check delays of a $2001 write, by NTSC
// CPU/picture alignment.
static const uint8_t MASK_DELAY[4] = {2, 2, 3, 2};
static const uint8_t OAM_DELAY[4] = {2, 3, 3, 2};

static const uint8_t POWER_ON_PALETTE[32] = {
    0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x20, 0x00, 0x08, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
};

static void io_next_from(uint64_t now) {
    uint64_t next = UINT64_MAX;
    for (int i = 0; i < 8; i++) {
        uint64_t d = ppu.io_decay_deadline[i];
        if (d > now && d < next) next = d;
    }
    ppu.io_decay_next = next;
}

void ppu_io_refresh(uint8_t mask) {
    const uint64_t now = ppu.io_decay_clock;
    const uint64_t deadline = now > UINT64_MAX - IO_DECAY_DOTS ? UINT64_MAX : now + IO_DECAY_DOTS;
    // The refreshed bits' deadline lies ahead (all ones counts as none), so
    // the earliest is it or an untouched bit's still to come.
    uint64_t next = mask ? deadline : UINT64_MAX;
    if (mask == 0xFF) {
        for (uint64_t &d : ppu.io_decay_deadline) d = deadline;
        ppu.io_decay_next = next;
        return;
    }
    for (int i = 0; i < 8; i++) {
        if (mask & (1u << i)) {
            ppu.io_decay_deadline[i] = deadline;
        } else {
            const uint64_t d = ppu.io_decay_deadline[i];
            if (d > now && d < next) next = d;
        }
    }
    ppu.io_decay_next = next;
}

// A decay deadline was reached: the bits due return to 0.
void ppu_io_decay_due() {
    uint64_t now = ppu.io_decay_clock;
    for (int i = 0; i < 8; i++)
        if (ppu.io_decay_deadline[i] == now) ppu.io_bus &= (uint8_t)~(1u << i);
    io_next_from(now);
}

static bool rendering_on() { return ppu.show_bg | ppu.show_spr; }

// The hook runs inside the CPU's write cycle.
static void apply_hook(uint8_t reg, uint16_t addr, uint8_t value) {
    if (!content_write_hook || hw_isolated) return;
    const cyc_cpu_callback_scope inside;
    content_write_hook(reg, addr & 0x3FFF, value, ppu.inc32 ? 32 : 1);
}

uint8_t ppu_status_value(uint8_t vblank) {
    return (uint8_t)(vblank << 7 | ppu.s0hit_late << 6 | ppu.overflow_late << 5 | (ppu.io_bus & 0x1F));
}

void ppu_status_read_done(uint8_t value) {
    ppu.addr_latch = 0;
    ppu.io_bus = value;
    ppu_io_refresh(0xE0);
    dot_kind = 0;
}

// The open-bus latch takes `value` (refreshing the bits in mask) at a moment
// the unit reaches after `dots` more dots, none of them at a decay deadline.
// The decay clock counts the dots that pass while the latch holds a bit: it
// is set back by the dots still to run with the new value, so the catch-up
// brings it to where it stands at that moment.
static void io_latch_ahead(uint8_t value, uint8_t mask, uint32_t dots) {
    const uint64_t at = ppu.io_decay_clock + (ppu.io_bus ? dots : 0);
    ppu.io_bus = value;
    ppu.io_decay_clock = at;
    ppu_io_refresh(mask);
    ppu.io_decay_clock = at - (value ? dots : 0);
}

void ppu_status_read_ahead_done(uint8_t value, uint32_t dots) {
    io_latch_ahead(value, 0xE0, dots);
    ppu.addr_latch = 0;
    dot_kind = 0;
}

// Bytes of sprite memory that an evaluation on `line` (a visible line)
// would take for a Y in range: line - h < Y <= line. Byte-wide arithmetic
// lets the count run on vector registers.
static unsigned sprite_bytes_in_range(uint32_t line) {
    const uint8_t h = ppu.sprite16 ? 16 : 8, l = (uint8_t)line;
    unsigned n = 0;
    // Byte counters over 128 bytes at a time cannot wrap.
    for (int half = 0; half < 256; half += 128) {
        uint8_t c = 0;
        for (int i = half; i < half + 128; i++) {
            const uint8_t y = ppu.oam[i];
            c = (uint8_t)(c + (uint8_t)(((uint8_t)(l - y) < h) & (y <= l)));
        }
        n += c;
    }
    return n;
}

// Sprites whose Y byte (the first of each record) is in range of an
// evaluation on `line`, as sprite_bytes_in_range counts.
static unsigned sprite_ys_in_range(uint32_t line) {
    const uint8_t h = ppu.sprite16 ? 16 : 8, l = (uint8_t)line;
    // Counts by byte position in 16-byte rows (16 at most each), so that
    // the rows run on vector registers; the Y bytes sit at positions 0, 4,
    // 8 and 12.
    uint8_t c[16] = {};
    for (int i = 0; i < 256; i += 16) {
        for (int k = 0; k < 16; k++) {
            const uint8_t y = ppu.oam[i + k];
            c[k] = (uint8_t)(c[k] + (uint8_t)(((uint8_t)(l - y) < h) & (y <= l)));
        }
    }
    return (unsigned)c[0] + c[4] + c[8] + c[12];
}

uint32_t ppu_status_hold_dots(bool half_pending, uint32_t need, bool *more) {
    if (more) *more = false;
    // No flag set to clear, no late copy or hit on its way, and no delayed
    // write in flight that reads the toggle or moves the display bits.
    if (ppu.vblank | ppu.read2002 | ppu.s0hit_pending1 | ppu.s0hit_pending2 | ppu.w2005_delay | ppu.w2001_delay |
        ppu.w2001_oam_delay | ppu.eval_odd_corrupt)
        return 0;
    if (ppu.s0hit_late != ppu.s0hit || ppu.overflow_late != ppu.overflow) return 0;
    uint32_t hold = UINT32_MAX;
    // Open-bus bits 0-4 reach no decay deadline.
    if (ppu.io_bus) {
        const uint64_t to_deadline = ppu.io_decay_next - ppu.io_decay_clock;
        if (to_deadline <= UINT32_MAX) hold = to_deadline ? (uint32_t)to_deadline - 1 : 0;
    }
    const uint32_t line = ppu.scanline, from = ppu.dot;
    // Lines 240 up to the pre-render line's clear (which the lazy clock's
    // deadline keeps ahead) neither hit nor evaluate sprites, but for the
    // PAL refresh lines, whose evaluation compares the whole line number:
    // only tall sprites (Y 250 and up) come within range, on lines 265-270.
    if (line >= 240 && line < ppu_last_line()) {
        if (hw_region_timing.pal && !ppu.overflow && ppu.sprite16 && line <= 270) {
            const uint32_t at = line * 341u + from, refresh = 265u * 341u;
            const uint32_t before = at < refresh ? refresh - 1 - at : 0;
            if (before < hold) hold = before;
        }
        return hold;
    }
    const bool rendering = ppu.show_bg | ppu.show_spr | ppu.eval_bg | ppu.eval_spr | ppu.instant_bg | ppu.instant_spr;
    if (!rendering) return hold;
    // A hit needs a visible pixel (dots 1-256) with sprite 0 on the line and
    // none earlier in the frame; the overflow flag an evaluation step (dots
    // 65-256). The pre-render line's clear lies beyond the deadline. Within
    // the line: up to dot 340.
    const uint32_t in_line = 340u - from;
    const unsigned h = ppu.sprite16 ? 16u : 8u;
    // No sprite-memory corruption on its way; rendering held as it is.
    const bool uncorrupted = !(ppu.oamc_disabled | ppu.oamc_disabled_now | ppu.oamc_pending | ppu.oamc_reenabled);
    const uint8_t mask = ppu.show_bg | ppu.show_spr << 1;
    const bool steady = mask && mask == (ppu.eval_bg | ppu.eval_spr << 1) &&
                        mask == (ppu.instant_bg | ppu.instant_spr << 1) && uncorrupted;
    uint32_t s0_holds = UINT32_MAX;
    bool next_s0 = false;
    if (ppu.can_s0hit) {
        s0_holds = in_line;
        if (ppu.cur_has_s0 && from <= 256) {
            // Sprite 0 sits in slot 0, whose counter runs down one a dot and
            // whose pattern bits then come up one a dot: no hit before the
            // dot of its first opaque bit, and none on the line where that
            // dot lies past 255. (Line 0's skipped dot compares slot 0
            // without its counter.)
            if (ppu.skipped_dot || (line == 0 && from < 2)) return 0;
            const unsigned pattern = ppu.spr_lo[0] | ppu.spr_hi[0];
            const uint32_t first = pattern ? from + 1u + ppu.spr_x[0] + (uint32_t)__builtin_clz(pattern) - 24u : 256u;
            if (first <= 255) s0_holds = first - 1u - from;
        }
        // Whether the next line shows sprite 0 is known past the
        // evaluation's first record (dot 66); before it, with rendering
        // held, that record is the Y byte at the sprite address, which
        // nothing moves before dot 65.
        next_s0 = from > 66 ? ppu.next_has_s0 != 0
                  : from < 65 && steady ? (uint16_t)(line - ppu.oam[ppu.oam_addr]) < h
                                        : true;
    }
    uint32_t flag_holds = UINT32_MAX;
    if (!ppu.overflow) {
        // Within the line, no evaluation step comes before dot 64 or after
        // 257.
        flag_holds = from > 257 ? in_line : from < 64 ? 63u - from : 0;
        if (line < 240 && uncorrupted) {
            // An evaluation sets the flag only with the secondary memory
            // full, and it fills only by finding Y bytes in range, each read
            // once, at whatever alignment it runs: one for each sprite slot
            // the secondary index has still to pass. That is all eight after
            // the index's reset, but fewer where the clear stepped it on with
            // rendering switched off again before the reset. Otherwise, with
            // the evaluation running steadily (the mask, its evaluation and
            // corruption copies alike and settled), the dots' own
            // evaluation, on a copy, tells.
            const unsigned slots_left = (32u - (ppu.oam2_addr & 31u) + 3u) / 4u;
            if (!ppu.oam2_full && sprite_bytes_in_range(line) < slots_left) {
                flag_holds = in_line;
            } else if (steady) {
                const uint32_t set_at = ppu_sprite_overflow_set_dot((uint16_t)line, (uint16_t)(from + 1), half_pending);
                const uint32_t before = set_at ? set_at - 1 - from : in_line;
                if (before > flag_holds) flag_holds = before;
            }
        }
    }
    if (s0_holds == UINT32_MAX && flag_holds == UINT32_MAX) return hold;
    uint32_t holds = s0_holds < flag_holds ? s0_holds : flag_holds;
    if (holds >= in_line && line < 239) {
        // The whole line keeps both flags: so do the next two visible lines,
        // as far as the read needs, each that does not show sprite 0 and
        // whose evaluation finds fewer than eight sprites. With rendering
        // held, an evaluation that starts at sprite 0 reads whole records'
        // Y bytes until it has found eight; the sprite fetch leaves the
        // address at 0 (the next line's evaluation starts where its dots up
        // to 320 leave it), and each evaluation decides from the Y byte it
        // starts at whether the line after it shows sprite 0.
        holds = in_line;
        const uint8_t next_start = from < 320 ? 0 : ppu.oam_addr;
        for (uint32_t m = line + 1; m <= line + 2 && m <= 239; ++m) {
            if (holds >= need || holds >= hold) {
                if (more) *more = holds < hold;
                break;
            }
            const bool s0 = m == line + 1
                                ? next_s0
                                : ppu.can_s0hit && (!steady || (uint16_t)(line + 1 - ppu.oam[next_start]) < h);
            if (s0 || (!ppu.overflow && !(steady && (m > line + 1 || next_start == 0) && sprite_ys_in_range(m) < 8)))
                break;
            holds += 341u;
        }
    }
    return holds < hold ? holds : hold;
}

uint8_t ppu_read(uint16_t address) {
    dot_kind = 0;
    uint8_t value;
    switch (address & 7) {
    case 2: {
        uint8_t vb = ppu.vblank;
        ppu.read2002 = 1;
        hw_clock_run_ticks(7);
        value = ppu_status_value(vb);
        ppu_status_read_done(value);
        break;
    }
    case 4:
        hw_clock_run_ticks(7);
        if ((rendering_on() && ppu.scanline < 240) || ppu_pal_refresh_line(ppu.scanline))
            value = ppu.oam_latch;
        else
            value = ppu.oam[ppu.oam_addr];
        ppu.io_bus = value;
        ppu_io_refresh(0xFF);
        break;
    case 7:
        hw_cart_ppu_data_read();
        if ((ppu.vbus & 0x3F00) == 0x3F00) {
            value = ppu.palette[ppu_palette_index(ppu.v | 0x3F00)] & (ppu.greyscale ? 0x30 : 0x3F);
            value |= ppu.io_bus & 0xC0;
        } else {
            value = ppu.read_buffer;
        }
        ppu.io_bus = value;
        ppu_io_refresh(0xFF);
        hw_clock_run_ticks(7);
        ppu.rd_sr = 1;
        sm_rest = 0;
        break;
    default:
        value = ppu.io_bus;
        break;
    }
    dot_kind = 0;
    return value;
}

// A $2004 write that reaches sprite memory: the attribute byte keeps only
// the bits that exist.
static void oam_data_write(uint8_t value) {
    ppu.oam[ppu.oam_addr] = (ppu.oam_addr & 3) == 2 ? (uint8_t)(value & 0xE3) : value;
    ppu.oam_addr++;
}

// An open-bus bit the latch holds decays within the next `dots` dots.
static bool decay_within(uint32_t dots) {
    return ppu.io_bus && ppu.io_decay_next - ppu.io_decay_clock <= dots;
}

bool ppu_oam_write_ahead(uint32_t dots, uint8_t value) {
    // Vertical-blank lines before the pre-render line neither evaluate nor
    // fetch sprites; a display-bit change or a sprite-memory corruption on
    // its way could reach them.
    if (ppu.scanline < 240 || ppu.scanline >= ppu_last_line()) return false;
    // Nor do PAL lines before the refresh lines, which read sprite memory and
    // move its address from line 265 on.
    if (hw_region_timing.pal && ppu.scanline * 341u + ppu.dot + dots >= 265u * 341u) return false;
    if (ppu.w2001_delay | ppu.w2001_oam_delay | ppu.oamc_disabled | ppu.oamc_disabled_now | ppu.oamc_pending |
        ppu.oamc_reenabled)
        return false;
    if (decay_within(dots)) return false;
    dot_kind = 0;
    io_latch_ahead(value, 0xFF, dots);
    oam_data_write(value);
    return true;
}

// The delayed part of a $2005 write lands this many dots after it.
static uint8_t scroll_write_delay() {
    return (!hw_region_timing.pal && (hw.align & 3) == 2) ? 2 : 1;
}

bool ppu_scroll_write_unseen(uint32_t dots) {
    // The scroll reaches the picture through fine X on visible pixels and
    // through t's copies into v on rendered lines: its horizontal half at
    // dot 257, its vertical half on the pre-render line. The first write of
    // a pair sets fine X and the horizontal half, which of the lines before
    // the pre-render line only the vertical-blank ones leave unread; the
    // second sets the vertical half alone. The landing's own dot counts too.
    if (ppu.scanline >= ppu_last_line() || (ppu.scanline < 240 && !ppu.addr_latch)) return false;
    if (ppu.scanline * 341u + ppu.dot + dots + scroll_write_delay() >= ppu_last_line() * 341u) return false;
    return !(ppu.w2005_delay | ppu.w2006_delay | ppu.copy_v);
}

bool ppu_scroll_write_ahead(uint32_t dots, uint8_t value) {
    if (decay_within(dots)) return false;
    dot_kind = 0;
    io_latch_ahead(value, 0xFF, dots);
    // What the write sets at once (from the bus's previous value) the
    // landing sets again from the byte written.
    ppu.w2005_value = value;
    ppu_scroll_write_land();
    return true;
}

bool ppu_scroll_landing_ahead() {
    if (ppu.w2005_delay != 1) return false;
    ppu.w2005_delay = 0;
    ppu_scroll_write_land();
    return true;
}

static void write_2001(uint8_t value) {
    bool was_rendering = rendering_on();
    bool pal = hw_region_timing.pal;
    uint8_t align = hw.align & 3;
    bool rendered_line = ppu.scanline < 241 || ppu.scanline == ppu_last_line();
    ppu.w2001_delay = pal ? 2 : MASK_DELAY[align];
    ppu.w2001_oam_delay = pal ? 2 : OAM_DELAY[align];
    ppu.w2001_was_rendering = was_rendering;
    ppu.instant_bg = ppu.show_bg;
    ppu.instant_spr = ppu.show_spr;
    bool turns_on = (value & 0x18) != 0;
    if (!turns_on && was_rendering && rendered_line) {
        ppu.oamc_disabled_now = 1;
        if ((ppu.dot & 6) == 0 && ppu.dot < 251 && (ppu.v & 0x3C00) == 0x3C00) ppu.palc_disabled = 1;
    }
    if (turns_on && !was_rendering && rendered_line && ppu.oamc_pending && (align == 1 || align == 2))
        ppu.oamc_reenabled = 1;
    if (align == 0 || align == 3) {
        // The previous CPU bus value reaches greyscale and blue emphasis first.
        ppu.greyscale = hw.data_bus & 1;
        ppu.emphasis = (uint8_t)((ppu.emphasis & 3) | ((hw.data_bus >> 5) & 4));
    }
    ppu.emphasis = (uint8_t)((ppu.emphasis & 4) | ((value >> 5) & 3));
    ppu.w2001_emph_delay = 2;
    ppu.w2001_value = value;
}

void ppu_write(uint16_t address, uint8_t value) {
    dot_kind = 0;
    ppu.io_bus = value;
    ppu_io_refresh(0xFF);
    bool pal = hw_region_timing.pal;
    switch (address & 7) {
    case 0:
        ppu.t = (uint16_t)((ppu.t & ~0x0C00) | ((hw.data_bus & 3) << 10));
        hw_clock_run_ticks(2);
        ppu.nmi_enable = (value >> 7) & 1;
        ppu.inc32 = (value >> 2) & 1;
        ppu.sprite16 = (value >> 5) & 1;
        ppu.sprite_table = (value >> 3) & 1;
        ppu.bg_table = (value >> 4) & 1;
        ppu.t = (uint16_t)((ppu.t & ~0x0C00) | ((value & 3) << 10));
        break;
    case 1:
        write_2001(value);
        break;
    case 2:
        break;
    case 3:
        ppu.oam_addr = value;
        break;
    case 4:
        if (ppu_pal_refresh_line(ppu.scanline) ||
            (rendering_on() && (ppu.scanline < 240 || ppu.scanline == ppu_last_line()))) {
            ppu.oam_addr = (uint8_t)((ppu.oam_addr & 0xFC) + 4);
        } else {
            oam_data_write(value);
        }
        break;
    case 5: {
        ppu.w2005_delay = scroll_write_delay();
        ppu.w2005_value = value;
        // The previous bus value lands first; the delayed write applies the
        // real byte the same way and toggles the latch.
        ppu_scroll_write_set(hw.data_bus);
        break;
    }
    case 6:
        if (ppu.addr_latch == 0) {
            ppu.t = (uint16_t)(((value & 0x3F) << 8) | (ppu.t & 0xFF));
            ppu.addr_latch = 1;
        } else {
            ppu.t = (uint16_t)((ppu.t & 0x7F00) | value);
            apply_hook(6, ppu.t, value);
            ppu.w2006_value = ppu.t;
            ppu.w2006_old_v = ppu.v;
            ppu.w2006_delay = (!pal && (hw.align & 3) == 2) ? 5 : 4;
            ppu.addr_latch = !ppu.addr_latch;
        }
        break;
    case 7:
        apply_hook(7, ppu.v, value);
        ppu.write_data = value;
        hw_clock_run_ticks(7);
        ppu.wr_sr = 1;
        sm_rest = 0;
        break;
    }
    dot_kind = 0;
}

// Dot distance from the current position to (line, dot): the number of dots
// after which the position is there, a whole frame when it is there now.
static uint32_t dots_until(uint32_t from, uint32_t line, uint32_t dot, uint32_t frame) {
    const uint32_t to = line * 341 + dot;
    const uint32_t k = (to + frame - from) % frame;
    return k ? k : frame;
}

uint32_t ppu_quiet_dots() {
    // The vertical-blank flag moves through vblank_pending, vset and the
    // vset latches around line 241, and a $2002 read clears it one dot
    // later: only with that chain at rest does the flag hold still.
    if (ppu.vblank_pending || ppu.vset || !ppu.vset_latch1 || ppu.vset_latch2 || ppu.read2002) return 0;
    if (hw_extra_timing.scanlines || hw_extra_timing.active) return 0;
    const uint32_t last = ppu_last_line();
    if (ppu.scanline > last || ppu.dot > 340) return 0;
    const uint32_t frame = (last + 1) * 341;
    const uint32_t from = ppu.scanline * 341u + ppu.dot;
    // The flag is set at line 241 (the frame-end stop falls there too) and
    // cleared at dot 1 of the pre-render line; the observer stops at dot 0
    // of its line.
    uint32_t k = dots_until(from, 241, 0, frame);
    const uint32_t clear = dots_until(from, last, 1, frame);
    if (clear < k) k = clear;
    if (hw_observe_line >= 0 && (uint32_t)hw_observe_line <= last) {
        const uint32_t observe = dots_until(from, (uint32_t)hw_observe_line, 0, frame);
        if (observe < k) k = observe;
    }
    // The k-th dot reaches the event; an odd frame may drop dot 0 of line 0
    // on the way, and two more dots are kept as a margin.
    const uint32_t lost = from + k >= frame ? 1 : 0;
    const uint32_t keep = 1 + lost + 2;
    return k > keep ? k - keep : 0;
}

void ppu_power_on() {
    memset(&ppu, 0, sizeof ppu);
    sm_rest = 0;
    dot_kind = 0;
    ppu.io_decay_next = UINT64_MAX;
    ppu.odd_frame = 1;
    memset(ppu.oam2, 0xFF, sizeof ppu.oam2);
    // The $2007 strobe chains start idle (stages 1 and 3 high); an all-zero
    // chain would fire a write and a read pulse of its own at the first dots.
    ppu.rl[1] = ppu.rl[3] = 1;
    ppu.wl[1] = ppu.wl[3] = 1;
    for (int i = 0; i < 2048; i++) ppu.ciram[i] = (((i >> 1) ^ (i >> 4)) & 1) == 0 ? 0xF0 : 0x0F;
    memcpy(ppu.palette, POWER_ON_PALETTE, sizeof ppu.palette);
    memset(hw_frame_index, 0, sizeof hw_frame_index);
    memset(hw_frame_lines, 0, sizeof hw_frame_lines);
    memset(hw_frame_bg, 0, sizeof hw_frame_bg);
}

#define PPU_BOUND(f, max) CYC_RECORD_BOUND(ppu_state, f, max)
// Every value the unit can leave in these bytes: flags and strobe-chain
// stages 0 or 1; emphasis is 3 bits, fine X 3; the delays of a $2001 write
// (display bits 3, emphasis 2, sprite-memory check 3), a $2005 write (2)
// and a $2006 write (5) start at most there and count down; the render
// count saturates at 5; the secondary index runs 0-31 and the corruption
// index 0-32, the evaluation step 0-3 and the index reset 3 down to 0; the
// fetch commits are four bits; the pixel pipe holds colour numbers.
static const cyc_record_bound ppu_bounds[] = {
    PPU_BOUND(odd_frame, 1),
    PPU_BOUND(skipped_dot, 1),
    PPU_BOUND(nmi_enable, 1),
    PPU_BOUND(inc32, 1),
    PPU_BOUND(sprite16, 1),
    PPU_BOUND(sprite_table, 1),
    PPU_BOUND(bg_table, 1),
    PPU_BOUND(greyscale, 1),
    PPU_BOUND(emphasis, 7),
    PPU_BOUND(show_bg8, 1),
    PPU_BOUND(show_spr8, 1),
    PPU_BOUND(show_bg, 1),
    PPU_BOUND(show_spr, 1),
    PPU_BOUND(eval_bg, 1),
    PPU_BOUND(eval_spr, 1),
    PPU_BOUND(instant_bg, 1),
    PPU_BOUND(instant_spr, 1),
    PPU_BOUND(render_count, 5),
    PPU_BOUND(w2001_delay, 3),
    PPU_BOUND(w2001_emph_delay, 2),
    PPU_BOUND(w2001_oam_delay, 3),
    PPU_BOUND(w2001_was_rendering, 1),
    PPU_BOUND(w2005_delay, 2),
    PPU_BOUND(w2006_delay, 5),
    PPU_BOUND(copy_v, 1),
    PPU_BOUND(fine_x, 7),
    PPU_BOUND(addr_latch, 1),
    PPU_BOUND(vblank, 1),
    PPU_BOUND(s0hit, 1),
    PPU_BOUND(s0hit_late, 1),
    PPU_BOUND(s0hit_pending1, 1),
    PPU_BOUND(s0hit_pending2, 1),
    PPU_BOUND(can_s0hit, 1),
    PPU_BOUND(overflow, 1),
    PPU_BOUND(overflow_late, 1),
    PPU_BOUND(vset, 1),
    PPU_BOUND(vset_latch1, 1),
    PPU_BOUND(vset_latch2, 1),
    PPU_BOUND(vblank_pending, 1),
    PPU_BOUND(read2002, 1),
    PPU_BOUND(ale, 1),
    PPU_BOUND(rd, 1),
    PPU_BOUND(wr, 1),
    PPU_BOUND(rd_sr, 1),
    PPU_BOUND(wr_sr, 1),
    PPU_BOUND(rl, 1),
    PPU_BOUND(wl, 1),
    PPU_BOUND(pd_rb, 1),
    PPU_BOUND(rd_ale, 1),
    PPU_BOUND(wr_ale, 1),
    PPU_BOUND(db_par, 1),
    PPU_BOUND(tstep_latch, 1),
    PPU_BOUND(blnk_latch, 1),
    PPU_BOUND(pal_enable, 1),
    PPU_BOUND(commit, 15),
    PPU_BOUND(oam2_addr, 31),
    PPU_BOUND(oam2_full, 1),
    PPU_BOUND(oam2_reset, 3),
    PPU_BOUND(eval_tick, 3),
    PPU_BOUND(eval_wrapped, 1),
    PPU_BOUND(eval_nine, 1),
    PPU_BOUND(eval_odd_corrupt, 1),
    PPU_BOUND(next_has_s0, 1),
    PPU_BOUND(cur_has_s0, 1),
    PPU_BOUND(oamc_disabled, 1),
    PPU_BOUND(oamc_disabled_now, 1),
    PPU_BOUND(oamc_pending, 1),
    PPU_BOUND(oamc_index, 32),
    PPU_BOUND(oamc_reenabled, 1),
    PPU_BOUND(palc_disabled, 1),
    PPU_BOUND(palc_v_left, 1),
    PPU_BOUND(color, 0x3F),
};
#undef PPU_BOUND

bool ppu_record_valid(const ppu_state &rec) {
    return cyc_record_within(&rec, ppu_bounds, sizeof ppu_bounds / sizeof ppu_bounds[0]);
}

void ppu_state_reloaded() {
    sm_rest = 0;
    dot_kind = 0;
}

uint64_t ppu_state_hash(uint64_t seed) { return cyc_record_hash(&ppu, ppu_fields, PPU_FIELD_COUNT, seed); }

void ppu_state_dump(FILE *file) { cyc_record_dump(file, "ppu", &ppu, ppu_fields, PPU_FIELD_COUNT); }

const char *cyc_ppu_implementation() { return "LLE"; }

void cyc_mod_set_ppu_write_hook(cyc_ppu_write_hook_fn fn) { content_write_hook = fn; }

bool ppu_write_hook_set() { return content_write_hook != nullptr; }

hw_frame_line *cyc_frame_lines() { return hw_frame_lines; }

uint8_t *cyc_frame_bg_opaque() { return hw_frame_bg; }
