// Part of ppu_dots.cpp, included there only: what every dot path shares -
// picture memory, frame timing, the half-dot latches, the scroll copies and
// the end-of-dot duties, each written once.

static inline bool rendering_on() { return (ppu.show_bg | ppu.show_spr) != 0; }

// ---- Picture memory ----

static inline uint32_t ciram_index(uint16_t addr) { return hw_cart_nt_index_fast(addr) & 0xFFF; }

static void pattern_write(uint16_t addr, uint8_t value) {
    int slot = (addr >> 10) & 7;
    if (hw_cart.chr_ciram_mask & (1u << slot)) {
        ppu.ciram[((addr & 0x3FFu) | hw_cart.chr_off[slot]) & 0xFFF] = value;
    } else if (hw_cart.chr_writable[slot] && hw_cart.chr_data) {
        uint32_t index = hw_cart_chr_slot_index(addr);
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

// Half-dot timing with the vertical-blank latches settled (see
// timing_settled): only the late copies and the hit pipe move.
static CYC_INLINE void run_half_timing() {
    ppu.s0hit_late = ppu.s0hit;
    if (CYC_UNLIKELY(ppu.s0hit_pending1 | ppu.s0hit_pending2)) s0hit_pipe_step();
}

static inline void oam2_reset_countdown() {
    if (ppu.oam2_reset && --ppu.oam2_reset == 0) {
        ppu.oam2_addr = 0;
        ppu.oam2_full = 0;
    }
}

// Per visible line: the scroll and control state at dot 1.
static void write_line_record() {
    hw_frame_line &r = hw_frame_lines[ppu.scanline];
    r.v = ppu.v;
    r.fine_x = ppu.fine_x;
    r.ctrl = (uint8_t)(ppu.sprite_table << 3 | ppu.bg_table << 4 | ppu.sprite16 << 5);
    r.mask = (uint8_t)(ppu.greyscale | ppu.show_bg8 << 1 | ppu.show_spr8 << 2 | ppu.show_bg << 3 |
                       ppu.show_spr << 4 | ppu.emphasis << 5);
    r.pad0 = 0;
}

// rd_sr, wr_sr, rl[0-4], wl[0-4], pd_rb, rd_ale, wr_ale, db_par and
// tstep_latch are adjacent: the stages that must be low and those that must
// be high each tested at once.
static_assert(offsetof(ppu_state, wr_sr) == offsetof(ppu_state, rd_sr) + 1 &&
                  offsetof(ppu_state, rl) == offsetof(ppu_state, rd_sr) + 2 &&
                  offsetof(ppu_state, wl) == offsetof(ppu_state, rd_sr) + 7 &&
                  offsetof(ppu_state, pd_rb) == offsetof(ppu_state, rd_sr) + 12 &&
                  offsetof(ppu_state, db_par) == offsetof(ppu_state, rd_sr) + 15 &&
                  offsetof(ppu_state, tstep_latch) == offsetof(ppu_state, rd_sr) + 16,
              "strobe chains are adjacent");
static inline bool chains_idle() {
    const uint8_t *r = (const uint8_t *)&ppu + offsetof(ppu_state, rd_sr);
    uint64_t lo, hi;
    memcpy(&lo, r, 8);
    memcpy(&hi, r + 8, 8);
    // Low: rd_sr, wr_sr, rl[0], rl[2], rl[4], wl[0] | wl[2], wl[4] and the
    // bytes after them. High: rl[1], rl[3] | wl[1], wl[3].
    const uint64_t low_lo = 0xFFFF00FF00FFFFFFull, low_hi = 0xFFFFFFFFFF00FF00ull;
    return !((lo & low_lo) | (hi & low_hi) | r[16]) && (uint8_t)(lo >> 24) && (uint8_t)(lo >> 40) &&
           (uint8_t)hi && (uint8_t)(hi >> 16);
}


// The $2007 strobe chains at a dot (blnk_latch already set): the read
// pulse, the address latches of a chain step (taking v onto the bus while
// the read strobe is high), and the read strobe and address latch enable
// they leave with the fetch's own on a drawn line.
static CYC_INLINE void chains_dot_strobes(bool odd) {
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

// The $2007 strobe chains at a half dot: v steps after a read pulse or a
// write (across while blanked, else as the fetch moves it), the read
// buffer takes its byte, the chains move on, the write pulse stores.
static CYC_INLINE void chains_half_dot() {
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

// v taking t's horizontal scroll bits (coarse X and the horizontal
// nametable bit), or its vertical ones (fine Y, coarse Y and the vertical
// nametable bit).
static inline uint16_t with_horizontal_scroll(uint16_t v, uint16_t t) {
    return (uint16_t)((v & 0x7BE0) | (t & 0x041F));
}
static inline uint16_t with_vertical_scroll(uint16_t v, uint16_t t) {
    return (uint16_t)((v & 0x041F) | (t & 0x7BE0));
}

// A $2005 write lands once its delay runs out.
static inline void w2005_delay_step() {
    if (ppu.w2005_delay && --ppu.w2005_delay == 0) ppu_scroll_write_land();
}

// The dots of a drawn line that fetch background tiles.
static CYC_INLINE bool bg_fetch_dot(uint16_t d) { return (d >= 1 && d <= 256) || (d >= 321 && d <= 336); }

// A $2006 write lands once its delay runs out: v takes t and puts it on the
// bus. Leaving the palette's addresses (v at $3Fxx with a nonzero low
// nibble) arms the palette corruption, on a visible line's dots 1-256 only
// (`corrupts`).
static CYC_INLINE void w2006_delay_step(bool corrupts) {
    if (ppu.w2006_delay && --ppu.w2006_delay == 0) {
        const uint16_t old_v = ppu.v;
        ppu.copy_v = 1;
        ppu.v = ppu.t;
        ppu.vbus = ppu.t;
        if (corrupts && (old_v & 0x3F00) == 0x3F00 && (old_v & 0xF) && (ppu.v & 0x3F00) != 0x3F00)
            ppu.palc_v_left = 1;
    }
}

// ---- What every dot path does at the end of a dot ----

// The line record at dot 1 of a visible line.
static CYC_INLINE void line_record_at(uint16_t line, uint16_t dot) {
    if (line < 240 && dot == 1) write_line_record();
}

// The colour pipe, and the background capture's beside it, move one stage.
// (Runs leave the capture to single dots and shift the colour pipe alone.)
static CYC_INLINE void pipes_shift() {
    if (cyc_background_enabled) {
        cyc_background_pipe[3] = cyc_background_pipe[2];
        cyc_background_pipe[2] = cyc_background_pipe[1];
        cyc_background_pipe[1] = cyc_background_pipe[0];
    }
    ppu_color_pipe_shift();
}

// The strobes of a dot where nothing is fetched: blanking latched, the read
// strobe and the address latch enable low.
static CYC_INLINE void blank_strobes() {
    ppu.blnk_latch = 1;
    ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00;
    ppu.rd = 0;
    hw_cart_ppu_rd_low();
    ppu.ale = 0;
}

// The strobes of a dot where nothing is fetched, blanking latched (Chains:
// the strobes and read pulse of a $2007 access on its way through the
// strobe chains).
template <bool Chains>
static CYC_INLINE void blank_dot_strobes(uint16_t dot) {
    if (Chains) {
        ppu.blnk_latch = 1;
        ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00;
        chains_dot_strobes(dot & 1);
    } else {
        blank_strobes();
    }
}

// A dot of a PAL sprite-memory refresh line with nothing in flight, after
// its timing, the sprite-memory latch and the v copy flag: blanking
// latched, so both strobes stay low (Chains: but for a $2007 access on its
// way through the strobe chains, whose strobes and read pulse the dot
// takes); the refresh's sprite evaluation; the background fetch (the bus
// taking v first while rendering is off).
template <bool Rendering, bool Chains = false>
static CYC_INLINE void refresh_dot_work(uint16_t dot) {
    blank_dot_strobes<Chains>(dot);
    if (ppu.oam2_reset) ppu.oam2_reset--;
    ppu_sprite_refresh_dot();
    if (!Rendering) {
        ppu.render_count = 0;
        ppu.vbus = ppu.v;
    }
    pipes_shift();
    if ((unsigned)(dot - 1) < 256u || (dot >= 321 && dot <= 336))
        bg_fetch();
    else if (dot == 0 || dot >= 337)
        ppu_bg_outside_fetch();
    if (Chains && ppu.pd_rb) {
        ppu.read_buffer = ppu_bus_read();
        if (ppu.ale) ppu.octal_latch = (uint8_t)ppu.vbus;
    }
}

// The end of a dot: the open-bus decay clock steps and the board sees the
// address on the bus.
static CYC_INLINE void dot_end() {
    ppu_io_decay_step();
    hw_cart_ppu_addr_watch(ppu.vbus);
}

// The board's address watch at dot d of a run that skips the dots around it
// (the board may place the address by the picture position).
static CYC_INLINE void watch_at(uint16_t d, uint16_t addr) {
    if (!hw_cart.watches_ppu_address) return;
    ppu.dot = d;
    hw_cart_ppu_addr_watch(addr);
}

// The end of a stretch of idle dots: the read strobe low, and the address
// watch of the last, which is the address every one of them saw.
static CYC_INLINE void idle_end() {
    hw_cart_ppu_rd_low();
    hw_cart_ppu_addr_watch(ppu.vbus);
}

// The half dots that shift the background: dots 1-257 and 321-336 of a
// drawn line while rendering.
static CYC_INLINE bool bg_shift_dot(uint16_t line, uint16_t dot, uint16_t last) {
    return (line < 240 || line == last) && ((dot >= 1 && dot <= 257) || (dot >= 321 && dot <= 336));
}

// The rest of a steady half dot after the background shift: the
// secondary-memory reset counts down, a pending fetch commit lands, the
// sprite-memory buffer takes its byte, the timing latches move (Settled: as
// run_half_timing), the address latch enable and write strobe fall.
template <bool Settled>
static CYC_INLINE void steady_half_dot_rest() {
    oam2_reset_countdown();
    if (ppu.commit) ppu_bg_commit();
    ppu.oam_buffer = ppu.oam_buffer_in;
    if (Settled)
        run_half_timing();
    else
        half_dot_timing();
    ppu.ale = 0;
    ppu.wr = 0;
}
