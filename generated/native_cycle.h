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
#include "runtime/core/loops.h"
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
// from bit 0 up; the last read polls by FLAGS, an earlier one by EARLY).
// Returns -1 where cpu_begin returns true, else the byte the last read
// returned, which a ROM-read override may have replaced.
static CYC_NOINLINE int cpu_begin_reads_full(uint16_t pc, uint32_t bytes, int n, int flags, int early) {
    if (cpu_fetch_rom(pc, (uint8_t)bytes)) {
        cpu_interrupt(false);
        return -1;
    }
    int value = 0;
    for (int i = 1; i <= n; ++i)
        value = cpu_read_rom((uint16_t)(pc + i), (uint8_t)(bytes >> (8 * i)), i == n ? flags : early);
    return value;
}

// The opcode cycle at pc, the N stream bytes after it and K more cycles of
// CPU RAM may run as one quiet step: nothing is due before the last, and
// the pages of the stream bytes are quiet (an instruction's operand bytes
// may lie on the next page, the next slot, whose mapping is another's).
template <int N>
static CYC_INLINE bool cpu_span_quiet(uint16_t pc, int k) {
    const uint16_t end = (uint16_t)(pc + N);
    return hw.cycles + N + k + 1 < hw_fast.until && hw_fast.page[pc >> HW_FAST_PAGE_SHIFT] &&
           (!((pc ^ end) >> HW_FAST_PAGE_SHIFT) || hw_fast.page[end >> HW_FAST_PAGE_SHIFT]) &&
           !(hw_slow_paths & HW_SLOW_COMPILED_STEPS);
}

// The opcode cycle of a quiet step: true when an interrupt replaced the
// instruction (its sequence has run).
static CYC_INLINE bool cpu_span_interrupted(uint16_t pc, uint8_t opcode) {
    if (CYC_LIKELY(!(cpu.nmi_pending | cpu.irq_pending | cpu.reset_pending))) return false;
    cpu_quiet_cycle_end(pc, true, opcode);
    cpu_interrupt(false);
    return true;
}

// When all N + 1 cycles are quiet they are made as one step: nothing
// outside the CPU moves in a quiet stretch, so one poll on the last cycle
// sees what each would see on its own (a full poll followed by a raise-only
// one is the full poll), and only the last cycle's bus record stays. A
// quiet page of PRG ROM exists only without overrides, so the bytes are the
// translated ones.
template <int N, int FLAGS, int EARLY = 0>
static CPU_CYCLE_INLINE int cpu_begin_reads(uint16_t pc, uint32_t bytes) {
    cpu.pc = pc;
    if (hw_frame_done == 1) return -1;
    if (CYC_UNLIKELY(!cpu_span_quiet<N>(pc, 0))) return cpu_begin_reads_full(pc, bytes, N, FLAGS, EARLY);
    if (cpu_span_interrupted(pc, (uint8_t)bytes)) return -1;
    if ((FLAGS | EARLY) & (CPU_POLL_FULL | CPU_POLL_RAISE)) cpu_poll((FLAGS | EARLY) & (CPU_POLL_FULL | CPU_POLL_RAISE));
    const uint8_t last = (uint8_t)(bytes >> (8 * N));
    hw.cycles += N;
    cpu_quiet_cycle_end((uint16_t)(pc + N), true, last);
    return last;
}

// Whole instructions whose data cycles touch only CPU RAM: the start (N
// stream bytes, which poll not at all), a read of CPU RAM at `dummy` where
// the form makes one (an indexed zero-page base, a page fix-up; -1: none),
// then the data cycles at addr, which poll by FLAGS on the last. Quiet, the
// whole instruction is one step, as the start alone is above; else each
// cycle is made in turn. The caller gets -1 (or false) where cpu_begin
// returns true.
// The cycles before the data cycles, one by one; false where cpu_begin
// returns true.
static inline bool cpu_begin_to_data(uint16_t pc, uint32_t bytes, int n, int dummy) {
    if (cpu_begin_reads_full(pc, bytes, n, 0, 0) < 0) return false;
    if (dummy >= 0) cpu_read((uint16_t)dummy, 0);
    return true;
}

static CYC_NOINLINE int cpu_begin_ram_read_full(uint16_t pc, uint32_t bytes, int n, int dummy, uint16_t addr,
                                                int flags) {
    return cpu_begin_to_data(pc, bytes, n, dummy) ? cpu_read(addr, flags) : -1;
}

template <int N, int FLAGS>
static CPU_CYCLE_INLINE int cpu_begin_ram_read(uint16_t pc, uint32_t bytes, int dummy, uint16_t addr) {
    cpu.pc = pc;
    if (hw_frame_done == 1) return -1;
    const int k = dummy >= 0 ? 2 : 1;
    if (CYC_UNLIKELY(!cpu_span_quiet<N>(pc, k))) return cpu_begin_ram_read_full(pc, bytes, N, dummy, addr, FLAGS);
    if (cpu_span_interrupted(pc, (uint8_t)bytes)) return -1;
    hw.cycles += N + k;
    return cpu_quiet_read(hw.ram, addr, FLAGS);
}

static CYC_NOINLINE bool cpu_begin_ram_write_full(uint16_t pc, uint32_t bytes, int n, int dummy, uint16_t addr,
                                                  uint8_t value, int flags) {
    if (!cpu_begin_to_data(pc, bytes, n, dummy)) return false;
    cpu_write(addr, value, flags);
    return true;
}

template <int N, int FLAGS>
static CPU_CYCLE_INLINE bool cpu_begin_ram_write(uint16_t pc, uint32_t bytes, int dummy, uint16_t addr, uint8_t value) {
    cpu.pc = pc;
    if (hw_frame_done == 1) return false;
    const int k = dummy >= 0 ? 2 : 1;
    if (CYC_UNLIKELY(!cpu_span_quiet<N>(pc, k)))
        return cpu_begin_ram_write_full(pc, bytes, N, dummy, addr, value, FLAGS);
    if (cpu_span_interrupted(pc, (uint8_t)bytes)) return false;
    hw.cycles += N + k;
    cpu_quiet_ram_write(addr, value, FLAGS);
    return true;
}

// Read-modify-write: the data read, the write back of the byte read, the
// write of OP's result.
template <uint8_t (*OP)(uint8_t)>
static CYC_NOINLINE bool cpu_begin_ram_rmw_full(uint16_t pc, uint32_t bytes, int n, int dummy, uint16_t addr,
                                                int flags) {
    if (!cpu_begin_to_data(pc, bytes, n, dummy)) return false;
    const uint8_t m = cpu_read(addr, 0);
    cpu_write(addr, m, 0);
    cpu_write(addr, OP(m), flags);
    return true;
}

template <int N, int FLAGS, uint8_t (*OP)(uint8_t)>
static CPU_CYCLE_INLINE bool cpu_begin_ram_rmw(uint16_t pc, uint32_t bytes, int dummy, uint16_t addr) {
    cpu.pc = pc;
    if (hw_frame_done == 1) return false;
    const int k = dummy >= 0 ? 4 : 3;
    if (CYC_UNLIKELY(!cpu_span_quiet<N>(pc, k))) return cpu_begin_ram_rmw_full<OP>(pc, bytes, N, dummy, addr, FLAGS);
    if (cpu_span_interrupted(pc, (uint8_t)bytes)) return false;
    // The write back stores the byte that is there: nothing to watch.
    const uint8_t r = OP(hw.ram[addr & 0x7FFu]);
    hw.cycles += N + k;
    cpu_quiet_ram_write(addr, r, FLAGS);
    return true;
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
