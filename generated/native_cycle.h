// The two per-cycle routines only compiled program code has: the opcode
// cycle and the read of an instruction-stream byte whose value the
// translation knows. Everything else comes from the shared per-cycle
// routines and data operations, so compiled and interpreted instructions
// make the same cycles and results.
#pragma once
#include <cstdint>

// Each instruction is straight-line code of calls with constant arguments;
// the per-cycle routines stay out of line, one file-local copy per source,
// which keeps a bank's code small and quick to build.
#include "runtime/core/hints.h"
#define CPU_CYCLE_INLINE inline CYC_NOINLINE

#include "generated/native.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/cpu_ops.h"
#include "runtime/core/interp.h"
#include "runtime/core/ramview.h"
#include "runtime/core/run.h"
#include "runtime/services/hooks.h"
#include "runtime/services/trace.h"

// The opcode cycle at pc; true when an interrupt is pending, which replaces
// the instruction. The byte's value goes to the bus as read (a ROM-read
// override of it changes the bus value only: the opcode is the translated
// one).
static CYC_NOINLINE bool cpu_fetch_rom_full(uint16_t pc, uint8_t opcode) {
    hw_cycle_start(pc, HW_FETCH);
    if (cyc_trace_enabled == 1) cyc_trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu_get_p(false) & 0xCF);
    hw_read_rom(pc, opcode);
    hw_cycle_finish(false);
    return (cpu.nmi_pending | cpu.irq_pending | cpu.reset_pending) != 0;
}

// A quiet cycle needs no bus record: the page it reads directly exists only
// for PRG ROM slots without overrides or read snooping, where the byte is
// the translated value.
static CYC_INLINE bool cpu_fetch_rom(uint16_t pc, uint8_t opcode) {
    if (cpu_quiet_read_page(pc)) {
        cpu_quiet_cycle_end(pc, true, opcode);
        return (cpu.nmi_pending | cpu.irq_pending | cpu.reset_pending) != 0;
    }
    return cpu_fetch_rom_full(pc, opcode);
}

// cpu_read with the access hw_read_rom(addr, value): the result is the
// translated value unless a ROM-read override replaces it. Callers use the
// result only for immediate operands; an override of an address byte, a
// branch offset or a jump target changes the bus value of that cycle, not
// the address the compiled instruction uses.
static CYC_NOINLINE uint8_t cpu_read_rom_full(uint16_t addr, uint8_t value, int flags) {
    hw_cycle_start(addr, HW_READ);
    if (flags & (CPU_POLL_FULL | CPU_POLL_RAISE)) cpu_poll(flags);
    value = hw_read_rom(addr, value);
    hw_cycle_finish(flags >= CPU_POLL_LAST);
    return value;
}

static CPU_CYCLE_INLINE uint8_t cpu_read_rom(uint16_t addr, uint8_t value, int flags) {
    if (cpu_quiet_read_page(addr)) {
        if (flags & (CPU_POLL_FULL | CPU_POLL_RAISE)) cpu_poll(flags);
        cpu_quiet_cycle_end(addr, true, value);
        return value;
    }
    return cpu_read_rom_full(addr, value, flags);
}

// The start of every translated instruction at pc: the stop test, the
// opcode cycle and the interrupt check. True when the window function must
// return: a stop was asked for (no cycle made), or an interrupt replaced the
// instruction (its sequence ran from pc). As in the interpreter, pc holds
// the instruction's address while it runs, for whatever a bus cycle calls.
static CPU_CYCLE_INLINE bool cpu_begin(uint16_t pc, uint8_t opcode) {
    cpu.pc = pc;
    if (hw_frame_done == 1) return true;
    if (cpu_fetch_rom(pc, opcode)) {
        cpu_interrupt(false);
        return true;
    }
    return false;
}

// cpu_begin followed at once by the reads of the N instruction-stream bytes
// after the opcode (N = 1 or 2; `bytes` holds the opcode and those bytes
// from bit 0 up; the last read polls by FLAGS, an earlier one not at all).
// Returns -1 where cpu_begin returns true, else the byte the last read
// returned, which a ROM-read override may have replaced.
static CYC_NOINLINE int cpu_begin_reads_full(uint16_t pc, uint32_t bytes, int n, int flags) {
    if (cpu_fetch_rom(pc, (uint8_t)bytes)) {
        cpu_interrupt(false);
        return -1;
    }
    int value = 0;
    for (int i = 1; i <= n; ++i)
        value = cpu_read_rom((uint16_t)(pc + i), (uint8_t)(bytes >> (8 * i)), i == n ? flags : 0);
    return value;
}

// When all N + 1 cycles are quiet they are made as one step: nothing
// outside the CPU moves in a quiet stretch, so the poll sees on the last
// cycle what it would see on any, and only the last cycle's bus record
// stays. A quiet page of PRG ROM exists only without overrides, so the
// bytes are the translated ones.
template <int N, int FLAGS>
static CPU_CYCLE_INLINE int cpu_begin_reads(uint16_t pc, uint32_t bytes) {
    cpu.pc = pc;
    if (hw_frame_done == 1) return -1;
    // An instruction's operand bytes may lie on the next page (the next
    // slot, whose mapping is another's): that page must be quiet too.
    const uint16_t end = (uint16_t)(pc + N);
    if (CYC_UNLIKELY(hw.cycles + N + 1 >= hw_fast.until || !hw_fast.page[pc >> HW_FAST_PAGE_SHIFT] ||
                     (((pc ^ end) >> HW_FAST_PAGE_SHIFT) && !hw_fast.page[end >> HW_FAST_PAGE_SHIFT]) ||
                     (hw_slow_paths & HW_SLOW_COMPILED_STEPS)))
        return cpu_begin_reads_full(pc, bytes, N, FLAGS);
    if (CYC_UNLIKELY(cpu.nmi_pending | cpu.irq_pending | cpu.reset_pending)) {
        cpu_quiet_cycle_end(pc, true, (uint8_t)bytes);
        cpu_interrupt(false);
        return -1;
    }
    if (FLAGS & (CPU_POLL_FULL | CPU_POLL_RAISE)) cpu_poll(FLAGS);
    const uint8_t last = (uint8_t)(bytes >> (8 * N));
    hw.cycles += N;
    cpu_quiet_cycle_end(end, true, last);
    return last;
}

// cpu_begin for RAM code (a RAM view): the opcode cycle reads RAM as the
// interpreter's fetch does.
static CPU_CYCLE_INLINE bool cpu_begin_ram(uint16_t pc) {
    cpu.pc = pc;
    if (hw_frame_done == 1) return true;
    cpu_fetch(pc);
    if (cpu.nmi_pending | cpu.irq_pending | cpu.reset_pending) {
        cpu_interrupt(false);
        return true;
    }
    return false;
}
