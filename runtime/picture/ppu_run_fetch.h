// Part of ppu_dots.cpp, included there only: runs of fetch dots (1-256 and
// 321-336 of a drawn line), dot pairs and whole eight-dot groups.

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

// The colours of the pixels of a run by palette index (colour), and of
// four pixels of a tile row at once (quad): entry a << 8 | lo << 4 | hi
// holds in its 16-bit entry j the colour of the pixel whose pattern bits
// are bit 3 - j of lo (low plane) and hi (high plane), under attribute a,
// with bit 15 set where the pixel is opaque; the backdrop where both are
// clear. Built from a copy of the palette, checked against it at the start
// of each run (it changes only through register writes, between runs).
// Greyscale and emphasis apply on output.
static struct {
    uint8_t palette[32];
    bool built;
    uint16_t colour[32];
    uint64_t quad[4 * 256];
} run_palette;

static void run_palette_check() {
    if (run_palette.built && !memcmp(run_palette.palette, ppu.palette, 32)) return;
    for (int a = 0; a < 4; a++) {
        // The attribute's colours: the backdrop and its three.
        const uint8_t at[4] = {0, (uint8_t)(4 * a + 1), (uint8_t)(4 * a + 2), (uint8_t)(4 * a + 3)};
        bool same = run_palette.built;
        for (int p = 0; p < 4; p++) same = same && run_palette.palette[at[p]] == ppu.palette[at[p]];
        if (same) continue;
        // Two pixels by their two low-plane and two high-plane bits
        // (lo << 2 | hi), in entries 0-1 (left) and 2-3 (right).
        uint64_t left[16], right[16];
        for (int i = 0; i < 16; i++) {
            const int lo = i >> 2, hi = i & 3;
            uint64_t two = 0;
            for (int j = 0; j < 2; j++) {
                const int p = ((lo >> (1 - j)) & 1) | ((hi >> (1 - j)) & 1) << 1;
                two |= (uint64_t)((ppu.palette[at[p]] & 0x3F) | (p ? 0x8000 : 0)) << (16 * j);
            }
            left[i] = two;
            right[i] = two << 32;
        }
        uint64_t *const quad = &run_palette.quad[a << 8];
        for (int lo = 0; lo < 16; lo++)
            for (int hi = 0; hi < 16; hi++)
                quad[lo << 4 | hi] = left[(lo >> 2) << 2 | hi >> 2] | right[(lo & 3) << 2 | (hi & 3)];
    }
    memcpy(run_palette.palette, ppu.palette, 32);
    for (int i = 0; i < 32; i++) run_palette.colour[i] = ppu.palette[i] & 0x3F;
    run_palette.built = true;
}

// Byte i: the colour of pixel i of an index word (byte i: pixel | palette <<
// 2), for pixels First to Last.
template <int First, int Last>
static CYC_INLINE uint64_t run_index_colours(uint64_t index) {
    uint64_t c = 0;
    for (int i = First; i <= Last; i++) c |= (uint64_t)ppu.palette[(index >> (8 * i)) & 31] << (8 * i);
    return c & 0x3F3F3F3F3F3F3F3Full;
}

// Byte i: the colour of pixel i of the group, from its palette index
// (pixel | palette << 2).
static CYC_INLINE uint64_t run_group_colours(const run_group &g) {
    return run_index_colours<0, 7>(g.bg | g.pal << 2);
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
    uint64_t moved_lo = 0, moved_hi = 0;
    const bool shown = ppu.show_spr && (d0 > 8 || ppu.show_spr8);
    for (uint64_t m = live; m; m &= m - 1) {
        const int b = __builtin_ctzll(m);  // 8 * slot
        const unsigned xi = (unsigned)(x >> b) & 7;
        // The slot's low and high pattern bytes, in bits 0-7 and 16-23.
        const uint32_t pattern = (uint32_t)(lo >> b & 0xFF) | (uint32_t)(hi >> b & 0xFF) << 16;
        // The slot shifts at each of the group's pixels from pixel x on.
        const uint32_t moved = (pattern << (8 - xi)) & 0x00FF00FF;
        moved_lo |= (uint64_t)(moved & 0xFF) << b;
        moved_hi |= (uint64_t)(moved >> 16) << b;
        const uint32_t pl = (pattern >> xi) & 0xFF, ph = pattern >> 16 >> xi;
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
    const uint64_t kept = ~(live * 0xFF);
    lo = (lo & kept) | moved_lo;
    hi = (hi & kept) | moved_hi;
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

// The background pixels of a whole group from the four shifters as they
// stand at its start (packed as ppu_bg_shift packs them): byte i of bg the
// pixel value, of pal its palette (0 where the pixel is clear); returns the
// opaque pixels in the group's bit order (bit 7 - i for pixel i). Pixel i
// is bit 15 - fine_x of a register after i shifts; the attribute registers
// take in the attribute latch, unchanged until the group's last shift.
static CYC_INLINE uint32_t run_group_background(uint64_t shifters, uint8_t latch, int fx, uint64_t &bg,
                                                uint64_t &pal) {
    const uint32_t lo = (uint16_t)shifters, hi = (uint16_t)(shifters >> 16);
    const uint32_t alo = (uint16_t)(shifters >> 32), ahi = (uint16_t)(shifters >> 48);
    const uint32_t pat_lo = ((lo << fx) >> 8) & 0xFF;
    const uint32_t pat_hi = ((hi << fx) >> 8) & 0xFF;
    const uint32_t attr_lo = ((((alo << 8) | ((latch & 1) ? 0xFFu : 0u)) << fx) >> 8) & 0xFF;
    const uint32_t attr_hi = ((((ahi << 8) | ((latch & 2) ? 0xFFu : 0u)) << fx) >> 8) & 0xFF;
    bg = run_spread.v[pat_lo] | run_spread.v[pat_hi] << 1;
    pal = (run_spread.v[attr_lo] | run_spread.v[attr_hi] << 1) & (ppu_nonzero_bytes(bg) * 3);
    return pat_lo | pat_hi;
}

// The slots that show pattern bits inside a group: a slot with pattern bits
// whose counter is below 8 (active, or active within the group).
static CYC_INLINE uint64_t run_live_slots(uint64_t x, uint64_t lo, uint64_t hi) {
    return ppu_nonzero_bytes(lo | hi) & ~ppu_nonzero_bytes(x & 0xF8F8F8F8F8F8F8F8ull);
}

// d0: the group's first dot. Also writes the group's opaque-background marks.
static CYC_INLINE void run_group_begin(run_group &g, uint16_t line, uint16_t d0,
                                                                  bool watch_each_dot, bool rd_hook) {
    // Field by field: the last group's shifts and commit stored them so.
    g.start[0] = ppu.bg_lo;
    g.start[1] = ppu.bg_hi;
    g.start[2] = ppu.attr_lo;
    g.start[3] = ppu.attr_hi;
    uint64_t shifters;
    memcpy(&shifters, g.start, 8);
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
    const uint64_t live = run_live_slots(x, lo, hi);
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
    if (ppu.show_bg && (d0 > 8 || ppu.show_bg8))
        bg_opaque = run_group_background(shifters, ppu.attr_latch, ppu.fine_x & 7, g.bg, g.pal);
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
    uint64_t w;
    memcpy(&w, g.start, 8);
    w = ppu_bg_shifted8(w, ppu.attr_latch);
    memcpy(&ppu.bg_lo, &w, 8);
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
    return (uint64_t)(ppu_output_emphasis() << 6) * 0x0001000100010001ull;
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

// The nametable part of run_line, from the board's wiring as it stands.
static void run_nt_setup(run_line &r) {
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

static void run_line_setup(run_line &r) {
    r.grey = run_grey_mask();
    r.e = run_emphasis_bits();
    r.nt_plain = !hw_caps().own_nt_lines;
    r.reapply_on_watch = hw_cart.watches_ppu_address && hw_caps().watch_sets_mirroring;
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

// The sprite counters after n groups (run_group_counters n times): a counter
// of 8n or more loses 8n, a smaller one runs out on the way.
static CYC_INLINE uint64_t run_counters_after(uint64_t x, uint32_t n) {
    // At most 32 groups: a loss of at most 256.
    return n ? ppu_bytes_sub_floor0(x, n * 8) : x;
}

// The groups (counted from the slots' state given) before the first in which
// a slot shows pattern bits: a slot with pattern bits and counter x becomes
// live in group x / 8, as its counter loses 8 a group until below 8; ~0u when
// no slot has pattern bits.
static uint32_t run_groups_before_live(uint64_t x, uint64_t lo, uint64_t hi) {
    uint32_t first = ~0u;
    for (uint64_t m = ppu_nonzero_bytes(lo | hi); m; m &= m - 1) {
        const uint32_t groups = (uint32_t)(x >> __builtin_ctzll(m) & 0xFF) >> 3;
        if (groups < first) first = groups;
    }
    return first;
}

// The eight pixels of a tile row as palette indexes, byte i for pixel i:
// the two pattern bits, and above them the attribute's two bits where the
// pixel is opaque (0 where it is clear).
static CYC_INLINE uint64_t run_tile_pixels(uint32_t plo, uint32_t phi, uint32_t attribute) {
    return run_spread.v[plo] | run_spread.v[phi] << 1 | run_spread.v[plo | phi] * ((attribute & 3) << 2);
}

// The two attribute bits of column cx (coarse X) from its row of attribute
// bytes; quadrant_row (0 or 4) picks the lower quadrants.
static CYC_INLINE uint32_t run_column_attribute(const uint8_t *attributes, uint32_t cx, uint32_t quadrant_row) {
    return (uint32_t)(attributes[cx >> 2] >> (quadrant_row | (cx & 2))) & 3;
}

// A tile row's pixels (16-bit entry i for pixel i) from its two pattern
// planes and its attribute: the colour, with bit 15 set where the pixel is
// opaque.
static CYC_INLINE void run_tile_decode(uint32_t plo, uint32_t phi, uint32_t attribute, uint16_t *entries) {
    const uint64_t *quad = &run_palette.quad[(attribute & 3) << 8];
    const uint64_t left = quad[(plo & 0xF0) | phi >> 4], right = quad[(plo & 0x0F) << 4 | (phi & 0x0F)];
    memcpy(entries, &left, 8);
    memcpy(entries + 4, &right, 8);
}

// run_tile_pixels with the attribute's two bits given pixel by pixel, in
// the pattern planes' bit order.
static CYC_INLINE uint64_t run_tile_pixels_by_pixel(uint32_t plo, uint32_t phi, uint32_t alo, uint32_t ahi) {
    return run_spread.v[plo] | run_spread.v[phi] << 1 |
           (((run_spread.v[alo] | run_spread.v[ahi] << 1) << 2) & (run_spread.v[plo | phi] * 0x0C));
}

// The four shifters (packed as ppu_bg_shift packs them) after a group's
// eight shifts and the reload of the planes' low bytes at its end.
static CYC_INLINE uint64_t run_shifters_reloaded(uint64_t sh, uint8_t latch, uint32_t plo, uint32_t phi) {
    return (ppu_bg_shifted8(sh, latch) & ~0x00FF00FFull) | plo | (uint64_t)phi << 16;
}

// The nametable RAM of the four nametables for the boards that take it
// from the mirroring or four-screen wiring, as fixed 1 KB pages. A cache
// derived from the wiring it was built for, built again when that changes
// (also by the board's address watch inside a run).
static struct {
    const uint8_t *page[4];
    bool built;
    uint8_t mirroring, four_screen;  // the wiring they were built for
} run_nt_pages;

static CYC_INLINE void run_nt_pages_check() {
    if (run_nt_pages.built && run_nt_pages.mirroring == hw_cart.mirroring &&
        run_nt_pages.four_screen == hw_cart.header.four_screen)
        return;
    run_line r;
    r.nt_plain = true;
    run_nt_setup(r);
    run_nt_pages.mirroring = hw_cart.mirroring;
    run_nt_pages.four_screen = hw_cart.header.four_screen;
    for (uint16_t q = 0; q < 4; q++)
        run_nt_pages.page[q] = &ppu.ciram[run_nt_index(r, (uint16_t)(0x2000 | q << 10))];
    run_nt_pages.built = true;
}

// The four 1 KB slots of a pattern table as pointers into the CHR buffer,
// when each holds a whole, aligned 1 KB inside the buffer and none maps
// nametable RAM: (chr_off | offset) & mask is then base + offset; null
// otherwise. A cache of the answer for the table, the slots' offsets and
// the buffer it was found for, found again when one of them changes.
static struct {
    bool built;
    uint8_t ciram_mask;
    uint16_t table;
    uint32_t off[4];
    const uint8_t *data;
    uint32_t mask, alloc;
    const uint8_t *base[4];
    const uint8_t *const *found;
} run_chr_bases;

static CYC_INLINE const uint8_t *const *run_chr_table_bases(uint16_t table) {
    auto &c = run_chr_bases;
    const uint32_t *const off = &hw_cart.chr_off[table >> 10];
    if (c.built && c.table == table && !memcmp(c.off, off, sizeof c.off) && c.ciram_mask == hw_cart.chr_ciram_mask &&
        c.data == run_chr.data && c.mask == run_chr.mask && c.alloc == run_chr.alloc)
        return c.found;
    c.built = true;
    c.table = table;
    memcpy(c.off, off, sizeof c.off);
    c.ciram_mask = hw_cart.chr_ciram_mask;
    c.data = run_chr.data;
    c.mask = run_chr.mask;
    c.alloc = run_chr.alloc;
    c.found = nullptr;
    if (c.ciram_mask || (c.mask & 0x3FF) != 0x3FF) return nullptr;
    for (int s = 0; s < 4; s++) {
        if ((off[s] & 0x3FF) || ((off[s] | 0x3FF) & c.mask) >= c.alloc) return nullptr;
        c.base[s] = c.data + (off[s] & c.mask);
    }
    c.found = c.base;
    return c.found;
}

// Whole groups of a visible line, each with the effect of its eight dots, on
// a board whose nametable and pattern reads have no side effect and that
// needs its address watch only at steps 0 and 4 (the bus stays in
// nametable space for steps 0-3 and in one pattern table for steps 4-7).
// Odd dots put an address on the bus and latch its low byte, so each read
// at the even dot after sees the full address that was driven; the commits
// follow each read at its half dot. v, the background shifters, the colour
// pipe and the sprite slots are carried from group to group in locals and
// stored once at the end. The background's pixels are laid out a tile at a
// time, so the groups' pixels are one stretch of them from fine X on; the
// groups where a sprite shows are drawn over it. Stops before a group that
// needs the per-dot steps: an open-bus decay deadline inside it, or a
// sprite-0 hit (or one on its way). Returns the number of dots run, a
// multiple of 8.
static uint32_t run_groups_fast(uint16_t line, uint16_t d, uint32_t m, run_line &r) {
    if (ppu.s0hit_pending1 | ppu.s0hit_pending2) return 0;
    uint32_t n = m / 8;
    const bool io = ppu.io_bus != 0;
    if (io) {
        // The group whose eight clock steps reach the deadline stops the run.
        const uint64_t to_deadline = ppu.io_decay_next - ppu.io_decay_clock;
        if (to_deadline != 0 && (to_deadline - 1) / 8 < n) n = (uint32_t)((to_deadline - 1) / 8);
    }
    uint64_t x, lo, hi;
    memcpy(&x, ppu.spr_x, 8);
    memcpy(&lo, ppu.spr_lo, 8);
    memcpy(&hi, ppu.spr_hi, 8);
    // Sprite 0 may hit the background once it shows pattern bits: the run
    // stops before that group, which takes the per-dot steps. So no group of
    // the run stops on a hit, and every fetch can come before the pixels.
    if (ppu.show_spr && ppu.can_s0hit && ppu.cur_has_s0 && ((lo | hi) & 0xFF)) {
        const uint32_t s0_at = (uint32_t)(x & 0xFF) >> 3;
        if (s0_at < n) n = s0_at;
    }
    // Dots 1-256 hold 32 groups.
    if (n > 32) n = 32;
    if (!n) return 0;
    if (d == 1) {
        ppu.dot = 1;
        write_line_record();
    }
    const uint16_t v0 = ppu.v;
    uint16_t v = v0;

    // The fetches, in order: nametable byte (A12 low), attribute byte, the
    // two planes of the tile's row. fetched[k] holds what group k fetched:
    // the low plane, the high plane << 8 and the attribute << 16.
    uint32_t fetched[32];
    // The pixels of the run a tile at a time, tile t (t >= 2: the one group
    // t - 2 fetched; 0 and 1: the two in the shifters) at entries 8t to
    // 8t + 7, as run_tile_decode gives them. Group k shows the eight entries
    // from 8k + fine X on.
    uint16_t colours[8 * 34];
    // Pattern address of tile 0 at v's fine row (v's row is fixed in a run).
    const uint16_t table = ppu.bg_table ? 0x1000 : 0;
    const uint16_t row = (uint16_t)(table | ((v0 >> 12) & 7));
    const bool paged = r.nt_plain;
    if (paged) run_nt_pages_check();
    // Coarse Y stays: only the column picks the attribute byte and its
    // quadrant.
    const uint16_t attribute_row = (uint16_t)(0x3C0 | ((v0 >> 4) & 0x38));
    const uint32_t quadrant_row = (v0 >> 4) & 4;
    // The boards whose watch runs here act only on a change of A12 (see
    // run_chr_setup): with the background's pattern table at $0000 and A12
    // low, no fetch of the run changes it.
    const bool watch = hw_cart.watches_ppu_address && (table || hw_cart.a12);
    // Without a watch nothing inside the run changes the bank map.
    const uint8_t *const *const bases = watch ? nullptr : run_chr_table_bases(table);
    const bool direct = bases != nullptr;
    uint8_t tile = 0;
    // What group k fetched, kept and decoded.
    const auto keep = [&](uint32_t k, uint32_t plo, uint32_t phi, uint32_t attribute) __attribute__((always_inline)) {
        fetched[k] = plo | phi << 8 | attribute << 16;
        run_tile_decode(plo, phi, attribute, &colours[8 * k + 16]);
    };
    if (direct && paged) {
        // The run's tiles lie in one row of nametable entries, from v's
        // coarse X to the row's end and on from the start of the same row
        // of the horizontally next nametable. rows[s]: the fine row of the
        // first tile of slot s.
        const uint8_t *rows[4];
        for (int s = 0; s < 4; s++) rows[s] = bases[s] + (row & 7);
        for (uint32_t k = 0; k < n;) {
            const uint8_t *const page = run_nt_pages.page[(v >> 10) & 3];
            const uint8_t *const names = page + (v & 0x3E0), *const attributes = page + attribute_row;
            const uint32_t cx0 = v & 0x1F, end = cx0 + n - k < 32 ? cx0 + n - k : 32;
            const auto attribute_at = [&](uint32_t cx) __attribute__((always_inline)) {
                return run_column_attribute(attributes, cx, quadrant_row);
            };
            const auto fetch = [&](uint32_t cx, uint32_t attribute) __attribute__((always_inline)) {
                tile = names[cx];
                const uint8_t *const at = rows[tile >> 6] + ((tile & 0x3Fu) << 4);
                keep(k++, at[0], at[8], attribute);
            };
            // An attribute quadrant covers an even and an odd column.
            uint32_t cx = cx0;
            if (cx & 1) fetch(cx, attribute_at(cx)), cx++;
            for (; cx + 1 < end; cx += 2) {
                const uint32_t attribute = attribute_at(cx);
                fetch(cx, attribute);
                fetch(cx + 1, attribute);
            }
            if (cx < end) fetch(cx, attribute_at(cx));
            v = end == 32 ? (uint16_t)((v & 0x7FE0) ^ 0x400) : (uint16_t)(v + (end - cx0));
        }
    } else {
        const uint32_t chr_mask = run_chr.mask, chr_alloc = run_chr.alloc, plane1 = 8 & chr_mask;
        const uint8_t *const chr = run_chr.data;
        for (uint32_t k = 0; k < n; k++) {
            const uint16_t d0 = (uint16_t)(d + 8 * k);
            if (watch) {
                watch_at(d0, ppu_nametable_address(v));
                if (paged && r.reapply_on_watch) run_nt_pages_check();
            }
            uint8_t attribute;
            if (paged) {
                const uint8_t *page = run_nt_pages.page[(v >> 10) & 3];
                tile = page[v & 0x3FF];
                attribute = (uint8_t)run_column_attribute(page + attribute_row, v & 0x1F, quadrant_row);
            } else {
                tile = ppu.ciram[ciram_index(ppu_nametable_address(v))];
                attribute = ppu_attribute_bits(ppu.ciram[ciram_index(ppu_attribute_address(v))], v);
            }
            const uint16_t pattern = (uint16_t)(row | tile << 4);
            uint8_t plo, phi;
            if (direct) {
                const uint8_t *at = bases[(pattern >> 10) & 3] + (pattern & 0x3FF);
                plo = at[0];
                phi = at[8];
            } else {
                if (watch) watch_at((uint16_t)(d0 + 4), pattern);
                const int slot = pattern >> 10;
                if (CYC_UNLIKELY(hw_cart.chr_ciram_mask & (1u << slot))) {
                    plo = run_group_pattern_read(pattern);
                    phi = run_group_pattern_read((uint16_t)(pattern | 8));
                } else {
                    // chr_off may come from a restored state: read only
                    // inside the buffer.
                    const uint32_t at = (hw_cart.chr_off[slot] | (pattern & 0x3FFu)) & chr_mask;
                    plo = at < chr_alloc ? chr[at] : 0;
                    phi = (at | plane1) < chr_alloc ? chr[at | plane1] : 0;
                }
            }
            keep(k, plo, phi, attribute);
            v = ppu_coarse_x_step(v);
        }
    }
    const uint16_t pattern = (uint16_t)(row | tile << 4);

    // The two tiles in the shifters: the one on screen (pattern bits 15-8,
    // attribute bits 7-0, which may differ from pixel to pixel) and the one
    // after it (pattern bits 7-0, the attribute latch).
    uint64_t sh;
    memcpy(&sh, &ppu.bg_lo, 8);
    const uint32_t slo = (uint16_t)sh, shi = (uint16_t)(sh >> 16);
    const uint32_t alo = (uint8_t)(sh >> 32), ahi = (uint8_t)(sh >> 48);
    if ((alo == 0 || alo == 0xFF) && (ahi == 0 || ahi == 0xFF)) {
        run_tile_decode(slo >> 8, shi >> 8, (alo & 1) | (ahi & 2), &colours[0]);
    } else {
        const uint64_t index = run_tile_pixels_by_pixel(slo >> 8, shi >> 8, alo, ahi);
        for (int i = 0; i < 8; i++) {
            const uint32_t pixel = (index >> (8 * i)) & 31;
            colours[i] = (uint16_t)(run_palette.colour[pixel] | (pixel ? 0x8000 : 0));
        }
    }
    run_tile_decode(slo & 0xFF, shi & 0xFF, ppu.attr_latch, &colours[8]);
    // The pixels of a hidden background are clear.
    const uint64_t shown = ppu.show_bg ? ~0ull : 0;
    if (!shown)
        for (uint32_t i = 0; i < 8 * (n + 2); i++) colours[i] = run_palette.colour[0];
    const uint32_t fx = ppu.fine_x & 7;
    // The group of dots 1-8 with the left column's background hidden.
    const bool hide_left = d == 1 && !ppu.show_bg8;
    if (hide_left)
        for (uint32_t i = 0; i < 8; i++) colours[fx + i] = run_palette.colour[0];

    // The sprite slots are brought up to date only at the groups where one
    // shows pattern bits (from group live_at on), and at the end: until
    // then they only count down. x holds the counters at group x_done.
    // Those groups take their pixels from the background's palette indexes
    // with the sprites' folded in.
    uint32_t x_done = 0;
    for (uint32_t live_at = run_groups_before_live(x, lo, hi); live_at < n;) {
        const uint32_t k = live_at;
        x = run_counters_after(x, k - x_done);
        const uint64_t live = run_live_slots(x, lo, hi);
        if (live) {
            uint64_t index = 0;
            if (!(k == 0 && hide_left)) {
                // Tile t's pixels as palette indexes.
                const auto tile_index = [&](uint32_t t) {
                    if (t == 0) return run_tile_pixels_by_pixel(slo >> 8, shi >> 8, alo, ahi) & shown;
                    const uint32_t f = t == 1 ? (slo & 0xFF) | (shi & 0xFF) << 8 | (ppu.attr_latch & 3u) << 16
                                              : fetched[t - 2];
                    return run_tile_pixels(f & 0xFF, (f >> 8) & 0xFF, f >> 16) & shown;
                };
                const uint32_t shift = 8 * fx;
                index = (tile_index(k) >> shift) | (tile_index(k + 1) << 1 << (63 - shift));
            }
            uint64_t bg = index & 0x0303030303030303ull, pal = (index >> 2) & 0x0303030303030303ull;
            // Bit 7 - i: pixel i opaque.
            const uint32_t bg_opaque = (uint32_t)((ppu_nonzero_bytes(index) * 0x8040201008040201ull) >> 56);
            run_sprite_overlay_call((uint16_t)(d + 8 * k), bg_opaque, x, lo, hi, live, bg, pal);
            // The pixels a sprite took change colour; the opaque marks
            // stay the background's.
            const uint64_t drawn = bg | pal << 2;
            uint16_t *const group = &colours[8 * k + fx];
            for (uint64_t m = ppu_nonzero_bytes(drawn ^ index); m; m &= m - 1) {
                const int b = __builtin_ctzll(m);
                group[b >> 3] = (uint16_t)(run_palette.colour[(drawn >> b) & 31] | (group[b >> 3] & 0x8000));
            }
        }
        x = run_group_counters(x);
        x_done = k + 1;
        const uint32_t next_live = run_groups_before_live(x, lo, hi);
        live_at = next_live < n ? x_done + next_live : ~0u;
    }
    x = run_counters_after(x, n - x_done);
    memcpy(ppu.spr_x, &x, 8);
    memcpy(ppu.spr_lo, &lo, 8);
    memcpy(ppu.spr_hi, &hi, 8);

    // The output, three dots behind the colour choice: the three colours
    // the pipe holds, then the run's pixels but for the last three, which
    // stay in the pipe; and the marks of the opaque background pixels.
    typedef uint16_t entries8 __attribute__((vector_size(16)));
    typedef uint8_t marks8 __attribute__((vector_size(8)));
    const entries8 grey = (entries8){} + (uint16_t)r.grey, e = (entries8){} + (uint16_t)r.e;
    uint16_t *const out = &hw_frame_index[line * 256u + d - 1];
    uint8_t *const out_bg = &hw_frame_bg[line * 256u + d - 1];
    if (d > 1)
        for (int i = 0; i < 3; i++) out[i - 3] = (uint16_t)((ppu.color[2 - i] & r.grey) | r.e);
    const uint16_t *const on_screen = &colours[fx];
    for (uint32_t k = 0;; k++) {
        entries8 c;
        memcpy(&c, &on_screen[8 * k], 16);
        const marks8 marks = __builtin_convertvector(c >> 15, marks8);
        memcpy(&out_bg[8 * k], &marks, 8);
        c = (c & grey) | e;
        if (k + 1 == n) {
            memcpy(&out[8 * k], &c, 8);
            out[8 * k + 4] = c[4];
            break;
        }
        memcpy(&out[8 * k], &c, 16);
    }
    // The colour pipe as the last dot leaves it: stage 0 the newest colour.
    uint64_t last;
    memcpy(&last, &on_screen[8 * n - 4], 8);
    const uint32_t pipe = (uint32_t)(last >> 48 & 0xFF) | (uint32_t)(last >> 32 & 0xFF) << 8 |
                          (uint32_t)(last >> 16 & 0xFF) << 16 | (uint32_t)(last & 0xFF) << 24;
    memcpy(ppu.color, &pipe, 4);

    const uint32_t done = n * 8;
    // The shifters after the last two groups' shifts and reloads (the bytes
    // from before them are shifted out).
    uint8_t latch = ppu.attr_latch;
    const uint32_t from = n > 2 ? n - 2 : 0;
    if (from) latch = (uint8_t)(fetched[from - 1] >> 16);
    for (uint32_t k = from; k < n; k++) {
        sh = run_shifters_reloaded(sh, latch, fetched[k] & 0xFF, (fetched[k] >> 8) & 0xFF);
        latch = (uint8_t)(fetched[k] >> 16);
    }
    memcpy(&ppu.bg_lo, &sh, 8);
    ppu.attr_latch = latch;
    ppu.v = v;
    if (io) ppu.io_decay_clock += done;
    // The bus and fetch latches as the last group's high-plane fetch left
    // them.
    const uint8_t plo = (uint8_t)fetched[n - 1], phi = (uint8_t)(fetched[n - 1] >> 8);
    ppu.dot = (uint16_t)(d + done - 1);
    ppu.vbus = (uint16_t)(((pattern | 8) & 0xFF00) | phi);
    ppu.octal_latch = (uint8_t)(pattern | 8);
    ppu.par_chr = (uint16_t)(pattern | 8);
    ppu.fetch_data = phi;
    ppu.attribute = latch;
    ppu.lo_plane = plo;
    ppu.hi_plane = phi;
    fetch_strobes_at_rest();
    // No hit and none on its way: the late copy follows the flag.
    ppu.s0hit_late = ppu.s0hit;
    return done;
}

// One pair of a fetch dot outside whole groups, step k chosen at run time.
template <int Region, bool Spr = true>
static CYC_INLINE void run_fetch_pair_at(int k, uint16_t line, uint16_t d) {
    switch (k) {
    case 0: run_fetch_pair<0, Region, false, Spr>(line, d); break;
    case 1: run_fetch_pair<1, Region, false, Spr>(line, d); break;
    case 2: run_fetch_pair<2, Region, false, Spr>(line, d); break;
    case 3: run_fetch_pair<3, Region, false, Spr>(line, d); break;
    case 4: run_fetch_pair<4, Region, false, Spr>(line, d); break;
    case 5: run_fetch_pair<5, Region, false, Spr>(line, d); break;
    case 6: run_fetch_pair<6, Region, false, Spr>(line, d); break;
    default: run_fetch_pair<7, Region, false, Spr>(line, d); break;
    }
}

// Whole groups of a visible line from dot d, a group's first dot, while at
// least eight dots are left; the sprite share has run for them.
static void run_visible_groups(uint16_t line, uint16_t &d, uint32_t &m) {
    run_line consts;
    run_line_setup(consts);
    run_palette_check();
    for (; m >= 8; m -= 8, d = (uint16_t)(d + 8)) {
        // Boards whose nametable or pattern reads go through the
        // cartridge, or that see more of the fetch than A12, keep the
        // dot-by-dot fetch.
        if (run_chr.slots_simple && !ppu.commit && !(hw_slow_paths & HW_SLOW_BG_GROUPS)) {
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
        run_visible_groups(line, d, m);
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

// The four shifters packed as ppu_bg_shift packs them, after p shifts
// (p < 8) with the attribute latch unchanged throughout.
static CYC_INLINE uint64_t run_bg_shifted(uint64_t w, uint8_t attr_latch, unsigned p) {
    const uint64_t ones = (1ull << p) - 1;
    const uint64_t kept = ((0xFFFFull << p) & 0xFFFF) * 0x0001000100010001ull;
    return ((w << p) & kept) | ones << 16 | ((attr_latch & 1) ? ones << 32 : 0) | ((attr_latch & 2) ? ones << 48 : 0);
}

// Fetch step k of a group at dot d with its commit, as run_fetch_pair has
// them, but for the high plane's commit, which comes after the shifts. The
// address watch runs where A12 may change: steps 0 and 4, and step 6, which
// forms the high plane's address from the background table as it stands
// then. A part that starts after step 4 follows a register write, which may
// have moved the table since the low plane's fetch.
template <int K>
static CYC_INLINE void run_part_step(uint16_t d) {
    run_bg_fetch_step<K>();
    if ((K & 1) == 0) ppu.octal_latch = (uint8_t)ppu.vbus;
    if (K == 0 || K == 4 || K == 6) watch_at(d, ppu.vbus);
    if ((K & 1) && K != 7) {
        run_commit<K>();
        ppu.commit = 0;
    }
}

// Steps k0 to k1 - 1 (k0 < k1 <= 8, fewer than eight) of the group that
// starts at dot d0 of a visible line, with what run_fetch_pair does at
// those dots but for the sprite share, which has run for them: the pixels
// from the shifters as they stand (k0 shifts into the group), the fetch
// steps in order, the shifts at once, then the commit of the high plane.
// Needs a board of run_chr.slots_simple, nothing in flight, no sprite slot
// that can show a pixel in the group, and no open-bus decay deadline among
// the dots; returns false, changing nothing, otherwise.
static bool run_group_part(uint16_t line, uint16_t d0, unsigned k0, unsigned k1) {
    const unsigned p = k1 - k0;
    if (!run_chr.slots_simple || (ppu.commit | ppu.s0hit_pending1 | ppu.s0hit_pending2 | ppu.wr)) return false;
    if (ppu.io_bus && before_decay_deadline(p) < p) return false;
    uint64_t x, lo, hi;
    memcpy(&x, ppu.spr_x, 8);
    memcpy(&lo, ppu.spr_lo, 8);
    memcpy(&hi, ppu.spr_hi, 8);
    if (run_live_slots(x, lo, hi)) return false;
    if (k0 == 0 && d0 == 1) {
        ppu.dot = 1;
        write_line_record();
    }
    // Pixel k0 + i from the shifters as they stand is their pixel i.
    uint64_t sh;
    memcpy(&sh, &ppu.bg_lo, 8);
    const uint8_t latch = ppu.attr_latch;
    run_group g;
    g.bg = g.pal = 0;
    if (ppu.show_bg && (d0 > 8 || ppu.show_bg8)) {
        run_group_background(sh, latch, ppu.fine_x & 7, g.bg, g.pal);
        g.bg <<= 8 * k0;
        g.pal <<= 8 * k0;
    }
    const uint64_t opaque = ppu_nonzero_bytes(g.bg);
    // The colour pipe, one stage a dot, and the output three dots behind;
    // colours only for the part's own pixels.
    const uint64_t index = g.bg | g.pal << 2;
    const uint8_t grey = ppu.greyscale ? 0x30 : 0x3F;
    const uint16_t e = (uint16_t)(ppu_output_emphasis() << 6);
    uint32_t pipe;
    memcpy(&pipe, ppu.color, 4);
    const uint32_t at = line * 256u + d0;
    for (unsigned k = k0; k < k1; ++k) {
        hw_frame_bg[at + k - 1] = (uint8_t)(opaque >> (8 * k));
        pipe = pipe << 8 | (ppu.palette[(index >> (8 * k)) & 31] & 0x3F);
        if (d0 + k >= 4) hw_frame_index[at + k - 4] = (uint16_t)(((pipe >> 24) & grey) | e);
    }
    memcpy(ppu.color, &pipe, 4);
    // The sprite counters only run down.
    if (x) {
        x = ppu_bytes_sub_floor0(x, p);
        memcpy(ppu.spr_x, &x, 8);
    }
    // The steps in order from k0, leaving after step k1 - 1.
    switch (k0) {
    case 0:
        run_part_step<0>(d0);
        if (k1 == 1) break;
        [[fallthrough]];
    case 1:
        run_part_step<1>((uint16_t)(d0 + 1));
        if (k1 == 2) break;
        [[fallthrough]];
    case 2:
        run_part_step<2>((uint16_t)(d0 + 2));
        if (k1 == 3) break;
        [[fallthrough]];
    case 3:
        run_part_step<3>((uint16_t)(d0 + 3));
        if (k1 == 4) break;
        [[fallthrough]];
    case 4:
        run_part_step<4>((uint16_t)(d0 + 4));
        if (k1 == 5) break;
        [[fallthrough]];
    case 5:
        run_part_step<5>((uint16_t)(d0 + 5));
        if (k1 == 6) break;
        [[fallthrough]];
    case 6:
        run_part_step<6>((uint16_t)(d0 + 6));
        if (k1 == 7) break;
        [[fallthrough]];
    default:
        run_part_step<7>((uint16_t)(d0 + 7));
    }
    sh = run_bg_shifted(sh, latch, p);
    memcpy(&ppu.bg_lo, &sh, 8);
    if (k1 == 8) {
        ppu_commit_high_plane();
        ppu.commit = 0;
    }
    // What the last dot and half dot leave.
    ppu.dot = (uint16_t)(d0 + k1 - 1);
    ppu.rd = (k1 - 1) & 1;
    ppu.ale = 0;
    ppu.wr = 0;
    ppu.blnk_latch = 0;
    ppu.pal_enable = 0;
    ppu.copy_v = 0;
    if (ppu.io_bus) ppu.io_decay_clock += p;
    ppu.s0hit_late = ppu.s0hit;
    return true;
}

// Steps k0 to k1 - 1 of the group from dot d0 of a visible line, as a part
// when it can, else dot by dot; the sprite share has run for them.
static void run_visible_part(uint16_t line, uint16_t d0, unsigned k0, unsigned k1) {
    if (run_group_part(line, d0, k0, k1)) return;
    for (unsigned k = k0; k < k1; ++k) run_fetch_pair_at<RUN_VISIBLE, false>((int)k, line, (uint16_t)(d0 + k));
}

// Dots d to d + m - 1 of a visible line within 1-256: the sprite share for
// all of them in one stretch (it neither reads nor writes what the
// background and pixel work of these dots use; it gives the overflow flag
// as the last dot saw it), then the part of a group the run starts in, the
// whole groups, and the part it ends in.
static void run_visible_dots(uint16_t line, uint16_t d, uint32_t m) {
    const uint8_t overflow_late = ppu_sprite_section_steady_run(line, d, (uint16_t)m);
    const unsigned k0 = (d - 1) & 7;
    if (k0) {
        const unsigned k1 = k0 + m < 8 ? k0 + m : 8;
        run_visible_part(line, (uint16_t)(d - k0), k0, k1);
        d = (uint16_t)(d + k1 - k0);
        m -= k1 - k0;
    }
    if (m >= 8) run_visible_groups(line, d, m);
    if (m) run_visible_part(line, d, 0, m);
    ppu.overflow_late = overflow_late;
}
