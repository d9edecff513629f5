// Everything a run of picture dots may touch, saved and restored as a state
// load does, for tests that hold ppu_run(k) against k single dot pairs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/picture/ppu.h"

struct ppu_snapshot {
    ppu_state p;
    hw_cart_state cart;
    std::vector<uint8_t> chr;
    hw_state h;
    hw_extra_timing_state extra;
    hw_zapper_state zapper;
    std::vector<hw_frame_line> lines;
    std::vector<uint16_t> index;
    std::vector<uint8_t> bg;
    uint8_t pipe[4];
    std::vector<uint32_t> background;  // only while the capture is on
    uint8_t done, end_hit, observe_hit, kind, rest;
};

void ppu_snapshot_save(ppu_snapshot &s);
// A state load: the records back, then the unit's caches reset.
void ppu_snapshot_restore(const ppu_snapshot &s);
// Names the first differing field of two snapshots, or returns ""; without
// caches, the unit's caches (dot_kind, sm_rest) are not compared.
std::string ppu_snapshot_difference(const ppu_snapshot &a, const ppu_snapshot &b, bool caches = true);
// From `start`: ppu_run(k) against k single dot and half-dot pairs; the
// first differing field, or "". Leaves the state of the single dots. With
// full_dots the single dots take the full path (every signal), whose caches
// a run need not leave alike.
std::string ppu_run_against_dots(const ppu_snapshot &start, uint32_t k, bool full_dots = false);
