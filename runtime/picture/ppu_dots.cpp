// Picture unit: the clocked core. One ppu_dot and one ppu_half_dot per dot,
// or ppu_run for a run of them, each dot on one of four paths that give the
// same result: the full path (every signal), the fast path (blank dots), the
// steady path (dots of steady rendering) and the runs (stretches of steady
// or blank dots, specialised by line region). Each path has its own part
// file, included here so the whole core stays one unit for the compiler;
// what they share is in ppu_dot_parts.h and ppu_run_parts.h.
#include <cstring>
#include <type_traits>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_ppu.h"
#include "runtime/core/clock.h"
#include "runtime/core/hints.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu_sprites.h"
#include "runtime/picture/ppu_unit.h"

hw_frame_line hw_frame_lines[240];
uint16_t hw_frame_index[240 * 256];
uint8_t hw_frame_bg[240 * 256];

uint16_t ppu_vertical_increment(uint16_t v) {
    if ((v & 0x7000) != 0x7000) return (uint16_t)((v + 0x1000) & 0x7FFF);
    v &= 0x0FFF;
    uint16_t coarse_y = (v >> 5) & 31;
    if (coarse_y == 29) {
        coarse_y = 0;
        v ^= 0x0800;
    } else if (coarse_y == 31) {
        coarse_y = 0;
    } else {
        coarse_y++;
    }
    return (uint16_t)(((v & ~0x03E0) | (coarse_y << 5)) & 0x7FFF);
}

#include "runtime/picture/ppu_dot_parts.h"
#include "runtime/picture/ppu_dot_fast.h"
#include "runtime/picture/ppu_dot_full.h"
#include "runtime/picture/ppu_dot_steady.h"

// ---- Entry points ----

// 1 blank, 2 everything else, for a dot or half dot on `line`.
CYC_NOINLINE static uint8_t decide_dot_kind(uint16_t line) {
    return (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && blank_on(line)) ? 1 : 2;
}

void ppu_dot() {
    if (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && steady_holds() && !at_odd_frame_skip()) {
        steady_dot();
        return;
    }
    if (dot_kind == 0 || (hw_region_timing.pal && ppu.scanline > 263)) {
        const uint16_t line = next_dot_line();
        if (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && refresh_blank_on(line)) {
            refresh_fast_dot();
            return;
        }
        dot_kind = decide_dot_kind(line);
    }
    if (dot_kind == 1)
        fast_dot();
    else
        full_dot();
}

void ppu_half_dot() {
    if (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && steady_half_holds()) {
        steady_half_dot();
        return;
    }
    if (dot_kind == 0) {
        if (!(hw_slow_paths & HW_SLOW_FULL_DOTS) && refresh_blank_on(ppu.scanline)) {
            refresh_fast_half_dot();
            return;
        }
        dot_kind = decide_dot_kind(ppu.scanline);
    }
    if (dot_kind == 1)
        fast_half_dot();
    else
        full_half_dot();
}

// ---- Runs of dots ----

#include "runtime/picture/ppu_run_parts.h"
#include "runtime/picture/ppu_run_fetch.h"
#include "runtime/picture/ppu_run_sprites.h"
#include "runtime/picture/ppu_run_lines.h"

void ppu_run(uint32_t n) {
    // The light gun and the background capture keep the single-dot path.
    const bool runs = !(hw_slow_paths & HW_SLOW_FULL_DOTS) && !hw_zapper.port && !cyc_background_enabled;
    run_chr_setup();
    while (n) {
        uint32_t done = 0;
        if (runs) {
            // Rendering off with nothing in flight, apart perhaps from a
            // $2007 access in the strobe chains.
            bool quiet = false;
            if (steady_holds()) {
                done = run_steady(n);
                if (done && !(hw_slow_paths & HW_SLOW_SPRITE_LINES)) {
                    // Steady dots change none of what steady_holds tests
                    // (register delays, the mask and its copies, corruption,
                    // the strobe chains, the skipped dot): the stretches
                    // that follow need no new test.
                    uint32_t more;
                    while (done < n && (more = run_steady(n - done)) != 0) done += more;
                }
            } else if ((quiet = blank_apart_from_chains(next_dot_line())) && chains_idle()) {
                done = run_blank(n);
            } else if (quiet && !(hw_slow_paths & HW_SLOW_SPLIT_RUNS) && !sm_rest && dot_kind != 1) {
                chain_dot();
                chain_half_dot();
                done = 1;
            } else if (!quiet && steady_but_scroll_writes() && (done = run_scroll_writes(n)) != 0) {
            } else if (!quiet && (done = run_refresh_blank(n)) != 0) {
            } else {
                // ppu_dot with what was just found: not steady, not blank,
                // so a dot kind to be decided is the full one.
                if (dot_kind == 0 || (hw_region_timing.pal && ppu.scanline > 263)) dot_kind = 2;
                if (dot_kind == 1)
                    fast_dot();
                else
                    full_dot();
                ppu_half_dot();
                done = 1;
            }
        }
        if (!done) {
            ppu_dot();
            ppu_half_dot();
            done = 1;
        }
        n -= done;
    }
}
