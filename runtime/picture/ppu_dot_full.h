// Part of ppu_dots.cpp, included there only: the full path, every signal of
// the dot as the hardware has it.

CYC_NOINLINE static void full_dot() {
    w2005_delay_step();

    const uint16_t last = ppu_last_line();
    bool rendering = rendering_on();

    // Scroll updates at the end of the dot just finished.
    {
        uint16_t line = ppu.scanline, dot = ppu.dot;
        // Scroll copies need rendering to have been on for at least one dot (render_count nonzero)
        // and apply only on drawn lines and the last line.
        if ((line < 240 || line == last) && rendering && ppu.render_count) {
            if (dot == 257) {
                ppu.v = with_horizontal_scroll(ppu.v, ppu.t);
            } else if (dot == 256) {
                // A $2006 write landing at dot 256 replaces the vertical increment with the AND of
                // the written value and the old v, cut to 15 bits.
                if (ppu.copy_v)
                    ppu.v = (uint16_t)(ppu.w2006_value & ppu.w2006_old_v & 0x7FFF);
                else
                    ppu.v = ppu_vertical_increment(ppu.v);
            } else if (line == last && dot >= 280 && dot <= 304) {
                // Every dot from 280 to 304 of the last line copies the vertical scroll bits from
                // t again.
                ppu.v = with_vertical_scroll(ppu.v, ppu.t);
            }
        }
    }

    if (hw_zapper.port) hw_zapper.counter++;
    frame_timing();
    // Odd-frame skip: an odd NTSC frame with rendering on drops dot 0 of line 0.
    if (ppu.scanline == 0 && !hw_region_timing.pal) {
        // The dot jumps from 0 to 1, and skipped_dot stays set until dot 2 clears it.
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
    line_record_at(line, dot);

    const uint8_t align = hw.align & 3;
    // With align 1, eval_bg and eval_spr are sampled after the sprite section, so that section
    // still sees the previous dot's values.
    if (align != 1) {
        ppu.eval_bg = ppu.show_bg;
        ppu.eval_spr = ppu.show_spr;
    }

    ppu.blnk_latch = !rendering || (line >= 240 && line < last);
    // Palette output is enabled only while the bus addresses 0x3F00-0x3FFF during blanking.
    ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00 && ppu.blnk_latch;

    // Strobes.
    if (sm_rest) {
        // With the chains at rest, rd is high on even dots and ale on odd dots, and both stay low
        // while blanked.
        ppu.rd = !ppu.blnk_latch && !odd;
        // Boards act only on a low strobe, so a high level is not reported.
        if (!ppu.rd) hw_cart_ppu_rd_low();
        ppu.ale = !ppu.blnk_latch && odd;
    } else {
        chains_dot_strobes(odd);
    }

    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    w2006_delay_step(dot < 257 && visible);

    if (ppu.oam2_reset) ppu.oam2_reset--;

    if (visible || line == last || ppu_pal_refresh_line(line)) ppu_sprite_section();

    if (align == 1) {
        ppu.eval_bg = ppu.show_bg;
        ppu.eval_spr = ppu.show_spr;
    }

    if (rendering) {
        // The count saturates at 5, so it can go no higher than 5.
        if (ppu.render_count <= 4) ppu.render_count++;
    } else {
        ppu.render_count = 0;
        // With rendering off, the bus shows v and render_count restarts from 0.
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
        // Sprite-memory corruption is flagged only when a write switched rendering off from on, on
        // a drawn line or the last line, and no corruption is already pending.
        if (ppu.w2001_was_rendering && (ppu.w2001_value & 0x18) == 0 && (visible || line == last) &&
            !ppu.oamc_pending)
            ppu.oamc_disabled = 1;
    }
    if (ppu.w2001_emph_delay && --ppu.w2001_emph_delay == 0) {
        ppu.greyscale = ppu.w2001_value & 1;
        // Bits 5-7 of the written value give an emphasis of 0-7.
        ppu.emphasis = ppu.w2001_value >> 5;
    }

    pipes_shift();

    // Background fetch and pixel work.
    if (visible || line == last || ppu_pal_refresh_line(line) || (line == 240 && dot == 0)) {
        bool fetching = ppu.eval_bg || ppu.eval_spr || ppu_pal_refresh_line(line);
        bool drawn_line = visible || line == last || ppu_pal_refresh_line(line);
        if (fetching) {
            if (bg_fetch_dot(dot)) {
                if (drawn_line) bg_fetch();
            } else if (dot == 0 || dot >= 337) {
                if (drawn_line || dot == 0) ppu_bg_outside_fetch();
            }
        }
        if ((visible || line == last) && dot >= 1 && dot <= 259) ppu_pixel_dot(visible);
    }

    // A pending $2007 read loads the read buffer from the bus at the end of the dot's work.
    if (ppu.pd_rb) {
        ppu.read_buffer = ppu_bus_read();
        if (ppu.ale) ppu.octal_latch = (uint8_t)ppu.vbus;
    }

    if (!rendering_on()) dot_kind = 0;
    dot_end();
}

CYC_NOINLINE static void full_half_dot() {
    const uint16_t line = ppu.scanline, dot = ppu.dot;
    const uint16_t last = ppu_last_line();
    bool rendering = rendering_on();
    // The shift runs before the commit, so the registers shift before a fetch's data is committed
    // on the same half dot.
    if (rendering && bg_shift_dot(line, dot, last)) ppu_bg_shift();
    oam2_reset_countdown();
    if (ppu.commit) ppu_bg_commit();
    if (ppu.eval_bg || ppu.eval_spr || rendering || ppu_pal_refresh_line(line)) ppu.oam_buffer = ppu.oam_buffer_in;
    half_dot_timing();

    // At rest, each half dot drops ale and wr, leaving rd as the dot set it.
    if (sm_rest) {
        ppu.ale = 0;
        ppu.wr = 0;
    } else {
        chains_half_dot();
    }
    if (!rendering_on()) dot_kind = 0;
}
