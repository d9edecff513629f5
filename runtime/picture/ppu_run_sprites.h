// Part of ppu_dots.cpp, included there only: runs of the sprite-fetch dots
// (257-320 of a drawn line).

// One steady dot d of 260-320 of a visible line or the pre-render line: the
// sprite fetch with its dummy nametable reads; no pixel, no background shift.
// With Writes, a $2005 or $2006 write may still be on its way (the full
// dot's delayed register effects at their places in the dot; a $2006 write
// landing here puts t on the bus, where the fetch of the dot takes it up).
template <bool Writes = false>
static void run_sprite_dot(uint16_t line, uint16_t d) {
    if (Writes) w2005_delay_step();
    const bool pre = line == ppu_last_line();
    const bool odd = d & 1;
    run_dot_timing(d);
    if (pre && d >= 281 && d <= 305) ppu.v = with_vertical_scroll(ppu.v, ppu.t);
    ppu.oam_latch = ppu.oam_buffer;
    ppu.copy_v = 0;
    steady_strobes(odd);
    if (Writes) w2006_delay_step(false);
    if (ppu.oam2_reset) ppu.oam2_reset--;
    ppu_sprite_steady_dot(line, d);
    ppu_color_pipe_shift();
    dot_end();
    steady_half_dot_rest<true>();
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
    const bool pre = line == ppu_last_line();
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
        uint16_t nt = ppu_nametable_address(v);
        ppu.vbus = nt;
        watch_at(d, nt);
        if (d == 257) {
            v = with_horizontal_scroll(v, t);
            nt = ppu_nametable_address(v);
        }
        // Step 3: the second dummy read, from the address step 2 drove; only
        // the last slot's byte stays.
        if (i + 1 == count) fetch = ppu.ciram[ciram_index(nt)];
        row = (uint16_t)((line & 0xFF) - y);
        // The commits of the dummy reads put the tile number into par_chr;
        // step 4 forms the low-plane address of the slot's row from it.
        par_chr = (uint16_t)((par_chr & 0x100F) | (tile << 4));
        const uint8_t vflip = (attr >> 7) & 1;
        const uint16_t base =
            h == 16 ? (uint16_t)(((tile & 1) << 12) | (par_chr & 0x0FE8) | ((((row >> 3) & 1) ^ vflip) << 4))
                    : (uint16_t)(table | (par_chr & 0x0FF8));
        par_chr = (uint16_t)(((row & 7) ^ (vflip ? 7 : 0)) | (base & ~8));
        ppu.vbus = par_chr;
        watch_at((uint16_t)(d + 4), par_chr);
        // A row out of range loads transparent: its pattern bytes are read
        // only for the bus, which keeps the last slot's high byte.
        const bool shown = row < h;
        const uint8_t lo = shown ? ppu_sprite_pattern_bits(run_sprite_pattern_byte(par_chr), row, attr, h) : 0;
        par_chr = (uint16_t)(par_chr | 8);
        if (shown || i + 1 == count) hi_raw = run_sprite_pattern_byte(par_chr);
        const uint8_t hi = shown ? ppu_sprite_pattern_bits(hi_raw, row, attr, h) : 0;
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
                const uint16_t e = (uint16_t)(ppu_output_emphasis() << 6);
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

// Step K = (d - 1) & 7 of a sprite slot while rendering runs steadily,
// buf the sprite-memory byte latched at the dot: the secondary memory read
// and its index, the slot's bytes, the bus address and the reads (a
// nametable read leaves its commit pending).
template <int K>
static CYC_INLINE void run_sprite_step(uint16_t line, uint16_t d, uint8_t buf) {
    constexpr bool odd = (K & 1) == 0;
    if (!odd) ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
    const int s = (d - 257) >> 3;
    if (K == 0 || K == 2) {
        if (K == 2) ppu.load_tile = buf;
        ppu.vbus = ppu_nametable_address(ppu.v);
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
}

// run_sprite_dot for step K = (d - 1) & 7 of a slot, with no write strobe
// left from before: the sprite section and the fetch commits inline, the
// reads specialised for the read strobe of the even dots.
template <int K>
static CYC_INLINE void run_sprite_pair(uint16_t line, uint16_t d) {
    constexpr bool odd = (K & 1) == 0;
    run_dot_timing(d);
    if (line == ppu_last_line() && d >= 281 && d <= 305) ppu.v = with_vertical_scroll(ppu.v, ppu.t);
    const uint8_t buf = ppu.oam_buffer;
    ppu.oam_latch = buf;
    ppu.copy_v = 0;
    steady_strobes(odd);
    if (ppu.oam2_reset) ppu.oam2_reset--;
    ppu.cur_has_s0 = ppu.next_has_s0;
    ppu.oam_addr = 0;
    run_sprite_step<K>(line, d, buf);
    ppu_color_pipe_shift();
    dot_end();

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

// Steps k0 to k1 - 1 (k0 < k1 <= 8) of the sprite slot that starts at dot
// d0, all of them at dots 260-320 of a steady visible line or the
// pre-render line, on a board of run_chr.slots_simple, with nothing in
// flight and no open-bus decay deadline among the dots: run_sprite_pair for
// each, the strobes, the timing copies and the colour pipe set once at the
// end, the address watch only where A12 may change (steps 0 and 4).
static void run_sprite_part(uint16_t line, uint16_t d0, unsigned k0, unsigned k1) {
    const unsigned p = k1 - k0;
    const bool pre = line == ppu_last_line();
    ppu.cur_has_s0 = ppu.next_has_s0;
    ppu.oam_addr = 0;
    for (unsigned k = k0; k < k1; ++k) {
        const unsigned d = d0 + k;
        if (pre && d >= 281 && d <= 305) ppu.v = with_vertical_scroll(ppu.v, ppu.t);
        const uint8_t buf = ppu.oam_buffer;
        switch (k) {
        case 0: run_sprite_step<0>(line, (uint16_t)d, buf); break;
        case 1: run_sprite_step<1>(line, (uint16_t)d, buf); break;
        case 2: run_sprite_step<2>(line, (uint16_t)d, buf); break;
        case 3: run_sprite_step<3>(line, (uint16_t)d, buf); break;
        case 4: run_sprite_step<4>(line, (uint16_t)d, buf); break;
        case 5: run_sprite_step<5>(line, (uint16_t)d, buf); break;
        case 6: run_sprite_step<6>(line, (uint16_t)d, buf); break;
        default: run_sprite_step<7>(line, (uint16_t)d, buf); break;
        }
        if (k == 0 || k == 4) {
            watch_at((uint16_t)d, ppu.vbus);
        } else if (k == 1 || k == 3) {
            // The dummy fetch's commit: the tile number goes to par_chr.
            ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | (ppu.load_tile << 4));
            ppu.commit = 0;
        }
        ppu.oam_latch = buf;
        ppu.oam_buffer = ppu.oam_buffer_in;
    }
    ppu.dot = (uint16_t)(d0 + k1 - 1);
    ppu.overflow_late = ppu.overflow;
    ppu.copy_v = 0;
    ppu.blnk_latch = 0;
    ppu.pal_enable = 0;
    ppu.rd = (k1 - 1) & 1;
    ppu.ale = 0;
    ppu.wr = 0;
    for (unsigned i = 0; i < p && i < 3; ++i) ppu_color_pipe_shift();
    if (ppu.io_bus) ppu.io_decay_clock += p;
    ppu.s0hit_late = ppu.s0hit;
}

// Steady dots d to d + m - 1 within 257-320 of a visible line or the
// pre-render line.
static void run_sprite_dots(uint16_t line, uint16_t d, uint32_t m) {
    while (m) {
        const unsigned k0 = (d - 1) & 7;
        if ((k0 || m < 8) && d >= 260 && !(hw_slow_paths & HW_SLOW_SPLIT_RUNS) && run_chr.slots_simple) {
            // The part of a slot the run starts or ends in.
            const unsigned k1 = k0 + m < 8 ? k0 + m : 8;
            if (run_dots_ready(k1 - k0)) {
                run_sprite_part(line, (uint16_t)(d - k0), k0, k1);
                d = (uint16_t)(d + k1 - k0);
                m -= k1 - k0;
                continue;
            }
        }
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
