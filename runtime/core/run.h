// The run loop: runs the machine frame by frame, and for each instruction
// chooses compiled code, a RAM view or the interpreter.
#pragma once
#include <cstdint>

// Run-stop flags. The picture unit sets hw_frame_done together with one of
// the two reasons; the bus sets it alone when an isolated budget is spent.
extern uint8_t hw_frame_done;
extern uint8_t hw_frame_end_hit;
extern uint8_t hw_observe_hit;
// Scanline of the once-per-frame observer stop; -1 = never.
extern int hw_observe_line;

typedef void (*cyc_run_observer_fn)();
extern cyc_run_observer_fn cyc_run_observer;

// Dispatcher switch: bit 0 lets compiled code and RAM views run.
extern uint8_t cyc_run_native;

// Cycle statistics by kind of code.
extern uint64_t cyc_run_native_cycles;
extern uint64_t cyc_run_interp_rom_cycles;
extern uint64_t cyc_run_interp_ram_cycles;
extern uint64_t cyc_run_interp_prg_ram_cycles;
extern uint64_t cyc_run_interp_other_cycles;

// Optional per-address counters, owned by a diagnostic host; null = off.
extern uint32_t *cyc_run_miss;
extern uint32_t *cyc_run_ram_miss;
extern uint8_t *cyc_run_ram_opcodes;

struct cyc_cpu_status {
    uint16_t pc;
    uint8_t a, x, y, s;
    uint8_t p;  // packed, bits 4 and 5 clear
    uint8_t nmi_pending;
    uint8_t irq_pending;
};
static_assert(sizeof(cyc_cpu_status) == 10, "cyc_cpu_status layout");

// Outcomes of cyc_run_isolated.
enum : int {
    CYC_RUN_REACHED = 0,
    CYC_RUN_STOPPED = 1,
    CYC_RUN_STACK = 2,
    CYC_RUN_JAMMED = 3,
};

void cyc_run_power_on();
void cyc_run_frame();
int cyc_run_isolated(uint16_t target_pc, uint8_t target_s);
void cyc_cpu_state(cyc_cpu_status *out);
uint64_t cyc_run_miss_slots();
uint32_t cyc_run_miss_index(uint16_t addr);
void cyc_run_miss_decode(uint32_t index, uint32_t *bank, uint16_t *addr);
