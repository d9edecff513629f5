// A flat 64 KB bus for CPU tests: every cycle is logged, and the IRQ line,
// the NMI input and DMA stalls can be scripted per cycle.
#pragma once
#include <cstdint>

struct fake_cycle {
    uint16_t addr;
    uint8_t value;
    uint8_t kind;   // HW_IDLE, HW_READ, HW_WRITE or HW_FETCH
    uint8_t last;   // hw_cycle_finish was told the cycle ends a sequence
    uint8_t irq_pending;  // cpu.irq_pending right after the cycle
    uint16_t pc;          // cpu.pc while the cycle ran
};

constexpr int FAKE_LOG_MAX = 4096;

extern uint8_t fake_mem[65536];
extern fake_cycle fake_log[FAKE_LOG_MAX];
extern int fake_log_len;   // cycles logged (stops growing at FAKE_LOG_MAX)
extern uint64_t fake_cycles;  // cycles started since fake_reset

// Scripted inputs, indexed by the cycle number (0 = first cycle after
// fake_reset). The levels apply from the start of that cycle on, as if
// sampled during the cycle before it, so that cycle's poll sees them.
constexpr int FAKE_SCRIPT_MAX = 4096;
extern int8_t fake_irq_at[FAKE_SCRIPT_MAX];    // -1 unchanged, else the new level
extern int8_t fake_nmi_at[FAKE_SCRIPT_MAX];    // -1 unchanged, else the new level
extern uint8_t fake_stalls_at[FAKE_SCRIPT_MAX];  // DMA cycles stolen before that cycle

// Calls of cyc_trace_instruction since fake_reset, and the last one's
// arguments (pc, a, x, y, s, p).
extern int fake_trace_calls;
extern uint16_t fake_trace_args[6];

// Called after every cycle that ends a sequence (hw_cycle_finish with
// last); null = none. Cleared by fake_reset.
extern void (*fake_on_last)();

// Clears the log, the script, the levels and the cycle count (not memory).
void fake_reset();
