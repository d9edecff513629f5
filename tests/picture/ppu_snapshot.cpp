/*
 * Saves and restores every record a run of picture dots may touch, and names the first field where
 * two saves differ. ppu_run_against_dots ties these together: it restores a start save, runs
 * ppu_run(k) and saves, then restores the same start, steps k dot and half-dot pairs and saves
 * again, so both paths begin from identical records.
 */
#include "tests/picture/ppu_snapshot.h"

#include <cstring>

#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu_unit.h"

void ppu_snapshot_save(ppu_snapshot &s) {
    s.p = ppu;
    memcpy(&s.cart, &hw_cart, sizeof hw_cart);
    // CHR bytes are copied, not just the pointer, so writes to CHR memory during a run show up in
    // the comparison; with no CHR data the vector stays empty.
    s.chr.assign(hw_cart.chr_data, hw_cart.chr_data + (hw_cart.chr_data ? hw_cart_chr_alloc : 0));
    s.h = hw;
    s.extra = hw_extra_timing;
    s.zapper = hw_zapper;
    s.lines.assign(hw_frame_lines, hw_frame_lines + 240);
    s.index.assign(hw_frame_index, hw_frame_index + 240 * 256);
    s.bg.assign(hw_frame_bg, hw_frame_bg + 240 * 256);
    memcpy(s.pipe, cyc_background_pipe, 4);
    s.background.clear();
    // The background capture is rendered into the save only while it is on; otherwise the vector
    // is empty on both sides and compares equal.
    if (cyc_background_enabled) {
        s.background.assign(256 * 240, 0);
        cyc_render_background(s.background.data());
    }
    s.done = hw_frame_done;
    s.end_hit = hw_frame_end_hit;
    s.observe_hit = hw_observe_hit;
    s.kind = dot_kind;
    s.rest = sm_rest;
}

void ppu_snapshot_restore(const ppu_snapshot &s) {
    ppu = s.p;
    memcpy(&hw_cart, &s.cart, sizeof hw_cart);
    if (!s.chr.empty()) memcpy(hw_cart.chr_data, s.chr.data(), s.chr.size());
    hw = s.h;
    hw_extra_timing = s.extra;
    hw_zapper = s.zapper;
    memcpy(hw_frame_lines, s.lines.data(), sizeof hw_frame_lines);
    memcpy(hw_frame_index, s.index.data(), sizeof hw_frame_index);
    memcpy(hw_frame_bg, s.bg.data(), sizeof hw_frame_bg);
    memcpy(cyc_background_pipe, s.pipe, 4);
    hw_frame_done = s.done;
    hw_frame_end_hit = s.end_hit;
    hw_observe_hit = s.observe_hit;
    // dot_kind and sm_rest are not put back from the save; this call resets the unit's caches
    // instead, as a state load does.
    ppu_state_reloaded();
}

// Named fields are checked first so that a mismatch reports its name; a field listed with size 0
// is compared as one byte.
std::string ppu_snapshot_difference(const ppu_snapshot &a, const ppu_snapshot &b, bool caches) {
    const uint8_t *pa = (const uint8_t *)&a.p, *pb = (const uint8_t *)&b.p;
    for (const ppu_field &f : ppu_fields) {
        const uint64_t n = f.size ? f.size : 1;
        if (memcmp(pa + f.offset, pb + f.offset, n)) return std::string("ppu.") + f.name;
    }
    // This catches differing bytes of the record that no named field covers.
    if (memcmp(&a.p, &b.p, sizeof a.p)) return "ppu (unnamed bytes)";
    if (memcmp(&a.cart, &b.cart, sizeof a.cart)) return "hw_cart";
    if (a.chr != b.chr) return "CHR memory";
    if (memcmp(&a.h, &b.h, sizeof a.h)) return "hw";
    if (memcmp(&a.extra, &b.extra, sizeof a.extra)) return "hw_extra_timing";
    if (memcmp(&a.zapper, &b.zapper, sizeof a.zapper)) return "hw_zapper";
    if (memcmp(a.lines.data(), b.lines.data(), 240 * sizeof(hw_frame_line))) return "hw_frame_lines";
    for (size_t i = 0; i < a.index.size(); i++)
        if (a.index[i] != b.index[i])
            return "hw_frame_index at line " + std::to_string(i / 256) + " x " + std::to_string(i % 256);
    if (a.bg != b.bg) return "hw_frame_bg";
    if (memcmp(a.pipe, b.pipe, 4)) return "cyc_background_pipe";
    if (a.background != b.background) return "background capture";
    if (a.done != b.done || a.end_hit != b.end_hit || a.observe_hit != b.observe_hit) return "run-stop flags";
    // A full-dot reference need not leave the caches as a run does, so they are compared only when
    // caches is true.
    if (caches && (a.kind != b.kind || a.rest != b.rest)) return "dot_kind/sm_rest";
    return "";
}

std::string ppu_run_against_dots(const ppu_snapshot &start, uint32_t k, bool full_dots) {
    // Kept from call to call: their buffers are reused, not allocated again
    // (large allocations are slow under Wine).
    static ppu_snapshot by_run, by_dots;
    ppu_snapshot_restore(start);
    ppu_run(k);
    ppu_snapshot_save(by_run);
    ppu_snapshot_restore(start);
    // The caller's slow-path flags are kept and put back after the dots, so forcing full dots here
    // does not change them.
    const uint16_t slow = hw_slow_paths;
    if (full_dots) hw_slow_paths |= HW_SLOW_FULL_DOTS;
    for (uint32_t i = 0; i < k; i++) {
        ppu_dot();
        ppu_half_dot();
    }
    hw_slow_paths = slow;
    ppu_snapshot_save(by_dots);
    return ppu_snapshot_difference(by_run, by_dots, !full_dots);
}
