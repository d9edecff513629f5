// Picture unit: sprite evaluation (secondary-memory clear, the scan with the
// console's faulty overflow search), the sprite pattern fetch, and the
// sprite-memory corruption caused by switching rendering off and on while
// evaluation runs.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/clock.h"
#include "runtime/core/hints.h"
#include "runtime/picture/ppu_unit.h"
#include "runtime/picture/ppu_sprites.h"

static inline void step_oam2() {
    if (++ppu.oam2_addr > 31) {
        ppu.oam2_addr = 0;
        ppu.oam2_full = 1;
    }
}

static inline void arm(uint8_t index) {
    ppu.oamc_disabled = 0;
    ppu.oamc_disabled_now = 0;
    ppu.oamc_pending = 1;
    ppu.oamc_index = index;
}

static inline void arm_keep_index() {
    ppu.oamc_disabled = 0;
    ppu.oamc_disabled_now = 0;
    ppu.oamc_pending = 1;
}

// Odd dots of the secondary-memory clear read $FF (the pre-render line reads
// the memory itself); dot 1 restarts the evaluation counters.
static inline void clear_read(uint16_t d, bool read_only) {
    ppu.oam_buffer_in = read_only ? ppu.oam2[ppu.oam2_addr & 31] : 0xFF;
    if (d == 1) {
        ppu.oam2_addr = 0;
        ppu.eval_tick = 0;
        ppu.eval_wrapped = 0;
    }
}

void eval_clear(bool read_only) {
    uint16_t d = ppu.dot;
    if (ppu.eval_bg || ppu.eval_spr || ppu_pal_refresh_line(ppu.scanline)) {
        if (d == 0) {
            if (!ppu.oam2_full) step_oam2();
            return;
        }
        if (d & 1) {
            clear_read(d, read_only);
        } else {
            if (!read_only) ppu.oam2[ppu.oam2_addr & 31] = ppu.oam_buffer;
            if (ppu.oamc_disabled) arm(ppu.oam2_addr);
            if (!ppu.oam2_full) step_oam2();
            if (d == 64 && ppu.oamc_disabled_now) arm_keep_index();
            return;
        }
    } else if (d == 0 || (d & 1)) {
        return;
    }
    if (ppu.oamc_disabled_now || ppu.oamc_disabled) arm(ppu.oam2_addr);
}

void eval_objects(bool read_only) { ppu_spr_eval_objects_at(ppu.scanline, ppu.dot, read_only); }

void ppu_spr_eval_objects_at(uint16_t scanline, uint16_t d, bool read_only) {
    const bool refresh = ppu_pal_refresh_line(scanline);
    const int h = ppu.sprite16 ? 16 : 8;
    if (d == 65 && (ppu.eval_bg || ppu.eval_spr || refresh)) {
        ppu.eval_odd_corrupt = 0;
        ppu.eval_wrapped = 0;
        ppu.eval_nine = 0;
    }
    if (!ppu.instant_bg && !ppu.instant_spr && !ppu.oamc_disabled_now) {
        if (!refresh) return;
        if (d & 1) {
            ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
            return;
        }
    } else if (d & 1) {
        ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
        if (ppu.oamc_disabled_now) {
            ppu.oamc_disabled = 0;
            if (!read_only) ppu.oam_addr++;
            ppu.eval_odd_corrupt = 1;
        }
        return;
    }

    // Even dot: the byte read at the odd dot is in oam_buffer.
    const uint8_t f = ppu.eval_odd_corrupt;
    const uint8_t count = ppu.oam_addr;
    const uint8_t out = ppu.oam2[ppu.oam2_addr & 31];
    const bool skip = read_only || f;
    uint8_t done = 1;
    bool finish = true;  // run the common end of the copy step
    if (ppu.eval_wrapped) {
        if (!skip) ppu.oam_addr = (uint8_t)((ppu.oam_addr & 0xFC) + 4);
        done = !f;
        finish = false;
    } else {
        if (!read_only && !ppu.oam2_full) ppu.oam2[ppu.oam2_addr & 31] = ppu.oam_buffer;
        uint8_t g = ppu.eval_tick & 3;
        if (g == 0) {
            uint16_t line = refresh ? scanline : (scanline & 0xFF);
            ppu.sprite_row = (uint16_t)(line - ppu.oam_buffer);
            if (read_only || ppu.eval_nine || ppu.sprite_row >= h) {
                if (d == 66) ppu.next_has_s0 = 0;
                if (skip) {
                    ppu.eval_odd_corrupt = 0;
                    finish = false;
                } else if (ppu.eval_nine || !ppu.oam2_full) {
                    ppu.oam_addr = (uint8_t)((ppu.oam_addr & 0xFC) + 4);
                } else {
                    // Eight found: the sprite and byte numbers both step, the
                    // byte number without carry.
                    ppu.oam_addr = (count & 3) == 3 ? (uint8_t)(count + 1) : (uint8_t)(count + 5);
                }
            } else {
                if (ppu.oam2_full) {
                    ppu.eval_nine = 1;
                    ppu.oam_addr = (uint8_t)(count + 1);
                    ppu.overflow = 1;
                } else {
                    if (!f) {
                        ppu.oam_addr = (uint8_t)(count + 1);
                        step_oam2();
                    }
                    if (d == 66) ppu.next_has_s0 = 1;
                }
                ppu.eval_tick = 1;
            }
        } else {
            if (g == 1 || g == 2) {
                if (!skip) ppu.oam_addr = (uint8_t)(count + 1);
            } else {
                int diff = (int)scanline - (int)ppu.oam_buffer;
                if (diff >= 0 && diff < h) {
                    if (!skip) ppu.oam_addr = (uint8_t)(ppu.oam2_full ? count + 4 : count + 1);
                } else if (ppu.oam2_full || !skip) {
                    ppu.oam_addr = (uint8_t)((count + 1) & 0xFC);
                }
            }
            ppu.eval_tick = (uint8_t)((g + 1) & 3);
            if (!read_only && !ppu.oam2_full) step_oam2();
        }
    }
    if (finish) {
        ppu.eval_odd_corrupt = 0;
        if (ppu.oam_addr < count && ppu.oam_addr < 4) ppu.eval_wrapped = 1;
        done = 1;
    }

    ppu.oam_buffer_in = out;
    if (ppu.oamc_disabled_now) {
        ppu.oamc_disabled = 0;
        ppu.oamc_pending = 1;
        if (!read_only && (ppu.oam2_addr & 3) && !ppu.eval_wrapped) {
            ppu.oam2_addr = (uint8_t)((ppu.oam2_addr & 0xFC) + 4);
            if (ppu.oam2_addr >= 32) {
                ppu.oam2_addr = 0;
                ppu.oam2_full = 1;
            }
        }
        ppu.oamc_index = d == 256 ? done : ppu.oam2_addr;
    }
    ppu.oamc_disabled_now = 0;
}

static void sprite_fetch() {
    const uint16_t d = ppu.dot;
    ppu.cur_has_s0 = ppu.next_has_s0;
    const bool fetching = ppu.eval_bg || ppu.eval_spr;
    if (fetching) ppu.oam_addr = 0;
    if (ppu.oamc_disabled) arm(ppu.oam2_addr);
    if (ppu.rd) ppu.octal_latch = (uint8_t)ppu.vbus;
    ppu.oam_buffer_in = fetching ? ppu.oam2[ppu.oam2_addr & 31] : ppu.oam[ppu.oam_addr];
    if (fetching) {
        const int s = (d - 257) >> 3;
        const int h = ppu.sprite16 ? 16 : 8;
        switch ((d - 1) & 7) {
        case 0:
            ppu.vbus = ppu_nametable_address(ppu.v);
            if (!ppu.oam2_full) step_oam2();
            break;
        case 1:
            ppu.sprite_row = (uint16_t)((ppu.scanline & 0xFF) - ppu.oam_buffer);
            bg_fetch();  // dummy nametable fetch
            if (!ppu.oam2_full) step_oam2();
            break;
        case 2:
            ppu.load_tile = ppu.oam_buffer;
            ppu.vbus = ppu_nametable_address(ppu.v);
            if (!ppu.oam2_full) step_oam2();
            break;
        case 3:
            ppu.spr_attr[s] = ppu.load_attr = ppu.oam_buffer;
            bg_fetch();
            break;
        case 4: {
            ppu.spr_x[s] = ppu.oam_buffer;
            ppu.par_chr = ppu_sprite_pattern_address();
            ppu.vbus = ppu.par_chr;
            break;
        }
        case 5:
        case 7: {
            ppu.vbus = (uint16_t)((ppu.par_chr & 0xFF00) | ppu.octal_latch);
            const uint8_t b = ppu_sprite_pattern_bits(ppu_bus_read(), ppu.sprite_row, ppu.spr_attr[s], (unsigned)h);
            if (((d - 1) & 7) == 5) {
                ppu.spr_lo[s] = b;
            } else {
                ppu.spr_hi[s] = b;
                if (!ppu.oam2_full) step_oam2();
            }
            break;
        }
        case 6:
            ppu.par_chr |= 8;
            ppu.vbus = ppu.par_chr;
            break;
        }
    }
    if (ppu.ale && !ppu.rd) ppu.octal_latch = (uint8_t)ppu.vbus;
}

static void idle_dots() {
    if (ppu.oamc_disabled_now || ppu.oamc_disabled) arm(ppu.oam2_addr);
    if (ppu.show_bg || ppu.show_spr) {
        ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
    } else {
        ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
        if (ppu.dot == 339) memset(ppu.spr_x, 0, sizeof ppu.spr_x);
    }
}

void ppu_sprite_section() {
    const uint16_t d = ppu.dot;
    const uint16_t line = ppu.scanline;
    const uint16_t last = ppu_last_line();
    if (line < 240 || line == last) {
        if ((ppu.instant_bg || ppu.instant_spr) && ppu.oamc_pending) {
            ppu.oamc_pending = 0;
            if (!ppu.oamc_reenabled) {
                if (ppu.oamc_index == 32) ppu.oamc_index = 0;
                unsigned r = ppu.oamc_index & 31;
                memcpy(&ppu.oam[8 * r], &ppu.oam[0], 8);
                ppu.oam2[r] = ppu.oam2[0];
            }
            ppu.oamc_reenabled = 0;
        }
        const bool read_only = line == last;
        if (d <= 64)
            eval_clear(read_only);
        else if (d <= 256)
            eval_objects(read_only);
        else if (d <= 320)
            sprite_fetch();
        else
            idle_dots();
        if ((ppu.eval_bg || ppu.eval_spr || ppu_pal_refresh_line(line)) && (d == 63 || d == 255 || d == 339))
            ppu.oam2_reset = 3;
    } else if (ppu_pal_refresh_line(line)) {
        ppu_sprite_refresh_dot();
    }
}

// The console spends these PAL lines refreshing sprite memory.
void ppu_sprite_refresh_dot() {
    const uint16_t d = ppu.dot;
    if (d <= 64)
        eval_clear(false);
    else if (d <= 256)
        eval_objects(false);
    else if (d <= 320)
        ppu.oam_addr = 0;
}

// The even dots of the sprite fetch (dots 257-320) while rendering runs
// steadily (read strobe active, no corruption armed): the Y byte and the
// dummy nametable reads, and the two pattern reads. Kept out of line so that
// the bus reads do not make every dot save registers.
CYC_NOINLINE void ppu_sprite_fetch_read_steady(uint16_t line, uint16_t d) {
    ppu.cur_has_s0 = ppu.next_has_s0;
    ppu.oam_addr = 0;
    ppu.octal_latch = (uint8_t)ppu.vbus;
    const uint8_t buf = ppu.oam_buffer;
    ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
    const int s = (d - 257) >> 3;
    switch ((d - 1) & 7) {
    case 1:
        ppu.sprite_row = (uint16_t)((line & 0xFF) - buf);
        ppu_bg_fetch_step<ppu_bus_read>(1);  // dummy nametable fetch
        if (!ppu.oam2_full) ppu_spr_step_oam2(ppu);
        break;
    case 3:
        ppu.spr_attr[s] = ppu.load_attr = buf;
        ppu_bg_fetch_step<ppu_bus_read>(1);
        break;
    default: {
        ppu.vbus = (uint16_t)((ppu.par_chr & 0xFF00) | ppu.octal_latch);
        const uint8_t b =
            ppu_sprite_pattern_bits(ppu_bus_read(), ppu.sprite_row, ppu.spr_attr[s], ppu.sprite16 ? 16u : 8u);
        if (d & 2) {
            ppu.spr_lo[s] = b;
        } else {
            ppu.spr_hi[s] = b;
            if (!ppu.oam2_full) ppu_spr_step_oam2(ppu);
        }
        break;
    }
    }
}

void ppu_sprite_section_steady(uint16_t line, uint16_t d) { ppu_sprite_steady_dot(line, d); }

// One steady dot with its half dot, sprite share only.
static inline void steady_pair(uint16_t line, uint16_t d) {
    ppu.oam_latch = ppu.oam_buffer;
    if (ppu.oam2_reset) ppu.oam2_reset--;
    ppu_sprite_steady_dot(line, d);
    if (ppu.oam2_reset && --ppu.oam2_reset == 0) {
        ppu.oam2_addr = 0;
        ppu.oam2_full = 0;
    }
    ppu.oam_buffer = ppu.oam_buffer_in;
}

// Sprites 16c to 16c + 15 whose Y byte puts a visible line within their
// height: bit i for sprite 16c + i. On a visible line the Y bytes that hit
// are lo to lo + span (lo = line - height + 1, or 0 when that is below 0:
// the comparison is 16 bits wide, so a Y byte above the line never wraps
// into range).
static uint32_t sprites_on_line16(const uint8_t *oam, uint32_t c, uint8_t lo, uint8_t span) {
    const uint8_t *p = oam + 64 * c;
#if defined(__SSE2__)
    const __m128i ybyte = _mm_set1_epi32(0xFF);
    const __m128i a = _mm_and_si128(_mm_loadu_si128((const __m128i *)p), ybyte);
    const __m128i b = _mm_and_si128(_mm_loadu_si128((const __m128i *)(p + 16)), ybyte);
    const __m128i e = _mm_and_si128(_mm_loadu_si128((const __m128i *)(p + 32)), ybyte);
    const __m128i f = _mm_and_si128(_mm_loadu_si128((const __m128i *)(p + 48)), ybyte);
    // The sixteen Y bytes in order.
    const __m128i y = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(e, f));
    const __m128i above = _mm_subs_epu8(_mm_sub_epi8(y, _mm_set1_epi8((char)lo)), _mm_set1_epi8((char)span));
    return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128()));
#else
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 16; ++i) bits |= (uint32_t)((uint8_t)(p[4 * i] - lo) <= span) << i;
    return bits;
#endif
}

// The number of sprites from sprite s on, at most n (s + n <= 64), whose Y
// byte misses the visible line.
static CYC_INLINE uint32_t sprites_missing_line(const uint8_t *oam, uint16_t line, unsigned h, uint32_t s, uint32_t n) {
    const uint32_t end = s + n;
    const uint8_t lo = line + 1u >= h ? (uint8_t)(line + 1 - h) : 0;
    const uint8_t span = (uint8_t)(line - lo);
    for (uint32_t at = s; at < end;) {
        const uint32_t bits = sprites_on_line16(oam, at >> 4, lo, span) >> (at & 15);
        if (bits) {
            const uint32_t hit = at + (uint32_t)__builtin_ctz(bits);
            return (hit < end ? hit : end) - s;
        }
        at = (at | 15) + 1;
    }
    return n;
}

namespace {
// The evaluation fields of the record, held in registers over a run.
struct eval_regs {
    uint8_t *oam2;
    uint8_t oam_addr, oam2_addr, oam2_full, oam2_reset, eval_tick, eval_wrapped, eval_nine;
    uint8_t overflow, next_has_s0, oam_buffer_in, oam_buffer, oam_latch;
    uint16_t sprite_row;
};
}  // namespace

// The evaluation fields of the record to and from a run's registers.
static CYC_INLINE void eval_regs_load(eval_regs &r) {
    r.oam2 = ppu.oam2;
    r.oam_addr = ppu.oam_addr;
    r.oam2_addr = ppu.oam2_addr;
    r.oam2_full = ppu.oam2_full;
    r.oam2_reset = ppu.oam2_reset;
    r.eval_tick = ppu.eval_tick;
    r.eval_wrapped = ppu.eval_wrapped;
    r.eval_nine = ppu.eval_nine;
    r.overflow = ppu.overflow;
    r.next_has_s0 = ppu.next_has_s0;
    r.oam_buffer_in = ppu.oam_buffer_in;
    r.oam_buffer = ppu.oam_buffer;
    r.oam_latch = ppu.oam_latch;
    r.sprite_row = ppu.sprite_row;
}

static CYC_INLINE void eval_regs_store(const eval_regs &r) {
    ppu.oam_addr = r.oam_addr;
    ppu.oam2_addr = r.oam2_addr;
    ppu.oam2_full = r.oam2_full;
    ppu.oam2_reset = r.oam2_reset;
    ppu.eval_tick = r.eval_tick;
    ppu.eval_wrapped = r.eval_wrapped;
    ppu.eval_nine = r.eval_nine;
    ppu.overflow = r.overflow;
    ppu.next_has_s0 = r.next_has_s0;
    ppu.oam_buffer_in = r.oam_buffer_in;
    ppu.oam_buffer = r.oam_buffer;
    ppu.oam_latch = r.oam_latch;
    ppu.sprite_row = r.sprite_row;
}

// k whole pairs of the secondary-memory clear from an odd dot: odd dots read
// $FF, even dots store it at the index, which steps until the memory is
// full.
static CYC_INLINE void clear_pairs(eval_regs &r, uint32_t k) {
    r.oam_buffer_in = r.oam_buffer = r.oam_latch = 0xFF;
    if (r.oam2_full || r.oam2_addr > 31) {
        // A full memory holds its address; an address past 31 steps once,
        // to 0 and full: at most two bytes are written.
        if (k) {
            r.oam2[r.oam2_addr & 31] = 0xFF;
            if (!r.oam2_full) ppu_spr_step_oam2(r);
            if (k > 1) r.oam2[r.oam2_addr & 31] = 0xFF;
        }
    } else {
        const uint32_t room = 32u - r.oam2_addr;
        memset(r.oam2 + r.oam2_addr, 0xFF, k < room ? k : room);
        if (k >= room) {
            r.oam2_addr = 0;
            r.oam2_full = 1;
            if (k > room) r.oam2[0] = 0xFF;
        } else {
            r.oam2_addr = (uint8_t)(r.oam2_addr + k);
        }
    }
}

// Whole pairs of the clear from odd dot d (at most 63) before dot `end`,
// up to dot 64; dot 1 restarts the evaluation counters. Returns the dot
// after the last pair.
static CYC_INLINE uint32_t clear_run(eval_regs &r, uint32_t d, uint32_t end) {
    if (d == 1) {
        r.oam2_addr = 0;
        r.eval_tick = 0;
        r.eval_wrapped = 0;
    }
    const uint32_t stop = end - 1 < 64 ? end - 1 : 64;
    const uint32_t k = (stop - d + 1) / 2;
    clear_pairs(r, k);
    return d + 2 * k;
}

// Whole pairs from odd dot d (before stop, the last even dot allowed) of a
// refresh line's evaluation once the clear has filled the secondary memory:
// the search for a ninth sprite steps the address by a record and a byte
// while each Y byte it reads is out of range (on these lines, with the
// whole line number, all are but for tall sprites low on the screen), by a
// record once it has passed sprite 63; the even dots read back the same
// secondary-memory byte. Returns the pairs run, stopping before one whose
// byte is in range.
static uint32_t refresh_search(eval_regs &r, uint16_t line, uint32_t d, uint32_t stop, unsigned h) {
    const uint8_t *oam = ppu.oam;
    const uint8_t out = r.oam2[r.oam2_addr & 31];
    uint32_t pairs = 0;
    uint8_t read = 0;
    if (h == 8 || line > 270) {
        // No Y byte reaches the line (Y is at most 255): the address steps
        // alone, then the last bytes read.
        uint32_t left = (stop - d + 1) / 2;
        uint8_t a = r.oam_addr, passed = a;
        if (!r.eval_wrapped && left > 4) {
            // Any four pairs step it by 16 (three records and a byte, then
            // a byte): the fours that stay below 256 at once, leaving the
            // last pair (whose address is the one read) to the steps.
            uint32_t fours = (255u - a) / 16u;
            if (fours > (left - 1) / 4) fours = (left - 1) / 4;
            a = (uint8_t)(a + 16 * fours);
            left -= 4 * fours;
            pairs = 4 * fours;
        }
        for (; left && !r.eval_wrapped; --left, ++pairs) {
            passed = a;
            const uint8_t next = (uint8_t)((a & 3) == 3 ? a + 1 : a + 5);
            if (next < a && next < 4) r.eval_wrapped = 1;
            a = next;
        }
        if (pairs) {
            read = oam[passed];
            r.sprite_row = (uint16_t)(line - read);
            if (d == 65) r.next_has_s0 = 0;
        }
        if (left) {
            // Past sprite 63: record by record.
            read = left == 1 ? oam[a] : oam[(uint8_t)((a & 0xFC) + 4 * (left - 1))];
            a = (uint8_t)((a & 0xFC) + 4 * left);
            pairs += left;
        }
        r.oam_addr = a;
    } else {
        for (; d < stop; d += 2, ++pairs) {
            const uint8_t a = r.oam_addr, b = oam[a];
            if (r.eval_wrapped) {
                r.oam_addr = (uint8_t)((a & 0xFC) + 4);
            } else {
                const uint16_t row = (uint16_t)(line - b);
                if (row < h) break;
                r.sprite_row = row;
                if (d == 65) r.next_has_s0 = 0;
                const uint8_t next = (uint8_t)((a & 3) == 3 ? a + 1 : a + 5);
                if (next < a && next < 4) r.eval_wrapped = 1;
                r.oam_addr = next;
            }
            read = b;
        }
    }
    if (pairs) {
        // The last pair's byte passed through the latch.
        r.oam_latch = read;
        r.oam_buffer_in = r.oam_buffer = out;
    }
    return pairs;
}

uint8_t ppu_sprite_refresh_run(uint16_t line, uint16_t dot, uint16_t count) {
    eval_regs r;
    eval_regs_load(r);
    const uint8_t *oam = ppu.oam;
    const unsigned h = ppu.sprite16 ? 16u : 8u;
    uint8_t before_last = r.overflow;
    const uint32_t end = (uint32_t)dot + count;
    for (uint32_t d = dot; d < end; ++d) {
        if (r.oam2_reset == 0 && !(hw_slow_paths & HW_SLOW_SPRITE_LINES)) {
            if (d >= 257) {
                // No index reset is armed on these lines: past dot 256 the
                // address is only held at 0 (dots 257-320) and the latches
                // take the buffer.
                if (d <= 320) r.oam_addr = 0;
                r.oam_latch = end - d > 1 ? r.oam_buffer_in : r.oam_buffer;
                r.oam_buffer = r.oam_buffer_in;
                before_last = r.overflow;
                break;
            }
            if ((d & 1) && d + 1 < end && d <= 63) {
                d = clear_run(r, d, end);
                before_last = r.overflow;
                --d;
                continue;
            }
            if ((d & 1) && d + 1 < end && d >= 65) {
                if (d == 65) {
                    ppu.eval_odd_corrupt = 0;
                    r.eval_wrapped = 0;
                    r.eval_nine = 0;
                }
                const uint32_t stop = end - 1 < 256 ? end - 1 : 256;
                while (d < stop) {
                    if (r.oam2_full && !r.eval_nine && !(r.eval_tick & 3)) {
                        const uint32_t pairs = refresh_search(r, line, d, stop, h);
                        d += 2 * pairs;
                        if (pairs) {
                            before_last = r.overflow;
                            continue;
                        }
                    }
                    // Odd dot reads sprite memory, the even dot judges the
                    // byte.
                    r.oam_buffer_in = r.oam_buffer = r.oam_latch = oam[r.oam_addr];
                    before_last = r.overflow;
                    ppu_spr_eval_even(r, line, (uint16_t)(d + 1), h);
                    r.oam_buffer = r.oam_buffer_in;
                    d += 2;
                }
                --d;
                continue;
            }
        }
        before_last = r.overflow;
        r.oam_latch = r.oam_buffer;
        if (r.oam2_reset) r.oam2_reset--;
        if (d <= 64) {
            ppu_spr_clear_dot<eval_regs, true>(r, line, (uint16_t)d);
        } else if (d <= 256) {
            if (d & 1) {
                if (d == 65) {
                    ppu.eval_odd_corrupt = 0;
                    r.eval_wrapped = 0;
                    r.eval_nine = 0;
                }
                r.oam_buffer_in = oam[r.oam_addr];
            } else {
                ppu_spr_eval_even(r, line, (uint16_t)d, h);
            }
        } else if (d <= 320) {
            r.oam_addr = 0;
        }
        if (r.oam2_reset && --r.oam2_reset == 0) {
            r.oam2_addr = 0;
            r.oam2_full = 0;
        }
        r.oam_buffer = r.oam_buffer_in;
    }
    eval_regs_store(r);
    return before_last;
}

// The stretch of ppu_sprite_section_steady_run on a visible line with no
// corruption in flight, on the evaluation fields in r (and the secondary
// memory r.oam2 points at); returns the overflow flag as it stood before
// the last dot. FindSet: stops at the dot whose evaluation sets the flag,
// which set_at takes.
template <bool FindSet>
static CYC_INLINE uint8_t steady_run_regs(eval_regs &r, uint16_t line, uint16_t dot, uint32_t end,
                                        uint32_t *set_at = nullptr) {
    const uint8_t *oam = ppu.oam;
    const unsigned h = ppu.sprite16 ? 16u : 8u;
    uint8_t before_last = r.overflow;
    for (uint32_t d = dot; d < end; ++d) {
        // Whole odd/even pairs with no reset of the secondary index counting
        // down at their start: straight loops, the events of dots 1, 63-65
        // and 255 folded in.
        if ((d & 1) && r.oam2_reset == 0 && d + 1 < end) {
            if (d <= 63) {
                d = clear_run(r, d, end);
                // Dot 63 arms the index reset, which clears the index at the
                // half dot of dot 64.
                if (d == 65) {
                    r.oam2_addr = 0;
                    r.oam2_full = 0;
                }
                before_last = r.overflow;
                --d;
                continue;
            }
            if (d >= 65 && d <= 255) {
                if (d == 65) {
                    // The evaluation starts; dot 66 also decides whether
                    // sprite 0 is among those found.
                    r.eval_wrapped = 0;
                    r.eval_nine = 0;
                    r.oam_buffer_in = r.oam_buffer = r.oam_latch = oam[r.oam_addr];
                    before_last = r.overflow;
                    ppu_spr_eval_even(r, line, 66, h);
                    if (FindSet && r.overflow) {
                        *set_at = 66;
                        return 0;
                    }
                    r.oam_buffer = r.oam_buffer_in;
                    d += 2;
                }
                const uint32_t stop = end - 1 < 256 ? end - 1 : 256;
                while (d < stop) {
                    if (!(r.eval_wrapped | r.eval_tick | r.oam2_full | r.eval_nine)) {
                        // Searching: each Y byte out of range is copied over
                        // the same secondary-memory byte (whose old value is
                        // what the even dot reads) and the search moves to
                        // the next sprite.
                        const uint8_t p = r.oam2_addr & 31;
                        // The first Y byte may sit off a record boundary;
                        // from the next one on the search steps whole
                        // records up to sprite 63.
                        const uint32_t first = r.oam_addr;
                        if (d < stop && (uint16_t)(line - oam[first]) >= h) {
                            d += 2;
                            uint32_t next = (first & 0xFCu) + 4;
                            uint32_t n = d < stop ? (stop - d + 1) / 2 : 0;
                            if (n > (256 - next) / 4) n = (256 - next) / 4;
                            uint32_t i = 0;
                            if (!(hw_slow_paths & HW_SLOW_SPRITE_LINES))
                                i = sprites_missing_line(oam, line, h, next / 4, n);
                            else
                                while (i < n && (uint16_t)(line - oam[next + 4 * i]) >= h) ++i;
                            d += 2 * i;
                            next += 4 * i;
                            // The last byte passed is stored over the one
                            // passed before it (the old secondary byte for
                            // the first).
                            const uint8_t stored = i ? oam[next - 4] : oam[first];
                            const uint8_t replaced = i > 1 ? oam[next - 8] : i ? oam[first] : r.oam2[p];
                            r.oam_buffer_in = r.oam_buffer = replaced;
                            r.oam_latch = stored;
                            r.oam2[p] = stored;
                            r.sprite_row = (uint16_t)(line - stored);
                            if (next == 256) {
                                // Past sprite 63.
                                r.eval_wrapped = 1;
                                next = 0;
                            }
                            r.oam_addr = (uint8_t)next;
                        }
                        before_last = r.overflow;
                    }
                    if (r.eval_wrapped) {
                        // All 64 sprites seen: the rest of the evaluation
                        // only steps the sprite number and reads back the
                        // same secondary-memory byte.
                        if (d < stop) {
                            const uint8_t out = r.oam2[r.oam2_addr & 31];
                            // k pairs read the bytes at addr, then at the
                            // following record starts.
                            const uint32_t k = (stop - d + 1) / 2;
                            const uint8_t addr = r.oam_addr;
                            const uint8_t last = k == 1 ? oam[addr] : oam[(uint8_t)((addr & 0xFC) + 4 * (k - 1))];
                            d += 2 * k;
                            r.oam_latch = last;
                            r.oam_addr = (uint8_t)((addr & 0xFC) + 4 * k);
                            r.oam_buffer_in = r.oam_buffer = out;
                            before_last = r.overflow;
                        }
                        break;
                    }
                    if (d < stop) {
                        // Odd dot reads sprite memory, the even dot judges
                        // the byte.
                        r.oam_buffer_in = r.oam_buffer = r.oam_latch = oam[r.oam_addr];
                        before_last = r.overflow;
                        ppu_spr_eval_even(r, line, (uint16_t)(d + 1), h);
                        if (FindSet && r.overflow) {
                            *set_at = d + 1;
                            return 0;
                        }
                        r.oam_buffer = r.oam_buffer_in;
                        d += 2;
                    }
                }
                // Dot 255 arms the index reset, which clears the index at the
                // half dot of dot 256.
                if (d == 257) {
                    r.oam2_addr = 0;
                    r.oam2_full = 0;
                }
                --d;
                continue;
            }
        }
        before_last = r.overflow;
        r.oam_latch = r.oam_buffer;
        if (r.oam2_reset) r.oam2_reset--;
        if (d <= 64) {
            ppu_spr_clear_dot(r, line, d);
        } else if (d <= 256) {
            if (d & 1) {
                if (d == 65) {
                    r.eval_wrapped = 0;
                    r.eval_nine = 0;
                } else if (d == 255) {
                    r.oam2_reset = 3;
                }
                r.oam_buffer_in = oam[r.oam_addr];
            } else {
                ppu_spr_eval_even(r, line, (uint16_t)d, h);
                if (FindSet && r.overflow) {
                    *set_at = d;
                    return 0;
                }
            }
        } else {
            r.oam_buffer_in = r.oam2[r.oam2_addr & 31];
            if (d == 339) r.oam2_reset = 3;
        }
        if (r.oam2_reset && --r.oam2_reset == 0) {
            r.oam2_addr = 0;
            r.oam2_full = 0;
        }
        r.oam_buffer = r.oam_buffer_in;
    }
    return before_last;
}

uint8_t ppu_sprite_section_steady_run(uint16_t line, uint16_t dot, uint16_t count) {
    const uint32_t end = (uint32_t)dot + count;
    uint8_t before_last = ppu.overflow;
    if (line >= 240 || ppu.eval_odd_corrupt || (dot <= 320 && end > 257)) {
        // The pre-render line, a corruption still in flight, or the fetch:
        // dot by dot.
        for (uint32_t d = dot; d < end; ++d) {
            before_last = ppu.overflow;
            steady_pair(line, (uint16_t)d);
        }
        return before_last;
    }
    eval_regs r;
    eval_regs_load(r);
    before_last = steady_run_regs<false>(r, line, dot, end);
    eval_regs_store(r);
    return before_last;
}

uint32_t ppu_sprite_overflow_set_dot(uint16_t line, uint16_t dot, bool half_pending) {
    // Only the evaluation (dots 65-256) sets the flag.
    if (dot > 256) return 0;
    eval_regs r;
    eval_regs_load(r);
    uint8_t oam2[32];
    memcpy(oam2, ppu.oam2, sizeof oam2);
    r.oam2 = oam2;
    if (half_pending) {
        // The sprite share of the half dot before dot.
        if (r.oam2_reset && --r.oam2_reset == 0) {
            r.oam2_addr = 0;
            r.oam2_full = 0;
        }
        r.oam_buffer = r.oam_buffer_in;
    }
    uint32_t set_at = 0;
    steady_run_regs<true>(r, line, dot, 257, &set_at);
    return set_at;
}

