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

// The frame output entries of two neighbouring pixels at once: entry
// i | j << 5 holds those of palette indexes i and j in its low and high 16
// bits, greyscale and emphasis applied. Built from a copy of the palette
// and the display bits, checked against them at the start of each run (they
// change only through register writes, between runs).
static struct {
    uint8_t palette[32];
    bool built;
    uint64_t grey, e;
    uint32_t pair[1024];
} run_palette;

static void run_palette_pairs_check(uint64_t grey, uint64_t e) {
    if (run_palette.built && run_palette.grey == grey && run_palette.e == e &&
        !memcmp(run_palette.palette, ppu.palette, 32))
        return;
    memcpy(run_palette.palette, ppu.palette, 32);
    run_palette.grey = grey;
    run_palette.e = e;
    uint16_t out[32];
    for (int i = 0; i < 32; i++) out[i] = (uint16_t)((ppu.palette[i] & grey & 0x3F) | (e & 0xFFFF));
    for (int i = 0; i < 1024; i++) run_palette.pair[i] = (uint32_t)(out[i & 31] | out[i >> 5] << 16);
    run_palette.built = true;
}

// 16-bit entry i: the frame output of pixel i of a group from its palette
// index (byte i of index: pixel | palette << 2), for pixels 0-3 (Half 0)
// or 4-7 (Half 1).
template <int Half>
static CYC_INLINE uint64_t run_index_output(uint64_t index) {
    // Two indexes per 16 bits: the even pixel's in bits 0-4, the odd one's in
    // bits 5-9.
    const uint64_t two = ((index & 0x001F001F001F001Full) | ((index >> 3) & 0x03E003E003E003E0ull)) >> (32 * Half);
    return (uint64_t)run_palette.pair[two & 0x3FF] | (uint64_t)run_palette.pair[(two >> 16) & 0x3FF] << 32;
}

// Byte i: the colour of pixel i of an index word (byte i: pixel | palette <<
// 2), for pixels First to Last.
template <int First, int Last>
static CYC_INLINE uint64_t run_index_colours(uint64_t index) {
    uint64_t c = 0;
    for (int i = First; i <= Last; i++) c |= (uint64_t)(ppu.palette[(index >> (8 * i)) & 31] & 0x3F) << (8 * i);
    return c;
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
static uint64_t run_counters_after(uint64_t x, uint32_t n) {
    if (!n) return x;
    const uint32_t loss = n * 8;
    uint64_t out = 0;
    for (uint64_t m = ppu_nonzero_bytes(x); m; m &= m - 1) {
        const int b = __builtin_ctzll(m);
        const uint32_t c = (uint32_t)(x >> b) & 0xFF;
        if (c >= loss) out |= (uint64_t)(c - loss) << b;
    }
    return out;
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
// nametable RAM: (chr_off | offset) & mask is then base + offset.
static CYC_INLINE bool run_chr_table_bases(uint16_t table, const uint8_t *base[4]) {
    if (hw_cart.chr_ciram_mask || (run_chr.mask & 0x3FF) != 0x3FF) return false;
    for (int s = 0; s < 4; s++) {
        const uint32_t off = hw_cart.chr_off[(table >> 10) + s];
        if ((off & 0x3FF) || ((off | 0x3FF) & run_chr.mask) >= run_chr.alloc) return false;
        base[s] = run_chr.data + (off & run_chr.mask);
    }
    return true;
}

// Whole groups of a visible line, each with the effect of its eight dots, on
// a board whose nametable and pattern reads have no side effect and that
// needs its address watch only at steps 0 and 4 (the bus stays in
// nametable space for steps 0-3 and in one pattern table for steps 4-7).
// Odd dots put an address on the bus and latch its low byte, so each read
// at the even dot after sees the full address that was driven; the commits
// follow each read at its half dot. v, the background shifters, the colour
// pipe and the sprite slots are carried from group to group in locals and
// stored once at the end. The background is carried as palette indexes, a
// byte per pixel: the tile on screen at the group's start and the one
// after it, so the fine-X window of a group is one shift. Stops before a
// group that needs the per-dot steps: an open-bus decay deadline inside
// it, or a sprite-0 hit (or one on its way). Returns the number of dots
// run, a multiple of 8.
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
    // two planes of the tile's row. tiles[k + 2] holds the pixels of group
    // k's tile, planes_lo[k], planes_hi[k] and attributes[k] what it fetched.
    // The pixels of a hidden background are clear.
    const uint64_t shown = ppu.show_bg ? ~0ull : 0;
    uint64_t tiles[34];
    uint8_t planes_lo[32], planes_hi[32], attributes[32];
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
    const uint8_t *bases[4];
    const bool direct = !watch && run_chr_table_bases(table, bases);
    const uint32_t chr_mask = run_chr.mask, chr_alloc = run_chr.alloc, plane1 = 8 & chr_mask;
    const uint8_t *const chr = run_chr.data;
    uint16_t pattern = 0;
    for (uint32_t k = 0; k < n; k++) {
        const uint16_t d0 = (uint16_t)(d + 8 * k);
        if (watch) {
            watch_at(d0, ppu_nametable_address(v));
            if (paged && r.reapply_on_watch) run_nt_pages_check();
        }
        uint8_t tile, attribute;
        if (paged) {
            const uint8_t *page = run_nt_pages.page[(v >> 10) & 3];
            tile = page[v & 0x3FF];
            attribute = (uint8_t)((page[attribute_row | ((v >> 2) & 7)] >> (quadrant_row | (v & 2))) & 3);
        } else {
            tile = ppu.ciram[ciram_index(ppu_nametable_address(v))];
            attribute = ppu_attribute_bits(ppu.ciram[ciram_index(ppu_attribute_address(v))], v);
        }
        pattern = (uint16_t)(row | tile << 4);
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
                // chr_off may come from a restored state: read only inside
                // the buffer.
                const uint32_t at = (hw_cart.chr_off[slot] | (pattern & 0x3FFu)) & chr_mask;
                plo = at < chr_alloc ? chr[at] : 0;
                phi = (at | plane1) < chr_alloc ? chr[at | plane1] : 0;
            }
        }
        tiles[k + 2] = run_tile_pixels(plo, phi, attribute) & shown;
        planes_lo[k] = plo;
        planes_hi[k] = phi;
        attributes[k] = attribute;
        v = ppu_coarse_x_step(v);
    }

    // The pixels. The background is carried as palette indexes, a byte per
    // pixel: tiles[k] is on screen at the start of group k and tiles[k + 1]
    // after it, so the fine-X window of a group is one shift. The first two
    // come from the shifters: the tile on screen (pattern bits 15-8,
    // attribute bits 7-0) and the one after it (pattern bits 7-0, the
    // attribute latch).
    uint64_t sh;
    memcpy(&sh, &ppu.bg_lo, 8);
    const uint32_t slo = (uint16_t)sh, shi = (uint16_t)(sh >> 16);
    tiles[0] = (run_spread.v[slo >> 8] | run_spread.v[shi >> 8] << 1 |
                (((run_spread.v[(sh >> 32) & 0xFF] | run_spread.v[(sh >> 48) & 0xFF] << 1) << 2) &
                 (run_spread.v[(slo | shi) >> 8] * 0x0C))) &
               shown;
    tiles[1] = run_tile_pixels(slo & 0xFF, shi & 0xFF, ppu.attr_latch) & shown;
    const uint32_t shift = 8u * (ppu.fine_x & 7);
    const bool show_bg8 = ppu.show_bg8 != 0;
    // The output entries of the last group's pixels 4-7 (the three the first
    // outputs of a group show are 5-7), and its palette indexes.
    uint64_t shown_before = (((uint64_t)ppu.color[2] << 16 | (uint64_t)ppu.color[1] << 32 |
                              (uint64_t)ppu.color[0] << 48) & r.grey) | r.e;
    uint64_t index = 0;
    // The sprite slots are brought up to date only at the groups where one
    // shows pattern bits (from group live_at on), and at the end: until
    // then they only count down. x holds the counters at group x_done.
    uint32_t x_done = 0;
    uint32_t live_at = run_groups_before_live(x, lo, hi);
    uint16_t *const frame = &hw_frame_index[line * 256u];
    uint8_t *const frame_bg = &hw_frame_bg[line * 256u];
    // One group's pixels. First: the group of dots 1-8, where the left
    // column may hide the background and output starts (at dot 4).
    const auto group = [&](uint32_t k, auto first) __attribute__((always_inline)) {
        constexpr bool First = decltype(first)::value;
        const uint16_t d0 = (uint16_t)(d + 8 * k);
        index = (tiles[k] >> shift) | (tiles[k + 1] << 1 << (63 - shift));
        if (First && !show_bg8) index = 0;
        const uint64_t opaque = ppu_nonzero_bytes(index);
        memcpy(&frame_bg[d0 - 1], &opaque, 8);
        if (k >= live_at) {
            x = run_counters_after(x, k - x_done);
            const uint64_t live = run_live_slots(x, lo, hi);
            if (live) {
                uint64_t bg = index & 0x0303030303030303ull, pal = (index >> 2) & 0x0303030303030303ull;
                // Bit 7 - i: pixel i opaque.
                const uint32_t bg_opaque = (uint32_t)((opaque * 0x8040201008040201ull) >> 56);
                run_sprite_overlay_call(d0, bg_opaque, x, lo, hi, live, bg, pal);
                index = bg | pal << 2;
            }
            x = run_group_counters(x);
            x_done = k + 1;
            const uint32_t next_live = run_groups_before_live(x, lo, hi);
            live_at = next_live < n ? x_done + next_live : ~0u;
        }
        // The output, three dots behind the colour choice.
        const uint64_t out_first = run_index_output<0>(index), out_last = run_index_output<1>(index);
        if (First) {
            frame[0] = (uint16_t)out_first;
        } else {
            const uint64_t w = shown_before >> 16 | out_first << 48;
            memcpy(&frame[d0 - 4], &w, 8);
        }
        const uint64_t w = out_first >> 16 | out_last << 48;
        memcpy(&frame[d0], &w, 8);
        shown_before = out_last;
    };
    uint32_t k = 0;
    if (d == 1) group(k++, std::true_type{});
    for (; k < n; k++) group(k, std::false_type{});

    const uint32_t done = n * 8;
    x = run_counters_after(x, n - x_done);
    memcpy(ppu.spr_x, &x, 8);
    memcpy(ppu.spr_lo, &lo, 8);
    memcpy(ppu.spr_hi, &hi, 8);
    // The shifters after the last two groups' shifts and reloads (the bytes
    // from before them are shifted out).
    uint8_t latch = ppu.attr_latch;
    const uint32_t from = n > 2 ? n - 2 : 0;
    if (from) latch = attributes[from - 1];
    for (uint32_t k = from; k < n; k++) {
        sh = run_shifters_reloaded(sh, latch, planes_lo[k], planes_hi[k]);
        latch = attributes[k];
    }
    memcpy(&ppu.bg_lo, &sh, 8);
    ppu.attr_latch = latch;
    ppu.v = v;
    if (io) ppu.io_decay_clock += done;
    // The colour pipe as the last dot leaves it: stage 0 the newest colour.
    const uint32_t pipe = __builtin_bswap32((uint32_t)(run_index_colours<4, 7>(index) >> 32));
    memcpy(ppu.color, &pipe, 4);
    // The bus and fetch latches as the last group's high-plane fetch left
    // them.
    const uint8_t plo = planes_lo[n - 1], phi = planes_hi[n - 1];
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
    run_palette_pairs_check(consts.grey, consts.e);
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
// them, but for the high plane's commit, which comes after the shifts.
template <int K>
static CYC_INLINE void run_part_step(uint16_t d) {
    run_bg_fetch_step<K>();
    if ((K & 1) == 0) ppu.octal_latch = (uint8_t)ppu.vbus;
    if (K == 0 || K == 4) watch_at(d, ppu.vbus);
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
    const uint16_t e = (uint16_t)((ppu.emphasis & 7) << 6);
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
