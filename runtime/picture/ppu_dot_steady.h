// Part of ppu_dots.cpp, included there only: the steady path, for dots of
// steady rendering.

// Rendering on with nothing in flight: no delayed register effect, the
// $2007 strobe chains idle, the evaluation and corruption copies of the mask
// equal to it and settled, no corruption armed, not the skipped dot.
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
// rest.
static CYC_INLINE bool steady_half_holds() { return (ppu.show_bg | ppu.show_spr) && chains_at_rest(); }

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
                         (corrupt & 0x00FFFFFF00FFFFFFull) | ppu.skipped_dot;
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

// The pixel work of a visible-line dot while rendering runs steadily (no
// palette corruption armed, not the skipped dot): pixel_step,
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
        const uint8_t e = ppu_output_emphasis();
        const uint32_t at = line * 256u + d - 4;
        const uint16_t entry = (uint16_t)(c | e << 6);
        hw_frame_index[at] = entry;
        if (cyc_background_enabled) cyc_render_background_output(at, e, ppu.greyscale != 0);
        if (hw_zapper.port) hw_zapper_pixel(d - 4, line, entry);
    }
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
// With Lands, a $2006 write may still be on its way to a background-fetch
// dot (1-256, 321-336) of a drawn line: it lands where the full dot has it,
// after the line record and before the sprite and fetch work, and the
// fetch step puts its own address on the bus over t.
template <bool Lands = false>
static CYC_INLINE void steady_dot() {
    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    const uint16_t last = ppu_last_line();
    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    if (line < 240 || line == last) {
        steady_strobes(dot & 1);
        if (ppu.oam2_reset) ppu.oam2_reset--;
        const bool visible = line < 240;
        if ((unsigned)(dot - 1) < 256u) {
            line_record_at(line, dot);
            if (Lands) w2006_delay_step(visible);
            ppu_sprite_steady_dot(line, dot);
            pipes_shift();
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
            } else if (line == last && dot >= 281 && dot <= 305) {
                ppu.v = with_vertical_scroll(ppu.v, ppu.t);
            }
            ppu_sprite_steady_dot(line, dot);
            pipes_shift();
            if (visible && dot <= 259) steady_pixel_dot(line, dot);
        } else if (dot >= 321 && dot <= 336) {
            if (Lands) w2006_delay_step(false);
            ppu_sprite_steady_dot(line, dot);
            pipes_shift();
            steady_bg_fetch(dot);
        } else {
            // Dots 337-340 and 0.
            ppu_sprite_steady_dot(line, dot);
            pipes_shift();
            ppu_bg_outside_fetch();
        }
    } else if (ppu_pal_refresh_line(line)) {
        refresh_dot_work<true>(dot);
    } else {
        blank_strobes();
        if (ppu.oam2_reset) ppu.oam2_reset--;
        pipes_shift();
        if (line == 240 && dot == 0) ppu_bg_outside_fetch();
    }
    dot_end();
}

static CYC_INLINE void steady_half_dot() {
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    if (bg_shift_dot(line, dot, ppu_last_line())) ppu_bg_shift();
    steady_half_dot_rest<false>();
}

// The odd-frame skip and the dots it marks (line 261 dot 340 before it,
// line 0 dots 0-1) run in full, whatever else holds: scanline and dot read
// as one word. (Under PAL, which skips no dot, they merely run in full.)
static CYC_INLINE bool at_odd_frame_skip() {
    uint32_t pos;
    static_assert(offsetof(ppu_state, dot) == 2, "scanline and dot are adjacent");
    memcpy(&pos, &ppu.scanline, 4);
    return (pos & ~0x10000u) == 0 || pos == (261u | 340u << 16);
}
