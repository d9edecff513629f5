// The run loop and dispatcher: one step runs the hook sites due at the
// program counter, else compiled code, a RAM view or one interpreted
// instruction; frames end where the picture unit asks.
#include "runtime/core/run.h"

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/hints.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/ramview.h"
#include "runtime/core/sync.h"
#include "runtime/services/hooks.h"
#include "runtime/services/ring.h"
#include "runtime/services/snapshot.h"

uint8_t hw_frame_done;
uint8_t hw_frame_end_hit;
uint8_t hw_observe_hit;
int hw_observe_line = -1;
cyc_run_observer_fn cyc_run_observer;

uint8_t cyc_run_native = 1;
uint64_t cyc_run_native_cycles;
uint64_t cyc_run_interp_rom_cycles;
uint64_t cyc_run_interp_ram_cycles;
uint64_t cyc_run_interp_prg_ram_cycles;
uint64_t cyc_run_interp_other_cycles;
uint32_t *cyc_run_miss;
uint32_t *cyc_run_ram_miss;
uint8_t *cyc_run_ram_opcodes;

// Not from a hook the CPU calls inside an instruction, whose rest would run
// on a CPU reset under it.
void cyc_run_power_on() {
    if (cyc_cpu_refuse_inside("machine", "cyc_run_power_on")) return;
    cpu_power_on();
    cyc_ramview_power_on();
}

// The per-address counters of a diagnostic host.
static CYC_NOINLINE void count_miss(uint16_t p, bool rom, bool ram_code) {
    if (cyc_run_miss && rom) {
        cyc_run_miss[hw_prg_bank4(p) << 15 | (p & 0x7FFFu)] += 1;
    } else if (cyc_run_ram_miss && ram_code) {
        cyc_run_ram_miss[p] += 1;
        uint8_t op;
        if (cyc_run_ram_opcodes && cyc_debug_peek(p, &op)) {
            cyc_run_ram_opcodes[(uint32_t)p * 32 + (op >> 3)] |= (uint8_t)(1u << (op & 7));
        }
    }
}

// After an instruction of a run: nothing stops the frame, and the
// dispatcher would only interpret the next one (no hook armed, no view to
// look up).
static CYC_INLINE bool run_continues() {
    return !hw_frame_done && !cpu.jammed && !cyc_hooks_armed && !cyc_ramview_usable;
}

// The dispatcher may enter compiled code: there is some, it is switched on
// and PRG ROM is as translated.
static CYC_INLINE bool native_usable() { return (cyc_run_native & 1) && !(hw_prg_modified & 1); }

// Compiled code would take the instruction at pc.
static CYC_INLINE bool native_takes(uint16_t pc) {
    return cyc_native_translated && native_usable() && cyc_native_has(pc);
}

// ... as PRG ROM code, like the run's first.
static bool rom_run_continues() { return run_continues() && hw_prg_is_rom(cpu.pc); }

// ... and not code compiled code would take (CPU RAM code is compiled only
// as views, which end a run).
static bool rom_run_continues_beside_native() { return rom_run_continues() && !native_takes(cpu.pc); }

// ... as CPU RAM code, like the run's first: the step is recorded as the
// dispatcher records it.
static bool ram_run_continues() {
    if (!run_continues() || cpu.pc > 0x1FFF) return false;
    cyc_ramview_interp(cpu.pc);
    return true;
}

// RUNS: the frame loop may let PRG ROM or CPU RAM code run on, instruction
// after instruction, while the dispatcher would have nothing else to decide.
template <bool RUNS>
static CYC_INLINE void interpret(uint16_t p) {
    const uint64_t c0 = hw.cycles;
    // The kind of code is decided before the step, which may move the banks.
    // RAM code: CPU RAM, or $6000 and above outside PRG ROM.
    bool rom = false, ram_code = true;
    uint64_t *kind = &cyc_run_interp_ram_cycles;
    if (p > 0x1FFF) {
        rom = hw_prg_is_rom(p);
        ram_code = p >= 0x6000 && !rom;
        kind = rom ? &cyc_run_interp_rom_cycles
                   : (ram_code ? &cyc_run_interp_prg_ram_cycles : &cyc_run_interp_other_cycles);
    }
    const bool counting = cyc_run_miss != nullptr || cyc_run_ram_miss != nullptr;
    if (CYC_UNLIKELY(counting)) count_miss(p, rom, ram_code);
    if (ram_code) cyc_ramview_interp(p);
    if (RUNS && !counting && (rom || p <= 0x1FFF) && !(hw_slow_paths & HW_SLOW_SINGLE_STEPS))
        cpu_interp_run(!rom                    ? ram_run_continues
                       : cyc_native_translated ? rom_run_continues_beside_native
                                               : rom_run_continues,
                       rom);
    else
        cpu_interp_step();
    *kind += hw.cycles - c0;
}

// The interpreter after compiled code or a view made no progress.
static CYC_NOINLINE void interpret_stalled(uint16_t p) { interpret<false>(p); }

template <bool RUNS>
static CYC_INLINE void dispatch() {
    if (CYC_UNLIKELY(cpu.jammed)) {
        cpu_jam_cycle();
        return;
    }
    const uint16_t p = cpu.pc;
    // Without translated banks or usable views both lookups miss.
    if ((cyc_native_translated || cyc_ramview_usable) && native_usable()) {
        if (cyc_native_translated && cyc_native_has(p)) {
            uint64_t c0 = hw.cycles;
            cyc_native_run();
            uint64_t d = hw.cycles - c0;
            cyc_run_native_cycles += d;
            // Generated data that made no progress would stall the frame
            // forever: the interpreter takes the instruction instead.
            if (d == 0 && cpu.pc == p) interpret_stalled(p);
            return;
        }
        int view = cyc_ramview_find(p);
        if (view >= 0) {
            uint64_t c0 = hw.cycles;
            cyc_ramview_run(view);
            uint64_t d = hw.cycles - c0;
            cyc_run_native_cycles += d;
            cyc_ramview_stats[0] += d;
            if (d == 0 && cpu.pc == p) interpret_stalled(p);
            return;
        }
    }
    interpret<RUNS>(p);
}

// One step: the hook sites due at pc, else one dispatch (which the frame
// loop, RUNS, lets run on).
template <bool RUNS>
static CYC_INLINE void step() {
    if (cyc_hooks_armed) {
        cyc_hook_hit = false;
        uint16_t p = cpu.pc;
        if (cyc_hooks_due(p)) {
            // A hook may read or change anything: the picture unit is in
            // step while it runs, and the lazy mode is decided afresh after.
            const bool lazy = hw_sync_lazy != 0;
            if (lazy) hw_sync_leave();
            cyc_hooks_fire(p);
            if (lazy) hw_sync_enter();
            if (cpu.pc == p) cyc_hook_passed = p;
            return;
        }
    }
    dispatch<RUNS>();
    cyc_hook_passed = -1;
}

void cyc_run_frame() {
    hw_frame_end_hit = 0;
    hw_frame_done = 0;
    bool skip_steps = false;
    if (cpu.power_on_pending) {
        cpu_power_on_sequence();
        skip_steps = hw_frame_done != 0;
    }
    for (;;) {
        if (!skip_steps) {
            hw_sync_enter();
            do {
                step<true>();
            } while (!hw_frame_done);
            hw_sync_leave();
        }
        skip_steps = false;
        if (hw_observe_hit == 1) {
            hw_observe_hit = 0;
            if (cyc_run_observer) cyc_run_observer();
            if (!hw_frame_end_hit) {
                hw_frame_done = 0;
                continue;
            }
        }
        break;
    }
    cyc_ramview_frame_end();
    cyc_hooks_frame_end();
    cyc_mod_frame_end();
    if (cyc_is_fds()) {
        fds_audio_frame_end();
        fds_hle_frame_end();
    }
    cyc_ring_frame += 1;
}

static int run_isolated(uint16_t target_pc, uint8_t target_s) {
    for (;;) {
        const bool unwound = (int8_t)(uint8_t)(cpu.s - target_s) > 0;
        // The bus stops the run for an unwound stack too: the stack is the
        // cause then, not the budget.
        if (hw_frame_done) return unwound ? CYC_RUN_STACK : CYC_RUN_STOPPED;
        if (cpu.jammed) return CYC_RUN_JAMMED;
        if (unwound) return CYC_RUN_STACK;
        step<false>();
        if (cpu.pc == target_pc && cpu.s == target_s) return CYC_RUN_REACHED;
    }
}

int cyc_run_isolated(uint16_t target_pc, uint8_t target_s) {
    if (cpu.pc == target_pc && cpu.s == target_s) return CYC_RUN_REACHED;
    hw_isolated_stack = target_s;
    // The caller sees the picture unit in step whatever the outcome.
    const bool outer = hw_sync_lazy != 0;
    if (outer) hw_sync_leave();
    hw_sync_enter();
    const int outcome = run_isolated(target_pc, target_s);
    hw_sync_leave();
    if (outer) hw_sync_enter();
    return outcome;
}

void cyc_cpu_state(cyc_cpu_status *out) {
    out->pc = cpu.pc;
    out->a = cpu.a;
    out->x = cpu.x;
    out->y = cpu.y;
    out->s = cpu.s;
    out->p = (uint8_t)((cpu.n ? 0x80 : 0) | (cpu.v ? 0x40 : 0) | (cpu.d ? 0x08 : 0) | (cpu.i ? 0x04 : 0) |
                       (cpu.z ? 0x02 : 0) | (cpu.c ? 0x01 : 0));
    out->nmi_pending = cpu.nmi_pending;
    out->irq_pending = cpu.irq_pending;
}

uint64_t cyc_run_miss_slots() { return (uint64_t)hw_cart.prg_pages * 32768u; }

uint32_t cyc_run_miss_index(uint16_t addr) { return hw_prg_bank4(addr) << 15 | (addr & 0x7FFFu); }

void cyc_run_miss_decode(uint32_t index, uint32_t *bank, uint16_t *addr) {
    *bank = index >> 15;
    *addr = (uint16_t)((index & 0x7FFFu) | 0x8000u);
}
