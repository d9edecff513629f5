// Recording stand-ins for every unit the clock, the run loop and power-on
// call, so those three can be driven cycle by cycle and checked call by call.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

struct fake_event {
    char kind;     // see the legend below
    int tick;      // hw.tick when the call was made
    uint32_t arg;  // kind-dependent
    bool operator==(const fake_event &o) const { return kind == o.kind && tick == o.tick && arg == o.arg; }
};
// Legend: D dot, H half-dot, A audio cycle, I IRQ sample, N NMI sample (arg
// level), C board clock, L late board clock, M DMA access, E DMA end of
// cycle, T trace cycle end (arg last), a trace access (arg addr), P picture
// register read (arg addr), W picture register write (arg addr), S snoop (arg
// addr << 8 | value), w audio register write, c cartridge write (arg addr),
// r cartridge read (arg addr), K controller read (arg port), s status read.
extern std::vector<fake_event> fake_log;
extern bool fake_log_on;

// Picture unit: register accesses run 7 ticks early (as the real unit does).
extern bool fake_ppu_early;
extern uint8_t fake_ppu_value;
// Stops raised by the picture unit: at dot number fake_observe_dot (counted
// from fake_dot_count = 0) the observer stop, at fake_end_dot the frame end;
// the count restarts after the frame end. -1 = never.
extern int64_t fake_dot_count;
extern int64_t fake_observe_dot;
extern int64_t fake_end_dot;

// Audio unit.
extern uint8_t fake_status_value;
extern uint8_t fake_controller_bits[2];
extern int fake_apu_power_ons;

// DMA: fake_dma_pending cycles are wanted; each stolen cycle pops one entry
// of fake_dma_reads (missing = no bus read) naming the address it reads.
extern int fake_dma_pending;
extern std::deque<int> fake_dma_reads;
extern bool fake_oam_active;

// Cartridge.
extern bool fake_cart_drives;
extern uint8_t fake_cart_value;
extern int fake_snoop_sets_bus;  // -1: the snoop leaves the bus alone

// CPU and dispatcher targets.
extern int fake_nmi_inputs;
extern std::function<void()> fake_interp_step;
// Runs the run loop started (cpu_interp_run calls), and for every
// interpreted instruction the number of runs started before it.
extern int fake_interp_runs;
extern std::vector<int> fake_interp_runs_steps;
extern std::function<void()> fake_power_on_sequence;
extern std::function<bool(uint16_t)> fake_native_has;
extern std::function<void()> fake_native_run;
extern std::function<int(uint16_t)> fake_ramview_find;
extern std::function<void(int)> fake_ramview_run;
extern std::function<bool(uint16_t)> fake_hooks_due;
extern std::function<void(uint16_t)> fake_hooks_fire;
extern std::function<void()> fake_observer_body;
extern std::vector<uint16_t> fake_ramview_interps;
extern bool fake_prg_is_rom_above_8000;  // hw_prg_is_rom: addr >= $8000
extern bool fake_is_fds;

// Resets every fake and the clock's records to a quiet machine.
void fake_reset();
// One CPU cycle made the way the CPU makes it.
void fake_cpu_cycle(uint16_t addr, int kind, bool last, uint8_t value = 0);
