// Lazy picture unit: inside the run loop the picture unit may fall behind
// the CPU and is caught up ("synced") only when something is about to
// observe it, so its dots run in long stretches instead of at every tick.
// Every dot still runs in the same order relative to everything that can
// see it; the CPU-visible results are those of the per-tick clock.
#pragma once
#include <cstdint>

#include "runtime/core/clock.h"

// 1 while the picture unit may lag behind the CPU.
extern uint8_t hw_sync_lazy;
// Absolute master tick up to which the picture unit has run (its events at
// earlier ticks are done).
extern uint64_t hw_sync_pos;
// CPU cycle count from which a check catches up first: at a tick of that
// cycle or later the picture unit's progress alone could change what the
// CPU side sees (the cycle holding the earliest such tick).
extern uint64_t hw_sync_deadline;

// While a catch-up runs a stretch for a board whose picture-address watch
// reads the CPU cycle count: the tick of the stretch's first dot and the
// picture position (scanline * 341 + dot) before it. Dot n of the stretch
// lands on position from + n at tick first + 4 * (n - 1).
extern uint8_t hw_sync_stretch;
extern uint64_t hw_sync_stretch_tick;
extern uint32_t hw_sync_stretch_from;
// The CPU cycle of the dot being run: the clock's count, or inside such a
// stretch the cycle placed by the picture position.
uint64_t hw_sync_dot_cycle();

// Master ticks per NTSC CPU cycle.
enum : int { HW_TICKS_NTSC = 12 };

// The CPU's current absolute master tick: the first tick not yet run. A
// cycle's tick 0 runs right after its count is raised, so tick 0 in the
// record means every tick of the counted cycle has run.
inline uint64_t hw_sync_now() {
    return hw.tick == 0 ? (hw.cycles + 1) * HW_TICKS_NTSC : hw.cycles * HW_TICKS_NTSC + hw.tick;
}

// Enters lazy mode when the machine allows it (NTSC, no extra scanlines, no
// light gun, no trace, no mod callback inside instructions, a board without
// a clock of its own that does not watch the picture address or is of the
// MMC3 family), else stays on the per-tick path.
void hw_sync_enter();
// Catches up and leaves lazy mode.
void hw_sync_leave();
