// Part of ppu_dots.cpp, included there only: the fast path, for blank dots
// (rendering off, nothing in flight).

// Rendering off with nothing in flight but, perhaps, a $2007 access on its
// way through the strobe chains or a fetch's commit, whatever the line.
static CYC_INLINE bool blank_record_apart_from_chains() {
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
    return !((mask & 0x0000FFFFFFFFFFFFull) | (delays & 0x00FFFF0000FFFFFFull) | (corrupt & 0x00FFFF000000FFFFull) |
             ppu.skipped_dot);
}

// The same with no commit pending, for a dot or half dot on `line`, which
// must not be a PAL refresh line.
static CYC_INLINE bool blank_apart_from_chains(uint16_t line) {
    return !ppu_pal_refresh_line(line) && !ppu.commit && blank_record_apart_from_chains();
}

// The line the next dot falls on: a dot is classified before it runs, and
// the one after dot 340 starts the next line. (After the last line or into
// an extra line the number is no line's; only the refresh test reads it.)
static CYC_INLINE uint16_t next_dot_line() {
    return ppu.dot == 340 ? (uint16_t)(ppu.scanline + 1) : ppu.scanline;
}

// A dot or half dot on `line` may take the fast path.
static CYC_INLINE bool blank_on(uint16_t line) { return blank_apart_from_chains(line) && chains_idle(); }

bool is_blank() { return blank_on(next_dot_line()); }

// The pixel work of a blank dot: the backdrop (or the palette entry v
// points at) into the colour pipe, the sprite counters running down, and
// the frame output.
static CYC_INLINE void blank_pixel(uint16_t line, uint16_t dot) {
    const bool visible = line < 240;
    if (dot >= 1 && dot <= 256) {
        if (visible) {
            line_record_at(line, dot);
            hw_frame_bg[line * 256 + dot - 1] = 0;
            uint8_t c = ppu.palette[ppu_palette_index(ppu.v)] & 0x3F;
            ppu.color[0] = c;
            if (cyc_background_enabled) cyc_background_pipe[0] = c;
        }
        if (visible || line == ppu_last_line()) ppu_sprite_counters_step();
    }
    if (visible && dot >= 4 && dot <= 259) ppu_pixel_output();
}


// The sprite section of a blank dot: from dot 257 of a drawn line the
// buffer reads sprite memory, and on the fetch dots the address latch
// follows the strobes ($2007 chains) as the fetch would have it.
static CYC_INLINE void blank_sprite_dot(uint16_t line, uint16_t dot) {
    if ((line < 240 || line == ppu_last_line()) && dot >= 257) {
        if (dot <= 320) {
            ppu.cur_has_s0 = ppu.next_has_s0;
            if (ppu.rd) ppu.octal_latch = (uint8_t)ppu.vbus;
            ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
            if (ppu.ale && !ppu.rd) ppu.octal_latch = (uint8_t)ppu.vbus;
        } else {
            ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
            if (dot == 339) memset(ppu.spr_x, 0, sizeof ppu.spr_x);
        }
    }
}

// A blank dot; with Chains, full_dot for a blank dot
// (blank_apart_from_chains) while a $2007 access runs through the strobe
// chains: blanking latched, so the strobes come from the chains alone,
// nothing is fetched, and the sprite section only loads its buffer (and,
// on the fetch dots, the address latch follows the strobes).
template <bool Chains>
static CYC_INLINE void blank_dot() {
    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    blank_dot_strobes<Chains>(dot);
    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    if (ppu.oam2_reset) ppu.oam2_reset--;
    blank_sprite_dot(line, dot);
    ppu.render_count = 0;
    ppu.vbus = ppu.v;
    pipes_shift();
    blank_pixel(line, dot);
    if (Chains) {
        if (ppu.pd_rb) {
            ppu.read_buffer = ppu_bus_read();
            if (ppu.ale) ppu.octal_latch = (uint8_t)ppu.vbus;
        }
        dot_kind = 0;
    }
    dot_end();
}

CYC_NOINLINE static void fast_dot() { blank_dot<false>(); }
static void chain_dot() { blank_dot<true>(); }

static void fast_half_dot() {
    oam2_reset_countdown();
    half_dot_timing();
    ppu.ale = 0;
    ppu.wr = 0;
}

// A dot or half dot of a PAL sprite-memory refresh line (`line`) may take
// the fast path: rendering off with nothing in flight but, perhaps, a
// fetch's commit or a $2007 access on its way through the strobe chains.
static CYC_INLINE bool refresh_blank_on(uint16_t line) {
    return ppu_pal_refresh_line(line) && blank_record_apart_from_chains();
}

// full_dot and full_half_dot for such a dot: no pixel, no background shift,
// blanking latched, so the strobes come from the chains alone (idle chains
// take the same steps with their simulation skipped).
static void refresh_fast_dot() {
    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    if (chains_idle())
        refresh_dot_work<false>(ppu.dot);
    else
        refresh_dot_work<false, true>(ppu.dot);
    dot_end();
    dot_kind = 0;
}

static void refresh_fast_half_dot() {
    if (chains_idle()) {
        steady_half_dot_rest<false>();
        sm_rest = 1;
    } else {
        oam2_reset_countdown();
        if (ppu.commit) ppu_bg_commit();
        ppu.oam_buffer = ppu.oam_buffer_in;
        half_dot_timing();
        chains_half_dot();
    }
    dot_kind = 0;
}

// The half dot after chain_dot, as ppu_half_dot takes it: the fast one once
// the chains have come to rest in the dot, else full_half_dot with nothing
// fetched or drawn (blanking latched, so a chain step moves v across).
static void chain_half_dot() {
    if (chains_idle()) {
        dot_kind = 1;
        fast_half_dot();
        return;
    }
    oam2_reset_countdown();
    half_dot_timing();
    chains_half_dot();
    dot_kind = 0;
}
