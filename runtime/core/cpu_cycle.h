// The 6502's per-cycle routines: one bus cycle with its interrupt poll, the
// status-register packing, add and subtract. Every source that runs CPU code
// includes this one header, so the interpreter and compiled code cannot
// drift apart.
#pragma once
#include <cstdint>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/hints.h"
#include "runtime/core/loops.h"
#include "runtime/services/trace.h"

// The interrupt poll made between the start of a cycle and its access. The
// previous cycle's ticks, which sample the NMI and IRQ inputs (the IRQ line
// into hw.irq_line), have run.
// A raise-only poll (flags bit 1 alone) never clears a pending IRQ.
static CYC_INLINE void cpu_poll(int flags) {
    if (cpu.nmi_edge) cpu.nmi_pending = 1;
    if ((flags & CPU_POLL_FULL) || cpu.irq_pending == 0)
        cpu.irq_pending = (hw.irq_line != 0 && cpu.i == 0) ? 1 : 0;
}

// The end of a quiet cycle (see hw_fast_state): what the full cycle leaves
// in the bus record and the count (which makes the audio cycle owed). No
// DMA stall is counted during a stretch, so hw_dma_stalls stays 0.
static inline void cpu_quiet_cycle_end(uint16_t addr, bool reading, uint8_t value) {
    hw.cpu_addr = addr;
    hw.cpu_reading = reading ? 1 : 0;
    if (reading) hw.data_driven = 1;
    hw.data_bus = hw.internal_bus = value;
    hw.cycles += 1;
}

// Whether the cycle about to start lies in a quiet stretch.
static CYC_INLINE bool cpu_cycle_quiet() { return hw.cycles + 1 < hw_fast.until; }

// A quiet read cycle's poll and end, `value` read.
static CYC_INLINE void cpu_quiet_read_end(uint16_t addr, uint8_t value, int flags) {
    if (flags & (CPU_POLL_FULL | CPU_POLL_RAISE)) cpu_poll(flags);
    cpu_quiet_cycle_end(addr, true, value);
}

// A quiet write cycle's poll and end, `value` written. Writes know no
// raise-only poll; only a full poll has an effect.
static CYC_INLINE void cpu_quiet_write_end(uint16_t addr, uint8_t value, int flags) {
    if (flags & CPU_POLL_FULL) cpu_poll(CPU_POLL_FULL);
    cpu_quiet_cycle_end(addr, false, value);
}

// A quiet read of a page cpu_quiet_read_page gave (CPU RAM: hw.ram).
static CYC_INLINE uint8_t cpu_quiet_read(const uint8_t *page, uint16_t addr, int flags) {
    const uint8_t value = page[addr & 0x7FFu];
    cpu_quiet_read_end(addr, value, flags);
    return value;
}

// The 2 KB page a quiet read cycle may read directly, or null.
static inline const uint8_t *cpu_quiet_read_page(uint16_t addr) {
    if (!cpu_cycle_quiet()) return nullptr;
    return hw_fast.page[addr >> HW_FAST_PAGE_SHIFT];
}

// Compiled program code defines CPU_CYCLE_INLINE before this header to keep
// the quiet paths out of line (one copy per generated source).
#ifndef CPU_CYCLE_INLINE
#define CPU_CYCLE_INLINE CYC_INLINE
#endif

// The full cycles, out of line: the quiet ones inline stay small.
static CYC_NOINLINE uint8_t cpu_read_full(uint16_t addr, int flags) {
    uint8_t value;
    if (cpu_cycle_quiet() && hw_status_read_quiet(addr, value)) {
        // Each pass of a loop around the read leaves its effect: none
        // repeats another.
        cpu_loop_leave();
        cpu_quiet_read_end(addr, value, flags);
        return value;
    }
    hw_cycle_start(addr, HW_READ);
    if (flags & (CPU_POLL_FULL | CPU_POLL_RAISE)) cpu_poll(flags);
    value = hw_read(addr);
    hw_cycle_finish(flags >= CPU_POLL_LAST);
    return value;
}

static CYC_NOINLINE void cpu_write_full(uint16_t addr, uint8_t value, int flags) {
    if (cpu_cycle_quiet() && hw_scroll_write_quiet(addr, value)) {
        cpu_quiet_write_end(addr, value, flags);
        return;
    }
    hw_cycle_start(addr, HW_WRITE);
    if (flags & CPU_POLL_FULL) cpu_poll(CPU_POLL_FULL);
    hw_write(addr, value);
    hw_cycle_finish(flags >= CPU_POLL_LAST);
}

static CPU_CYCLE_INLINE uint8_t cpu_read(uint16_t addr, int flags) {
    if (const uint8_t *page = cpu_quiet_read_page(addr)) return cpu_quiet_read(page, addr, flags);
    return cpu_read_full(addr, flags);
}

// A quiet write of CPU RAM (addr below $2000).
static CYC_INLINE void cpu_quiet_ram_write(uint16_t addr, uint8_t value, int flags) {
    const unsigned i = addr & 0x7FFu;
    if (hw_code_watch[i] && hw.ram[i] != value) hw_code_write(i, value);
    hw.ram[i] = value;
    cpu_quiet_write_end(addr, value, flags);
}

static CPU_CYCLE_INLINE void cpu_write(uint16_t addr, uint8_t value, int flags) {
    if (addr < 0x2000 && cpu_cycle_quiet()) {
        cpu_quiet_ram_write(addr, value, flags);
        return;
    }
    cpu_write_full(addr, value, flags);
}

// The cycles of an address known to be CPU RAM (below $2000): compiled
// code makes its zero-page, stack and low absolute accesses through these.
// The quiet pages of CPU RAM exist whenever a stretch does, so the count
// alone decides.
template <int FLAGS>
static CPU_CYCLE_INLINE uint8_t cpu_ram_read(uint16_t addr) {
    if (CYC_LIKELY(cpu_cycle_quiet())) return cpu_quiet_read(hw.ram, addr, FLAGS);
    return cpu_read_full(addr, FLAGS);
}

template <int FLAGS>
static CPU_CYCLE_INLINE void cpu_ram_write(uint16_t addr, uint8_t value) {
    if (CYC_LIKELY(cpu_cycle_quiet())) {
        cpu_quiet_ram_write(addr, value, FLAGS);
        return;
    }
    cpu_write_full(addr, value, FLAGS);
}

// P as pushed: bit 5 always set, bit 4 the B value of the push.
static inline uint8_t cpu_get_p(bool b) {
    return (uint8_t)(cpu.n << 7 | cpu.v << 6 | 0x20 | (b ? 0x10 : 0) | cpu.d << 3 | cpu.i << 2 |
                     cpu.z << 1 | cpu.c);
}

// Bits 4 and 5 of a pulled P do not exist in the register.
static inline void cpu_set_p(uint8_t p) {
    cpu.c = p & 1;
    cpu.z = (p >> 1) & 1;
    cpu.i = (p >> 2) & 1;
    cpu.d = (p >> 3) & 1;
    cpu.v = (p >> 6) & 1;
    cpu.n = p >> 7;
}

// The 2A03 has no decimal mode: D never changes the arithmetic.
static inline void cpu_adc(uint8_t m) {
    unsigned sum = (unsigned)cpu.a + m + cpu.c;
    cpu.v = (uint8_t)((((cpu.a ^ sum) & ~(cpu.a ^ m)) >> 7) & 1);
    cpu.c = sum >= 0x100 ? 1 : 0;
    cpu.a = (uint8_t)sum;
    cpu.z = cpu.a == 0 ? 1 : 0;
    cpu.n = cpu.a >> 7;
}

static inline void cpu_sbc(uint8_t m) {
    int r = (int)cpu.a - (int)m - (1 - cpu.c);
    cpu.v = (uint8_t)((((cpu.a ^ m) & (cpu.a ^ (unsigned)r)) >> 7) & 1);
    cpu.c = r >= 0 ? 1 : 0;
    cpu.a = (uint8_t)r;
    cpu.z = cpu.a == 0 ? 1 : 0;
    cpu.n = cpu.a >> 7;
}

// An opcode fetch (no interrupt poll).
static CYC_NOINLINE uint8_t cpu_fetch_full(uint16_t addr) {
    hw_cycle_start(addr, HW_FETCH);
    if (cyc_trace_enabled == 1) cyc_trace_instruction(addr, cpu.a, cpu.x, cpu.y, cpu.s, cpu_get_p(false) & 0xCF);
    const uint8_t value = hw_read(addr);
    hw_cycle_finish(false);
    return value;
}

static CPU_CYCLE_INLINE uint8_t cpu_fetch(uint16_t addr) {
    if (const uint8_t *page = cpu_quiet_read_page(addr)) return cpu_quiet_read(page, addr, 0);
    return cpu_fetch_full(addr);
}
