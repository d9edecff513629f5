/*
 * Scripted CPU bus for CPU tests: a flat 64 KiB memory, per-cycle scripts for IRQ and NMI levels
 * and DMA stalls, and a log of each finished cycle. hw_cycle_start consumes the script entry for
 * the cycle count and samples the inputs, the access fills s_cur, and hw_cycle_finish appends it
 * and calls fake_on_last after a last cycle. fake_reset clears scripts and log but leaves
 * fake_mem.
 */
#include "tests/core/cpu_fake_bus.h"

#include <cstring>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/services/trace.h"

uint8_t fake_mem[65536];
fake_cycle fake_log[FAKE_LOG_MAX];
int fake_log_len;
uint64_t fake_cycles;
// Per cycle: -1 keeps the previous level, 0 or 1 sets it.
int8_t fake_irq_at[FAKE_SCRIPT_MAX];
int8_t fake_nmi_at[FAKE_SCRIPT_MAX];
uint8_t fake_stalls_at[FAKE_SCRIPT_MAX];

uint32_t hw_dma_stalls;
// The bus records the CPU's quiet-cycle path reads; `until` 0 keeps every
// cycle on the scripted path above.
hw_state hw;
hw_fast_state hw_fast;
uint16_t hw_slow_paths;
uint8_t hw_code_watch[34816];
hw_code_write_fn hw_code_write = no_code_write;
void no_code_write(uint32_t, uint8_t) {}
uint8_t cyc_trace_enabled;

void (*fake_on_last)();

// Levels stay set across cycles until a script entry changes them.
static bool s_irq;
static bool s_nmi;
static fake_cycle s_cur;

void fake_reset() {
    fake_log_len = 0;
    fake_cycles = 0;
    memset(fake_irq_at, -1, sizeof fake_irq_at);
    memset(fake_nmi_at, -1, sizeof fake_nmi_at);
    memset(fake_stalls_at, 0, sizeof fake_stalls_at);
    s_irq = false;
    s_nmi = false;
    hw.irq_line = 0;
    hw_dma_stalls = 0;
    fake_trace_calls = 0;
    fake_on_last = nullptr;
}

void hw_cycle_start(uint16_t addr, int kind) {
    uint64_t c = fake_cycles++;
    hw_dma_stalls = 0;
    // Cycles past the scripts keep the last levels and get no stalls.
    if (c < FAKE_SCRIPT_MAX) {
        if (fake_irq_at[c] >= 0) s_irq = fake_irq_at[c] != 0;
        if (fake_nmi_at[c] >= 0) s_nmi = fake_nmi_at[c] != 0;
        hw_dma_stalls = fake_stalls_at[c];
    }
    // The clock samples the NMI and IRQ inputs once per cycle.
    cpu_nmi_input(s_nmi);
    hw.irq_line = s_irq ? 1 : 0;
    s_cur = fake_cycle{addr, 0, (uint8_t)kind, 0, 0, cpu.pc};
}

uint8_t hw_read(uint16_t addr) {
    s_cur.addr = addr;
    s_cur.value = fake_mem[addr];
    return s_cur.value;
}

// Returns the caller's byte; fake_mem is not read.
uint8_t hw_read_rom(uint16_t addr, uint8_t value) {
    s_cur.addr = addr;
    s_cur.value = value;
    return value;
}

void hw_write(uint16_t addr, uint8_t value) {
    s_cur.addr = addr;
    s_cur.value = value;
    fake_mem[addr] = value;
}

// The fake bus has no quiet stretch.
bool hw_status_read_quiet(uint16_t, uint8_t &) { return false; }
bool hw_scroll_write_quiet(uint16_t, uint8_t) { return false; }

void hw_cycle_finish(bool last) {
    s_cur.last = last ? 1 : 0;
    s_cur.irq_pending = cpu.irq_pending;
    // Cycles past FAKE_LOG_MAX are dropped, but fake_on_last still runs.
    if (fake_log_len < FAKE_LOG_MAX) fake_log[fake_log_len++] = s_cur;
    if (last && fake_on_last) fake_on_last();
}

int fake_trace_calls;
uint16_t fake_trace_args[6];

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
    fake_trace_calls++;
    const uint16_t args[6] = {pc, a, x, y, s, p};
    for (int i = 0; i < 6; i++) fake_trace_args[i] = args[i];
}
