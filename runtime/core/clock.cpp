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

// 1 when the board's picture-address watch reads the CPU cycle count.
static uint8_t sync_per_cycle;

uint8_t hw_sync_stretch;
uint64_t hw_sync_stretch_tick;
uint32_t hw_sync_stretch_from;

// Runs the picture events at absolute ticks [from, to) in order. A dot
// falls where (tick + align) & 3 is 0 and its half dot two ticks later, so
// a stretch is a leading half dot, whole pairs and a trailing dot.
static CYC_INLINE void sync_events(uint64_t m, uint64_t to) {
    const uint32_t a = hw.align & 3;
    if ((m + a) & 1) m++;
    if (m < to && ((m + a) & 3) == 2) {
        ppu_half_dot();
        m += 2;
    }
    if (m < to) {
        const uint64_t pairs = (to - m + 1) / 4;
        if (pairs) {
            ppu_run((uint32_t)pairs);
            m += 4 * pairs;
        }
        if (m < to) ppu_dot();
    }
}

// NTSC picture positions in a frame (the lazy clock runs NTSC only).
enum : uint32_t { SYNC_FRAME_DOTS = 262 * 341 };

// The CPU cycle of dot n (from 1) of a stretch whose first dot falls at tick
// first_dot.
static CYC_INLINE uint64_t stretch_dot_cycle(uint64_t first_dot, uint32_t n) {
    return (first_dot + 4ull * (n - 1)) / HW_TICKS_NTSC;
}

uint64_t hw_sync_dot_cycle() {
    if (!hw_sync_stretch) return hw.cycles;
    const uint32_t to = ppu.scanline * 341u + ppu.dot;
    return stretch_dot_cycle(hw_sync_stretch_tick, (to + SYNC_FRAME_DOTS - hw_sync_stretch_from) % SYNC_FRAME_DOTS);
}

// The events at [m, to) for a board whose address watch reads the cycle
// count: in stretches whose dots the watch places by the picture position
// (each dot moves it by one), and the cycle holding the dot that enters
// line 0 (an odd frame may skip a position there) with its own count.
static void sync_events_counted(uint64_t m, uint64_t to) {
    const uint32_t frame = SYNC_FRAME_DOTS;
    const uint64_t cycles = hw.cycles;
    while (m < to) {
        const uint64_t first_dot = m + ((0u - (uint32_t)(m + hw.align)) & 3u);
        const uint32_t from = ppu.scanline * 341u + ppu.dot;
        uint64_t wrap_cycle = m / HW_TICKS_NTSC;
        if (from < frame) wrap_cycle = stretch_dot_cycle(first_dot, frame - from);
        const uint64_t wrap_start = wrap_cycle * HW_TICKS_NTSC;
        if (wrap_start > m) {
            const uint64_t end = wrap_start < to ? wrap_start : to;
            hw_sync_stretch = 1;
            hw_sync_stretch_tick = first_dot;
            hw_sync_stretch_from = from;
            sync_events(m, end);
            hw_sync_stretch = 0;
            m = end;
        } else {
            const uint64_t end = wrap_start + HW_TICKS_NTSC < to ? wrap_start + HW_TICKS_NTSC : to;
            hw.cycles = m / HW_TICKS_NTSC;
            sync_events(m, end);
            hw.cycles = cycles;
            m = end;
        }
    }
}

static void sync_span(uint64_t to) {
    const uint64_t m = hw_sync_pos;
    if (m >= to) return;
    if (sync_per_cycle)
        sync_events_counted(m, to);
    else
        sync_events(m, to);
    hw_sync_pos = to;
}

// A status read answered ahead of the picture unit: the tick its effect on
// the record lands at (UINT64_MAX: none waits) and the value it returned.
static uint64_t sync_status_tick = UINT64_MAX;
static uint8_t sync_status_value;

// The picture dots a lagging picture unit runs before absolute tick `to`.
static uint32_t sync_dots_before(uint64_t to) {
    const uint64_t p = hw_sync_pos;
    const uint64_t first_dot = p + ((0u - (uint32_t)(p + hw.align)) & 3u);
    return first_dot < to ? (uint32_t)((to - first_dot + 3) / 4) : 0;
}

// The effect of a status read that waits, applied before the picture unit
// runs on to its tick: the dots up to it see neither the toggle it clears
// (no $2005 write is in flight) nor its open-bus bits but through their
// decay, which none reaches, so the catch-up needs no stop there.
static void sync_status_settle() {
    ppu_status_read_ahead_done(sync_status_value, sync_dots_before(sync_status_tick));
    sync_status_tick = UINT64_MAX;
}

// Runs the picture events at absolute ticks [hw_sync_pos, to), with the
// effect of a status read that waits applied first (on the plain path, at
// its own tick).
static void sync_run(uint64_t to) {
    if (CYC_UNLIKELY(sync_status_tick < to)) {
        if (hw_slow_paths & HW_SLOW_ACCESS_SYNC) {
            sync_span(sync_status_tick);
            ppu_status_read_done(sync_status_value);
            sync_status_tick = UINT64_MAX;
        } else {
            sync_status_settle();
        }
    }
    sync_span(to);
}

// The picture events of a register access's early ticks, up to `to`: they
// run before the access's cycle is counted, so a board whose address watch
// reads the count sees it as it stands.
static void sync_run_early(uint64_t to) {
    if (hw_sync_pos >= to) return;
    sync_events(hw_sync_pos, to);
    hw_sync_pos = to;
}

// The tick of the first dot the picture unit may not run unobserved.
// The MMC3 family's IRQ output counts too (the only picture-driven IRQ on
// a board that may run lazily): it cannot rise before the cycle the board
// names, counted from the cycle of the picture unit's position.
static uint64_t sync_deadline() {
    const uint64_t p = hw_sync_pos;
    const uint64_t first_dot = p + ((0u - (uint32_t)(p + hw.align)) & 3u);
    const uint64_t picture = first_dot + 4ull * ppu_quiet_dots();
    if (!sync_per_cycle) return picture;
    const uint32_t quiet_cycles = mmc3_irq_quiet_cycles();
    if (quiet_cycles == UINT32_MAX) return picture;
    const uint64_t irq = (p / HW_TICKS_NTSC + quiet_cycles) * HW_TICKS_NTSC;
    return irq < picture ? irq : picture;
}

// The deadline again, from the picture unit's present position.
static void sync_rearm() { hw_sync_deadline = sync_deadline() / HW_TICKS_NTSC; }

CYC_NOINLINE static void sync_catch_up_to(uint64_t to) {
    sync_run(to);
    sync_rearm();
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
// finished (tick 7): the catch-up at the end of a cycle past the deadline,
// after an access's early ticks. A board IRQ that such a dot raised after
// the sample is seen by the next cycle's sample, which a quiet cycle would
// not take. (The NMI input needs no such test: the vertical-blank flag's
// latch chain keeps the deadline at hand until the flag holds still.)
static bool irq_sample_behind() {
    if (hw_sync_pos <= hw.cycles * HW_TICKS_NTSC + 7) return false;
    return (apu_irq_output() || hw_cart_irq() ? 1 : 0) != hw.irq_line;
}

// After a full cycle's samples and DMA: the cycles that may run quietly.
// The samples of a quiet cycle would read what this cycle's read, unless
// its own access changes it, and such an access ends the stretch.
static void quiet_arm() {
    // After a cycle DMA stole from, the next cycle runs in full and clears
    // the stall count, so it stays 0 through a stretch.
    const uint32_t q =
        (hw_slow_paths & HW_SLOW_NO_QUIET) || hw_dma_stalls || irq_sample_behind() ? 0 : apu_quiet_cycles();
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
void hw_reads_changed() {
    if (hw_sync_lazy && hw_sync_pos < hw_sync_now()) sync_catch_up_to(hw_sync_now());
    quiet_end(true);
}

// The audio cycles owed by quiet cycles, before anything else runs.
static CYC_INLINE void quiet_settle() {
    // Settled inside the arming cycle (a board write leaving lazy mode), the
    // count has not reached lag_from: nothing is owed.
    if (hw.cycles > hw_fast.lag_from) apu_quiet_settle((uint32_t)(hw.cycles - hw_fast.lag_from));
    hw_fast.lag_from = UINT64_MAX;
}

// Mod callbacks inside instructions (after RTS, on RAM reads) may look at
// anything, so they keep the per-tick path; so does a board that sees the
// CPU's register writes.
void hw_sync_enter() {
    // Tick 0 with no tick of the counted cycle run yet exists only before
    // the first cycle; such a start stays on the per-tick path.
    const bool eligible = !(hw_slow_paths & HW_SLOW_LOCKSTEP) && !hw_isolated && !hw_region_timing.pal &&
                          hw_extra_timing.scanlines == 0 && !hw_extra_timing.active && !hw_zapper.port &&
                          cyc_trace_enabled == 0 && !cyc_cpu_rts_observer && !cyc_cpu_ram_read_policy &&
                          !hw_cart.has_cpu_clock && !hw_cart.has_late_clock &&
                          !hw_caps().sees_register_writes && hw.tick != 0 && hw.tick <= HW_LAST_TICK_NTSC;
    if (!eligible || !hw_cart_may_lag()) return;
    sync_per_cycle = hw_cart.watches_ppu_address && hw_caps().lag == HW_LAG_COUNTED ? 1 : 0;
    hw_sync_lazy = 1;
    quiet_end(true);
    apu_defer_begin();
    sync_status_tick = UINT64_MAX;
    hw_sync_pos = hw_sync_now();
    sync_rearm();
}

void hw_sync_leave() {
    if (!hw_sync_lazy) return;
    quiet_settle();
    quiet_end(true);
    apu_defer_end();
    sync_run(hw_sync_now());
    assert(sync_status_tick == UINT64_MAX && "a status read's effect still waits");
    hw_sync_lazy = 0;
}

// The NMI input sampled at absolute tick `at` while the picture unit lags:
// it catches up to just before that tick's own picture event when it may
// have changed the input.
static CYC_INLINE void nmi_sample_lazy(uint64_t at) {
    if (at / HW_TICKS_NTSC >= hw_sync_deadline) sync_catch_up_to(at);
    nmi_sample();
}

// The IRQ inputs sampled at absolute tick `at` while the picture unit lags:
// the board's IRQ may follow the picture address.
static CYC_INLINE void irq_sample_lazy(uint64_t at) {
    if (at / HW_TICKS_NTSC >= hw_sync_deadline) sync_catch_up_to(at);
    apu_sample_irq();
}

// NTSC tick t, at absolute tick `at`, while the picture unit lags: its
// picture event waits for a later catch-up and lazy boards have no clock of
// their own, so only the audio cycle at tick 0 and the NMI and IRQ samples
// at ticks 4 and 7 remain.
static CYC_INLINE void lazy_tick(int t, uint64_t at) {
    hw.tick = (uint8_t)(t + 1);
    if (t == 0) {
        if (!hw_extra_timing.active) apu_cycle();
    } else if (t == 4) {
        nmi_sample_lazy(at);
    } else if (t == 7) {
        irq_sample_lazy(at);
    }
}

// Ticks [from, end) of the cycle whose tick 0 falls at absolute tick `base`,
// while the picture unit lags: only ticks 0, 4 and 7 have work.
static CYC_INLINE void lazy_ticks(int from, int end, uint64_t base) {
    if (from <= 0 && end > 0) lazy_tick(0, base);
    if (from <= 4 && end > 4) lazy_tick(4, base + 4);
    if (from <= 7 && end > 7) lazy_tick(7, base + 7);
    hw.tick = (uint8_t)end;
}

// One NTSC tick t of the counted cycle. A dot falls where (t + align) & 3
// is 0, a half-dot where it is 2; the audio unit runs once per cycle at
// tick 0.
static void run_tick(int t) {
    if (hw_sync_lazy) {
        lazy_tick(t, hw.cycles * HW_TICKS_NTSC + (uint64_t)t);
        return;
    }
    hw.tick = (uint8_t)(t + 1);
    if (t == 0) {
        if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    } else if (t == 7) {
        apu_sample_irq();
    } else if (t == 4) {
        nmi_sample();
    }
    int ph = (t + hw.align) & 3;
    if (ph == 2) {
        ppu_half_dot();
    } else if (ph == 0) {
        ppu_dot();
    }
    if (t == 0) {
        if (!hw_extra_timing.active) apu_cycle();
    } else if (t == 11 && hw_cart.has_late_clock) {
        hw_cart_cpu_clock_late();
    }
}

// One PAL tick t: 16 ticks per cycle, a dot every 5 ticks, so the phase
// moves by one every cycle. The audio cycle precedes the half-dot here.
static void run_pal_tick(int t) {
    hw.tick = (uint8_t)(t + 1);
    if (t == 0) {
        if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    } else if (t == 9) {
        apu_sample_irq();
    } else if (t == 6) {
        nmi_sample();
    }
    int ph = (t + hw_region_timing.phase) % 5;
    if (ph == 0) ppu_dot();
    if (t == 0 && !hw_extra_timing.active) apu_cycle();
    if (ph == 2) ppu_half_dot();
    if (t == 15 && hw_cart.has_late_clock) hw_cart_cpu_clock_late();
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

// Ticks 1-11 while the picture unit lags: its events wait for a later
// catch-up and lazy boards have no clock of their own, so only the NMI
// sample at tick 4 and the IRQ sample at tick 7 remain, each seeing the
// tick it runs at.
static CYC_INLINE void ntsc_lazy_ticks_1_to_11() {
    const uint64_t at = hw.cycles * HW_TICKS_NTSC;
    hw.tick = 5;
    nmi_sample_lazy(at + 4);
    hw.tick = 8;
    irq_sample_lazy(at + 7);
}

// Tick 0 of an NTSC cycle (the tick right after the CPU's access).
static CYC_INLINE void ntsc_tick0() {
    hw.tick = 1;
    if (hw_sync_lazy) {
        // Lazy boards have no clock of their own; the picture event waits.
        if (!hw_extra_timing.active) apu_cycle();
        return;
    }
    if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    int ph = hw.align & 3;
    if (ph == 2) {
        ppu_half_dot();
    } else if (ph == 0) {
        ppu_dot();
    }
    if (!hw_extra_timing.active) apu_cycle();
}

// Runs the ticks of the current NTSC cycle from `tick` to its end.
static CYC_INLINE void ntsc_finish_ticks() {
    if (hw.tick == 1 && hw_sync_lazy) {
        ntsc_lazy_ticks_1_to_11();
    } else if (hw.tick == 1) {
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
        lazy_ticks(hw.tick, HW_LAST_TICK_NTSC + 1, hw.cycles * HW_TICKS_NTSC);
    } else {
        for (int t = hw.tick; t <= HW_LAST_TICK_NTSC; ++t) run_tick(t);
    }
    hw.tick = 0;
}

// Runs one tick, the one numbered `tick`, unless the cycle has none left.
static CYC_INLINE void ntsc_one_tick() {
    if (hw.tick == 0) {
        ntsc_tick0();
    } else if (hw.tick <= HW_LAST_TICK_NTSC) {
        run_tick(hw.tick);
    }
}

static void pal_finish_ticks() {
    for (int t = hw.tick; t <= HW_LAST_TICK_PAL; ++t) run_pal_tick(t);
    hw_region_timing.phase = (uint8_t)((hw_region_timing.phase + 1) % 5);
    hw.tick = 0;
}

static CYC_INLINE void pal_one_tick() {
    if (hw.tick <= HW_LAST_TICK_PAL) run_pal_tick(hw.tick);
}

// ---------------------------------------------------------------------------
// Cycles

// One cycle stolen by DMA: its access, then each of its ticks exactly once,
// from wherever an early run by the access left `tick`.
static void steal_cycle(bool pal) {
    dma_cycle();
    dma_end_of_cycle();
    if (cyc_trace_enabled == 1) cyc_trace_cycle_end(false, hw.data_bus);
    hw.cycles += 1;
    if (pal) {
        pal_one_tick();
        hw_dma_stalls += 1;
        pal_finish_ticks();
    } else {
        ntsc_one_tick();
        hw_dma_stalls += 1;
        ntsc_finish_ticks();
    }
}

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
    if (!hw_region_timing.pal) {
        ntsc_finish_ticks();
        while (dma_wants_cycle()) steal_cycle(false);
        if (hw_sync_lazy) quiet_arm();
    } else {
        pal_finish_ticks();
        // Under PAL the DMA is let in only ahead of an opcode fetch.
        while (cpu_opcode_fetch && dma_wants_cycle()) steal_cycle(true);
    }
}

void hw_cycle_finish(bool last) {
    if (hw_isolated) return;
    dma_end_of_cycle();
    if (cyc_trace_enabled == 1) cyc_trace_cycle_end(last, hw.data_bus);
    hw.cycles += 1;
    if (!hw_region_timing.pal) {
        ntsc_one_tick();
        // The run-stop flags are tested between instructions, by compiled
        // code before each one: past the deadline the picture unit catches
        // up at the end of the cycle, so they are set by the same cycle as
        // on the per-tick path.
        if (hw_sync_lazy && hw.cycles >= hw_sync_deadline) sync_catch_up_to(hw_sync_now());
    } else {
        pal_one_tick();
    }
}

// A register access's early ticks up to `end` while the picture unit lags:
// it runs in step to the access's result in one stretch, stopped only where
// the NMI and IRQ inputs are sampled. The access falls before tick 0 of the
// cycle its count has not yet been raised for; the ticks after the early
// ones leave the picture unit lagging again.
static void lazy_early_ticks(int end) {
    assert(hw.tick == 0 && "early ticks start at the access");
    const uint64_t base = (hw.cycles + 1) * HW_TICKS_NTSC;
    // Before the deadline the picture unit's dots in this cycle change
    // neither sampled input: they run as one stretch, and the samples see the
    // same inputs after it. Otherwise each sample sees the dots up to its
    // own tick.
    const bool stretch = hw.cycles + 1 < hw_sync_deadline && !(hw_slow_paths & HW_SLOW_SINGLE_STEPS);
    if (!hw_extra_timing.active) apu_cycle();
    if (stretch) sync_run_early(base + (uint64_t)end);
    if (end > 4) {
        if (!stretch) sync_run_early(base + 4);
        nmi_sample();
    }
    if (end > 7) {
        if (!stretch) sync_run_early(base + 7);
        apu_sample_irq();
    }
    if (!stretch) sync_run_early(base + (uint64_t)end);
    hw.tick = (uint8_t)end;
}

void hw_clock_run_ticks(int n) {
    if (hw_isolated || n <= 0) return;
    if (!hw_region_timing.pal) {
        int end = hw.tick + n;
        assert(end <= HW_LAST_TICK_NTSC + 1 && "early ticks past the end of the cycle");
        if (end > HW_LAST_TICK_NTSC + 1) end = HW_LAST_TICK_NTSC + 1;
        if (hw_sync_lazy) {
            lazy_early_ticks(end);
            return;
        }
        for (int t = hw.tick; t < end; ++t) run_tick(t);
    } else {
        // A register access lands 9 of 16 PAL ticks into the cycle.
        if (n == 7) n = 9;
        int end = hw.tick + n;
        assert(end <= HW_LAST_TICK_PAL + 1 && "early ticks past the end of the cycle");
        if (end > HW_LAST_TICK_PAL + 1) end = HW_LAST_TICK_PAL + 1;
        for (int t = hw.tick; t < end; ++t) run_pal_tick(t);
    }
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

// A status read while the picture unit lags, answered from its record when
// the dots it has still to run up to the read's result (7 ticks after the
// access) cannot change the value: the access's ticks run lazily and the
// read's effect waits for the catch-up that passes its tick. A read whose
// effect would replace a waiting one's differently catches up instead; so
// does one on a board whose address watch reads the cycle count, which
// sees the access's early dots with the count not yet raised.
static bool status_read_ahead(uint8_t &value) {
    if ((hw_slow_paths & HW_SLOW_STATUS_SYNC) || sync_per_cycle) return false;
    if (hw.tick != 0 || hw.cycles + 2 > hw_sync_deadline) return false;
    const uint64_t base = (hw.cycles + 1) * HW_TICKS_NTSC;
    const uint64_t lag = base + 7 - hw_sync_pos;
    if (!ppu_status_holds((uint32_t)(lag / 4) + 2)) return false;
    value = ppu_status_value(0);
    if (sync_status_tick != UINT64_MAX && !(value == sync_status_value && value == ppu.io_bus)) return false;
    if (hw_slow_paths & HW_SLOW_SINGLE_STEPS) {
        for (int t = 0; t < 7; ++t) lazy_tick(t, base + (uint64_t)t);
    } else {
        lazy_ticks(0, 7, base);
    }
    sync_status_tick = base + 7;
    sync_status_value = value;
    return true;
}

// A $2004 write while the picture unit lags, applied without a catch-up
// where the picture unit cannot see it before the write's moment (see
// ppu_oam_write_ahead). A status read's effect still waiting lands first.
static bool oam_write_ahead(uint8_t value) {
    if ((hw_slow_paths & HW_SLOW_ACCESS_SYNC) || hw.tick != 0 || hw.cycles + 2 > hw_sync_deadline) return false;
    if (sync_status_tick != UINT64_MAX) sync_status_settle();
    return ppu_oam_write_ahead(sync_dots_before((hw.cycles + 1) * HW_TICKS_NTSC), value);
}

uint8_t hw_read(uint16_t addr) {
    if ((uint16_t)(addr - 0x2000) < 0x6000) quiet_end(addr >= 0x4020);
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
        const bool sync = hw_sync_lazy != 0;
        uint8_t ahead;
        if (sync && (addr & 7) == 2 && status_read_ahead(ahead)) {
            hw.data_bus = ahead;
        } else {
            if (sync) sync_run(hw_sync_now());
            hw.data_bus = ppu_read(addr);
            if (sync) sync_rearm();
        }
        hw.data_driven = 1;
    } else if (addr >= 0x4020) {
        // Board registers may follow the picture unit's fetches.
        const bool sync = cart_access_syncs(addr);
        if (sync) sync_run(hw_sync_now());
        uint8_t candidate = hw.data_bus;
        if (hw_cart_cpu_read(addr, candidate)) {
            hw.data_bus = candidate;
            hw.data_driven = 1;
        }
        if (sync) sync_rearm();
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
    if (addr >= 0x2000) quiet_end(addr >= 0x4020);
    trace_access(addr, value, true);
    // A board may watch the CPU's writes to the picture and audio registers.
    if (addr <= 0x401F && hw_caps().sees_register_writes) hw_cart_cpu_write(addr, value);
    if (addr < 0x2000) {
        unsigned i = addr & 0x7FF;
        if (hw_code_watch[i] && hw.ram[i] != value) hw_code_write(i, value);
        hw.ram[i] = value;
    } else if (addr < 0x4000) {
        const bool sync = hw_sync_lazy != 0;
        if (!(sync && (addr & 7) == 4 && oam_write_ahead(value))) {
            if (sync) sync_run(hw_sync_now());
            ppu_write(addr, value);
            if (sync) sync_rearm();
        }
    } else if (addr <= 0x4017) {
        apu_write(addr, value);
    } else if (addr >= 0x4020) {
        // Banks, mirroring and the IRQ counter the picture unit's fetches
        // drive change here.
        if (cart_access_syncs(addr)) {
            sync_run(hw_sync_now());
            hw_cart_cpu_write(addr, value);
            sync_rearm();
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
