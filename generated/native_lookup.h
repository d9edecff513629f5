// The two lookups through which the dispatcher enters compiled code. Included
// once, by the descriptor source, after its file-local table
//     static const cyc_native_view VIEWS[64][8];
// so that every descriptor, with or without translated banks, resolves
// addresses by the same rule.
#pragma once
#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/loops.h"
#include "runtime/core/run.h"
#include "runtime/services/hooks.h"

// The pair's view when a translated instruction starts at pc under the
// current PRG mapping, else null: the slot maps PRG ROM, the mapping cannot
// move under picture fetches, the bank is one of the 64 the table covers,
// and its entry bit for pc in this slot is set.
// The stability test, a switch over the board, comes last: the table
// answers most misses (every one, without translated banks) first.
static const cyc_native_view *native_entry(uint16_t pc) {
    if (!hw_prg_is_rom(pc)) return nullptr;
    const uint32_t bank = hw_prg_bank4(pc);
    if (bank > 63) return nullptr;
    const cyc_native_view *view = &VIEWS[bank][(pc >> 12) & 7];
    if (!view->bits || !((view->bits[(pc & 0xFFF) >> 3] >> (pc & 7)) & 1)) return nullptr;
    return hw_prg_is_stable() ? view : nullptr;
}

static bool native_views_any() {
    for (const auto &bank : VIEWS)
        for (const cyc_native_view &view : bank)
            if (view.bits) return true;
    return false;
}

bool cyc_native_translated = native_views_any();

bool cyc_native_has(uint16_t pc) { return native_entry(pc) != nullptr; }

// Window functions return whenever the mapping may have changed or control
// leaves their window, so each call resolves afresh. A mod that patches PRG
// ROM or switches compiled code off from inside a call (a return hook) stops
// the run before the next window.
void cyc_native_run() {
    // Hook sites may stand inside a loop and must see each pass.
    cpu_loop_forget(!cyc_hooks_armed && !(hw_slow_paths & HW_SLOW_COMPILED_LOOPS));
    for (;;) {
        if (hw_frame_done || cyc_hook_hit || cpu.jammed) return;
        if (!(cyc_run_native & 1) || (hw_prg_modified & 1)) return;
        const cyc_native_view *view = native_entry(cpu.pc);
        if (!view) return;
        const cyc_native_chunk_fn fn = view->chunks[(cpu.pc & 0xFFF) >> 10];
        if (!fn) return;
        const uint16_t pc = cpu.pc;
        const uint64_t cycles = hw.cycles;
        fn();
        // Tables whose bitmap and window function disagree would call the
        // same function forever: the dispatcher takes such an address.
        if (cpu.pc == pc && hw.cycles == cycles) return;
    }
}
