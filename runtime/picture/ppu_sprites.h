// Picture unit: the sprite section of a dot of a visible line or the
// pre-render line while rendering runs steadily (evaluation and rendering
// on and settled, no sprite-memory corruption armed, the read strobe up on
// even dots and the address latch enable on odd dots), for callers that
// want it inlined into their dot loop. The same work as ppu_sprite_section
// for such a dot.
#pragma once
#include <cstdint>

#include "runtime/core/hints.h"
#include "runtime/picture/ppu_unit.h"

// The evaluation steps below work on S: the record itself (ppu) or a local
// copy of the evaluation fields with the same names, which the compiler can
// keep in registers over a run of dots (byte stores into secondary memory
// could otherwise alias every field of the record).

// Low-plane pattern address of the sprite being fetched: its row within the
// tile (flipped by attribute bit 7), the tile number in par_chr from the
// dummy nametable fetch, the table from $2000 or, for 8x16 sprites, from
// tile bit 0.
inline uint16_t ppu_sprite_pattern_address() {
    const uint16_t row = ppu.sprite_row;
    const uint8_t vflip = (ppu.load_attr >> 7) & 1;
    uint16_t base;
    if (ppu.sprite16)
        base = (uint16_t)(((ppu.load_tile & 1) << 12) | (ppu.par_chr & 0x0FE8) | ((((row >> 3) & 1) ^ vflip) << 4));
    else
        base = (uint16_t)((ppu.sprite_table ? 0x1000 : 0) | (ppu.par_chr & 0x0FF8));
    return (uint16_t)(((row & 7) ^ (vflip ? 7 : 0)) | (base & ~8));
}

// A pattern byte as a sprite slot loads it: a row out of range (a slot left
// at $FF when fewer than eight sprites were found) loads transparent, a
// horizontal flip (attribute bit 6) reverses the bits.
inline uint8_t ppu_sprite_pattern_bits(uint8_t b, unsigned row, uint8_t attr, unsigned height) {
    if (row >= height) return 0;
    if (attr & 0x40) {
        b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
        b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
        b = (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
    }
    return b;
}

// Secondary-memory index step: past 31 it wraps to 0 and marks the memory
// full.
template <class S>
CYC_INLINE void ppu_spr_step_oam2(S &s) {
    if (++s.oam2_addr > 31) {
        s.oam2_addr = 0;
        s.oam2_full = 1;
    }
}

// An even evaluation dot of a visible line (66-256) with no corruption in
// flight (eval_odd_corrupt clear): the byte read at the odd dot (oam_buffer)
// is copied to secondary memory and judged by its place in the 4-byte
// record. h is the sprite height.
template <class S>
CYC_INLINE void ppu_spr_eval_even(S &s, uint16_t line, uint16_t d, unsigned h) {
    const uint8_t count = s.oam_addr;
    const uint8_t p = s.oam2_addr & 31;
    const uint8_t out = s.oam2[p];
    const uint8_t b = s.oam_buffer;
    if (s.eval_wrapped) {
        // All 64 sprites seen: only the sprite number keeps stepping.
        s.oam_addr = (uint8_t)((count & 0xFC) + 4);
        s.oam_buffer_in = out;
        return;
    }
    const uint8_t full = s.oam2_full;
    if (!full) s.oam2[p] = b;
    const uint8_t g = s.eval_tick & 3;
    uint8_t next;
    if (g == 0) {
        const uint16_t row = (uint16_t)(line - b);
        s.sprite_row = row;
        if (s.eval_nine || row >= h) {
            if (d == 66) s.next_has_s0 = 0;
            if (s.eval_nine || !full)
                next = (uint8_t)((count & 0xFC) + 4);
            else
                // Eight found: the sprite and byte numbers both step, the
                // byte number without carry.
                next = (uint8_t)((count & 3) == 3 ? count + 1 : count + 5);
        } else {
            next = (uint8_t)(count + 1);
            if (full) {
                s.eval_nine = 1;
                s.overflow = 1;
            } else {
                ppu_spr_step_oam2(s);
                if (d == 66) s.next_has_s0 = 1;
            }
            s.eval_tick = 1;
        }
    } else {
        if (g != 3) {
            next = (uint8_t)(count + 1);
        } else {
            // The X byte goes through the Y comparator as well.
            const unsigned diff = (unsigned)line - b;
            if (diff < h)
                next = (uint8_t)(full ? count + 4 : count + 1);
            else
                next = (uint8_t)((count + 1) & 0xFC);
        }
        s.eval_tick = (uint8_t)((g + 1) & 3);
        if (!full) ppu_spr_step_oam2(s);
    }
    s.oam_addr = next;
    // The search ran past sprite 63.
    if (next < count && next < 4) s.eval_wrapped = 1;
    s.oam_buffer_in = out;
}

// eval_objects for the given line and dot (read_only on the pre-render
// line), whatever the record's position says.
void ppu_spr_eval_objects_at(uint16_t scanline, uint16_t d, bool read_only);
void ppu_sprite_fetch_read_steady(uint16_t line, uint16_t d);

// The odd dots of the sprite fetch while rendering runs steadily: the address
// latch enable is up, so the bus address of the step lands in octal_latch.
CYC_INLINE void ppu_spr_fetch_address(uint16_t d) {
    ppu.cur_has_s0 = ppu.next_has_s0;
    ppu.oam_addr = 0;
    const uint8_t buf = ppu.oam_buffer;
    ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
    const int s = (d - 257) >> 3;
    uint16_t address;
    switch ((d - 1) & 6) {
    case 0:
        address = ppu_nametable_address(ppu.v);
        if (!ppu.oam2_full) ppu_spr_step_oam2(ppu);
        break;
    case 2:
        ppu.load_tile = buf;
        address = ppu_nametable_address(ppu.v);
        if (!ppu.oam2_full) ppu_spr_step_oam2(ppu);
        break;
    case 4: {
        // Pattern address of the slot's row; par_chr holds the tile number
        // from the dummy nametable fetch.
        ppu.spr_x[s] = buf;
        address = ppu.par_chr = ppu_sprite_pattern_address();
        break;
    }
    default:
        address = ppu.par_chr = (uint16_t)(ppu.par_chr | 8);
        break;
    }
    ppu.vbus = address;
    ppu.octal_latch = (uint8_t)address;
}

// Dots 0-64 of a steady line: the secondary-memory clear. Odd dots read $FF
// (the pre-render line reads the memory itself), even dots store it. Dot 63
// arms the index reset, but on a PAL refresh line (Refresh).
template <class S, bool Refresh = false>
CYC_INLINE void ppu_spr_clear_dot(S &s, uint16_t line, uint16_t d) {
    const uint8_t p = s.oam2_addr & 31;
    const bool pre = !Refresh && line == ppu_last_line();
    if (d & 1) {
        s.oam_buffer_in = pre ? s.oam2[p] : 0xFF;
        if (d == 1) {
            s.oam2_addr = 0;
            s.eval_tick = 0;
            s.eval_wrapped = 0;
        } else if (d == 63 && !Refresh) {
            s.oam2_reset = 3;
        }
    } else {
        if (d != 0 && !pre) s.oam2[p] = s.oam_buffer;
        if (!s.oam2_full) ppu_spr_step_oam2(s);
    }
}

// The sprite section of one steady dot of a visible line or the pre-render
// line.
CYC_INLINE void ppu_sprite_steady_dot(uint16_t line, uint16_t d) {
    if (d <= 64) {
        ppu_spr_clear_dot(ppu, line, d);
    } else if (d <= 256) {
        if (d & 1) {
            if (d == 65) {
                ppu.eval_odd_corrupt = 0;
                ppu.eval_wrapped = 0;
                ppu.eval_nine = 0;
            } else if (d == 255) {
                ppu.oam2_reset = 3;
            }
            ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
        } else if (line < 240 && !ppu.eval_odd_corrupt) {
            ppu_spr_eval_even(ppu, line, d, ppu.sprite16 ? 16u : 8u);
        } else {
            ppu_spr_eval_objects_at(line, d, line == ppu_last_line());
        }
    } else if (d <= 320) {
        if (d & 1)
            ppu_spr_fetch_address(d);
        else
            ppu_sprite_fetch_read_steady(line, d);
    } else {
        ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
        if (d == 339) ppu.oam2_reset = 3;
    }
}

// The sprite share of count steady dots of one line from dot, each with its
// half dot, for dots within 0-256 or 321-340: the sprite fetch at 257-320
// shares the picture bus, its strobes and par_chr with the background, so it
// stays with the dot loop. The same as, for each dot d of the run:
//   oam_latch = oam_buffer; oam2_reset counts down;
//   ppu_sprite_section_steady(line, d);
//   half dot: oam2_reset counts down (reaching 0 clears oam2_addr and
//   oam2_full); oam_buffer = oam_buffer_in.
// Nothing else of these dots reads or writes the fields involved, except
// the copy of overflow into overflow_late at the start of each dot: the
// result is overflow as it stood before the last dot of the run.
uint8_t ppu_sprite_section_steady_run(uint16_t line, uint16_t dot, uint16_t count);
// The first dot from dot on of a visible line (no corruption in flight,
// the overflow flag clear) whose evaluation sets the overflow flag, 0 when
// none does, found on a copy of the evaluation fields: the record stays as
// it is. half_pending: the record is that of dot - 1 before its half dot.
uint32_t ppu_sprite_overflow_set_dot(uint16_t line, uint16_t dot, bool half_pending);
// The same for count dots of a PAL refresh line from dot (within 1-339),
// whatever the display bits, with no sprite-memory corruption in flight:
// the refresh's clear (no index reset armed) and evaluation (the whole line
// number compared), the address held at 0 over dots 257-320.
uint8_t ppu_sprite_refresh_run(uint16_t line, uint16_t dot, uint16_t count);
