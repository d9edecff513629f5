// Picture unit: the clocked core. One ppu_dot and one ppu_half_dot per dot:
// frame timing, vertical blank, the delayed register effects, the $2007
// strobe machinery, picture-memory reads and writes, and the fast path for
// dots that need no rendering work.
#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_ppu.h"
#include "runtime/core/clock.h"
#include "runtime/core/hints.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu.h"
#include "runtime/picture/ppu_sprites.h"

hw_frame_line hw_frame_lines[240];
uint16_t hw_frame_index[240 * 256];
uint8_t hw_frame_bg[240 * 256];

static inline bool rendering_on() { return (ppu.show_bg | ppu.show_spr) != 0; }

static inline bool pal_refresh_line() {
    return hw_region_timing.pal && ppu.scanline >= 265 && ppu.scanline <= 310;
}

uint16_t ppu_vertical_increment(uint16_t v) {
    if ((v & 0x7000) != 0x7000) return (uint16_t)((v + 0x1000) & 0x7FFF);
    v &= 0x0FFF;
    uint16_t coarse_y = (v >> 5) & 31;
    if (coarse_y == 29) {
        coarse_y = 0;
        v ^= 0x0800;
    } else if (coarse_y == 31) {
        coarse_y = 0;
    } else {
        coarse_y++;
    }
    return (uint16_t)(((v & ~0x03E0) | (coarse_y << 5)) & 0x7FFF);
}

// ---- Picture memory ----

// Index into the CHR data for a pattern address through the slot map.
static inline uint32_t chr_index(uint16_t addr, int slot) {
    return hw_cart_chr_wrap(hw_cart.chr_off[slot] | (addr & 0x3FFu));
}

static inline uint32_t ciram_index(uint16_t addr) { return hw_cart_nt_index_fast(addr) & 0xFFF; }

static void pattern_write(uint16_t addr, uint8_t value) {
    int slot = (addr >> 10) & 7;
    if (hw_cart.chr_ciram_mask & (1u << slot)) {
        ppu.ciram[((addr & 0x3FFu) | hw_cart.chr_off[slot]) & 0xFFF] = value;
    } else if (hw_cart.chr_writable[slot] && hw_cart.chr_data) {
        uint32_t index = chr_index(addr, slot);
        if (index < hw_cart_chr_alloc) hw_cart.chr_data[index] = value;
    }
}

// One picture-bus read at octal_latch | (vbus & $3F00) with the read strobe
// rd and the write strobe wr; callers with known strobes get it specialised.
static CYC_INLINE uint8_t bus_read(bool rd, bool wr) {
    uint16_t addr = (uint16_t)(ppu.octal_latch | (ppu.vbus & 0x3F00));
    uint8_t low = (uint8_t)ppu.vbus;
    uint8_t result;
    if (ppu.vbus & 0x2000) {
        uint8_t value = low;
        if (hw_cart_nt_fetch(addr, rd, value))
            result = value;
        else
            result = ppu.ciram[ciram_index(addr)];
    } else {
        int slot = (ppu.vbus >> 10) & 7;
        if (hw_cart.chr_ciram_mask & (1u << slot)) {
            uint32_t i = ((addr & 0x3FFu) | hw_cart.chr_off[slot]) & 0xFFF;
            result = rd ? ppu.ciram[i] : low;
            if (wr) ppu.ciram[i] = low;
        } else {
            result = rd ? hw_cart_chr_fetch(addr) : low;
            // A fetch while the write strobe is still active stores the
            // low address byte on the shared lines.
            if (wr) pattern_write(addr, low);
        }
    }
    ppu.vbus = (uint16_t)((ppu.vbus & 0xFF00) | result);
    return result;
}

uint8_t ppu_bus_read() { return bus_read(ppu.rd != 0, ppu.wr != 0); }

// The byte of a $2007 write, at the write pulse.
static void bus_write_data() {
    uint16_t vb = ppu.vbus;
    uint8_t data = ppu.write_data;
    if ((vb & 0x3F00) == 0x3F00) {
        ppu.palette[(vb & 3) == 0 ? (vb & 0x0F) : (vb & 0x1F)] = data & 0x3F;
        return;
    }
    uint16_t addr = (uint16_t)(ppu.octal_latch | (vb & 0x3F00));
    if (vb & 0x2000) {
        if (!hw_cart_nt_write(addr, data)) ppu.ciram[ciram_index(addr)] = data;
    } else if (ppu.wr) {
        pattern_write(addr, data);
    }
}

// ---- Frame timing ----

static CYC_INLINE void frame_timing() {
    if (++ppu.dot > 340) {
        ppu.dot = 0;
        if (ppu.scanline == 240 && hw_extra_timing.line < hw_extra_timing.scanlines) {
            hw_extra_timing.line++;
            hw_extra_timing.active = 1;
        } else {
            hw_extra_timing.line = 0;
            hw_extra_timing.active = 0;
            ppu.scanline = ppu.scanline >= ppu_last_line() ? 0 : (uint16_t)(ppu.scanline + 1);
        }
        if ((int)ppu.scanline == hw_observe_line) {
            hw_frame_done = 1;
            hw_observe_hit = 1;
        }
    }
    uint16_t line = ppu.scanline, dot = ppu.dot;
    // Line events fall on dots 0, 1 and 340 only.
    if (dot <= 1 || dot == 340) {
        if (line == 241) {
            if (dot == 0) {
                ppu.vblank_pending = 1;
            } else if (dot == 1) {
                hw_frame_end_hit = 1;
                hw_frame_done = 1;
            }
        } else if (dot == 340 && line == ppu_last_line() - 1) {
            ppu.odd_frame ^= 1;
        } else if (dot == 1 && line == ppu_last_line()) {
            ppu.vblank = 0;
            ppu.s0hit = 0;
            ppu.can_s0hit = 1;
            ppu.overflow = 0;
            ppu.s0hit_late = 0;
        }
    }
    ppu.vset_latch1 = !ppu.vset;
    if (ppu.vset && !ppu.vset_latch2) ppu.vblank = 1;
    if (ppu.read2002) {
        ppu.read2002 = 0;
        ppu.vblank = 0;
    }
    ppu.overflow_late = ppu.overflow;
}

// A sprite-0 hit reaches the status flag two half dots after it is found.
static inline void s0hit_pipe_step() {
    if (ppu.s0hit_pending2) {
        ppu.s0hit_pending2 = 0;
        ppu.s0hit = 1;
    }
    if (ppu.s0hit_pending1) {
        ppu.s0hit_pending1 = 0;
        ppu.s0hit_pending2 = 1;
    }
}

static inline void half_dot_timing() {
    ppu.vset = ppu.vblank_pending;
    ppu.vblank_pending = 0;
    ppu.vset_latch2 = !ppu.vset_latch1;
    ppu.s0hit_late = ppu.s0hit;
    s0hit_pipe_step();
}

static inline void oam2_reset_countdown() {
    if (ppu.oam2_reset && --ppu.oam2_reset == 0) {
        ppu.oam2_addr = 0;
        ppu.oam2_full = 0;
    }
}

static void write_line_record() {
    hw_frame_line &r = hw_frame_lines[ppu.scanline];
    r.v = ppu.v;
    r.fine_x = ppu.fine_x;
    r.ctrl = (uint8_t)(ppu.sprite_table << 3 | ppu.bg_table << 4 | ppu.sprite16 << 5);
    r.mask = (uint8_t)(ppu.greyscale | ppu.show_bg8 << 1 | ppu.show_spr8 << 2 | ppu.show_bg << 3 |
                       ppu.show_spr << 4 | ppu.emphasis << 5);
    r.pad0 = 0;
}

static inline bool chains_idle() {
    return !(ppu.rd_sr | ppu.wr_sr | ppu.rl[0] | ppu.rl[2] | ppu.rl[4] | ppu.wl[0] | ppu.wl[2] |
             ppu.wl[4] | ppu.pd_rb | ppu.rd_ale | ppu.wr_ale | ppu.db_par | ppu.tstep_latch) &&
           ppu.rl[1] && ppu.rl[3] && ppu.wl[1] && ppu.wl[3];
}

bool is_blank() {
    if (pal_refresh_line()) return false;
    // The flags that must be clear, read as words of adjacent fields:
    // show_bg to instant_spr; the $2001, $2005 and $2006 delays; the
    // sprite-memory and palette corruption flags.
    static_assert(offsetof(ppu_state, show_spr) == offsetof(ppu_state, show_bg) + 1 &&
                      offsetof(ppu_state, instant_spr) == offsetof(ppu_state, show_bg) + 5,
                  "mask copies are adjacent");
    static_assert(offsetof(ppu_state, w2001_oam_delay) == offsetof(ppu_state, w2001_delay) + 2 &&
                      offsetof(ppu_state, w2005_delay) == offsetof(ppu_state, w2001_delay) + 5 &&
                      offsetof(ppu_state, w2006_delay) == offsetof(ppu_state, w2001_delay) + 6,
                  "register delays are adjacent");
    static_assert(offsetof(ppu_state, oamc_disabled_now) == offsetof(ppu_state, oamc_disabled) + 1 &&
                      offsetof(ppu_state, palc_disabled) == offsetof(ppu_state, oamc_disabled) + 5 &&
                      offsetof(ppu_state, palc_v_left) == offsetof(ppu_state, oamc_disabled) + 6,
                  "corruption flags are adjacent");
    const uint8_t *r = (const uint8_t *)&ppu;
    uint64_t mask, delays, corrupt;
    memcpy(&mask, r + offsetof(ppu_state, show_bg), 8);
    memcpy(&delays, r + offsetof(ppu_state, w2001_delay), 8);
    memcpy(&corrupt, r + offsetof(ppu_state, oamc_disabled), 8);
    if ((mask & 0x0000FFFFFFFFFFFFull) | (delays & 0x00FFFF0000FFFFFFull) | (corrupt & 0x00FFFF000000FFFFull) |
        ppu.skipped_dot | ppu.commit)
        return false;
    return chains_idle();
}

// ---- Fast path ----

CYC_NOINLINE static void fast_dot() {
    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    uint16_t line = ppu.scanline, dot = ppu.dot;
    ppu.blnk_latch = 1;
    ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00;
    ppu.rd = 0;
    hw_cart_ppu_rd_low();
    ppu.ale = 0;
    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    if (ppu.oam2_reset) ppu.oam2_reset--;
    bool visible = line < 240;
    if (visible || line == ppu_last_line()) {
        if (dot >= 257 && dot <= 320) {
            ppu.cur_has_s0 = ppu.next_has_s0;
            ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
        } else if (dot >= 321) {
            ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
            if (dot == 339) memset(ppu.spr_x, 0, sizeof ppu.spr_x);
        }
    }
    ppu.render_count = 0;
    ppu.vbus = ppu.v;
    if (cyc_background_enabled) {
        cyc_background_pipe[3] = cyc_background_pipe[2];
        cyc_background_pipe[2] = cyc_background_pipe[1];
        cyc_background_pipe[1] = cyc_background_pipe[0];
    }
    ppu_color_pipe_shift();
    if (dot >= 1 && dot <= 256) {
        if (visible) {
            if (dot == 1) write_line_record();
            hw_frame_bg[line * 256 + dot - 1] = 0;
            uint8_t c = ppu.palette[ppu_palette_index(ppu.v)] & 0x3F;
            ppu.color[0] = c;
            if (cyc_background_enabled) cyc_background_pipe[0] = c;
        }
        if (visible || line == ppu_last_line()) ppu_sprite_counters_step();
    }
    if (visible && dot >= 4 && dot <= 259) ppu_pixel_output();
    ppu_io_decay_step();
    hw_cart_ppu_addr_watch(ppu.vbus);
}

static void fast_half_dot() {
    oam2_reset_countdown();
    half_dot_timing();
    ppu.ale = 0;
    ppu.wr = 0;
}

// ---- Full path ----

// v taking t's horizontal scroll bits (coarse X and the horizontal
// nametable bit), or its vertical ones (fine Y, coarse Y and the vertical
// nametable bit).
static inline uint16_t with_horizontal_scroll(uint16_t v, uint16_t t) {
    return (uint16_t)((v & 0x7BE0) | (t & 0x041F));
}
static inline uint16_t with_vertical_scroll(uint16_t v, uint16_t t) {
    return (uint16_t)((v & 0x041F) | (t & 0x7BE0));
}

// A $2005 write lands once its delay runs out: the first write of the pair
// sets the coarse and fine horizontal scroll, the second the vertical.
static inline void w2005_delay_step() {
    if (ppu.w2005_delay && --ppu.w2005_delay == 0) {
        const uint8_t b = ppu.w2005_value;
        if (ppu.addr_latch == 0) {
            ppu.fine_x = b & 7;
            ppu.t = (uint16_t)((ppu.t & 0x7FE0) | (b >> 3));
        } else {
            ppu.t = (uint16_t)((ppu.t & 0x0C1F) | ((b & 7) << 12) | ((b & 0xF8) << 2));
        }
        ppu.addr_latch ^= 1;
    }
}

CYC_NOINLINE static void full_dot() {
    w2005_delay_step();

    const uint16_t last = ppu_last_line();
    bool rendering = rendering_on();

    // Scroll updates at the end of the dot just finished.
    {
        uint16_t line = ppu.scanline, dot = ppu.dot;
        if ((line < 240 || line == last) && rendering && ppu.render_count) {
            if (dot == 257) {
                ppu.v = with_horizontal_scroll(ppu.v, ppu.t);
            } else if (dot == 256) {
                if (ppu.copy_v)
                    ppu.v = (uint16_t)(ppu.w2006_value & ppu.w2006_old_v & 0x7FFF);
                else
                    ppu.v = ppu_vertical_increment(ppu.v);
            } else if (line == last && dot >= 280 && dot <= 304) {
                ppu.v = with_vertical_scroll(ppu.v, ppu.t);
            }
        }
    }

    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    // Odd-frame skip: an odd NTSC frame with rendering on drops dot 0 of line 0.
    if (ppu.scanline == 0 && !hw_region_timing.pal) {
        if (ppu.dot == 0 && ppu.odd_frame && rendering) {
            ppu.dot = 1;
            ppu.skipped_dot = 1;
        } else if (ppu.dot == 2) {
            ppu.skipped_dot = 0;
        }
    }
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    const bool visible = line < 240;
    const bool odd = dot & 1;
    if (visible && dot == 1) write_line_record();

    const uint8_t align = hw.align & 3;
    if (align != 1) {
        ppu.eval_bg = ppu.show_bg;
        ppu.eval_spr = ppu.show_spr;
    }

    ppu.blnk_latch = !rendering || (line >= 240 && line < last);
    ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00 && ppu.blnk_latch;

    // Strobes.
    if (sm_rest) {
        ppu.rd = !ppu.blnk_latch && !odd;
        // Boards act only on a low strobe, so a high level is not reported.
        if (!ppu.rd) hw_cart_ppu_rd_low();
        ppu.ale = !ppu.blnk_latch && odd;
    } else {
        ppu.rl[0] = ppu.rd_sr;
        ppu.rl[2] = !ppu.rl[1];
        ppu.rl[4] = !ppu.rl[3];
        ppu.pd_rb = ppu.rl[4] && !ppu.rl[2];
        ppu.rd_ale = !ppu.rl[4] && ppu.rl[2];
        ppu.rd = (!ppu.blnk_latch && !odd) || ppu.pd_rb;
        if (!ppu.rd) hw_cart_ppu_rd_low();
        ppu.wl[0] = ppu.wr_sr;
        ppu.wl[2] = !ppu.wl[1];
        ppu.wl[4] = !ppu.wl[3];
        ppu.wr_ale = ppu.wl[2] && !ppu.wl[4];
        ppu.tstep_latch = ppu.db_par;
        ppu.ale = ppu.rd_ale || ppu.wr_ale || (odd && !ppu.blnk_latch);
        if ((ppu.rd_ale || ppu.wr_ale) && !ppu.rd) {
            ppu.vbus = ppu.v;
            ppu.octal_latch = (uint8_t)ppu.v;
        }
    }

    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    if (ppu.w2006_delay && --ppu.w2006_delay == 0) {
        uint16_t old_v = ppu.v;
        ppu.copy_v = 1;
        ppu.v = ppu.t;
        ppu.vbus = ppu.t;
        if ((old_v & 0x3F00) == 0x3F00 && (old_v & 0xF) && (ppu.v & 0x3F00) != 0x3F00 && dot < 257 &&
            visible)
            ppu.palc_v_left = 1;
    }

    if (ppu.oam2_reset) ppu.oam2_reset--;

    if (visible || line == last || pal_refresh_line()) ppu_sprite_section();

    if (align == 1) {
        ppu.eval_bg = ppu.show_bg;
        ppu.eval_spr = ppu.show_spr;
    }

    if (rendering) {
        if (ppu.render_count <= 4) ppu.render_count++;
    } else {
        ppu.render_count = 0;
        ppu.vbus = ppu.v;
    }

    // Delayed $2001 effects.
    if (ppu.w2001_delay && --ppu.w2001_delay == 0) {
        uint8_t b = ppu.w2001_value;
        ppu.show_bg8 = (b >> 1) & 1;
        ppu.show_spr8 = (b >> 2) & 1;
        ppu.show_bg = ppu.instant_bg = (b >> 3) & 1;
        ppu.show_spr = ppu.instant_spr = (b >> 4) & 1;
    }
    if (ppu.w2001_oam_delay && --ppu.w2001_oam_delay == 0) {
        if (ppu.w2001_was_rendering && (ppu.w2001_value & 0x18) == 0 && (visible || line == last) &&
            !ppu.oamc_pending)
            ppu.oamc_disabled = 1;
    }
    if (ppu.w2001_emph_delay && --ppu.w2001_emph_delay == 0) {
        ppu.greyscale = ppu.w2001_value & 1;
        ppu.emphasis = ppu.w2001_value >> 5;
    }

    if (cyc_background_enabled) {
        cyc_background_pipe[3] = cyc_background_pipe[2];
        cyc_background_pipe[2] = cyc_background_pipe[1];
        cyc_background_pipe[1] = cyc_background_pipe[0];
    }
    ppu_color_pipe_shift();

    // Background fetch and pixel work.
    if (visible || line == last || pal_refresh_line() || (line == 240 && dot == 0)) {
        bool fetching = ppu.eval_bg || ppu.eval_spr || pal_refresh_line();
        bool drawn_line = visible || line == last || pal_refresh_line();
        if (fetching) {
            if ((dot >= 1 && dot <= 256) || (dot >= 321 && dot <= 336)) {
                if (drawn_line) bg_fetch();
            } else if (dot == 0 || dot >= 337) {
                if (drawn_line || dot == 0) ppu_bg_outside_fetch();
            }
        }
        if ((visible || line == last) && dot >= 1 && dot <= 259) ppu_pixel_dot(visible);
    }

    if (ppu.pd_rb) {
        ppu.read_buffer = ppu_bus_read();
        if (ppu.ale) ppu.octal_latch = (uint8_t)ppu.vbus;
    }

    ppu_io_decay_step();
    if (!rendering_on()) dot_kind = 0;
    hw_cart_ppu_addr_watch(ppu.vbus);
}

CYC_NOINLINE static void full_half_dot() {
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    const uint16_t last = ppu_last_line();
    bool rendering = rendering_on();
    if ((line < 240 || line == last) && rendering &&
        ((dot >= 1 && dot <= 257) || (dot >= 321 && dot <= 336)))
        ppu_bg_shift();
    oam2_reset_countdown();
    if (ppu.commit) ppu_bg_commit();
    if (ppu.eval_bg || ppu.eval_spr || rendering || pal_refresh_line()) ppu.oam_buffer = ppu.oam_buffer_in;
    half_dot_timing();

    if (sm_rest) {
        ppu.ale = 0;
        ppu.wr = 0;
    } else {
        if (ppu.pd_rb || ppu.tstep_latch) {
            uint16_t v;
            if (ppu.blnk_latch)
                v = (uint16_t)(ppu.v + (ppu.inc32 ? 32 : 1));
            else if (ppu.copy_v)
                v = (uint16_t)(ppu.w2006_value & ppu.w2006_old_v);
            else
                v = ppu_vertical_increment(ppu.v);
            ppu.v = v & 0x7FFF;
        }
        ppu.ale = ppu.wr_ale || ppu.rd_ale;
        if (ppu.pd_rb) {
            ppu.read_buffer = ppu_bus_read();
            if (ppu.ale) ppu.octal_latch = (uint8_t)ppu.vbus;
        }
        ppu.rl[1] = !ppu.rl[0];
        ppu.rl[3] = !ppu.rl[2];
        if (ppu.rl[2]) ppu.rd_sr = 0;
        ppu.wl[1] = !ppu.wl[0];
        ppu.wl[3] = !ppu.wl[2];
        if (ppu.wl[2]) ppu.wr_sr = 0;
        ppu.db_par = !ppu.wl[0] && ppu.wl[2];
        ppu.wr = ppu.db_par && !ppu.pal_enable;
        if (ppu.db_par) bus_write_data();
        sm_rest = chains_idle();
    }
    if (!rendering_on()) dot_kind = 0;
}

// ---- Steady rendering path ----

// Rendering on with nothing in flight: no delayed register effect, the
// $2007 strobe chains idle, the evaluation and corruption copies of the mask
// equal to it and settled, no corruption armed, not the skipped dot, NTSC.
// The full path then reduces to the steady path below. The test reads the
// record itself at every dot, so a record replaced from outside (a state
// load) is seen at once; it may be stricter than needed, never looser.
static_assert(offsetof(ppu_state, eval_bg) == offsetof(ppu_state, show_bg) + 2 &&
                  offsetof(ppu_state, instant_bg) == offsetof(ppu_state, show_bg) + 4 &&
                  offsetof(ppu_state, render_count) == offsetof(ppu_state, show_bg) + 6,
              "mask copies are adjacent");
static_assert(offsetof(ppu_state, w2005_delay) == offsetof(ppu_state, w2001_delay) + 5 &&
                  offsetof(ppu_state, copy_v) == offsetof(ppu_state, w2001_delay) + 7,
              "register delays are adjacent");
static_assert(offsetof(ppu_state, tstep_latch) == offsetof(ppu_state, rd_sr) + 16, "strobe chains are adjacent");
static_assert(offsetof(ppu_state, palc_v_left) == offsetof(ppu_state, oamc_disabled) + 6,
              "corruption flags are adjacent");
// rd_sr, wr_sr, rl[0-4], wl[0-4], pd_rb, rd_ale, wr_ale, db_par, tstep_latch
// at rest: only stages 1 and 3 of each chain high.
static CYC_INLINE bool chains_at_rest() {
    const uint8_t *r = (const uint8_t *)&ppu + offsetof(ppu_state, rd_sr);
    uint64_t lo, hi;
    memcpy(&lo, r, 8);
    memcpy(&hi, r + 8, 8);
    return ((lo ^ 0x0000010001000000ull) | (hi ^ 0x0000000000010001ull) | r[16]) == 0;
}

// What the half dot needs of the steady path: rendering on, the chains at
// rest, NTSC.
static CYC_INLINE bool steady_half_holds() {
    return (ppu.show_bg | ppu.show_spr) && chains_at_rest() && !hw_region_timing.pal;
}

static CYC_INLINE bool steady_holds() {
    const uint8_t *r = (const uint8_t *)&ppu;
    uint64_t mask, corrupt;
    uint32_t w2001_delays;
    uint16_t w2005_w2006_delays;
    memcpy(&mask, r + offsetof(ppu_state, show_bg), 8);
    // The delays apart from copy_v, which every steady dot stores as a byte:
    // a wider load over a byte just stored would wait for the store.
    memcpy(&w2001_delays, r + offsetof(ppu_state, w2001_delay), 4);
    memcpy(&w2005_w2006_delays, r + offsetof(ppu_state, w2005_delay), 2);
    memcpy(&corrupt, r + offsetof(ppu_state, oamc_disabled), 8);
    // show_bg, show_spr; eval_bg, eval_spr; instant_bg, instant_spr the same;
    // render_count saturated at 5.
    const uint64_t show = mask & 0xFFFF;
    const uint64_t off = ((mask & 0x00FFFFFFFFFFFFFFull) ^ (show | show << 16 | show << 32 | 5ull << 48)) |
                         (w2001_delays & 0x00FFFFFFu) | w2005_w2006_delays | ppu.copy_v |
                         (corrupt & 0x00FFFFFF00FFFFFFull) | ppu.skipped_dot | hw_region_timing.pal;
    return show && !off && chains_at_rest();
}

// The picture-bus read of every even dot of a drawn line while rendering
// runs steadily: read strobe active, no write pulse.
static uint8_t steady_bus_read() { return bus_read(true, false); }

// bg_fetch on dots 1-256 and 321-336 of a drawn line while rendering runs
// steadily: the address latch enable is up on odd dots, the read strobe is
// active on even dots.
static CYC_INLINE void steady_bg_fetch(uint16_t d) {
    ppu_bg_fetch_step<steady_bus_read>((d - 1) & 7);
    if (d & 1) ppu.octal_latch = (uint8_t)ppu.vbus;
}

// The sprite half of a steady pixel: the multiplexer against the first
// opaque slot whose counter has run out, sprite 0 hit, then the slot shifts.
static CYC_INLINE void steady_sprite_step(uint16_t d, uint8_t bg, uint8_t *pixel,
                                                                     uint8_t *pal) {
    uint64_t x, lo, hi;
    memcpy(&x, ppu.spr_x, 8);
    memcpy(&lo, ppu.spr_lo, 8);
    memcpy(&hi, ppu.spr_hi, 8);
    if (!(x | lo | hi)) return;
    const uint64_t counting = ppu_nonzero_bytes(x);
    // 0xFF in the bytes of the slots whose counter has run out.
    const uint64_t active = ~(counting * 0xFF);
    if (!((lo | hi) & active)) {
        // No such slot holds pattern bits: no sprite pixel, the shifts move
        // zeros, only the counters change.
        x -= counting;
        memcpy(ppu.spr_x, &x, 8);
        return;
    }
    if (ppu.show_spr && (d > 8 || ppu.show_spr8)) {
        const uint64_t top = 0x8080808080808080ull;
        // Opaque slots whose counter has run out; slot 0 first.
        const uint64_t candidates = (lo | hi) & active & top;
        // Selected without a branch on the pattern data (slot 7 stands in
        // when there is no candidate and is then not taken).
        const int slot = __builtin_ctzll(candidates | 0x8000000000000000ull) >> 3;
        const uint8_t a = ppu.spr_attr[slot];
        if (candidates & 0x80 && ppu.show_bg && ppu.can_s0hit && ppu.cur_has_s0 && bg && d <= 255) {
            ppu.s0hit_pending1 = 1;
            ppu.can_s0hit = 0;
        }
        const unsigned take = (candidates != 0) & ((bg == 0) | ((a & 0x20) == 0));
        const unsigned keep = take - 1u;
        const unsigned sp = ((ppu.spr_hi[slot] >> 6) & 2) | (ppu.spr_lo[slot] >> 7);
        *pixel = (uint8_t)((*pixel & keep) | (sp & ~keep));
        *pal = (uint8_t)((*pal & keep) | ((4u + (a & 3)) & ~keep));
    }
    ppu_sprite_slots_step(x, lo, hi, counting);
}

// The pixel work of a visible-line dot while rendering runs steadily (NTSC,
// no palette corruption armed, not the skipped dot): pixel_step,
// sprite_shift and ppu_pixel_output with those conditions folded in.
static CYC_INLINE void steady_pixel_dot(uint16_t line, uint16_t d) {
    if (d <= 256) {
        const int fx = ppu.fine_x & 7;
        uint8_t bg = 0, bgpal = 0;
        if (ppu.show_bg && (d > 8 || ppu.show_bg8)) {
            bg = (uint8_t)(((ppu.bg_lo >> (15 - fx)) & 1) | (((ppu.bg_hi >> (15 - fx)) & 1) << 1));
            // Masked rather than branched on: opaque and clear pixels mix
            // without a pattern.
            const unsigned attr = ((ppu.attr_lo >> (7 - fx)) & 1) | (((ppu.attr_hi >> (7 - fx)) & 1) << 1);
            bgpal = (uint8_t)(attr & (0u - (bg != 0)));
        }
        hw_frame_bg[line * 256 + d - 1] = bg != 0;
        uint8_t pixel = bg, pal = bgpal;

        steady_sprite_step(d, bg, &pixel, &pal);

        ppu.color[0] = ppu.palette[(pixel | pal << 2) & 31] & 0x3F;
        if (cyc_background_enabled) cyc_background_pipe[0] = (uint8_t)(ppu.palette[bg | bgpal << 2] & 0x3F);
    }
    if (d >= 4) {
        uint8_t c = ppu.color[3];
        if (ppu.greyscale) c &= 0x30;
        const uint8_t e = ppu.emphasis & 7;
        const uint32_t at = line * 256u + d - 4;
        const uint16_t entry = (uint16_t)(c | e << 6);
        hw_frame_index[at] = entry;
        if (cyc_background_enabled) cyc_render_background_output(at, e, ppu.greyscale != 0);
        if (hw_zapper.port) hw_zapper_pixel(d - 4, line, entry);
    }
}

static CYC_INLINE void steady_pipes_shift() {
    if (cyc_background_enabled) {
        cyc_background_pipe[3] = cyc_background_pipe[2];
        cyc_background_pipe[2] = cyc_background_pipe[1];
        cyc_background_pipe[1] = cyc_background_pipe[0];
    }
    ppu_color_pipe_shift();
}

// The strobes of a drawn line's dot while rendering runs steadily: the
// address latch enable on odd dots, the read strobe on even ones.
static CYC_INLINE void steady_strobes(bool odd) {
    ppu.blnk_latch = 0;
    ppu.pal_enable = 0;
    ppu.rd = !odd;
    if (odd) hw_cart_ppu_rd_low();
    ppu.ale = odd;
}

// The strobes an even fetch dot leaves after its half dot: the read strobe
// high, address latch, write, blanking latch, palette enable and v copy low.
static CYC_INLINE void fetch_strobes_at_rest() {
    ppu.rd = 1;
    ppu.ale = 0;
    ppu.wr = 0;
    ppu.blnk_latch = 0;
    ppu.pal_enable = 0;
    ppu.copy_v = 0;
}

// full_dot while rendering runs steadily, split by line and dot range.
static CYC_INLINE void steady_dot() {
    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    if (line < 240 || line == 261) {
        steady_strobes(dot & 1);
        if (ppu.oam2_reset) ppu.oam2_reset--;
        const bool visible = line < 240;
        if ((unsigned)(dot - 1) < 256u) {
            if (visible && dot == 1) write_line_record();
            ppu_sprite_steady_dot(line, dot);
            steady_pipes_shift();
            steady_bg_fetch(dot);
            if (visible)
                steady_pixel_dot(line, dot);
            else
                ppu_pixel_dot(false);
        } else if (dot >= 257 && dot <= 320) {
            // Scroll updates at the end of dots 256, 257 and 280-304.
            if (dot == 257) {
                ppu.v = ppu_vertical_increment(ppu.v);
            } else if (dot == 258) {
                ppu.v = with_horizontal_scroll(ppu.v, ppu.t);
            } else if (line == 261 && dot >= 281 && dot <= 305) {
                ppu.v = with_vertical_scroll(ppu.v, ppu.t);
            }
            ppu_sprite_steady_dot(line, dot);
            steady_pipes_shift();
            if (visible && dot <= 259) steady_pixel_dot(line, dot);
        } else if (dot >= 321 && dot <= 336) {
            ppu_sprite_steady_dot(line, dot);
            steady_pipes_shift();
            steady_bg_fetch(dot);
        } else {
            // Dots 337-340 and 0.
            ppu_sprite_steady_dot(line, dot);
            steady_pipes_shift();
            ppu_bg_outside_fetch();
        }
    } else {
        ppu.blnk_latch = 1;
        ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00;
        ppu.rd = 0;
        hw_cart_ppu_rd_low();
        ppu.ale = 0;
        if (ppu.oam2_reset) ppu.oam2_reset--;
        steady_pipes_shift();
        if (line == 240 && dot == 0) ppu_bg_outside_fetch();
    }
    ppu_io_decay_step();
    hw_cart_ppu_addr_watch(ppu.vbus);
}

static CYC_INLINE void steady_half_dot() {
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    if ((line < 240 || line == 261) && ((dot >= 1 && dot <= 257) || (dot >= 321 && dot <= 336)))
        ppu_bg_shift();
    oam2_reset_countdown();
    if (ppu.commit) ppu_bg_commit();
    ppu.oam_buffer = ppu.oam_buffer_in;
    half_dot_timing();
    ppu.ale = 0;
    ppu.wr = 0;
}

// ---- Entry points ----

// 1 blank, 2 everything else.
CYC_NOINLINE static uint8_t decide_dot_kind() {
    return (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && is_blank()) ? 1 : 2;
}

void ppu_dot() {
    if (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && steady_holds()) {
        // scanline and dot in one word: the odd-frame skip and the dots it
        // marks (line 261 dot 340 before it, line 0 dots 0-1) run in full.
        uint32_t pos;
        static_assert(offsetof(ppu_state, dot) == 2, "scanline and dot are adjacent");
        memcpy(&pos, &ppu.scanline, 4);
        if ((pos & ~0x10000u) != 0 && pos != (261u | 340u << 16)) {
            steady_dot();
            return;
        }
    }
    if (dot_kind == 0 || (hw_region_timing.pal && ppu.scanline > 263)) dot_kind = decide_dot_kind();
    if (dot_kind == 1)
        fast_dot();
    else
        full_dot();
}

void ppu_half_dot() {
    if (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && steady_half_holds()) {
        steady_half_dot();
        return;
    }
    if (dot_kind == 0) dot_kind = decide_dot_kind();
    if (dot_kind == 1)
        fast_half_dot();
    else
        full_half_dot();
}

// ---- Runs of dots ----

// Within a run nothing outside the unit touches its state, so the path is
// decided once per stretch of dots that share a line region instead of once
// per dot, and the work of each dot is specialised for its region: the
// eight-dot fetch cycle is unrolled, the fetch commits are known, and lines
// where nothing is fetched or drawn collapse to their timing.

// How many of the next m dots may pass without the open-bus decay clock
// stepping onto its deadline.
static uint32_t before_decay_deadline(uint32_t m) {
    if (ppu.io_bus) {
        // The deadline passes only when the clock steps onto it.
        const uint64_t to_deadline = ppu.io_decay_next - ppu.io_decay_clock;
        if (to_deadline != 0 && to_deadline <= m) m = (uint32_t)to_deadline - 1;
    }
    return m;
}

// The vertical-blank latches at rest: vblank_pending and read2002 are set
// only at line 241 dot 0 and by register reads, so within a stretch of dots
// that starts settled, the latches keep their values and only the copies
// below move.
static inline bool timing_settled() {
    return !(ppu.vset | ppu.vblank_pending | ppu.vset_latch2 | ppu.read2002) && ppu.vset_latch1;
}

// Frame timing of a dot that neither starts a line nor falls on a line event
// (dots 2-339), latches settled.
static CYC_INLINE void run_dot_timing(uint16_t d) {
    ppu.dot = d;
    ppu.overflow_late = ppu.overflow;
}

// Half-dot timing, latches settled.
static CYC_INLINE void run_half_timing() {
    ppu.s0hit_late = ppu.s0hit;
    if (CYC_UNLIKELY(ppu.s0hit_pending1 | ppu.s0hit_pending2)) s0hit_pipe_step();
}

// The picture-bus reads of steady fetch steps, inline: steps 1 and 3 read
// nametable space, steps 5 and 7 usually pattern space.
static CYC_INLINE uint8_t run_nametable_read() {
    const uint16_t addr = (uint16_t)(ppu.octal_latch | (ppu.vbus & 0x3F00));
    uint8_t value = (uint8_t)ppu.vbus;
    const uint8_t result = hw_cart_nt_fetch(addr, true, value) ? value : ppu.ciram[ciram_index(addr)];
    ppu.vbus = (uint16_t)((ppu.vbus & 0xFF00) | result);
    return result;
}

// How pattern reads of a run reach the CHR buffer, and what the board's
// picture side asks of the run: set at the start of each run (the buffer,
// its size and the board do not change within a run; the bank map may, and
// is read at each fetch).
static struct {
    const uint8_t *data;  // null: through hw_cart_chr_read
    uint32_t mask;        // CHR RAM wrap (all ones for CHR ROM)
    uint32_t alloc;
    bool nt_direct;       // nametable reads never go through the board
    bool watch_each_dot;  // the board's address watch needs every dot
    bool rd_hook;         // the board follows the read strobe
    // The sprite fetch may take whole slots at once: the board sees nothing
    // of it but the pattern bytes and the changes of A12, and pattern reads
    // come straight from the CHR buffer.
    bool slots_simple;
} run_chr;

static void run_chr_setup() {
    const uint32_t size = hw_cart.chr_size;
    const bool wraps = hw_cart.chr_is_ram && size != 0;
    // The bus stays in nametable space for steps 0-3 of a fetch group and in
    // one pattern table for steps 4-7; boards that act only on a change of
    // A12 need the watch only at steps 0 and 4.
    const hw_cart_caps &caps = hw_caps();
    run_chr.watch_each_dot = hw_cart.watches_ppu_address && !caps.watch_on_a12;
    run_chr.rd_hook = caps.follows_rd;
    run_chr.nt_direct = !caps.serves_nametables;
    run_chr.data = nullptr;
    if (hw_cart_chr_direct() && !(wraps && (size & (size - 1)))) {
        run_chr.data = hw_cart.chr_data;
        run_chr.mask = wraps ? size - 1 : 0xFFFFFFFFu;
        run_chr.alloc = hw_cart_chr_alloc;
    }
    run_chr.slots_simple = run_chr.data && run_chr.nt_direct && !run_chr.watch_each_dot && !run_chr.rd_hook;
}

// A byte of the CHR buffer by 1 KB slot and offset within it.
static CYC_INLINE uint8_t run_chr_byte(int slot, uint32_t offset) {
    const uint32_t index = (hw_cart.chr_off[slot] | offset) & run_chr.mask;
    // chr_off may come from a restored state: read only inside the buffer.
    return index < run_chr.alloc ? run_chr.data[index] : 0;
}

static CYC_INLINE uint8_t run_pattern_read() {
    const uint16_t vb = ppu.vbus;
    const int slot = (vb >> 10) & 7;
    if (!run_chr.data || (vb & 0x2000) || (hw_cart.chr_ciram_mask & (1u << slot))) return bus_read(true, false);
    const uint8_t result = run_chr_byte(slot, ppu.octal_latch | (vb & 0x0300u));
    ppu.vbus = (uint16_t)((vb & 0xFF00) | result);
    return result;
}

template <int K>
static CYC_INLINE void run_bg_fetch_step() {
    if (K == 1 || K == 3)
        ppu_bg_fetch_step<run_nametable_read>(K);
    else
        ppu_bg_fetch_step<run_pattern_read>(K);
}

// The fetch commit of step K at the half dot (dots 1-256 and 321-336).
template <int K>
static CYC_INLINE void run_commit() {
    if (K == 1) {
        ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | ((uint8_t)ppu.vbus << 4));
    } else if (K == 3) {
        ppu_commit_attribute();
    } else if (K == 5) {
        ppu.lo_plane = ppu.fetch_data;
    } else if (K == 7) {
        ppu_commit_high_plane();
    }
}

enum : int { RUN_VISIBLE = 0, RUN_PRE_RENDER = 1, RUN_PREFETCH = 2, RUN_VISIBLE_GROUP = 3 };

// A whole eight-dot group of a visible line (dots 8k+1 to 8k+8): the eight
// background pixels come from the shifters as they stand at its start
// (start), and the shifts are applied once at its end. The colour pipe is
// kept here too: the colours chosen in the group, and the three chosen
// before it that the first outputs of the group show.
struct run_group {
    uint64_t bg;    // byte i: background pixel i (0-3)
    uint64_t pal;   // byte i: its palette (0-3), 0 where the pixel is clear
    uint16_t start[4];
    uint8_t chosen[8];
    uint32_t before;  // bytes 0-2: the colours chosen 3, 2 and 1 dots before it
    bool sprites;          // the sprite step runs at each dot
    bool decay_each_dot;   // an open-bus decay deadline falls inside the group
    bool watch_each_dot;   // the board's address watch needs every dot
    bool rd_hook;          // the board follows the read strobe
    bool oam2_busy;        // the secondary-memory reset may count inside the group
    bool s0_live;          // a sprite-0 hit may be detected or be on its way
};

// Byte i of entry b: bit 7 - i of b.
struct run_spread_table {
    uint64_t v[256];
};
static constexpr run_spread_table make_run_spread() {
    run_spread_table t{};
    for (int b = 0; b < 256; b++)
        for (int i = 0; i < 8; i++)
            if ((b >> (7 - i)) & 1) t.v[b] |= 1ull << (8 * i);
    return t;
}
static constexpr run_spread_table run_spread = make_run_spread();

// The colours of two neighbouring pixels at once: entry i | j << 5 holds
// the palette colours of indexes i and j in its low and high byte. Built
// from a copy of the palette, checked against it at the start of each run
// (the palette changes only through register writes, between runs).
static struct {
    uint8_t palette[32];
    bool built;
    uint16_t pair[1024];
} run_palette;

static void run_palette_pairs_check() {
    if (run_palette.built && !memcmp(run_palette.palette, ppu.palette, 32)) return;
    memcpy(run_palette.palette, ppu.palette, 32);
    for (int i = 0; i < 1024; i++)
        run_palette.pair[i] = (uint16_t)((ppu.palette[i & 31] & 0x3F) | (ppu.palette[i >> 5] & 0x3F) << 8);
    run_palette.built = true;
}

// Byte i: the colour of pixel i of the group, from its palette index
// (pixel | palette << 2).
static CYC_INLINE uint64_t run_group_colours(const run_group &g) {
    const uint64_t index = (g.bg | g.pal << 2) & 0x1F1F1F1F1F1F1F1Full;
    // Two indexes per 16 bits: the even pixel's in bits 0-4, the odd one's in
    // bits 5-9.
    const uint64_t two = (index & 0x001F001F001F001Full) | ((index >> 3) & 0x03E003E003E003E0ull);
    return (uint64_t)run_palette.pair[two & 0x3FF] | (uint64_t)run_palette.pair[(two >> 16) & 0x3FF] << 16 |
           (uint64_t)run_palette.pair[(two >> 32) & 0x3FF] << 32 | (uint64_t)run_palette.pair[two >> 48] << 48;
}

// The sprite counters after the eight dots of a group: a counter of 8 or
// more counts down by 8, a smaller one runs out.
static CYC_INLINE uint64_t run_group_counters(uint64_t x) {
    const uint64_t counting = ppu_nonzero_bytes(x & 0xF8F8F8F8F8F8F8F8ull);
    // No borrow crosses a byte: only bytes of 8 or more lose 8.
    return (x - counting * 8) & (counting * 0xFF);
}

// The sprite pixels of a whole group of a visible line, with live holding
// 1 in the bytes of the slots that show pattern bits inside it (counter
// below 8). A slot with counter x starts shifting at pixel x, so pixel k
// (k >= x) is bit 7 - (k - x) of its pattern bytes: in the group's bit order
// (bit 7 - k for pixel k) its pattern bytes shifted right by x. The first
// opaque slot wins each pixel, then the priority test against the
// background's opaque pixels (bg_opaque, same bit order) decides. Folds the
// winners into bg and pal (byte per pixel) and gives the pattern bytes
// after the group's shifts in lo and hi; returns false, changing nothing,
// when sprite 0 hits the background inside the group: that pixel keeps the
// per-dot step.
static CYC_INLINE bool run_sprite_overlay(uint16_t d0, uint32_t bg_opaque, uint64_t x,
                                                                     uint64_t &lo, uint64_t &hi, uint64_t live,
                                                                     uint64_t &bg, uint64_t &pal) {
    uint32_t covered = 0, p0 = 0, p1 = 0, a0 = 0, a1 = 0, front = 0, s0 = 0;
    uint64_t shifted_lo = lo, shifted_hi = hi;
    const bool shown = ppu.show_spr && (d0 > 8 || ppu.show_spr8);
    for (uint64_t m = live; m; m &= m - 1) {
        const int b = __builtin_ctzll(m);  // 8 * slot
        const unsigned xi = (unsigned)(x >> b) & 7;
        const uint32_t l = (uint32_t)(lo >> b) & 0xFF, h = (uint32_t)(hi >> b) & 0xFF;
        // The slot shifts at each of the group's pixels from pixel x on.
        const uint64_t clear = ~(0xFFull << b);
        shifted_lo = (shifted_lo & clear) | (uint64_t)((l << (8 - xi)) & 0xFF) << b;
        shifted_hi = (shifted_hi & clear) | (uint64_t)((h << (8 - xi)) & 0xFF) << b;
        const uint32_t pl = l >> xi, ph = h >> xi;
        const uint32_t win = (pl | ph) & ~covered;
        covered |= pl | ph;
        p0 |= pl & win;
        p1 |= ph & win;
        const uint8_t a = ppu.spr_attr[b >> 3];
        a0 |= (a & 1) ? win : 0;
        a1 |= (a & 2) ? win : 0;
        front |= (a & 0x20) ? 0 : win;
        if (b == 0) s0 = win;
    }
    if (!shown) covered = 0;
    // Sprite 0 over an opaque background pixel, before the frame's first
    // hit; not at x = 255.
    if (shown && ppu.can_s0hit && ppu.cur_has_s0 && (s0 & bg_opaque & (d0 == 249 ? 0xFEu : 0xFFu))) return false;
    const uint32_t take = covered & (~bg_opaque | front);
    if (take) {
        const uint64_t keep = ~(run_spread.v[take] * 0xFF);
        bg = (bg & keep) | run_spread.v[p0 & take] | run_spread.v[p1 & take] << 1;
        pal = (pal & keep) | run_spread.v[a0 & take] | run_spread.v[a1 & take] << 1 | run_spread.v[take] << 2;
    }
    lo = shifted_lo;
    hi = shifted_hi;
    return true;
}

// run_sprite_overlay out of line, for loops where most groups show no sprite.
CYC_NOINLINE static bool run_sprite_overlay_call(uint16_t d0, uint32_t bg_opaque, uint64_t x,
                                                              uint64_t &lo, uint64_t &hi, uint64_t live,
                                                              uint64_t &bg, uint64_t &pal) {
    return run_sprite_overlay(d0, bg_opaque, x, lo, hi, live, bg, pal);
}

// run_sprite_overlay on a group, with the slots' net change stored.
static CYC_INLINE bool run_group_sprites(run_group &g, uint16_t d0, uint32_t bg_opaque,
                                                                    uint64_t x, uint64_t lo, uint64_t hi,
                                                                    uint64_t live) {
    if (!run_sprite_overlay(d0, bg_opaque, x, lo, hi, live, g.bg, g.pal)) return false;
    x = run_group_counters(x);
    memcpy(ppu.spr_x, &x, 8);
    memcpy(ppu.spr_lo, &lo, 8);
    memcpy(ppu.spr_hi, &hi, 8);
    return true;
}

// d0: the group's first dot. Also writes the group's opaque-background marks.
static CYC_INLINE void run_group_begin(run_group &g, uint16_t line, uint16_t d0,
                                                                  bool watch_each_dot, bool rd_hook) {
    // Field by field: the last group's shifts and commit stored them so.
    g.start[0] = ppu.bg_lo;
    g.start[1] = ppu.bg_hi;
    g.start[2] = ppu.attr_lo;
    g.start[3] = ppu.attr_hi;
    uint32_t pipe;
    memcpy(&pipe, ppu.color, 4);
    g.before = __builtin_bswap32(pipe) >> 8;
    // Sprite pixels show only where a slot with pattern bits is active or
    // becomes active inside the group (its counter below 8). Otherwise the
    // slots with pattern bits only count down, the empty ones shift zeros.
    uint64_t x, lo, hi;
    memcpy(&x, ppu.spr_x, 8);
    memcpy(&lo, ppu.spr_lo, 8);
    memcpy(&hi, ppu.spr_hi, 8);
    const uint64_t live = ppu_nonzero_bytes(lo | hi) & ~ppu_nonzero_bytes(x & 0xF8F8F8F8F8F8F8F8ull);
    g.sprites = live != 0;
    if (!g.sprites && x) {
        x = run_group_counters(x);
        memcpy(ppu.spr_x, &x, 8);
    }
    g.bg = g.pal = 0;
    uint32_t bg_opaque = 0;
    // The strobe levels the group's dots leave behind that nothing inside
    // the group reads.
    ppu.blnk_latch = 0;
    ppu.pal_enable = 0;
    ppu.copy_v = 0;
    if (ppu.show_bg && (d0 > 8 || ppu.show_bg8)) {
        // Pixel i is bit 15 - fine_x of a register after i shifts. The
        // attribute registers take in attr_latch, unchanged until the last
        // shift of the group.
        const int fx = ppu.fine_x & 7;
        const uint32_t a = ppu.attr_latch;
        const uint32_t pat_lo = (((uint32_t)g.start[0] << fx) >> 8) & 0xFF;
        const uint32_t pat_hi = (((uint32_t)g.start[1] << fx) >> 8) & 0xFF;
        const uint32_t attr_lo = (((((uint32_t)g.start[2] << 8) | ((a & 1) ? 0xFFu : 0u)) << fx) >> 8) & 0xFF;
        const uint32_t attr_hi = (((((uint32_t)g.start[3] << 8) | ((a & 2) ? 0xFFu : 0u)) << fx) >> 8) & 0xFF;
        g.bg = run_spread.v[pat_lo] | run_spread.v[pat_hi] << 1;
        g.pal = (run_spread.v[attr_lo] | run_spread.v[attr_hi] << 1) & (ppu_nonzero_bytes(g.bg) * 3);
        bg_opaque = pat_lo | pat_hi;
    }
    const uint64_t opaque = ppu_nonzero_bytes(g.bg);
    memcpy(&hw_frame_bg[line * 256 + d0 - 1], &opaque, 8);
    if (g.sprites && run_group_sprites(g, d0, bg_opaque, x, lo, hi, live)) g.sprites = false;
    g.decay_each_dot = ppu.io_bus && before_decay_deadline(8) < 8;
    g.watch_each_dot = watch_each_dot;
    g.rd_hook = rd_hook;
    // The evaluation arms the reset at dots 63 and 255.
    g.oam2_busy = ppu.oam2_reset || d0 == 57 || d0 == 249;
    // A hit needs an opaque background pixel, sprite 0 on the line and no
    // earlier hit in the frame; otherwise s0hit and its late copy stay.
    g.s0_live = (ppu.s0hit_pending1 | ppu.s0hit_pending2) ||
                (g.sprites && ppu.show_bg && ppu.can_s0hit && ppu.cur_has_s0);
    if (!g.s0_live) ppu.s0hit_late = ppu.s0hit;
}

// The eight shifts of the group.
static CYC_INLINE void run_group_end(const run_group &g) {
    const uint32_t a = ppu.attr_latch;
    ppu.bg_lo = (uint16_t)(g.start[0] << 8);
    ppu.bg_hi = (uint16_t)((g.start[1] << 8) | 0xFF);
    ppu.attr_lo = (uint16_t)((g.start[2] << 8) | ((a & 1) ? 0xFF : 0));
    ppu.attr_hi = (uint16_t)((g.start[3] << 8) | ((a & 2) ? 0xFF : 0));
}

// The pixel work of steady_pixel_dot for pixel K of a whole group of a
// visible line.
template <int K, bool Quiet>
static CYC_INLINE void run_group_pixel(run_group &g, uint16_t d) {
    if (Quiet) return;  // chosen by run_group_dots
    const uint8_t bg = (uint8_t)(g.bg >> (8 * K));
    uint8_t pixel = bg, pal = (uint8_t)(g.pal >> (8 * K));
    if (g.sprites) steady_sprite_step(d, bg, &pixel, &pal);
    g.chosen[K] = ppu.palette[(pixel | pal << 2) & 31] & 0x3F;
}

// Bytes 0-3 of x as the low bytes of four 16-bit entries.
static CYC_INLINE uint64_t run_widen4(uint64_t x) {
    x &= 0xFFFFFFFFull;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    return (x | x << 8) & 0x00FF00FF00FF00FFull;
}

// The frame output of the group's eight dots (three dots behind the colour
// choice) and the colour pipe as the last dot leaves it. Runs leave the
// background capture and the light gun to single dots.
// grey: the greyscale mask in every byte; e: the emphasis bits in every
// 16-bit entry.
static CYC_INLINE void run_group_output_as(run_group &g, uint16_t line, uint16_t d0,
                                                                      uint64_t grey, uint64_t e) {
    uint64_t chosen;
    memcpy(&chosen, g.chosen, 8);
    // The colours stored at x = d0 - 4 to d0 + 3, in order.
    const uint64_t seq = ((uint64_t)g.before | chosen << 24) & grey;
    const uint64_t first = run_widen4(seq) | e, last = run_widen4(seq >> 32) | e;
    uint16_t *out = &hw_frame_index[line * 256u + d0 - 1];
    // Output starts at dot 4.
    if (d0 > 1)
        memcpy(out - 3, &first, 8);
    else
        out[0] = (uint16_t)(first >> 48);
    memcpy(out + 1, &last, 8);
    // The pipe as the last dot leaves it: stage 0 the newest colour.
    const uint32_t pipe = __builtin_bswap32((uint32_t)(chosen >> 32));
    memcpy(ppu.color, &pipe, 4);
}

static CYC_INLINE uint64_t run_grey_mask() {
    return ppu.greyscale ? 0x3030303030303030ull : 0x3F3F3F3F3F3F3F3Full;
}

static CYC_INLINE uint64_t run_emphasis_bits() {
    return (uint64_t)((ppu.emphasis & 7) << 6) * 0x0001000100010001ull;
}

static CYC_INLINE void run_group_output(run_group &g, uint16_t line, uint16_t d0) {
    run_group_output_as(g, line, d0, run_grey_mask(), run_emphasis_bits());
}

// What the whole groups of one run share: nothing that sets them (register
// writes, which may change the mirroring or the display bits) happens
// inside a run.
struct run_line {
    uint64_t grey, e;
    // Nametable RAM index of a nametable address for the boards that take
    // it from the mirroring or four-screen wiring: (addr & $3FF) |
    // ((addr >> nt_shift) & nt_mask) | nt_set.
    bool nt_plain;
    bool reapply_on_watch;
    uint8_t nt_shift;
    uint16_t nt_mask, nt_set;
};

static void run_line_setup(run_line &r) {
    r.grey = run_grey_mask();
    r.e = run_emphasis_bits();
    r.nt_plain = !hw_caps().own_nt_lines;
    r.reapply_on_watch = hw_cart.watches_ppu_address && hw_caps().watch_sets_mirroring;
    r.nt_shift = 0;
    r.nt_set = 0;
    if (hw_cart.header.four_screen) {
        r.nt_mask = 0xC00;
    } else {
        switch (hw_cart.mirroring & 3) {
        case 0: r.nt_shift = 1; r.nt_mask = 0x400; break;  // horizontal: A11 drives A10
        case 1: r.nt_mask = 0x400; break;                   // vertical
        case 2: r.nt_mask = 0; break;
        default: r.nt_mask = 0; r.nt_set = 0x400; break;
        }
    }
}

static CYC_INLINE uint32_t run_nt_index(const run_line &r, uint16_t addr) {
    if (!r.nt_plain) return ciram_index(addr);
    return (addr & 0x3FFu) | ((addr >> r.nt_shift) & r.nt_mask) | r.nt_set;
}

// One steady dot and half dot of a fetch dot d with step K = (d - 1) & 7:
// dots 1-256 of a visible line (RUN_VISIBLE, or RUN_VISIBLE_GROUP inside a
// whole group with g), dots 2-256 of the pre-render line (RUN_PRE_RENDER),
// or dots 321-336 of either (RUN_PREFETCH).
// Quiet: a group with none of the per-dot cases of run_group (no sprite
// step, decay deadline, per-dot watch, read-strobe hook, reset countdown or
// sprite-0 hit), decided once for the group.
// Spr: the pair does its own sprite share (evaluation, the sprite-memory
// latches and the secondary-memory reset); groups whose share already ran
// for the whole stretch leave it out.
template <int K, int Region, bool Quiet = false, bool Spr = true>
static CYC_INLINE void run_fetch_pair(uint16_t line, uint16_t d, run_group *g = nullptr) {
    constexpr bool odd = (K & 1) == 0;
    constexpr bool group = Region == RUN_VISIBLE_GROUP;
    ppu.dot = d;
    if (Spr && (!group || K == 7)) ppu.overflow_late = ppu.overflow;
    if ((Region == RUN_VISIBLE || group) && K == 0 && d == 1) write_line_record();
    // Inside a group only the last dot's strobe levels are kept.
    if (Spr && (!group || K == 7)) ppu.oam_latch = ppu.oam_buffer;
    if (!group) {
        ppu.copy_v = 0;
        ppu.blnk_latch = 0;
        ppu.pal_enable = 0;
        ppu.rd = !odd;
        ppu.ale = odd;
    }
    if (odd) {
        if (!group)
            hw_cart_ppu_rd_low();
        else if (!Quiet && g->rd_hook)
            hw_cart_ppu_rd(false);
    }
    if (Spr && (!group || (!Quiet && g->oam2_busy)) && ppu.oam2_reset) ppu.oam2_reset--;
    if (Spr) ppu_sprite_steady_dot(line, d);
    if (Region != RUN_VISIBLE_GROUP) ppu_color_pipe_shift();
    run_bg_fetch_step<K>();
    if (odd) ppu.octal_latch = (uint8_t)ppu.vbus;
    if (Region == RUN_VISIBLE) {
        steady_pixel_dot(line, d);
    } else if (Region == RUN_VISIBLE_GROUP) {
        run_group_pixel<K, Quiet>(*g, d);
        if (K == 7) run_group_output(*g, line, (uint16_t)(d - 7));
    }
    else if (Region == RUN_PRE_RENDER)
        ppu_pixel_dot(false);
    if (Region != RUN_VISIBLE_GROUP || (!Quiet && g->decay_each_dot))
        ppu_io_decay_step();
    else if (K == 7 && ppu.io_bus)
        ppu.io_decay_clock += 8;
    if (Region != RUN_VISIBLE_GROUP || K == 0 || K == 4 || (!Quiet && g->watch_each_dot))
        hw_cart_ppu_addr_watch(ppu.vbus);

    if (Region != RUN_VISIBLE_GROUP)
        ppu_bg_shift();
    else if (K == 7)
        run_group_end(*g);
    if (Spr && (!group || (!Quiet && g->oam2_busy))) oam2_reset_countdown();
    const uint8_t c = ppu.commit;
    if (!odd && c == (1u << (K >> 1))) {
        run_commit<K>();
        ppu.commit = 0;
    } else if (c) {
        // Evaluation does not use the picture bus: a group never gets here
        // with its shifters pending.
        ppu_bg_commit();
    }
    if (Spr) ppu.oam_buffer = ppu.oam_buffer_in;
    if (!group || (!Quiet && g->s0_live)) run_half_timing();
    if (!group || K == 7) {
        ppu.rd = !odd;
        ppu.ale = 0;
        ppu.wr = 0;
    }
}

// One whole group of a visible line from dot d.
template <bool Quiet>
static CYC_INLINE void run_group_dots(uint16_t line, uint16_t d, run_group &g) {
    if (Quiet) {
        // The background alone decides the colours, and the palette stays
        // as it is for the whole run.
        const uint64_t chosen = run_group_colours(g);
        memcpy(g.chosen, &chosen, 8);
    }
    run_fetch_pair<0, RUN_VISIBLE_GROUP, Quiet, false>(line, d, &g);
    run_fetch_pair<1, RUN_VISIBLE_GROUP, Quiet, false>(line, (uint16_t)(d + 1), &g);
    run_fetch_pair<2, RUN_VISIBLE_GROUP, Quiet, false>(line, (uint16_t)(d + 2), &g);
    run_fetch_pair<3, RUN_VISIBLE_GROUP, Quiet, false>(line, (uint16_t)(d + 3), &g);
    run_fetch_pair<4, RUN_VISIBLE_GROUP, Quiet, false>(line, (uint16_t)(d + 4), &g);
    run_fetch_pair<5, RUN_VISIBLE_GROUP, Quiet, false>(line, (uint16_t)(d + 5), &g);
    run_fetch_pair<6, RUN_VISIBLE_GROUP, Quiet, false>(line, (uint16_t)(d + 6), &g);
    run_fetch_pair<7, RUN_VISIBLE_GROUP, Quiet, false>(line, (uint16_t)(d + 7), &g);
}

// A pattern fetch of a whole group: straight from the CHR buffer, or through
// the bus read for a slot mapped to nametable RAM.
static CYC_INLINE uint8_t run_group_pattern_read(uint16_t addr) {
    const int slot = (addr >> 10) & 7;
    if (CYC_UNLIKELY(hw_cart.chr_ciram_mask & (1u << slot))) {
        ppu.vbus = addr;
        ppu.octal_latch = (uint8_t)addr;
        return bus_read(true, false);
    }
    return run_chr_byte(slot, addr & 0x3FFu);
}

// Whole groups of a visible line, each with the effect of its eight dots, on
// a board whose nametable and pattern reads have no side effect and that
// needs its address watch only at steps 0 and 4 (the bus stays in
// nametable space for steps 0-3 and in one pattern table for steps 4-7).
// Odd dots put an address on the bus and latch its low byte, so each read
// at the even dot after sees the full address that was driven; the commits
// follow each read at its half dot. v, the background shifters, the colour
// pipe and the sprite slots are carried from group to group in locals and
// stored once at the end. Stops before a group that needs the per-dot steps:
// an open-bus decay deadline inside it, or a sprite-0 hit (or one on its
// way). Returns the number of dots run, a multiple of 8.
static uint32_t run_groups_fast(uint16_t line, uint16_t d, uint32_t m, run_line &r) {
    if (ppu.s0hit_pending1 | ppu.s0hit_pending2) return 0;
    const int fx = ppu.fine_x & 7;
    const bool show_bg = ppu.show_bg != 0, show_bg8 = ppu.show_bg8 != 0;
    const uint16_t table = ppu.bg_table ? 0x1000 : 0;
    const bool io = ppu.io_bus != 0;
    const uint64_t deadline = ppu.io_decay_next;
    uint64_t clock = ppu.io_decay_clock;
    uint16_t v = ppu.v;
    uint16_t sh_lo = ppu.bg_lo, sh_hi = ppu.bg_hi, sh_alo = ppu.attr_lo, sh_ahi = ppu.attr_hi;
    uint8_t latch = ppu.attr_latch;
    uint32_t pipe;
    memcpy(&pipe, ppu.color, 4);
    uint64_t x, lo, hi;
    memcpy(&x, ppu.spr_x, 8);
    memcpy(&lo, ppu.spr_lo, 8);
    memcpy(&hi, ppu.spr_hi, 8);
    uint16_t pattern = 0;
    uint8_t attribute = 0, plo = 0, phi = 0;
    uint32_t done = 0;
    for (; done + 8 <= m; done += 8) {
        const uint16_t d0 = (uint16_t)(d + done);
        if (io) {
            const uint64_t to_deadline = deadline - clock;
            if (to_deadline != 0 && to_deadline <= 8) break;
        }
        // Background pixel i: bit 15 - fine_x of a register after i shifts;
        // the attribute registers take in attr_latch.
        uint64_t bg = 0, pal = 0;
        uint32_t bg_opaque = 0;
        if (show_bg && (d0 > 8 || show_bg8)) {
            const uint32_t pat_lo = (((uint32_t)sh_lo << fx) >> 8) & 0xFF;
            const uint32_t pat_hi = (((uint32_t)sh_hi << fx) >> 8) & 0xFF;
            const uint32_t attr_lo = (((((uint32_t)sh_alo << 8) | ((latch & 1) ? 0xFFu : 0u)) << fx) >> 8) & 0xFF;
            const uint32_t attr_hi = (((((uint32_t)sh_ahi << 8) | ((latch & 2) ? 0xFFu : 0u)) << fx) >> 8) & 0xFF;
            bg = run_spread.v[pat_lo] | run_spread.v[pat_hi] << 1;
            pal = (run_spread.v[attr_lo] | run_spread.v[attr_hi] << 1) & (ppu_nonzero_bytes(bg) * 3);
            bg_opaque = pat_lo | pat_hi;
        }
        const uint64_t opaque = ppu_nonzero_bytes(bg);
        const uint64_t live = ppu_nonzero_bytes(lo | hi) & ~ppu_nonzero_bytes(x & 0xF8F8F8F8F8F8F8F8ull);
        if (live && !run_sprite_overlay_call(d0, bg_opaque, x, lo, hi, live, bg, pal)) break;
        x = run_group_counters(x);
        memcpy(&hw_frame_bg[line * 256 + d0 - 1], &opaque, 8);
        run_group g;
        g.bg = bg;
        g.pal = pal;
        const uint64_t chosen = run_group_colours(g);
        if (d0 == 1) {
            ppu.dot = 1;
            write_line_record();
        }
        // The fetch: nametable byte (A12 low), attribute byte, the two
        // planes of the tile's row.
        const uint16_t nt = (uint16_t)(0x2000 | (v & 0x0FFF));
        if (hw_cart.watches_ppu_address) {
            ppu.dot = d0;
            hw_cart_ppu_addr_watch(nt);
        }
        if (r.reapply_on_watch) run_line_setup(r);
        const uint8_t tile = ppu.ciram[run_nt_index(r, nt)];
        const uint16_t at = (uint16_t)(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
        attribute = (uint8_t)((ppu.ciram[run_nt_index(r, at)] >> ((v & 2) + ((v >> 4) & 4))) & 3);
        pattern = (uint16_t)(table | (tile << 4) | ((v >> 12) & 7));
        if (hw_cart.watches_ppu_address) {
            ppu.dot = (uint16_t)(d0 + 4);
            hw_cart_ppu_addr_watch(pattern);
        }
        plo = run_group_pattern_read(pattern);
        phi = run_group_pattern_read((uint16_t)(pattern | 8));
        // Eight shifts, then the reload of the low bytes and coarse X.
        sh_lo = (uint16_t)((sh_lo << 8) | plo);
        sh_hi = (uint16_t)((sh_hi << 8) | phi);
        sh_alo = (uint16_t)((sh_alo << 8) | ((latch & 1) ? 0xFF : 0));
        sh_ahi = (uint16_t)((sh_ahi << 8) | ((latch & 2) ? 0xFF : 0));
        latch = attribute;
        v = (v & 0x1F) == 31 ? (uint16_t)((v & 0x7FE0) ^ 0x400) : (uint16_t)((v + 1) & 0x7FFF);
        if (io) clock += 8;
        // Output three dots behind the colour choice.
        memcpy(g.chosen, &chosen, 8);
        g.before = __builtin_bswap32(pipe) >> 8;
        run_group_output_as(g, line, d0, r.grey, r.e);
        pipe = __builtin_bswap32((uint32_t)(chosen >> 32));
    }
    if (!done) return 0;
    ppu.v = v;
    ppu.bg_lo = sh_lo;
    ppu.bg_hi = sh_hi;
    ppu.attr_lo = sh_alo;
    ppu.attr_hi = sh_ahi;
    ppu.attr_latch = latch;
    memcpy(ppu.spr_x, &x, 8);
    memcpy(ppu.spr_lo, &lo, 8);
    memcpy(ppu.spr_hi, &hi, 8);
    if (io) ppu.io_decay_clock = clock;
    // The bus and fetch latches as the last group's high-plane fetch left
    // them.
    ppu.dot = (uint16_t)(d + done - 1);
    ppu.vbus = (uint16_t)(((pattern | 8) & 0xFF00) | phi);
    ppu.octal_latch = (uint8_t)(pattern | 8);
    ppu.par_chr = (uint16_t)(pattern | 8);
    ppu.fetch_data = phi;
    ppu.attribute = attribute;
    ppu.lo_plane = plo;
    ppu.hi_plane = phi;
    fetch_strobes_at_rest();
    // No hit and none on its way: the late copy follows the flag.
    ppu.s0hit_late = ppu.s0hit;
    return done;
}

// One pair of a fetch dot outside whole groups, step k chosen at run time.
template <int Region>
static CYC_INLINE void run_fetch_pair_at(int k, uint16_t line, uint16_t d) {
    switch (k) {
    case 0: run_fetch_pair<0, Region>(line, d); break;
    case 1: run_fetch_pair<1, Region>(line, d); break;
    case 2: run_fetch_pair<2, Region>(line, d); break;
    case 3: run_fetch_pair<3, Region>(line, d); break;
    case 4: run_fetch_pair<4, Region>(line, d); break;
    case 5: run_fetch_pair<5, Region>(line, d); break;
    case 6: run_fetch_pair<6, Region>(line, d); break;
    default: run_fetch_pair<7, Region>(line, d); break;
    }
}

template <int Region>
static void run_fetch_dots(uint16_t line, uint16_t d, uint32_t m) {
    // To the start of the next eight-dot group, then whole groups, then the
    // rest.
    for (; m; --m, ++d) {
        const int k = (d - 1) & 7;
        if (k == 0) goto groups;
        run_fetch_pair_at<Region>(k, line, d);
    }
    return;
groups:
    if (Region == RUN_VISIBLE && m >= 8) {
        // The sprite share of the whole groups first, in one stretch: it
        // neither reads nor writes what the background and pixel work of
        // dots 1-256 use. It gives the overflow flag as the last dot saw it.
        const uint8_t overflow_late = ppu_sprite_section_steady_run(line, d, (uint16_t)(m & ~7u));
        run_palette_pairs_check();
        run_line consts;
        run_line_setup(consts);
        for (; m >= 8; m -= 8, d = (uint16_t)(d + 8)) {
            // Boards whose nametable or pattern reads go through the
            // cartridge, or that see more of the fetch than A12, keep the
            // dot-by-dot fetch.
            if (run_chr.slots_simple && !ppu.commit) {
                const uint32_t done = run_groups_fast(line, d, m, consts);
                m -= done;
                d = (uint16_t)(d + done);
                if (m < 8) break;
            }
            run_group g;
            run_group_begin(g, line, d, run_chr.watch_each_dot, run_chr.rd_hook);
            if (!(g.sprites | g.decay_each_dot | g.watch_each_dot | g.rd_hook | g.s0_live))
                run_group_dots<true>(line, d, g);
            else
                run_group_dots<false>(line, d, g);
        }
        ppu.overflow_late = overflow_late;
    }
    for (; m >= 8; m -= 8, d = (uint16_t)(d + 8)) {
        run_fetch_pair<0, Region>(line, d);
        run_fetch_pair<1, Region>(line, (uint16_t)(d + 1));
        run_fetch_pair<2, Region>(line, (uint16_t)(d + 2));
        run_fetch_pair<3, Region>(line, (uint16_t)(d + 3));
        run_fetch_pair<4, Region>(line, (uint16_t)(d + 4));
        run_fetch_pair<5, Region>(line, (uint16_t)(d + 5));
        run_fetch_pair<6, Region>(line, (uint16_t)(d + 6));
        run_fetch_pair<7, Region>(line, (uint16_t)(d + 7));
    }
    for (int k = 0; m; --m, ++d, ++k) run_fetch_pair_at<Region>(k, line, d);
}

// One steady dot d of 260-320 of a visible line or the pre-render line: the
// sprite fetch with its dummy nametable reads; no pixel, no background shift.
// With Writes, a $2005 or $2006 write may still be on its way (the full
// dot's delayed register effects at their places in the dot; a $2006 write
// landing here puts t on the bus, where the fetch of the dot takes it up).
template <bool Writes = false>
static void run_sprite_dot(uint16_t line, uint16_t d) {
    if (Writes) w2005_delay_step();
    const bool pre = line == 261;
    const bool odd = d & 1;
    run_dot_timing(d);
    if (pre && d >= 281 && d <= 305) ppu.v = with_vertical_scroll(ppu.v, ppu.t);
    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    steady_strobes(odd);
    if (Writes && ppu.w2006_delay && --ppu.w2006_delay == 0) {
        // Past dot 256 a $2006 write never leaves the palette corruption
        // armed.
        ppu.copy_v = 1;
        ppu.v = ppu.t;
        ppu.vbus = ppu.t;
    }
    if (ppu.oam2_reset) ppu.oam2_reset--;
    ppu_sprite_steady_dot(line, d);
    ppu_color_pipe_shift();
    ppu_io_decay_step();
    hw_cart_ppu_addr_watch(ppu.vbus);

    oam2_reset_countdown();
    if (ppu.commit) ppu_bg_commit();
    ppu.oam_buffer = ppu.oam_buffer_in;
    run_half_timing();
    ppu.ale = 0;
    ppu.wr = 0;
}

// Nothing in flight at the start of a group of dots: no fetch commit
// pending, no secondary-memory reset counting, no sprite-0 hit on its way,
// no write strobe.
static inline bool run_nothing_in_flight() {
    return !(ppu.commit | ppu.oam2_reset | ppu.s0hit_pending1 | ppu.s0hit_pending2 | ppu.wr);
}

// The dots of a group are independent of each other's details when nothing
// is in flight at its start (as for a sprite slot) and no open-bus decay
// deadline falls among its n dots.
static inline bool run_dots_ready(uint32_t n) {
    return run_nothing_in_flight() && (!ppu.io_bus || before_decay_deadline(n) == n);
}

// What the last dot and half dot of a group of steady fetch dots leave,
// besides the fetch itself: the strobes of an even dot after its half dot,
// the sprite-memory latches holding byte b, and the colour pipe shifted
// through (no colour is chosen on these dots).
static CYC_INLINE void run_dots_end(uint16_t last, uint32_t n, uint8_t b) {
    ppu.dot = last;
    ppu.overflow_late = ppu.overflow;
    ppu.oam_latch = ppu.oam_buffer_in = ppu.oam_buffer = b;
    fetch_strobes_at_rest();
    ppu.color[3] = ppu.color[2] = ppu.color[1] = ppu.color[0];
    if (ppu.io_bus) ppu.io_decay_clock += n;
    ppu.s0hit_late = ppu.s0hit;
}

// The pattern byte at a sprite pattern address, read as run_pattern_read
// reads it (the board has no pattern hook).
static CYC_INLINE uint8_t run_sprite_pattern_byte(uint16_t addr) {
    const int slot = (addr >> 10) & 7;
    if (hw_cart.chr_ciram_mask & (1u << slot)) return ppu.ciram[((addr & 0x3FFu) | hw_cart.chr_off[slot]) & 0xFFF];
    return run_chr_byte(slot, addr & 0x3FFu);
}

// Whole sprite slots from dot d0 (= 257 + 8 x slot), count of them, of a
// steady visible line or the pre-render line on a board of
// run_chr.slots_simple, with nothing in flight at the start (no fetch commit
// pending, no secondary-memory reset counting, no sprite-0 hit on its way,
// no write strobe) and no open-bus decay deadline among the dots.
// In a slot, odd dots drive an address (latched by ALE) and even dots read
// with the latched low byte. Steps 0 and 2 drive the nametable address of
// v, steps 1 and 3 read it (the dummy fetches; only the second byte
// survives, in fetch_data, and the reads have no side effect on these
// boards), steps 4-7 the two pattern planes of the slot's row. The bus
// stays in nametable space for steps 0-3 and in one pattern table for steps
// 4-7, so the address watch, acting only on a change of A12, is needed at
// steps 0 and 4; it may switch CHR banks or mirroring, so the slots' reads
// stay in order around it.
// Slot 0 also carries the end of the visible part of the line: the vertical
// and horizontal scroll updates after dots 256 and 257, the background's
// last shift and the last three pixel outputs.
static void run_sprite_slots(uint16_t line, uint16_t d0, uint32_t count) {
    const bool pre = line == 261;
    const bool watch = hw_cart.watches_ppu_address != 0;
    const unsigned h = ppu.sprite16 ? 16u : 8u;
    const uint16_t table = ppu.sprite_table ? 0x1000 : 0;
    const uint16_t t = ppu.t;
    uint16_t v = ppu.v;
    uint16_t par_chr = ppu.par_chr;
    uint16_t row = ppu.sprite_row;
    uint8_t tile = ppu.load_tile, attr = ppu.load_attr, x = 0, fetch = ppu.fetch_data, hi_raw = 0;
    // Secondary memory: the byte at the index read at each dot, the index
    // stepping at steps 0, 1, 2 and 7 unless the memory is full.
    struct {
        uint8_t oam2_addr, oam2_full;
    } q = {ppu.oam2_addr, ppu.oam2_full};
    uint16_t d = d0;
    for (uint32_t i = 0; i < count; ++i, d = (uint16_t)(d + 8)) {
        const int s = (d - 257) >> 3;
        if (d == 257)
            v = ppu_vertical_increment(v);
        else if (pre && d >= 281 && d <= 305)
            v = with_vertical_scroll(v, t);
        const uint8_t y = ppu.oam2[q.oam2_addr & 31];
        if (!q.oam2_full) ppu_spr_step_oam2(q);
        tile = ppu.oam2[q.oam2_addr & 31];
        if (!q.oam2_full) ppu_spr_step_oam2(q);
        attr = ppu.oam2[q.oam2_addr & 31];
        if (!q.oam2_full) ppu_spr_step_oam2(q);
        x = ppu.oam2[q.oam2_addr & 31];

        // Step 0: the nametable address.
        uint16_t nt = (uint16_t)(0x2000 | (v & 0x0FFF));
        if (watch) {
            ppu.dot = d;
            ppu.vbus = nt;
            hw_cart_ppu_addr_watch(nt);
        }
        if (d == 257) {
            v = with_horizontal_scroll(v, t);
            nt = (uint16_t)(0x2000 | (v & 0x0FFF));
        }
        // Step 3: the second dummy read, from the address step 2 drove.
        fetch = ppu.ciram[ciram_index(nt)];
        row = (uint16_t)((line & 0xFF) - y);
        // The commits of the dummy reads put the tile number into par_chr;
        // step 4 forms the low-plane address of the slot's row from it.
        par_chr = (uint16_t)((par_chr & 0x100F) | (tile << 4));
        const uint8_t vflip = (attr >> 7) & 1;
        const uint16_t base =
            h == 16 ? (uint16_t)(((tile & 1) << 12) | (par_chr & 0x0FE8) | ((((row >> 3) & 1) ^ vflip) << 4))
                    : (uint16_t)(table | (par_chr & 0x0FF8));
        par_chr = (uint16_t)(((row & 7) ^ (vflip ? 7 : 0)) | (base & ~8));
        if (watch) {
            ppu.dot = (uint16_t)(d + 4);
            ppu.vbus = par_chr;
            hw_cart_ppu_addr_watch(par_chr);
        }
        const uint8_t lo = ppu_sprite_pattern_bits(run_sprite_pattern_byte(par_chr), row, attr, h);
        par_chr = (uint16_t)(par_chr | 8);
        hi_raw = run_sprite_pattern_byte(par_chr);
        const uint8_t hi = ppu_sprite_pattern_bits(hi_raw, row, attr, h);
        ppu.spr_attr[s] = attr;
        ppu.spr_x[s] = x;
        ppu.spr_lo[s] = lo;
        ppu.spr_hi[s] = hi;
        if (!q.oam2_full) ppu_spr_step_oam2(q);

        if (d == 257) {
            if (line < 240) {
                // Pixel outputs at dots 257-259: the colours chosen at dots
                // 254-256.
                const uint8_t grey = ppu.greyscale ? 0x30 : 0x3F;
                const uint16_t e = (uint16_t)((ppu.emphasis & 7) << 6);
                uint16_t *index = &hw_frame_index[line * 256u + 253];
                index[0] = (uint16_t)((ppu.color[2] & grey) | e);
                index[1] = (uint16_t)((ppu.color[1] & grey) | e);
                index[2] = (uint16_t)((ppu.color[0] & grey) | e);
            }
            ppu_bg_shift();
        }
    }

    // What the last slot's last dot and half dot leave.
    ppu.v = v;
    ppu.par_chr = par_chr;
    ppu.vbus = (uint16_t)((par_chr & 0xFF00) | hi_raw);
    ppu.octal_latch = (uint8_t)par_chr;
    ppu.fetch_data = fetch;
    ppu.sprite_row = row;
    ppu.load_tile = tile;
    ppu.load_attr = attr;
    ppu.oam2_addr = q.oam2_addr;
    ppu.oam2_full = q.oam2_full;
    ppu.cur_has_s0 = ppu.next_has_s0;
    ppu.oam_addr = 0;
    run_dots_end((uint16_t)(d - 1), 8 * count, x);
}

// run_sprite_dot for step K = (d - 1) & 7 of a slot, with no write strobe
// left from before: the sprite section and the fetch commits inline, the
// reads specialised for the read strobe of the even dots.
template <int K>
static CYC_INLINE void run_sprite_pair(uint16_t line, uint16_t d) {
    constexpr bool odd = (K & 1) == 0;
    run_dot_timing(d);
    if (line == 261 && d >= 281 && d <= 305) ppu.v = with_vertical_scroll(ppu.v, ppu.t);
    const uint8_t buf = ppu.oam_buffer;
    ppu.oam_latch = buf;
    ppu.copy_v = 0;
    steady_strobes(odd);
    if (ppu.oam2_reset) ppu.oam2_reset--;
    ppu.cur_has_s0 = ppu.next_has_s0;
    ppu.oam_addr = 0;
    if (!odd) ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
    const int s = (d - 257) >> 3;
    if (K == 0 || K == 2) {
        if (K == 2) ppu.load_tile = buf;
        ppu.vbus = (uint16_t)(0x2000 | (ppu.v & 0x0FFF));
        if (!ppu.oam2_full) ppu_spr_step_oam2(ppu);
    } else if (K == 1) {
        ppu.sprite_row = (uint16_t)((line & 0xFF) - buf);
        ppu_bg_fetch_step<run_nametable_read>(1);  // dummy nametable fetch
        if (!ppu.oam2_full) ppu_spr_step_oam2(ppu);
    } else if (K == 3) {
        ppu.spr_attr[s] = ppu.load_attr = buf;
        ppu_bg_fetch_step<run_nametable_read>(1);
    } else if (K == 4) {
        ppu.spr_x[s] = buf;
        ppu.vbus = ppu.par_chr = ppu_sprite_pattern_address();
    } else if (K == 6) {
        ppu.vbus = ppu.par_chr = (uint16_t)(ppu.par_chr | 8);
    } else {
        ppu.vbus = (uint16_t)((ppu.par_chr & 0xFF00) | ppu.octal_latch);
        const uint8_t b =
            ppu_sprite_pattern_bits(run_pattern_read(), ppu.sprite_row, ppu.spr_attr[s], ppu.sprite16 ? 16u : 8u);
        if (K == 5) {
            ppu.spr_lo[s] = b;
        } else {
            ppu.spr_hi[s] = b;
            if (!ppu.oam2_full) ppu_spr_step_oam2(ppu);
        }
    }
    if (odd) ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu_color_pipe_shift();
    ppu_io_decay_step();
    hw_cart_ppu_addr_watch(ppu.vbus);

    oam2_reset_countdown();
    const uint8_t c = ppu.commit;
    if (c == 1) {
        // The dummy fetch's byte: the tile number of the slot goes to par_chr.
        ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | (ppu.load_tile << 4));
        ppu.commit = 0;
    } else if (c) {
        ppu_bg_commit();
    }
    ppu.oam_buffer = ppu.oam_buffer_in;
    run_half_timing();
    ppu.ale = 0;
    ppu.wr = 0;
}

static void run_sprite_pair_at(int k, uint16_t line, uint16_t d) {
    switch (k) {
    case 0: run_sprite_pair<0>(line, d); break;
    case 1: run_sprite_pair<1>(line, d); break;
    case 2: run_sprite_pair<2>(line, d); break;
    case 3: run_sprite_pair<3>(line, d); break;
    case 4: run_sprite_pair<4>(line, d); break;
    case 5: run_sprite_pair<5>(line, d); break;
    case 6: run_sprite_pair<6>(line, d); break;
    default: run_sprite_pair<7>(line, d); break;
    }
}

// Steady dots d to d + m - 1 within 257-320 of a visible line or the
// pre-render line.
static void run_sprite_dots(uint16_t line, uint16_t d, uint32_t m) {
    while (m) {
        if (((d - 1) & 7) == 0 && m >= 8 && run_chr.slots_simple && run_nothing_in_flight()) {
            // Whole slots up to an open-bus decay deadline, if one falls
            // among them.
            const uint32_t count = before_decay_deadline(m & ~7u) / 8;
            if (count) {
                run_sprite_slots(line, d, count);
                d = (uint16_t)(d + 8 * count);
                m -= 8 * count;
                continue;
            }
        }
        if (d <= 259) {
            steady_dot();
            steady_half_dot();
        } else if (!ppu.wr) {
            run_sprite_pair_at((d - 1) & 7, line, d);
        } else {
            run_sprite_dot(line, d);
        }
        ++d;
        --m;
    }
}

// One whole prefetch group, dots d0 to d0 + 7 (d0 = 321 or 329), of a steady
// line on a board of run_chr.slots_simple: the nametable, attribute and two
// pattern bytes of the next tile, eight background shifts, then the tile
// enters the low bytes of the shifters and coarse X steps. The bus is in
// nametable space for steps 0-3 and in the background's pattern table for
// steps 4-7, so the address watch (acting only on a change of A12) is
// needed at steps 0 and 4.
static void run_prefetch_group(uint16_t d0) {
    const uint16_t v = ppu.v;
    // Sprite memory is read at the secondary index, which stays.
    const uint8_t b = ppu.oam2[ppu.oam2_addr & 31];
    ppu.dot = d0;
    ppu.vbus = (uint16_t)(0x2000 | (v & 0x0FFF));
    hw_cart_ppu_addr_watch(ppu.vbus);
    ppu.octal_latch = (uint8_t)ppu.vbus;
    const uint8_t tile = run_nametable_read();
    ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | (tile << 4));
    ppu.vbus = (uint16_t)(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
    ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.fetch_data = run_nametable_read();
    ppu_commit_attribute();
    ppu.vbus = ppu.par_chr = ppu_bg_pattern_base();
    ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.dot = (uint16_t)(d0 + 4);
    hw_cart_ppu_addr_watch(ppu.vbus);
    ppu.lo_plane = run_pattern_read();
    ppu.vbus = ppu.par_chr = (uint16_t)(ppu.par_chr | 8);
    ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.fetch_data = run_pattern_read();
    // Eight shifts with the attribute latch as it stood, then the commit of
    // the high plane at the last half dot.
    uint64_t w;
    memcpy(&w, &ppu.bg_lo, 8);
    const uint64_t a = ppu.attr_latch;
    w = ((w << 8) & 0xFF00FF00FF00FF00ull) | (0xFFull << 16) | ((a & 1) ? 0xFFull << 32 : 0) |
        ((a & 2) ? 0xFFull << 48 : 0);
    memcpy(&ppu.bg_lo, &w, 8);
    ppu_commit_high_plane();
    run_dots_end((uint16_t)(d0 + 7), 8, b);
}

// Dots 337-340 of a steady line on a board of run_chr.slots_simple: two
// nametable fetches of the same address (the first commits its byte to
// par_chr), and the secondary-memory index reset armed at dot 339, which
// clears the index at the half dot of dot 340. Only the first dot moves A12
// (down into nametable space).
static void run_line_tail() {
    const uint8_t b = ppu.oam2[ppu.oam2_addr & 31];
    ppu.dot = 337;
    ppu.vbus = (uint16_t)(0x2000 | (ppu.v & 0x0FFF));
    ppu.octal_latch = (uint8_t)ppu.vbus;
    hw_cart_ppu_addr_watch(ppu.vbus);
    const uint8_t tile = run_nametable_read();
    ppu.fetch_data = tile;
    ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | (tile << 4));
    ppu.oam2_addr = 0;
    ppu.oam2_full = 0;
    run_dots_end(340, 4, b);
}

// Steady dots d to d + m - 1 within 321-340 of a visible line or the
// pre-render line.
static void run_line_end_dots(uint16_t line, uint16_t d, uint32_t m) {
    while (m) {
        if (run_chr.slots_simple) {
            if ((d == 321 || d == 329) && m >= 8 && run_dots_ready(8)) {
                run_prefetch_group(d);
                d = (uint16_t)(d + 8);
                m -= 8;
                continue;
            }
            if (d == 337 && m >= 4 && run_dots_ready(4)) {
                run_line_tail();
                d = (uint16_t)(d + 4);
                m -= 4;
                continue;
            }
        }
        if (d <= 336) {
            run_fetch_pair_at<RUN_PREFETCH>((d - 1) & 7, line, d);
        } else {
            steady_dot();
            steady_half_dot();
        }
        ++d;
        --m;
    }
}

// Dots 2-339 of lines 240-260 while rendering runs steadily: nothing is
// fetched or drawn. Once the timing latches, the strobes, the colour pipe
// and the sprite-memory buffers have settled, each further dot only moves
// the dot counter and the open-bus decay clock, and repeats the same
// cartridge calls, which change nothing the second time.
// The timing latches, the strobes and the sprite-memory buffers have settled
// on a line where nothing is fetched, and the cartridge's address watch does
// nothing when it sees the same address again.
static bool settled_idle_dot() {
    return !(ppu.vset | ppu.vblank_pending | ppu.vset_latch2 | ppu.read2002 | ppu.s0hit_pending1 |
             ppu.s0hit_pending2 | ppu.oam2_reset | ppu.commit | ppu.copy_v | ppu.rd | ppu.ale | ppu.wr) &&
           ppu.vset_latch1 && ppu.s0hit_late == ppu.s0hit && ppu.overflow_late == ppu.overflow &&
           ppu.oam_latch == ppu.oam_buffer && ppu.blnk_latch && ppu.pal_enable == ((ppu.vbus & 0x3F00) == 0x3F00) &&
           (!hw_cart.watches_ppu_address || hw_caps().watch_repeat_idle);
}

static bool settled_blank_dot() {
    const uint8_t c = ppu.color[0];
    return settled_idle_dot() && ppu.color[1] == c && ppu.color[2] == c && ppu.color[3] == c &&
           ppu.oam_buffer == ppu.oam_buffer_in;
}

static void run_blank_line_dots(uint16_t d, uint32_t m) {
    while (m) {
        if (settled_blank_dot()) {
            // Stop short of an open-bus decay deadline; that dot runs singly.
            const uint32_t j = before_decay_deadline(m);
            if (ppu.io_bus) ppu.io_decay_clock += j;
            if (j) {
                d = (uint16_t)(d + j);
                m -= j;
                ppu.dot = (uint16_t)(d - 1);
                hw_cart_ppu_rd_low();
                hw_cart_ppu_addr_watch(ppu.vbus);
                continue;
            }
        }
        steady_dot();
        steady_half_dot();
        ++d;
        --m;
    }
}

// Rendering runs steadily but for $2005 or $2006 writes still on their way
// (their delays counting, or the copy of a $2006 write just made).
static bool steady_but_scroll_writes() {
    const uint8_t *r = (const uint8_t *)&ppu;
    uint64_t mask, delays, corrupt;
    memcpy(&mask, r + offsetof(ppu_state, show_bg), 8);
    memcpy(&delays, r + offsetof(ppu_state, w2001_delay), 8);
    memcpy(&corrupt, r + offsetof(ppu_state, oamc_disabled), 8);
    const uint64_t show = mask & 0xFFFF;
    const uint64_t off = ((mask & 0x00FFFFFFFFFFFFFFull) ^ (show | show << 16 | show << 32 | 5ull << 48)) |
                         (delays & 0x0000000000FFFFFFull) | (corrupt & 0x00FFFFFF00FFFFFFull) | ppu.skipped_dot |
                         hw_region_timing.pal;
    return show && !off && chains_at_rest();
}

// Sprite-fetch dots (260-320) of a visible line or the pre-render line from
// the current position, at most n, while steady_but_scroll_writes holds and
// the writes are still on their way; returns the number of dot pairs run, 0
// when the next dot must take ppu_dot. The full dot differs from the steady
// one there only by the delayed register effects, and it decides a dot kind
// still to be decided as the full one.
static uint32_t run_scroll_writes(uint32_t n) {
    const uint16_t line = ppu.scanline;
    uint16_t d = (uint16_t)(ppu.dot + 1);
    if (!(line < 240 || line == 261) || d < 260 || d > 320 || !timing_settled()) return 0;
    if (dot_kind == 0) dot_kind = 2;
    uint32_t m = 0;
    do {
        run_sprite_dot<true>(line, d);
        ++d;
        ++m;
    } while (m < n && d <= 320 && (ppu.w2005_delay | ppu.w2006_delay | ppu.copy_v));
    return m;
}

// One stretch of steady dots from the current position, at most n; returns
// the number of dot pairs run, 0 when the next dot must take ppu_dot.
static uint32_t run_steady(uint32_t n) {
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    // The odd-frame skip and the dots it marks run in full (as in ppu_dot).
    if (dot == 340 ? line == 261 : (line == 0 && dot <= 1)) return 0;
    const uint16_t d = (uint16_t)(dot + 1);
    uint32_t m;
    // Dot 1 of the pre-render line clears the status flags.
    if (dot == 340 || (d == 1 && line >= 240) || (d >= 337 && line >= 240 && line != 261) || ppu.commit ||
        !timing_settled()) {
        m = 1;
        steady_dot();
        steady_half_dot();
    } else if (line < 240 || line == 261) {
        if (d <= 256) {
            m = n < 257u - d ? n : 257u - d;
            if (line == 261)
                run_fetch_dots<RUN_PRE_RENDER>(line, d, m);
            else
                run_fetch_dots<RUN_VISIBLE>(line, d, m);
        } else if (d <= 320) {
            m = n < 321u - d ? n : 321u - d;
            run_sprite_dots(line, d, m);
        } else {
            m = n < 341u - d ? n : 341u - d;
            run_line_end_dots(line, d, m);
        }
    } else {
        m = n < 340u - d ? n : 340u - d;
        run_blank_line_dots(d, m);
    }
    return m;
}

// Blank dots (rendering off, nothing in flight, NTSC) a to b of the current
// line, 2 <= a <= b <= 339, from a settled state: no line event falls there,
// v and the palette stay as they are, so each visible dot draws the same
// backdrop colour and the sprite counters only run down.
static void run_blank_span(uint16_t line, uint16_t a, uint16_t b) {
    const bool visible = line < 240;
    const uint32_t m = (uint32_t)(b - a + 1);
    if (visible && a <= 259) {
        // The colour pipe delays the backdrop by three dots.
        const uint8_t backdrop = ppu.palette[ppu_palette_index(ppu.v)] & 0x3F;
        const uint16_t emphasis = (uint16_t)((ppu.emphasis & 7) << 6);
        const uint8_t grey = ppu.greyscale ? 0x30 : 0x3F;
        uint16_t *index = &hw_frame_index[line * 256u];
        uint8_t *bg = &hw_frame_bg[line * 256u];
        const uint16_t end = b < 259 ? b : 259;
        uint16_t d = a;
        for (; d <= end && (d < 7 || d > 256 || ppu.color[0] != backdrop || ppu.color[1] != backdrop ||
                            ppu.color[2] != backdrop);
             ++d) {
            ppu_color_pipe_shift();
            if (d <= 256) {
                ppu.color[0] = backdrop;
                bg[d - 1] = 0;
            }
            if (d >= 4) index[d - 4] = (uint16_t)((ppu.color[3] & grey) | emphasis);
        }
        // The pipe now holds the backdrop throughout.
        if (d <= end) {
            const uint16_t fill_end = end < 256 ? end : 256;
            const uint16_t entry = (uint16_t)((backdrop & grey) | emphasis);
            for (uint16_t x = d; x <= fill_end; ++x) {
                bg[x - 1] = 0;
                index[x - 4] = entry;
            }
            for (uint16_t x = (uint16_t)(fill_end + 1); x <= end; ++x) index[x - 4] = entry;
            ppu.color[3] = backdrop;
            d = (uint16_t)(end + 1);
        }
        for (uint16_t k = 0; d <= b && k < 3; ++d, ++k) ppu_color_pipe_shift();
    } else {
        for (uint32_t k = 0; k < m && k < 3; ++k) ppu_color_pipe_shift();
    }
    if (visible || line == 261) {
        if (a <= 256) {
            const uint32_t steps = (uint32_t)((b < 256 ? b : 256) - a + 1);
            for (int i = 0; i < 8; i++) ppu.spr_x[i] = ppu.spr_x[i] > steps ? (uint8_t)(ppu.spr_x[i] - steps) : 0;
        }
        if (b >= 257 && a <= 320) ppu.cur_has_s0 = ppu.next_has_s0;
        if (b >= 257) ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
        if (b >= 339) memset(ppu.spr_x, 0, sizeof ppu.spr_x);
    }
    ppu.dot = b;
    if (ppu.io_bus) ppu.io_decay_clock += m;
    hw_cart_ppu_rd_low();
    hw_cart_ppu_addr_watch(ppu.vbus);
}

// One stretch of blank dots from the current position, at most n; returns
// the number of dot pairs run, 0 when the next dot must take ppu_dot.
static uint32_t run_blank(uint32_t n) {
    const uint16_t dot = ppu.dot;
    if (dot == 340 || dot == 0 || hw_region_timing.pal || dot_kind == 2) return 0;
    if (!settled_idle_dot() || ppu.render_count || ppu.vbus != ppu.v) return 0;
    uint32_t m = 339u - dot;
    if (n < m) m = n;
    m = before_decay_deadline(m);
    if (!m) return 0;
    run_blank_span(ppu.scanline, (uint16_t)(dot + 1), (uint16_t)(dot + m));
    dot_kind = 1;
    return m;
}

void ppu_run(uint32_t n) {
    // The light gun and the background capture keep the single-dot path.
    const bool runs = !(hw_slow_paths & HW_SLOW_FULL_DOTS) && !hw_zapper.port && !cyc_background_enabled;
    run_chr_setup();
    while (n) {
        uint32_t done = 0;
        if (runs) {
            if (steady_holds()) {
                done = run_steady(n);
            } else if (is_blank()) {
                done = run_blank(n);
            } else if (steady_but_scroll_writes() && (done = run_scroll_writes(n)) != 0) {
            } else {
                // ppu_dot with what was just found: not steady, not blank,
                // so a dot kind to be decided is the full one.
                if (dot_kind == 0 || (hw_region_timing.pal && ppu.scanline > 263)) dot_kind = 2;
                if (dot_kind == 1)
                    fast_dot();
                else
                    full_dot();
                ppu_half_dot();
                done = 1;
            }
        }
        if (!done) {
            ppu_dot();
            ppu_half_dot();
            done = 1;
        }
        n -= done;
    }
}
