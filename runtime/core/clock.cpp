// Master clock and CPU bus. A CPU cycle is 12 master ticks (PAL 16). The
// CPU's access falls just before the cycle's tick 0; the remaining ticks run
// lazily when the next cycle starts, once its address and kind are known,
// because DMA decides on them whether to steal that cycle.
#include "runtime/core/clock.h"

#include <cassert>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"
#include "runtime/cart/cart_cpu.h"
#include "runtime/cart/mmc3.h"
#include "runtime/core/apu.h"
#include "runtime/core/cpu.h"
#include "runtime/core/dma.h"
#include "runtime/core/hints.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/record_fields.h"
#include "runtime/core/sync.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/hooks.h"
#include "runtime/services/mod.h"
#include "runtime/services/trace.h"

hw_state hw;
hw_region_timing_state hw_region_timing;
hw_extra_timing_state hw_extra_timing;

uint32_t hw_dma_stalls;
uint8_t hw_code_watch[34816];
hw_code_write_fn hw_code_write = no_code_write;

uint8_t hw_isolated;
uint64_t hw_isolated_cycles;
uint64_t hw_isolated_budget;
uint64_t hw_isolated_io_writes;
uint8_t hw_isolated_stack;

hw_fast_state hw_fast = {0, UINT64_MAX, 0, {}};
uint16_t hw_slow_paths;

bool hw_record_valid(const hw_state &rec) {
    static const cyc_record_bound flags[] = {
        CYC_RECORD_BOUND(hw_state, cpu_reading, 1),
        CYC_RECORD_BOUND(hw_state, data_driven, 1),
        CYC_RECORD_BOUND(hw_state, irq_line, 1),
    };
    return rec.cycles < HW_CYCLES_UNREACHED && cyc_record_within(&rec, flags, sizeof flags / sizeof flags[0]);
}

uint8_t hw_sync_lazy;
uint64_t hw_sync_pos;
uint64_t hw_sync_deadline;

// The pending cycle is an opcode fetch: under PAL, DMA waits for one.
static uint8_t cpu_opcode_fetch;

void no_code_write(uint32_t, uint8_t) {}

// ---------------------------------------------------------------------------
// Ticks

static CYC_INLINE void nmi_sample() {
    cpu_nmi_input(ppu.nmi_enable != 0 && ppu.vblank != 0);
}

// ---------------------------------------------------------------------------
// Lazy picture unit
//
// Written once for both regions over their clock (hw_region_clock): the
// entry points pick the region, everything below them has its facts as
// constants.

// 1 when the board's picture-address watch reads the CPU cycle count.
static uint8_t sync_per_cycle;

// Where the picture unit's dots fall while it lags: at the absolute ticks m
// with m + sync_offset a multiple of the dot's ticks. NTSC: align (a cycle
// is three dots). PAL: the phase less the count, mod 5 (a cycle is 16 ticks,
// one more than three dots, and the phase moves by one a cycle).
static uint32_t sync_offset;

uint8_t hw_sync_stretch;
uint64_t hw_sync_stretch_tick;
uint32_t hw_sync_stretch_from;

// The tick of the first dot at or after absolute tick m.
template <const hw_region_clock &R>
static CYC_INLINE uint64_t first_dot_from(uint64_t m) {
    const uint32_t r = (uint32_t)((m + sync_offset) % R.dot);
    return r ? m + (R.dot - r) : m;
}

// Runs the picture events at absolute ticks [m, to) in order: a stretch is
// a leading half dot, whole dot and half-dot pairs and a trailing dot.
template <const hw_region_clock &R>
static CYC_INLINE void sync_events(uint64_t m, uint64_t to) {
    const uint32_t r = (uint32_t)((m + sync_offset) % R.dot);
    if (r != 0) {
        // No event falls before the next half dot or dot.
        if (r <= 2) {
            m += 2 - r;
            if (m >= to) return;
            ppu_half_dot();
            m += R.dot - 2;
        } else {
            m += R.dot - r;
        }
    }
    if (m < to) {
        // Pairs whose half dot falls before `to`.
        const uint64_t pairs = (to - m + R.dot - 3) / R.dot;
        if (pairs) {
            ppu_run((uint32_t)pairs);
            m += R.dot * pairs;
        }
        if (m < to) ppu_dot();
    }
}

// The CPU cycle of dot n (from 1) of a stretch whose first dot falls at tick
// first_dot.
template <const hw_region_clock &R>
static CYC_INLINE uint64_t stretch_dot_cycle(uint64_t first_dot, uint32_t n) {
    return (first_dot + (uint64_t)R.dot * (n - 1)) / R.ticks;
}

template <const hw_region_clock &R>
static uint64_t stretch_dot_cycle_now() {
    const uint32_t to = ppu.scanline * 341u + ppu.dot;
    return stretch_dot_cycle<R>(hw_sync_stretch_tick,
                                (to + R.frame_dots - hw_sync_stretch_from) % R.frame_dots);
}

uint64_t hw_sync_dot_cycle() {
    if (!hw_sync_stretch) return hw.cycles;
    return hw_region_timing.pal ? stretch_dot_cycle_now<HW_CLOCK_PAL>() : stretch_dot_cycle_now<HW_CLOCK_NTSC>();
}

// The events at [m, to) for a board whose address watch reads the cycle
// count: in stretches whose dots the watch places by the picture position
// (each dot moves it by one), and the cycle holding the dot that enters
// line 0 (an odd NTSC frame may skip a position there) with its own count.
template <const hw_region_clock &R>
static void sync_events_counted(uint64_t m, uint64_t to) {
    const uint32_t frame = R.frame_dots;
    const uint64_t cycles = hw.cycles;
    while (m < to) {
        const uint64_t first_dot = first_dot_from<R>(m);
        const uint32_t from = ppu.scanline * 341u + ppu.dot;
        uint64_t wrap_cycle = m / R.ticks;
        if (from < frame) wrap_cycle = stretch_dot_cycle<R>(first_dot, frame - from);
        const uint64_t wrap_start = wrap_cycle * R.ticks;
        if (wrap_start > m) {
            const uint64_t end = wrap_start < to ? wrap_start : to;
            hw_sync_stretch = 1;
            hw_sync_stretch_tick = first_dot;
            hw_sync_stretch_from = from;
            sync_events<R>(m, end);
            hw_sync_stretch = 0;
            m = end;
        } else {
            const uint64_t end = wrap_start + R.ticks < to ? wrap_start + R.ticks : to;
            hw.cycles = m / R.ticks;
            sync_events<R>(m, end);
            hw.cycles = cycles;
            m = end;
        }
    }
}

template <const hw_region_clock &R>
static void sync_span(uint64_t to) {
    const uint64_t m = hw_sync_pos;
    if (m >= to) return;
    if (sync_per_cycle)
        sync_events_counted<R>(m, to);
    else
        sync_events<R>(m, to);
    hw_sync_pos = to;
}

// A status read answered ahead of the picture unit: the tick its effect on
// the record lands at (UINT64_MAX: none waits) and the value it returned.
static uint64_t sync_status_tick = UINT64_MAX;
static uint8_t sync_status_value;
// ppu_status_hold_dots as found for the picture unit's record at position
// status_hold_pos (UINT64_MAX: none). While the unit lags its record
// changes only as it moves, but for a $2004 write applied ahead of it.
static uint64_t status_hold_pos = UINT64_MAX;
static uint32_t status_hold_dots;
// Whether a read that needs more may find more there.
static bool status_hold_more;

// The picture dots a lagging picture unit runs before absolute tick `to`.
template <const hw_region_clock &R>
static uint32_t sync_dots_before(uint64_t to) {
    const uint64_t first_dot = first_dot_from<R>(hw_sync_pos);
    return first_dot < to ? (uint32_t)((to - first_dot + R.dot - 1) / R.dot) : 0;
}

// The effect of a status read that waits, applied before the picture unit
// runs on to its tick: the dots up to it see neither the toggle it clears
// (no $2005 write is in flight) nor its open-bus bits but through their
// decay, which none reaches, so the catch-up needs no stop there.
template <const hw_region_clock &R>
static void sync_status_settle() {
    ppu_status_read_ahead_done(sync_status_value, sync_dots_before<R>(sync_status_tick));
    sync_status_tick = UINT64_MAX;
}

// The effect of a status read that waits, applied (on the plain path, at
// its own tick).
template <const hw_region_clock &R>
static void sync_status_apply() {
    if (hw_slow_paths & HW_SLOW_ACCESS_SYNC) {
        sync_span<R>(sync_status_tick);
        ppu_status_read_done(sync_status_value);
        sync_status_tick = UINT64_MAX;
    } else {
        sync_status_settle<R>();
    }
}

// Runs the picture events at absolute ticks [hw_sync_pos, to), with the
// effect of a status read that waits applied first.
template <const hw_region_clock &R>
static void sync_run(uint64_t to) {
    if (CYC_UNLIKELY(sync_status_tick < to)) sync_status_apply<R>();
    sync_span<R>(to);
}

// The picture events of a register access's early ticks, up to `to`: they
// run before the access's cycle is counted, so a board whose address watch
// reads the count sees it as it stands.
template <const hw_region_clock &R>
static void sync_run_early(uint64_t to) {
    if (hw_sync_pos >= to) return;
    sync_events<R>(hw_sync_pos, to);
    hw_sync_pos = to;
}

// The tick of the first dot the picture unit may not run unobserved.
// The MMC3 family's IRQ output counts too (the only picture-driven IRQ on
// a board that may run lazily): it cannot rise before the cycle the board
// names, counted from the cycle of the picture unit's position.
template <const hw_region_clock &R>
static uint64_t sync_deadline() {
    const uint64_t p = hw_sync_pos;
    const uint64_t picture = first_dot_from<R>(p) + (uint64_t)R.dot * ppu_quiet_dots();
    if (!sync_per_cycle) return picture;
    const uint32_t quiet_cycles = mmc3_irq_quiet_cycles();
    if (quiet_cycles == UINT32_MAX) return picture;
    const uint64_t irq = (p / R.ticks + quiet_cycles) * R.ticks;
    return irq < picture ? irq : picture;
}

// The deadline again, from the picture unit's present position.
template <const hw_region_clock &R>
static void sync_rearm() {
    hw_sync_deadline = sync_deadline<R>() / R.ticks;
}

template <const hw_region_clock &R>
CYC_NOINLINE static void sync_catch_up_to(uint64_t to) {
    sync_run<R>(to);
    sync_rearm<R>();
}

// Around a CPU access that may see the picture unit or change what it does
// next (a register, a board): it catches up first, and the deadline is
// found again after.
static void sync_before_access() {
    if (hw_region_timing.pal)
        sync_run<HW_CLOCK_PAL>(hw_sync_now<HW_CLOCK_PAL>());
    else
        sync_run<HW_CLOCK_NTSC>(hw_sync_now<HW_CLOCK_NTSC>());
}

static void sync_after_access() {
    if (hw_region_timing.pal)
        sync_rearm<HW_CLOCK_PAL>();
    else
        sync_rearm<HW_CLOCK_NTSC>();
}

// A board access that must see the picture unit in step while it lags:
// everything but plain work RAM.
static CYC_INLINE bool cart_access_syncs(uint16_t addr) {
    return hw_sync_lazy && !((addr & 0xE000) == 0x6000 && hw_caps().prg_ram_plain);
}

// ---------------------------------------------------------------------------
// Quiet cycles

// The pages quiet reads take directly: CPU RAM, and PRG ROM slots mapped at
// a 4 KB boundary on boards that neither snoop reads nor have them
// overridden.
static void quiet_pages_build() {
    hw_fast.pages_stale = 0;
    for (const uint8_t *&page : hw_fast.page) page = nullptr;
    for (int i = 0; i < 4; ++i) hw_fast.page[i] = hw.ram;
    if (!hw_cart.prg_data || cyc_mod_rom_read_overrides || hw_caps().snoops_reads) return;
    for (int slot = 0; slot < 8; ++slot) {
        const uint32_t o = hw_cart.prg_off[slot];
        if (o & (HW_PRG_OPEN_BUS | HW_PRG_WRAM | 0xFFFu)) continue;
        hw_fast.page[16 + 2 * slot] = hw_cart.prg_data + o;
        hw_fast.page[17 + 2 * slot] = hw_cart.prg_data + o + 0x800;
    }
}

// A catch-up may run the picture unit past the IRQ sample of the cycle just
// finished: the catch-up at the end of a cycle past the deadline, after an
// access's early ticks. A board IRQ that such a dot raised after the sample
// is seen by the next cycle's sample, which a quiet cycle would not take.
// (The NMI input needs no such test: the vertical-blank flag's latch chain
// keeps the deadline at hand until the flag holds still.)
template <const hw_region_clock &R>
static bool irq_sample_behind() {
    if (hw_sync_pos <= hw.cycles * R.ticks + (uint64_t)R.irq_tick) return false;
    return (apu_irq_output() || hw_cart_irq() ? 1 : 0) != hw.irq_line;
}

// After a full cycle's samples and DMA: the cycles that may run quietly.
// The samples of a quiet cycle would read what this cycle's read, unless
// its own access changes it, and such an access ends the stretch.
template <const hw_region_clock &R>
static void quiet_arm() {
    // After a cycle DMA stole from, the next cycle runs in full and clears
    // the stall count, so it stays 0 through a stretch.
    const uint32_t q =
        (hw_slow_paths & HW_SLOW_NO_QUIET) || hw_dma_stalls || irq_sample_behind<R>() ? 0 : apu_quiet_cycles();
    if (q == 0) {
        hw_fast.until = 0;
        return;
    }
    if (hw_fast.pages_stale) quiet_pages_build();
    // This cycle makes the first of the q audio calls; each cycle counted
    // after it until the next settle is a quiet one.
    const uint64_t until = hw.cycles + q + 1;
    hw_fast.until = until < hw_sync_deadline ? until : hw_sync_deadline;
    hw_fast.lag_from = hw.cycles + 1;
}

// An access that may change a sampled input, the audio unit or DMA ends the
// stretch; a board access may also move the PRG banks.
static CYC_INLINE void quiet_end(bool board) {
    hw_fast.until = 0;
    if (board) hw_fast.pages_stale = 1;
}

// A lagging picture unit runs up to the change first, so that its dots
// before it fetch the old CHR bytes; the stretch ends, and the next builds
// its pages afresh (an override takes PRG ROM out of them).
template <const hw_region_clock &R>
static void reads_changed_catch_up() {
    const uint64_t now = hw_sync_now<R>();
    if (hw_sync_pos < now) sync_catch_up_to<R>(now);
}

void hw_reads_changed() {
    if (hw_sync_lazy) {
        if (hw_region_timing.pal)
            reads_changed_catch_up<HW_CLOCK_PAL>();
        else
            reads_changed_catch_up<HW_CLOCK_NTSC>();
    }
    quiet_end(true);
}

// The audio cycles owed by quiet cycles, before anything else runs.
static CYC_INLINE void quiet_settle() {
    // Settled inside the arming cycle (a board write leaving lazy mode), the
    // count has not reached lag_from: nothing is owed.
    if (hw.cycles > hw_fast.lag_from) apu_quiet_settle((uint32_t)(hw.cycles - hw_fast.lag_from));
    hw_fast.lag_from = UINT64_MAX;
}

template <const hw_region_clock &R>
static void sync_enter() {
    sync_per_cycle = hw_cart.watches_ppu_address && hw_caps().lag == HW_LAG_COUNTED ? 1 : 0;
    // Entered with a tick of the counted cycle run: the phase is that
    // cycle's.
    sync_offset = R.pal ? (uint32_t)((hw_region_timing.phase + 5 - hw.cycles % 5) % 5) : (uint32_t)(hw.align & 3);
    hw_sync_lazy = 1;
    quiet_end(true);
    apu_defer_begin();
    sync_status_tick = UINT64_MAX;
    status_hold_pos = UINT64_MAX;
    hw_sync_pos = hw_sync_now<R>();
    sync_rearm<R>();
}

template <const hw_region_clock &R>
static void sync_leave() {
    quiet_settle();
    quiet_end(true);
    apu_defer_end();
    sync_run<R>(hw_sync_now<R>());
    assert(sync_status_tick == UINT64_MAX && "a status read's effect still waits");
    // The PAL phase is that of the cycle whose ticks run (past tick 0, the
    // counted cycle's; at tick 0, the next one's).
    if (R.pal) hw_region_timing.phase = (uint8_t)((sync_offset + hw.cycles + (hw.tick == 0 ? 1 : 0)) % 5);
    hw_sync_lazy = 0;
}

// Mod callbacks inside instructions (after RTS, on RAM reads) may look at
// anything, so they keep the per-tick path; so does a board that sees the
// CPU's register writes.
void hw_sync_enter() {
    // Tick 0 with no tick of the counted cycle run yet exists only before
    // the first cycle; such a start stays on the per-tick path.
    const int last_tick = hw_region_timing.pal ? HW_LAST_TICK_PAL : HW_LAST_TICK_NTSC;
    const bool eligible = !(hw_slow_paths & HW_SLOW_LOCKSTEP) && !hw_isolated && hw_extra_timing.scanlines == 0 &&
                          !hw_extra_timing.active && !hw_zapper.port && cyc_trace_enabled == 0 &&
                          !cyc_cpu_rts_observer && !cyc_cpu_ram_read_policy && !hw_cart.has_cpu_clock &&
                          !hw_cart.has_late_clock && !hw_caps().sees_register_writes && hw.tick != 0 &&
                          hw.tick <= last_tick;
    if (!eligible || !hw_cart_may_lag()) return;
    if (hw_region_timing.pal)
        sync_enter<HW_CLOCK_PAL>();
    else
        sync_enter<HW_CLOCK_NTSC>();
}

void hw_sync_leave() {
    if (!hw_sync_lazy) return;
    if (hw_region_timing.pal)
        sync_leave<HW_CLOCK_PAL>();
    else
        sync_leave<HW_CLOCK_NTSC>();
}

// The NMI input sampled at absolute tick `at` while the picture unit lags:
// it catches up to just before that tick's own picture event when it may
// have changed the input.
template <const hw_region_clock &R>
static CYC_INLINE void nmi_sample_lazy(uint64_t at) {
    if (at / R.ticks >= hw_sync_deadline) sync_catch_up_to<R>(at);
    nmi_sample();
}

// The IRQ inputs sampled at absolute tick `at` while the picture unit lags:
// the board's IRQ may follow the picture address.
template <const hw_region_clock &R>
static CYC_INLINE void irq_sample_lazy(uint64_t at) {
    if (at / R.ticks >= hw_sync_deadline) sync_catch_up_to<R>(at);
    apu_sample_irq();
}

// Tick t, at absolute tick `at`, while the picture unit lags: its picture
// event waits for a later catch-up and lazy boards have no clock of their
// own, so only the audio cycle at tick 0 and the NMI and IRQ samples remain.
template <const hw_region_clock &R>
static CYC_INLINE void lazy_tick(int t, uint64_t at) {
    hw.tick = (uint8_t)(t + 1);
    if (t == 0) {
        if (!hw_extra_timing.active) apu_cycle();
    } else if (t == R.nmi_tick) {
        nmi_sample_lazy<R>(at);
    } else if (t == R.irq_tick) {
        irq_sample_lazy<R>(at);
    }
}

// Ticks [from, end) of the cycle whose tick 0 falls at absolute tick `base`,
// while the picture unit lags: only tick 0 and the sample ticks have work.
template <const hw_region_clock &R>
static CYC_INLINE void lazy_ticks(int from, int end, uint64_t base) {
    if (from <= 0 && end > 0) lazy_tick<R>(0, base);
    if (from <= R.nmi_tick && end > R.nmi_tick) lazy_tick<R>(R.nmi_tick, base + (uint64_t)R.nmi_tick);
    if (from <= R.irq_tick && end > R.irq_tick) lazy_tick<R>(R.irq_tick, base + (uint64_t)R.irq_tick);
    hw.tick = (uint8_t)end;
}

// Ticks 1 to the last while the picture unit lags: the NMI and IRQ samples,
// each seeing the tick it runs at.
template <const hw_region_clock &R>
static CYC_INLINE void lazy_ticks_after_0() {
    const uint64_t at = hw.cycles * R.ticks;
    hw.tick = (uint8_t)(R.nmi_tick + 1);
    nmi_sample_lazy<R>(at + (uint64_t)R.nmi_tick);
    hw.tick = (uint8_t)(R.irq_tick + 1);
    irq_sample_lazy<R>(at + (uint64_t)R.irq_tick);
}

// The phase of the CPU cycle whose ticks run: a dot falls at tick t where
// (t + phase) is a multiple of the dot's ticks, a half dot two ticks later.
template <const hw_region_clock &R>
static CYC_INLINE uint32_t picture_phase() {
    return R.pal ? hw_region_timing.phase : (uint32_t)(hw.align & 3);
}

// The work of tick t of the counted cycle in step with the picture unit:
// the board's clock at tick 0, else the IRQ or NMI sample; the picture dot
// or half dot; the audio cycle at tick 0, which comes after a half dot under
// NTSC and before it under PAL; the board's late clock at the last tick.
template <const hw_region_clock &R>
static CYC_INLINE void tick_work(int t) {
    hw.tick = (uint8_t)(t + 1);
    if (t == 0) {
        if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    } else if (t == R.irq_tick) {
        apu_sample_irq();
    } else if (t == R.nmi_tick) {
        nmi_sample();
    }
    const uint32_t ph = ((uint32_t)t + picture_phase<R>()) % R.dot;
    if (ph == 0) {
        ppu_dot();
    } else if (ph == 2 && !R.pal) {
        ppu_half_dot();
    }
    if (t == 0 && !hw_extra_timing.active) apu_cycle();
    if (ph == 2 && R.pal) ppu_half_dot();
    if (t == R.last_tick() && hw_cart.has_late_clock) hw_cart_cpu_clock_late();
}

// One tick t of the counted cycle.
template <const hw_region_clock &R>
static void run_tick(int t) {
    if (hw_sync_lazy) {
        lazy_tick<R>(t, hw.cycles * R.ticks + (uint64_t)t);
        return;
    }
    tick_work<R>(t);
}

// NTSC tick T of a cycle whose phase is A, resolved at compile time: the
// per-alignment call sequences of ticks 1-11 are built from these, so they
// follow the per-tick order by construction.
template <int A, bool LATE, int T>
static CYC_INLINE void fixed_tick() {
    static_assert(T >= 1 && T <= 11, "ticks 1-11 only");
    constexpr bool half = ((T + A) & 3) == 2;
    constexpr bool dot = ((T + A) & 3) == 0;
    if constexpr (T == 7 || T == 4 || half || dot || (T == 11 && LATE)) {
        hw.tick = (uint8_t)(T + 1);
    }
    if constexpr (T == 7) apu_sample_irq();
    if constexpr (T == 4) nmi_sample();
    if constexpr (half) ppu_half_dot();
    if constexpr (dot) ppu_dot();
    if constexpr (T == 11 && LATE) hw_cart_cpu_clock_late();
}

template <int A, bool LATE>
static void ntsc_ticks_1_to_11() {
    fixed_tick<A, LATE, 1>();
    fixed_tick<A, LATE, 2>();
    fixed_tick<A, LATE, 3>();
    fixed_tick<A, LATE, 4>();
    fixed_tick<A, LATE, 5>();
    fixed_tick<A, LATE, 6>();
    fixed_tick<A, LATE, 7>();
    fixed_tick<A, LATE, 8>();
    fixed_tick<A, LATE, 9>();
    fixed_tick<A, LATE, 10>();
    fixed_tick<A, LATE, 11>();
}

// Tick 0 of a cycle (the tick right after the CPU's access).
template <const hw_region_clock &R>
static CYC_INLINE void tick0() {
    if (hw_sync_lazy)
        lazy_tick<R>(0, 0);
    else
        tick_work<R>(0);
}

// Runs the ticks of the current cycle from `tick` to its end. Under PAL the
// phase then moves on; while the picture unit lags it follows from the
// count instead (sync_leave).
template <const hw_region_clock &R>
static CYC_INLINE void finish_ticks() {
    if (hw.tick == 1 && hw_sync_lazy) {
        lazy_ticks_after_0<R>();
    } else if (!R.pal && hw.tick == 1) {
        switch ((hw.align & 3) | (hw_cart.has_late_clock ? 4 : 0)) {
        case 0: ntsc_ticks_1_to_11<0, false>(); break;
        case 1: ntsc_ticks_1_to_11<1, false>(); break;
        case 2: ntsc_ticks_1_to_11<2, false>(); break;
        case 3: ntsc_ticks_1_to_11<3, false>(); break;
        case 4: ntsc_ticks_1_to_11<0, true>(); break;
        case 5: ntsc_ticks_1_to_11<1, true>(); break;
        case 6: ntsc_ticks_1_to_11<2, true>(); break;
        default: ntsc_ticks_1_to_11<3, true>(); break;
        }
    } else if (hw_sync_lazy && !(hw_slow_paths & HW_SLOW_SINGLE_STEPS)) {
        lazy_ticks<R>(hw.tick, R.last_tick() + 1, hw.cycles * R.ticks);
    } else {
        for (int t = hw.tick; t <= R.last_tick(); ++t) run_tick<R>(t);
    }
    if (R.pal && !hw_sync_lazy) hw_region_timing.phase = (uint8_t)((hw_region_timing.phase + 1) % 5);
    hw.tick = 0;
}

// Runs one tick, the one numbered `tick`, unless the cycle has none left.
template <const hw_region_clock &R>
static CYC_INLINE void one_tick() {
    if (hw.tick == 0) {
        tick0<R>();
    } else if (hw.tick <= R.last_tick()) {
        run_tick<R>(hw.tick);
    }
}

// ---------------------------------------------------------------------------
// Cycles

// One cycle stolen by DMA: its access, then each of its ticks exactly once,
// from wherever an early run by the access left `tick`.
template <const hw_region_clock &R>
CYC_NOINLINE static void steal_cycle() {
    dma_cycle();
    dma_end_of_cycle();
    if (cyc_trace_enabled == 1) cyc_trace_cycle_end(false, hw.data_bus);
    hw.cycles += 1;
    one_tick<R>();
    hw_dma_stalls += 1;
    finish_ticks<R>();
}

template <const hw_region_clock &R>
static CYC_INLINE void cycle_ticks_and_dma() {
    finish_ticks<R>();
    // Under PAL the DMA is let in only ahead of an opcode fetch.
    while ((!R.pal || cpu_opcode_fetch) && dma_wants_cycle()) steal_cycle<R>();
    if (hw_sync_lazy) quiet_arm<R>();
}

// PAL's out of line: NTSC's inline path keeps to the registers it needs.
CYC_NOINLINE static void pal_cycle_ticks_and_dma() { cycle_ticks_and_dma<HW_CLOCK_PAL>(); }

void hw_cycle_start(uint16_t addr, int kind) {
    quiet_settle();
    hw.cpu_addr = addr;
    cpu_opcode_fetch = (kind == HW_FETCH);
    hw.cpu_reading = (kind == HW_READ || kind == HW_FETCH);
    hw_dma_stalls = 0;
    if (hw_isolated) {
        hw_isolated_cycles += 1;
        if (hw_isolated_cycles > hw_isolated_budget || (int8_t)(uint8_t)(cpu.s - hw_isolated_stack) > 0)
            hw_frame_done = 1;
        return;
    }
    if (!hw_region_timing.pal)
        cycle_ticks_and_dma<HW_CLOCK_NTSC>();
    else
        pal_cycle_ticks_and_dma();
}

// The cycle's tick 0, then, past the deadline, the catch-up: the run-stop
// flags are tested between instructions, by compiled code before each one,
// so they are set by the same cycle as on the per-tick path.
template <const hw_region_clock &R>
static CYC_INLINE void cycle_end_tick() {
    one_tick<R>();
    if (hw_sync_lazy && hw.cycles >= hw_sync_deadline) sync_catch_up_to<R>(hw_sync_now<R>());
}

CYC_NOINLINE static void pal_cycle_end_tick() { cycle_end_tick<HW_CLOCK_PAL>(); }

void hw_cycle_finish(bool last) {
    if (hw_isolated) return;
    dma_end_of_cycle();
    if (cyc_trace_enabled == 1) cyc_trace_cycle_end(last, hw.data_bus);
    hw.cycles += 1;
    if (!hw_region_timing.pal)
        cycle_end_tick<HW_CLOCK_NTSC>();
    else
        pal_cycle_end_tick();
}

// A register access's early ticks up to `end` while the picture unit lags:
// it runs in step to the access's result in one stretch, stopped only where
// the NMI and IRQ inputs are sampled. The access falls before tick 0 of the
// cycle its count has not yet been raised for; the ticks after the early
// ones leave the picture unit lagging again.
template <const hw_region_clock &R>
static void lazy_early_ticks(int end) {
    assert(hw.tick == 0 && "early ticks start at the access");
    const uint64_t base = (hw.cycles + 1) * R.ticks;
    // Before the deadline the picture unit's dots in this cycle change
    // neither sampled input: they run as one stretch, and the samples see the
    // same inputs after it. Otherwise each sample sees the dots up to its
    // own tick.
    const bool stretch = hw.cycles + 1 < hw_sync_deadline && !(hw_slow_paths & HW_SLOW_SINGLE_STEPS);
    if (!hw_extra_timing.active) apu_cycle();
    if (stretch) sync_run_early<R>(base + (uint64_t)end);
    if (end > R.nmi_tick) {
        if (!stretch) sync_run_early<R>(base + (uint64_t)R.nmi_tick);
        nmi_sample();
    }
    if (end > R.irq_tick) {
        if (!stretch) sync_run_early<R>(base + (uint64_t)R.irq_tick);
        apu_sample_irq();
    }
    if (!stretch) sync_run_early<R>(base + (uint64_t)end);
    hw.tick = (uint8_t)end;
}

template <const hw_region_clock &R>
static void run_ticks_early(int n) {
    // A register access lands 7 of 12 ticks (PAL 9 of 16) into the cycle.
    if (n == 7) n = R.access_tick;
    int end = hw.tick + n;
    assert(end <= R.last_tick() + 1 && "early ticks past the end of the cycle");
    if (end > R.last_tick() + 1) end = R.last_tick() + 1;
    if (hw_sync_lazy) {
        lazy_early_ticks<R>(end);
        return;
    }
    for (int t = hw.tick; t < end; ++t) run_tick<R>(t);
}

void hw_clock_run_ticks(int n) {
    if (hw_isolated || n <= 0) return;
    if (!hw_region_timing.pal)
        run_ticks_early<HW_CLOCK_NTSC>(n);
    else
        run_ticks_early<HW_CLOCK_PAL>(n);
}

uint32_t hw_prg_bank(uint16_t addr) { return hw_cart.prg_off[(addr >> 12) & 7] >> 13; }

uint32_t hw_prg_bank4(uint16_t addr) { return hw_cart.prg_off[(addr >> 12) & 7] >> 12; }

// ---------------------------------------------------------------------------
// Bus

static CYC_INLINE void trace_access(uint16_t addr, uint8_t value, bool write) {
    if (cyc_trace_enabled == 1) cyc_trace_access(addr, value, write);
}

// The first ROM-read override for addr, if any, replaces the byte.
static CYC_INLINE uint8_t apply_overrides(uint16_t addr, uint8_t value) {
    const cyc_mod_rom_read_override *o = cyc_mod_rom_read_overrides;
    if (o) {
        unsigned n = cyc_mod_rom_read_override_count();
        for (unsigned i = 0; i < n; ++i) {
            if (o[i].addr == addr) return o[i].value;
        }
    }
    return value;
}

// A $2005 write on its way lands a dot or two after the write: the unit
// runs through that dot and its half dot (both before the cycle of the
// access that follows the write, and before the deadline), or, landing at
// the next dot, it lands at once (ppu_scroll_landing_ahead).
template <const hw_region_clock &R>
static CYC_INLINE void sync_scroll_landing() {
    if (!ppu.w2005_delay) return;
    if (!(hw_slow_paths & HW_SLOW_ACCESS_SYNC) && ppu_scroll_landing_ahead()) {
        status_hold_pos = UINT64_MAX;
        return;
    }
    sync_run<R>(first_dot_from<R>(hw_sync_pos) + (uint64_t)R.dot * (ppu.w2005_delay - 1u) + 3u);
}

// A status read while the picture unit lags, answered from its record when
// the dots it has still to run up to the read's result (the access's early
// ticks on) cannot change the value: the read's effect waits for the
// catch-up that passes its tick. A read whose effect would replace a
// waiting one's differently catches up instead; so does one on a board
// whose address watch reads the cycle count, which sees the access's early
// dots with the count not yet raised. The caller runs the access's ticks.
template <const hw_region_clock &R>
static bool status_answer_ahead(uint8_t &value) {
    if ((hw_slow_paths & HW_SLOW_STATUS_SYNC) || sync_per_cycle) return false;
    if (hw.cycles + 2 > hw_sync_deadline) return false;
    // A $2005 write on its way reads the toggle the read clears as it lands.
    sync_scroll_landing<R>();
    value = ppu_status_value(0);
    if (sync_status_tick != UINT64_MAX) {
        if (value != sync_status_value) return false;
        // The waiting read's effect would make the latch hold a bit or none
        // where it held the other, which its decay clock counts by: it lands
        // first.
        if ((value != 0) != (ppu.io_bus != 0)) {
            sync_status_apply<R>();
            status_hold_pos = UINT64_MAX;
        }
    }
    const uint64_t base = (hw.cycles + 1) * R.ticks;
    const uint64_t lag = base + (uint64_t)R.access_tick - hw_sync_pos;
    const uint64_t need = lag / R.dot + 2;
    if (status_hold_pos != hw_sync_pos || (need > status_hold_dots && status_hold_more)) {
        // A stretch may end between a dot and its half dot.
        const uint32_t r = (uint32_t)((hw_sync_pos + sync_offset) % R.dot);
        status_hold_dots = ppu_status_hold_dots(r == 1 || r == 2, need < UINT32_MAX ? (uint32_t)need : UINT32_MAX,
                                                &status_hold_more);
        status_hold_pos = hw_sync_pos;
    }
    if (need > status_hold_dots) return false;
    sync_status_tick = base + (uint64_t)R.access_tick;
    sync_status_value = value;
    return true;
}

// A status read answered ahead in a full cycle: the access's early ticks
// run lazily first.
template <const hw_region_clock &R>
static bool status_read_ahead(uint8_t &value) {
    if (hw.tick != 0 || !status_answer_ahead<R>(value)) return false;
    const uint64_t base = (hw.cycles + 1) * R.ticks;
    if (hw_slow_paths & HW_SLOW_SINGLE_STEPS) {
        for (int t = 0; t < R.access_tick; ++t) lazy_tick<R>(t, base + (uint64_t)t);
    } else {
        lazy_ticks<R>(0, R.access_tick, base);
    }
    return true;
}

// A status read in a quiet stretch answered ahead changes nothing the
// stretch's samples, DMA or audio unit see (it clears no vertical-blank
// flag: the flag reads 0), so its cycle is a quiet one. The clock stands
// where the full cycle leaves it, its early ticks and the access's own run:
// a stop after the instruction finds the picture unit there.
template <const hw_region_clock &R>
static bool status_read_quiet(uint8_t &value) {
    if (!status_answer_ahead<R>(value)) return false;
    hw.tick = (uint8_t)(R.access_tick + 1);
    return true;
}

bool hw_status_read_quiet(uint16_t addr, uint8_t &value) {
    if ((addr & 0xE007) != 0x2002 || (hw_slow_paths & HW_SLOW_ACCESS_SYNC)) return false;
    assert(hw_sync_lazy && "a quiet stretch with the picture unit in step");
    if (hw_region_timing.pal) return status_read_quiet<HW_CLOCK_PAL>(value);
    return status_read_quiet<HW_CLOCK_NTSC>(value);
}

// A $2004 write while the picture unit lags, applied without a catch-up
// where the picture unit cannot see it before the write's moment (see
// ppu_oam_write_ahead). A status read's effect still waiting lands first.
template <const hw_region_clock &R>
static bool oam_write_ahead(uint8_t value) {
    if ((hw_slow_paths & HW_SLOW_ACCESS_SYNC) || hw.tick != 0 || hw.cycles + 2 > hw_sync_deadline) return false;
    status_hold_pos = UINT64_MAX;
    if (sync_status_tick != UINT64_MAX) sync_status_settle<R>();
    return ppu_oam_write_ahead(sync_dots_before<R>((hw.cycles + 1) * R.ticks), value);
}

// A $2005 write while the picture unit lags, applied without a catch-up
// where the picture unit cannot see it before it lands (see
// ppu_scroll_write_ahead). A status read's effect still waiting lands first;
// so does the first write of a pair, still on its way, whose landing the
// second's half depends on.
// The landing may fall after the end of the write's instruction, where the
// run loop leaves lazy mode for a hook, or at a frame's end or observer
// stop that has already come: those see the write on its way.
template <const hw_region_clock &R>
static bool scroll_write_ahead(uint8_t value) {
    if (hw.cycles + 2 > hw_sync_deadline || hw_frame_done || cyc_hooks_armed) return false;
    if (ppu.w2005_delay) {
        if (ppu.addr_latch || sync_status_tick != UINT64_MAX) return false;
        sync_scroll_landing<R>();
    }
    // The half the write sets follows the toggle the waiting read clears.
    if (sync_status_tick != UINT64_MAX) sync_status_settle<R>();
    const uint32_t dots = sync_dots_before<R>((hw.cycles + 1) * R.ticks);
    if (!ppu_scroll_write_unseen(dots)) return false;
    status_hold_pos = UINT64_MAX;
    return ppu_scroll_write_ahead(dots, value);
}

// A picture-unit register read while it lags: a status read answered ahead
// of it where it may be, else a catch-up first. A status read answered
// ahead leaves the quiet stretch going on: it clears no vertical-blank flag
// (the flag reads 0), so the NMI input stays as the stretch's samples saw
// it, and it moves no deadline.
template <const hw_region_clock &R>
static uint8_t ppu_read_lagging(uint16_t addr) {
    uint8_t value;
    if ((addr & 7) == 2 && status_read_ahead<R>(value)) {
        if (hw_slow_paths & HW_SLOW_ACCESS_SYNC) quiet_end(false);
        return value;
    }
    quiet_end(false);
    sync_run<R>(hw_sync_now<R>());
    value = ppu_read(addr);
    sync_rearm<R>();
    return value;
}

// A $2005 or $2006 write changes neither sampled input (the NMI enable,
// the vertical-blank flag) nor where the deadline falls (the frame's
// position): the quiet stretch goes on through it, to the deadline found
// after it. Not on a board whose IRQ follows the picture address (v reaches
// the bus), nor with a mod's content write hook, which runs inside the
// write.
static bool write_keeps_quiet(uint16_t addr) {
    return ((addr & 7) == 5 || (addr & 7) == 6) && !sync_per_cycle && !ppu_write_hook_set() &&
           !(hw_slow_paths & HW_SLOW_ACCESS_SYNC);
}

// A picture-unit register write while it lags: a $2004 or $2005 write
// applied ahead of it where it may be, else a catch-up first.
template <const hw_region_clock &R>
static void ppu_write_lagging(uint16_t addr, uint8_t value) {
    const bool keeps = write_keeps_quiet(addr);
    if (!keeps) quiet_end(false);
    if ((addr & 7) == 4 && oam_write_ahead<R>(value)) return;
    if ((addr & 7) == 5 && keeps && hw.tick == 0 && scroll_write_ahead<R>(value)) return;
    sync_run<R>(hw_sync_now<R>());
    ppu_write(addr, value);
    sync_rearm<R>();
    if (keeps && hw_fast.until > hw_sync_deadline) hw_fast.until = hw_sync_deadline;
}

// A $2005 write in a quiet stretch applied ahead of the lagging picture
// unit changes nothing the stretch's samples, DMA or audio unit see (see
// write_keeps_quiet), so its cycle is a quiet one. The clock stands where
// the full cycle leaves it, past the next cycle's tick 0 (a register read
// before it may have left it further on).
bool hw_scroll_write_quiet(uint16_t addr, uint8_t value) {
    if ((addr & 0xE007) != 0x2005 || !write_keeps_quiet(addr)) return false;
    assert(hw_sync_lazy && "a quiet stretch with the picture unit in step");
    const bool done = hw_region_timing.pal ? scroll_write_ahead<HW_CLOCK_PAL>(value)
                                           : scroll_write_ahead<HW_CLOCK_NTSC>(value);
    if (done) hw.tick = 1;
    return done;
}

uint8_t hw_read(uint16_t addr) {
    // The picture unit's registers end a stretch on their own path (only a
    // lagging unit has one).
    if ((uint16_t)(addr - 0x4000) < 0x4000) quiet_end(addr >= 0x4020);
    hw.data_driven = 0;
    if (addr >= 0x8000) {
        uint32_t o = hw_cart.prg_off[(addr >> 12) & 7];
        if (!(o & HW_PRG_OPEN_BUS)) {
            // An open-bus slot (nothing loaded, or an unmapped bank) leaves
            // the bus value; the buffers are only touched for mapped slots.
            hw.data_bus = (o & HW_PRG_WRAM) ? hw_cart.wram[(o | (addr & 0xFFFu)) & 0x1FFFFu]
                                            : hw_cart.prg_data[o | (addr & 0xFFFu)];
            hw.data_driven = 1;
        }
        hw_cart_cpu_read_snoop(addr, hw.data_bus);
        hw.data_bus = apply_overrides(addr, hw.data_bus);
    } else if (addr < 0x2000) {
        hw.data_bus = hw.ram[addr & 0x7FF];
        hw.data_driven = 1;
    } else if (addr < 0x4000) {
        // A picture unit running behind catches up before its record is
        // read; the access may change what it does next.
        if (!hw_sync_lazy)
            hw.data_bus = ppu_read(addr);
        else if (hw_region_timing.pal)
            hw.data_bus = ppu_read_lagging<HW_CLOCK_PAL>(addr);
        else
            hw.data_bus = ppu_read_lagging<HW_CLOCK_NTSC>(addr);
        hw.data_driven = 1;
    } else if (addr >= 0x4020) {
        // Board registers may follow the picture unit's fetches.
        const bool sync = cart_access_syncs(addr);
        if (sync) sync_before_access();
        uint8_t candidate = hw.data_bus;
        if (hw_cart_cpu_read(addr, candidate)) {
            hw.data_bus = candidate;
            hw.data_driven = 1;
        }
        if (sync) sync_after_access();
    }

    // The CPU's internal registers answer while the CPU itself addresses
    // $4000-$401F, selected by the low bits of whatever address is read (a
    // DMA read elsewhere hits them too), except reads of the picture unit.
    if ((hw.cpu_addr & 0xFFE0) == 0x4000 && (uint16_t)(addr - 0x2000) >= 0x2000) {
        unsigned reg = addr & 0x1F;
        if (reg == 0x15) {
            uint8_t v = apu_read_status();
            trace_access(addr, v, false);
            return v;
        }
        if (reg == 0x16 || reg == 0x17) {
            int port = (int)(reg - 0x16);
            uint8_t b = apu_read_controller(port);
            if (hw_zapper.port == port + 1) {
                b = (uint8_t)((hw_zapper.trigger ? 0x10 : 0) | (hw_zapper.counter >= hw_zapper.light_until ? 0x08 : 0));
            }
            if (hw_oam_dma_active() && hw.data_driven) {
                trace_access(addr, hw.data_bus, false);
                return hw.data_bus;
            }
            hw.data_bus = (uint8_t)(b | (hw.data_bus & 0xE0));
        }
    }
    hw.internal_bus = hw.data_bus;
    trace_access(addr, hw.data_bus, false);
    return hw.data_bus;
}

uint8_t hw_read_rom(uint16_t addr, uint8_t value) {
    hw_cart_cpu_read_snoop(addr, value);
    value = apply_overrides(addr, value);
    hw.data_driven = 1;
    hw.internal_bus = hw.data_bus = value;
    trace_access(addr, value, false);
    return value;
}

static void hw_bus_write(uint16_t addr, uint8_t value) {
    // The picture unit's registers end a stretch on their own path (only a
    // lagging unit has one).
    if (addr >= 0x4000) quiet_end(addr >= 0x4020);
    trace_access(addr, value, true);
    // A board may watch the CPU's writes to the picture and audio registers.
    if (addr <= 0x401F && hw_caps().sees_register_writes) hw_cart_cpu_write(addr, value);
    if (addr < 0x2000) {
        unsigned i = addr & 0x7FF;
        if (hw_code_watch[i] && hw.ram[i] != value) hw_code_write(i, value);
        hw.ram[i] = value;
    } else if (addr < 0x4000) {
        if (!hw_sync_lazy)
            ppu_write(addr, value);
        else if (hw_region_timing.pal)
            ppu_write_lagging<HW_CLOCK_PAL>(addr, value);
        else
            ppu_write_lagging<HW_CLOCK_NTSC>(addr, value);
    } else if (addr <= 0x4017) {
        apu_write(addr, value);
    } else if (addr >= 0x4020) {
        // Banks, mirroring and the IRQ counter the picture unit's fetches
        // drive change here.
        if (cart_access_syncs(addr)) {
            sync_before_access();
            hw_cart_cpu_write(addr, value);
            sync_after_access();
            // An MMC1 write can hand the PRG or work-RAM lines to the fetched
            // pattern half: from then on the picture unit runs in step.
            if (!hw_cart_may_lag()) hw_sync_leave();
        } else {
            hw_cart_cpu_write(addr, value);
        }
    }
    hw.data_bus = hw.internal_bus = value;
}

void hw_write(uint16_t addr, uint8_t value) {
    if (hw_isolated) {
        // Device writes are counted; RAM and the board's RAM window are
        // not, but a board register in that window is a device.
        const uint16_t ram_end = hw_caps().disk_ram ? 0xE000 : 0x8000;
        const bool device =
            (addr >= 0x2000 && addr < 0x6000) || addr >= ram_end || hw_cart_window_register(addr);
        if (device) hw_isolated_io_writes += 1;
    }
    hw_bus_write(addr, value);
}
