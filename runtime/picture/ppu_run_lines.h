// Part of ppu_dots.cpp, included there only: the end of a drawn line, the
// lines where nothing is drawn, and the stretch decisions.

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
    ppu.vbus = ppu_nametable_address(v);
    watch_at(d0, ppu.vbus);
    ppu.octal_latch = (uint8_t)ppu.vbus;
    const uint8_t tile = run_nametable_read();
    ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | (tile << 4));
    ppu.vbus = ppu_attribute_address(v);
    ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.fetch_data = run_nametable_read();
    ppu_commit_attribute();
    ppu.vbus = ppu.par_chr = ppu_bg_pattern_base();
    ppu.octal_latch = (uint8_t)ppu.vbus;
    watch_at((uint16_t)(d0 + 4), ppu.vbus);
    ppu.lo_plane = run_pattern_read();
    ppu.vbus = ppu.par_chr = (uint16_t)(ppu.par_chr | 8);
    ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.fetch_data = run_pattern_read();
    // Eight shifts with the attribute latch as it stood, then the commit of
    // the high plane at the last half dot.
    uint64_t w;
    memcpy(&w, &ppu.bg_lo, 8);
    w = ppu_bg_shifted8(w, ppu.attr_latch);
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
    ppu.vbus = ppu_nametable_address(ppu.v);
    ppu.octal_latch = (uint8_t)ppu.vbus;
    watch_at(337, ppu.vbus);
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
                idle_end();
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
                         (delays & 0x0000000000FFFFFFull) | (corrupt & 0x00FFFFFF00FFFFFFull) | ppu.skipped_dot;
    return show && !off && chains_at_rest();
}

static uint32_t run_steady(uint32_t n);

// The start of a full dot with a $2005 write on its way: it decides a dot
// kind still to be decided, and takes the write's step first.
static CYC_INLINE void scroll_write_step() {
    if (dot_kind == 0) dot_kind = 2;
    w2005_delay_step();
}

// One dot and half dot of steady rendering but for a $2005 write on its way,
// or a $2006 write before a background-fetch dot: the $2005 write's step,
// then what the steady dot does with the $2006 write's landing.
CYC_NOINLINE static void scroll_write_dot() {
    scroll_write_step();
    steady_dot<true>();
    steady_half_dot();
}

// Dots from the current position, at most n, while steady_but_scroll_writes
// holds and the writes are still on their way; returns the number of dot
// pairs run, 0 when the next dot must take ppu_dot. The full dot differs
// from the steady one only by the delayed register effects, and it decides
// a dot kind still to be decided as the full one. Sprite-fetch dots
// (260-320) of a visible line or the pre-render line run while any of the
// writes is on its way. Elsewhere one dot runs, or, when only a $2005 write
// is on its way (its effect comes first in the dot), a steady stretch from
// the dot where it lands; with a $2006 write on its way or just landed,
// only a drawn line's background-fetch dot runs here, which copies no part
// of t into v, unless the write lands there out of the palette's addresses.
// A $2006 write alone on its way, landing after the next dot, leaves the
// dots before its landing steady ones but for its delay, which each counts
// down: they run as a steady stretch first.
static uint32_t run_scroll_writes(uint32_t n) {
    if (!(hw_slow_paths & HW_SLOW_SPRITE_LINES) && ppu.w2006_delay > 1 && !(ppu.w2005_delay | ppu.copy_v)) {
        const uint8_t delay = ppu.w2006_delay;
        ppu.w2006_delay = 0;
        const uint32_t m = run_steady(n < delay - 1u ? n : delay - 1u);
        ppu.w2006_delay = (uint8_t)(delay - m);
        if (m) return m;
    }
    const uint16_t line = ppu.scanline;
    uint16_t d = (uint16_t)(ppu.dot + 1);
    const bool drawn = line < 240 || line == ppu_last_line();
    if (!drawn || d < 260 || d > 320 || !timing_settled()) {
        if ((hw_slow_paths & HW_SLOW_SPRITE_LINES) || at_odd_frame_skip()) return 0;
        if (ppu.w2006_delay | ppu.copy_v) {
            // A landing that takes v out of the palette's addresses may arm
            // the palette corruption, which the same dot's pixel applies.
            if (!drawn || !bg_fetch_dot(d) ||
                (ppu.w2006_delay == 1 && (ppu.v & 0x3F00) == 0x3F00))
                return 0;
        } else if (ppu.w2005_delay == 1) {
            // The write lands at the start of this dot: from there on the
            // dots are steady.
            scroll_write_step();
            return run_steady(n);
        }
        // The background-fetch dots that follow, while the $2006 write is
        // on its way or has just landed, as the test above takes them.
        uint32_t m = 0;
        do {
            scroll_write_dot();
            ++d;
            ++m;
        } while (m < n && (ppu.w2006_delay | ppu.copy_v) && drawn && bg_fetch_dot(d) &&
                 !(ppu.w2006_delay == 1 && (ppu.v & 0x3F00) == 0x3F00) && !at_odd_frame_skip());
        return m;
    }
    if (dot_kind == 0) dot_kind = 2;
    uint32_t m = 0;
    do {
        run_sprite_dot<true>(line, d);
        ++d;
        ++m;
    } while (m < n && d <= 320 && (ppu.w2005_delay | ppu.w2006_delay | ppu.copy_v));
    return m;
}

// A whole eight-dot background group of a PAL sprite-memory refresh line
// from dot d0 (both strobes low), on a board whose nametable reads have no
// side effect and that needs its address watch only where A12 changes
// (steps 0 and 4). The address latch keeps its byte throughout: the
// nametable and attribute reads come from the addresses it and v's high
// bits form, and the pattern reads give the latched byte back, which both
// planes and the fetch latch take. The commits follow each read.
static void run_refresh_group(uint16_t d0) {
    const uint8_t latched = ppu.octal_latch;
    const uint16_t v = ppu.v;
    watch_at(d0, ppu_nametable_address(v));
    const uint8_t tile = ppu.ciram[ciram_index((uint16_t)(0x2000 | (v & 0x0F00) | latched))];
    ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | (tile << 4));
    ppu.attribute = ppu_attribute_bits(ppu.ciram[ciram_index((uint16_t)(0x2300 | (v & 0x0C00) | latched))], v);
    const uint16_t low_plane = ppu.par_chr = ppu_bg_pattern_base();
    watch_at((uint16_t)(d0 + 4), low_plane);
    ppu.par_chr = (uint16_t)(low_plane | 8);
    ppu.vbus = (uint16_t)((ppu.par_chr & 0xFF00) | latched);
    ppu.fetch_data = ppu.lo_plane = latched;
    ppu_commit_high_plane();
}

// v after n coarse X steps (ppu_coarse_x_step n times): each pass of column
// 31 switches the horizontal nametable.
static CYC_INLINE uint16_t coarse_x_steps(uint16_t v, uint32_t n) {
    const uint32_t x = (v & 0x1Fu) + n;
    return (uint16_t)(((v & ~0x1Fu) | (x & 0x1Fu)) ^ ((x >> 5) & 1u) << 10);
}

// The dots from d of a PAL refresh line that run_refresh_span takes at once,
// at most m: whole background groups within dots 1-256 or 321-336, or dots
// of 257-320, where nothing is fetched; 0 elsewhere.
static uint32_t refresh_span_at(uint16_t d, uint32_t m) {
    if (d >= 257 && d <= 320) return m < 321u - d ? m : 321u - d;
    if (((d - 1) & 7) || d > 329 || (d > 249 && d < 321)) return 0;
    const uint32_t room = (d <= 249 ? 257u : 337u) - d;
    return (m < room ? m : room) & ~7u;
}

// What run_refresh_span needs: a board whose nametable reads have no side
// effect and that follows neither the read strobe nor every address (the
// same address again changes nothing), nothing in flight, no open-bus decay
// deadline among the n dots.
static bool refresh_span_ready(uint32_t n) {
    return run_chr.nt_direct && !run_chr.rd_hook && !run_chr.watch_each_dot &&
           (!hw_cart.watches_ppu_address || hw_caps().watch_repeat_idle) &&
           !(ppu.commit | ppu.oam2_reset | ppu.s0hit_pending1 | ppu.s0hit_pending2 | ppu.eval_odd_corrupt) &&
           before_decay_deadline(n) == n;
}

// n dots from d of a PAL refresh line as refresh_span_at gives them: the
// sprite share of all of them in one stretch (nothing else reads or writes
// its fields; it gives the overflow flag as the last dot saw it), the
// background groups or the bus left as it is (rendering off: v on it), then
// what the last dot and half dot leave.
template <bool Rendering>
static void run_refresh_span(uint16_t line, uint16_t d, uint32_t n) {
    const uint8_t overflow_late = ppu_sprite_refresh_run(line, d, (uint16_t)n);
    // The bus address the last dot starts with (its palette enable).
    uint16_t before_last = ppu.vbus;
    if (d >= 257 && d <= 320) {
        if (!Rendering) {
            ppu.vbus = ppu.v;
            if (n > 1) before_last = ppu.vbus;
        }
        // One address throughout, which the board sees once, at the first
        // dot (a board that times A12 places the change there).
        watch_at(d, ppu.vbus);
    } else if (!hw_cart.watches_ppu_address || (!ppu.bg_table && !hw_cart.a12)) {
        // No board sees the groups (a board that acts on a change of A12
        // sees none with the background's patterns at $0000 and A12 low):
        // each leaves the whole of what it fetched but for v's step, so the
        // last one's fetches after the steps of those before it.
        ppu.v = coarse_x_steps(ppu.v, n / 8 - 1);
        run_refresh_group((uint16_t)(d + n - 8));
        before_last = ppu.par_chr;
    } else {
        for (uint32_t g = 0; g < n / 8; ++g) run_refresh_group((uint16_t)(d + 8 * g));
        before_last = ppu.par_chr;
    }
    ppu.dot = (uint16_t)(d + n - 1);
    ppu.overflow_late = overflow_late;
    ppu.blnk_latch = 1;
    ppu.pal_enable = (before_last & 0x3F00) == 0x3F00;
    ppu.rd = 0;
    ppu.ale = 0;
    ppu.wr = 0;
    ppu.copy_v = 0;
    if (!Rendering) ppu.render_count = 0;
    for (uint32_t k = 0; k < n && k < 3; ++k) ppu_color_pipe_shift();
    if (ppu.io_bus) ppu.io_decay_clock += n;
    ppu.s0hit_late = ppu.s0hit;
}

// Dots d to d + m - 1 within 1-339 of a PAL sprite-memory refresh line with
// nothing in flight, timing latches settled: the dot and half dot of the
// full path with what is known folded in (no line event, no pixel, no
// background shift, both strobes low, the strobe chains idle), in spans
// where they can. Rendering: on and steady, else off.
template <bool Rendering>
static void run_refresh_dots(uint16_t d, uint32_t m) {
    const uint16_t line = ppu.scanline;
    while (m) {
        if (!(hw_slow_paths & HW_SLOW_BG_GROUPS)) {
            const uint32_t n = refresh_span_at(d, m);
            if (n && refresh_span_ready(n)) {
                run_refresh_span<Rendering>(line, d, n);
                d = (uint16_t)(d + n);
                m -= n;
                continue;
            }
        }
        run_dot_timing(d);
        ppu.oam_latch = ppu.oam_buffer;
        ppu.copy_v = 0;
        refresh_dot_work<Rendering>(d);
        dot_end();
        steady_half_dot_rest<true>();
        ++d;
        --m;
    }
}

// One stretch of steady dots from the current position, at most n; returns
// the number of dot pairs run, 0 when the next dot must take ppu_dot.
static uint32_t run_steady(uint32_t n) {
    if (at_odd_frame_skip()) return 0;
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    const uint16_t d = (uint16_t)(dot + 1);
    const uint16_t last = ppu_last_line();
    const bool refresh = ppu_pal_refresh_line(line);
    uint32_t m;
    // Dot 1 of the pre-render line clears the status flags; the refresh
    // lines have no event at dots 1 and 337-339.
    if (dot == 340 || (line >= 240 && !refresh && (d == 1 || (d >= 337 && line != last))) || ppu.commit ||
        !timing_settled()) {
        m = 1;
        steady_dot();
        steady_half_dot();
    } else if (line < 240 || line == last) {
        if (d <= 256) {
            m = n < 257u - d ? n : 257u - d;
            if (line == last)
                run_fetch_dots<RUN_PRE_RENDER>(line, d, m);
            else if (!(hw_slow_paths & HW_SLOW_SPLIT_RUNS))
                run_visible_dots(line, d, m);
            else
                run_fetch_dots<RUN_VISIBLE>(line, d, m);
        } else if (d <= 320) {
            m = n < 321u - d ? n : 321u - d;
            run_sprite_dots(line, d, m);
        } else {
            m = n < 341u - d ? n : 341u - d;
            run_line_end_dots(line, d, m);
        }
    } else if (refresh) {
        m = n < 340u - d ? n : 340u - d;
        run_refresh_dots<true>(d, m);
    } else {
        m = n < 340u - d ? n : 340u - d;
        run_blank_line_dots(d, m);
    }
    return m;
}

// Blank dots (rendering off, nothing in flight) a to b of the current
// line, 2 <= a <= b <= 339, from a settled state: no line event falls there,
// v and the palette stay as they are, so each visible dot draws the same
// backdrop colour and the sprite counters only run down.
static void run_blank_span(uint16_t line, uint16_t a, uint16_t b) {
    const bool visible = line < 240;
    const uint32_t m = (uint32_t)(b - a + 1);
    if (visible && a <= 259) {
        // The colour pipe delays the backdrop by three dots.
        const uint8_t backdrop = ppu.palette[ppu_palette_index(ppu.v)] & 0x3F;
        const uint16_t emphasis = (uint16_t)(ppu_output_emphasis() << 6);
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
            const uint32_t fill_end = end < 256 ? end : 256;
            const uint16_t entry = (uint16_t)((backdrop & grey) | emphasis);
            memset(&bg[d - 1], 0, fill_end + 1 - d);
            // Four outputs per store, sixteen per step.
            const uint64_t entries = entry * 0x0001000100010001ull;
            uint32_t x = d;
            for (; x + 15 <= end; x += 16) {
                memcpy(&index[x - 4], &entries, 8);
                memcpy(&index[x], &entries, 8);
                memcpy(&index[x + 4], &entries, 8);
                memcpy(&index[x + 8], &entries, 8);
            }
            for (; x + 3 <= end; x += 4) memcpy(&index[x - 4], &entries, 8);
            for (; x <= end; ++x) index[x - 4] = entry;
            ppu.color[3] = backdrop;
            d = (uint16_t)(end + 1);
        }
        for (uint16_t k = 0; d <= b && k < 3; ++d, ++k) ppu_color_pipe_shift();
    } else {
        for (uint32_t k = 0; k < m && k < 3; ++k) ppu_color_pipe_shift();
    }
    if (visible || line == ppu_last_line()) {
        if (a <= 256) {
            const uint32_t steps = (uint32_t)((b < 256 ? b : 256) - a + 1);
            uint64_t x;
            memcpy(&x, ppu.spr_x, 8);
            if (x) {
                x = steps >= 255 ? 0 : ppu_bytes_sub_floor0(x, steps);
                memcpy(ppu.spr_x, &x, 8);
            }
        }
        if (b >= 257 && a <= 320) ppu.cur_has_s0 = ppu.next_has_s0;
        if (b >= 257) ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
        if (b >= 339) memset(ppu.spr_x, 0, sizeof ppu.spr_x);
    }
    ppu.dot = b;
    if (ppu.io_bus) ppu.io_decay_clock += m;
    idle_end();
}

// One stretch of blank dots from the current position, at most n; returns
// the number of dot pairs run, 0 when the next dot must take ppu_dot.
static uint32_t run_blank(uint32_t n) {
    const uint16_t dot = ppu.dot;
    if (dot == 340 || dot == 0 || dot_kind == 2) return 0;
    if (!settled_idle_dot() || ppu.render_count || ppu.vbus != ppu.v) return 0;
    uint32_t m = 339u - dot;
    if (n < m) m = n;
    m = before_decay_deadline(m);
    if (!m) return 0;
    run_blank_span(ppu.scanline, (uint16_t)(dot + 1), (uint16_t)(dot + m));
    dot_kind = 1;
    return m;
}

// One stretch of dots of a PAL sprite-memory refresh line with rendering off
// and nothing in flight (but a fetch's commit or a $2007 access on its
// way), from the current position, at most n; returns the number of dot
// pairs run, 0 when the next dot must take ppu_dot. A line's dot 340 and
// the next line's dot 0, and the dots of a $2007 access, run singly.
static uint32_t run_refresh_blank(uint32_t n) {
    const uint16_t dot = ppu.dot;
    if (!refresh_blank_on(next_dot_line())) return 0;
    if (dot >= 339 || !chains_idle()) {
        refresh_fast_dot();
        refresh_fast_half_dot();
        return 1;
    }
    if (!timing_settled()) return 0;
    const uint32_t m = n < 339u - dot ? n : 339u - dot;
    run_refresh_dots<false>((uint16_t)(dot + 1), m);
    // Idle chains take the same steps with the strobe simulation skipped;
    // the kind of the next dot is decided afresh, as after a full dot with
    // rendering off.
    sm_rest = 1;
    dot_kind = 0;
    return m;
}
