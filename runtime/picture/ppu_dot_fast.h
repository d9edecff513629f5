// Part of ppu_dots.cpp, included there only: the fast path, for blank dots
// (rendering off, nothing in flight).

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

CYC_NOINLINE static void fast_dot() {
    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    uint16_t line = ppu.scanline, dot = ppu.dot;
    blank_strobes();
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
    pipes_shift();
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
    dot_end();
}

static void fast_half_dot() {
    oam2_reset_countdown();
    half_dot_timing();
    ppu.ale = 0;
    ppu.wr = 0;
}
