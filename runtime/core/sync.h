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

// A region's clock as the lazy picture unit follows it. Absolute master
// tick m is tick m % ticks of the cycle counted m / ticks. A picture dot
// falls every `dot` ticks and its half dot two ticks after it.
struct hw_region_clock {
    bool pal;
    uint32_t ticks;         // master ticks per CPU cycle
    uint32_t dot;           // master ticks per picture dot
    int nmi_tick;           // the tick that samples the NMI input
    int irq_tick;           // the tick that samples the IRQ inputs
    int access_tick;        // a picture-unit register access falls after ticks 0 to this - 1
    uint32_t frame_dots;    // picture positions in a frame (lines x 341)
    constexpr int last_tick() const { return (int)ticks - 1; }
};
inline constexpr hw_region_clock HW_CLOCK_NTSC = {false, 12, 4, 4, 7, 7, 262 * 341};
inline constexpr hw_region_clock HW_CLOCK_PAL = {true, 16, 5, 6, 9, 9, 312 * 341};

// The CPU's current absolute master tick: the first tick not yet run. A
// cycle's tick 0 runs right after its count is raised, so tick 0 in the
// record means every tick of the counted cycle has run.
template <const hw_region_clock &R>
inline uint64_t hw_sync_now() {
    return hw.tick == 0 ? (hw.cycles + 1) * R.ticks : hw.cycles * R.ticks + hw.tick;
}

// Enters lazy mode when the machine allows it (no extra scanlines, no
// light gun, no trace, no mod callback inside instructions, a board without
// a clock of its own that does not watch the picture address or is of the
// MMC3 family), else stays on the per-tick path.
void hw_sync_enter();
// Catches up and leaves lazy mode.
void hw_sync_leave();
