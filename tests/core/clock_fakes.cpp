/*
 * Implements every unit the clock calls into as a minimal recorder, so the clock can be tested
 * alone. Each call appends a one-letter event with the current hw.tick to fake_log, and globals
 * and std::function hooks set by a test decide what reads return, when a frame ends, whether DMA
 * steals cycles and which dispatch targets exist. fake_reset must run before each test: it clears
 * the log, the hooks and the shared hardware records. fake_cpu_cycle drives one bus cycle through
 * hw_cycle_start, then hw_read or hw_write, then hw_cycle_finish, and the default interpreter step
 * is built from two such cycles.
 */
#include "tests/core/clock_fakes.h"

#include <cstring>

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/cart_cpu.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/dma.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/ramview.h"
#include "runtime/core/run.h"
#include "runtime/picture/palette.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/hooks.h"
#include "runtime/services/mod.h"
#include "runtime/services/ring.h"
#include "runtime/services/snapshot.h"
#include "runtime/services/trace.h"

// Events in call order, each with the tick at which it happened; tests compare this sequence
// against the order they expect.
std::vector<fake_event> fake_log;
bool fake_log_on = true;
bool fake_ppu_early;
uint8_t fake_ppu_value;
int64_t fake_dot_count;
// A value of -1 turns the observe trigger off, and fake_end_dot uses -1 the same way for the
// frame-end trigger.
int64_t fake_observe_dot = -1;
int64_t fake_end_dot = -1;
uint8_t fake_status_value;
uint8_t fake_controller_bits[2];
int fake_apu_power_ons;
int fake_dma_pending;
std::deque<int> fake_dma_reads;
bool fake_oam_active;
bool fake_cart_drives;
uint8_t fake_cart_value;
// -1 leaves the data bus alone during the read snoop; 0 to 255 overwrites hw.data_bus with that
// value.
int fake_snoop_sets_bus = -1;
int fake_nmi_inputs;
std::function<void()> fake_interp_step;
int fake_interp_runs;
std::vector<int> fake_interp_runs_steps;
std::function<void()> fake_power_on_sequence;
std::function<bool(uint16_t)> fake_native_has;
std::function<void()> fake_native_run;
std::function<int(uint16_t)> fake_ramview_find;
std::function<void(int)> fake_ramview_run;
std::function<bool(uint16_t)> fake_hooks_due;
std::function<void(uint16_t)> fake_hooks_fire;
std::function<void()> fake_observer_body;
std::vector<uint16_t> fake_ramview_interps;
bool fake_prg_is_rom_above_8000 = true;
bool fake_is_fds;

// Nothing is recorded while fake_log_on is false, so a test can run setup cycles without
// cluttering the log.
static void log_event(char kind, uint32_t arg = 0) {
    if (fake_log_on) fake_log.push_back({kind, hw.tick, arg});
}

// ---- records owned by the faked units
ppu_state ppu;
// Records the clock links against; fake_reset zeroes ppu, hw_cart and cpu among them, but not
// hw_frame_index or hw_palette_argb.
uint16_t hw_frame_index[240 * 256];
hw_cart_state hw_cart;
uint8_t hw_prg_modified;
cpu_state cpu;
uint8_t cyc_cpu_inside_callback;
uint32_t hw_palette_argb[512];
uint32_t cyc_ring_frame;
uint8_t cyc_trace_enabled;
uint64_t cyc_trace_hash;
uint32_t cyc_trace_cycle;
cyc_mod_rom_read_override *cyc_mod_rom_read_overrides;
unsigned fake_override_count;
bool cyc_hooks_armed;
bool cyc_hook_hit;
int cyc_hook_passed = -1;
uint64_t cyc_ramview_stats[7];

// The memsets must come before the lines that follow them: the open-bus PRG offsets and the -1
// zapper position overwrite fields that were just zeroed.
void fake_reset() {
    fake_log.clear();
    fake_log_on = true;
    fake_ppu_early = false;
    fake_ppu_value = 0;
    fake_dot_count = 0;
    fake_observe_dot = -1;
    fake_end_dot = -1;
    fake_status_value = 0;
    fake_controller_bits[0] = fake_controller_bits[1] = 0;
    fake_apu_power_ons = 0;
    fake_dma_pending = 0;
    fake_dma_reads.clear();
    fake_oam_active = false;
    fake_cart_drives = false;
    fake_cart_value = 0;
    fake_snoop_sets_bus = -1;
    fake_nmi_inputs = 0;
    fake_interp_step = nullptr;
    fake_power_on_sequence = nullptr;
    fake_native_has = nullptr;
    fake_native_run = nullptr;
    fake_ramview_find = nullptr;
    fake_ramview_run = nullptr;
    fake_hooks_due = nullptr;
    fake_hooks_fire = nullptr;
    fake_observer_body = nullptr;
    fake_ramview_interps.clear();
    fake_interp_runs = 0;
    fake_interp_runs_steps.clear();
    // Restores the dispatcher globals to their defaults, true and 1, so a test that disabled them
    // does not leak into the next test.
    cyc_native_translated = true;
    cyc_ramview_usable = 1;
    fake_prg_is_rom_above_8000 = true;
    fake_is_fds = false;

    std::memset(&hw, 0, sizeof hw);
    std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
    std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
    std::memset(&hw_zapper, 0, sizeof hw_zapper);
    hw_zapper.x = hw_zapper.y = -1;
    std::memset(&ppu, 0, sizeof ppu);
    std::memset(&hw_cart, 0, sizeof hw_cart);
    for (uint32_t &o : hw_cart.prg_off) o = HW_PRG_OPEN_BUS;
    std::memset(&cpu, 0, sizeof cpu);
    std::memset(hw_code_watch, 0, sizeof hw_code_watch);
    hw_code_write = no_code_write;
    hw_prg_modified = 0;
    hw_dma_stalls = 0;
    hw_isolated = 0;
    hw_isolated_cycles = hw_isolated_budget = hw_isolated_io_writes = 0;
    hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
    cyc_run_native = 1;
    cyc_run_native_cycles = cyc_run_interp_rom_cycles = cyc_run_interp_ram_cycles = 0;
    cyc_run_interp_prg_ram_cycles = cyc_run_interp_other_cycles = 0;
    cyc_run_miss = nullptr;
    cyc_run_ram_miss = nullptr;
    cyc_run_ram_opcodes = nullptr;
    cyc_ring_frame = 0;
    cyc_trace_enabled = 0;
    cyc_mod_rom_read_overrides = nullptr;
    fake_override_count = 0;
    cyc_hooks_armed = false;
    cyc_hook_hit = false;
    cyc_hook_passed = -1;
    std::memset(cyc_ramview_stats, 0, sizeof cyc_ramview_stats);
}

// HW_FETCH and HW_READ both go through hw_read, HW_IDLE touches neither, and value is used only
// for writes.
void fake_cpu_cycle(uint16_t addr, int kind, bool last, uint8_t value) {
    hw_cycle_start(addr, kind);
    if (kind == HW_WRITE) {
        hw_write(addr, value);
    } else if (kind != HW_IDLE) {
        hw_read(addr);
    }
    hw_cycle_finish(last);
}

// ---- picture unit
void ppu_dot() {
    log_event('D');
    // When the dot count reaches fake_observe_dot, the observe hit and the frame-done flag are
    // both raised on that dot.
    if (fake_observe_dot >= 0 && fake_dot_count == fake_observe_dot) {
        hw_observe_hit = 1;
        hw_frame_done = 1;
    }
    if (fake_end_dot >= 0 && fake_dot_count == fake_end_dot) {
        hw_frame_end_hit = 1;
        hw_frame_done = 1;
        // Setting the count to -1 and then incrementing it below restarts the count at 0, so the
        // next frame ends the same number of dots later.
        fake_dot_count = -1;
    }
    fake_dot_count += 1;
}
void ppu_half_dot() { log_event('H'); }
uint8_t ppu_read(uint16_t address) {
    log_event('P', address);
    // The access itself runs 7 more clock ticks, so the clock sees time pass inside a PPU access.
    if (fake_ppu_early) hw_clock_run_ticks(7);
    return fake_ppu_value;
}
void ppu_write(uint16_t address, uint8_t) {
    log_event('W', address);
    if (fake_ppu_early) hw_clock_run_ticks(7);
}
void ppu_power_on() { log_event('p'); }

// ---- audio unit and DMA
void apu_cycle() { log_event('A'); }
void apu_sample_irq() { log_event('I'); }
bool apu_irq_output() { return false; }
void apu_defer_begin() {}
void apu_defer_end() {}
// No quiet cycles: every cycle of these tests takes the logged path.
uint32_t apu_quiet_cycles() { return 0; }
void apu_quiet_settle(uint32_t) {}
void apu_write(uint16_t addr, uint8_t) { log_event('w', addr); }
uint8_t apu_read_status() {
    log_event('s');
    // The status value is also copied onto hw.internal_bus, as the real status read does in the
    // audio tests.
    hw.internal_bus = fake_status_value;
    return fake_status_value;
}
uint8_t apu_read_controller(int port) {
    log_event('K', (uint32_t)port);
    // Only bit 0 of port picks the bits, so port 3 reads the same as port 1.
    return fake_controller_bits[port & 1];
}
// The log argument packs the port into the high byte and the buttons into the low byte; the
// buttons are only logged, never stored.
void hw_set_controller(int port, uint8_t buttons) { log_event('B', (uint32_t)(port << 8 | buttons)); }
void apu_power_on() {
    fake_apu_power_ons += 1;
    log_event('u');
}
// Accepts any positive rate while on is true and keeps no state.
bool apu_audio_enable(bool on, int rate) { return on && rate > 0; }
size_t apu_audio_read(int16_t *, size_t) { return 0; }
int apu_console() { return 1; }
void apu_set_console(int) {}

// DMA takes a cycle only while the CPU is reading and fake_dma_pending is above 0; each DMA cycle
// lowers the count by one.
bool dma_wants_cycle() { return hw.cpu_reading && fake_dma_pending > 0; }
void dma_cycle() {
    log_event('M');
    fake_dma_pending -= 1;
    // Queued addresses are read in order; a negative entry uses up the DMA cycle without a bus
    // read, and an empty queue does the same.
    if (!fake_dma_reads.empty()) {
        int addr = fake_dma_reads.front();
        fake_dma_reads.pop_front();
        if (addr >= 0) hw_read((uint16_t)addr);
    }
}
void dma_end_of_cycle() { log_event('E'); }
bool hw_oam_dma_active() { return fake_oam_active; }

// ---- cartridge
bool hw_cart_cpu_read(uint16_t addr, uint8_t &value) {
    log_event('r', addr);
    if (!fake_cart_drives) return false;
    value = fake_cart_value;
    return true;
}
void hw_cart_cpu_write(uint16_t addr, uint8_t) { log_event('c', addr); }
bool hw_cart_window_register(uint16_t) { return false; }
void hw_cart_cpu_read_snoop(uint16_t addr, uint8_t value) {
    log_event('S', (uint32_t)(addr << 8 | value));
    if (fake_snoop_sets_bus >= 0) hw.data_bus = (uint8_t)fake_snoop_sets_bus;
}
// The snoop above is logged on every read: no quiet read skips it.
void hw_cart_cpu_clock() { log_event('C'); }
void hw_cart_cpu_clock_late() { log_event('L'); }
bool hw_cart_irq() { return false; }
void hw_cart_power_on() { log_event('k'); }
// PRG counts as ROM only from $8000 upward, and nowhere once a test clears the flag.
bool hw_prg_is_rom(uint16_t addr) { return fake_prg_is_rom_above_8000 && addr >= 0x8000; }

// ---- CPU
void cpu_nmi_input(bool level) {
    fake_nmi_inputs += 1;
    log_event('N', level ? 1 : 0);
}
void cpu_power_on() {
    log_event('0');
    // The pending flag stays set until cpu_power_on_sequence runs, which then calls the optional
    // test hook.
    cpu.power_on_pending = 1;
}
void cpu_power_on_sequence() {
    cpu.power_on_pending = 0;
    if (fake_power_on_sequence) fake_power_on_sequence();
}
// A jammed CPU spends each cycle on a read of $FFFF that is marked as the last cycle of an
// instruction.
void cpu_jam_cycle() { fake_cpu_cycle(0xFFFF, HW_READ, true); }
void cpu_interp_step() {
    // Records how many interpreter runs had started when each step began, so tests can tell which
    // run a step belonged to.
    fake_interp_runs_steps.push_back(fake_interp_runs);
    if (fake_interp_step) {
        fake_interp_step();
        return;
    }
    // A two-cycle instruction.
    fake_cpu_cycle(cpu.pc, HW_FETCH, false);
    fake_cpu_cycle((uint16_t)(cpu.pc + 1), HW_READ, true);
    cpu.pc = (uint16_t)(cpu.pc + 1);
}
// Because of the do-while, at least one step runs even when more() is false from the start; the
// second argument is ignored.
void cpu_interp_run(bool (*more)(), bool) {
    fake_interp_runs += 1;
    do {
        cpu_interp_step();
    } while (more());
}

// ---- dispatcher targets and services
// The dispatcher asks the fakes below unless a test says neither exists.
bool cyc_native_translated = true;
uint32_t cyc_ramview_usable = 1;
// With no callback installed there is no native code for any pc, and cyc_ramview_find returns -1
// in the same case.
bool cyc_native_has(uint16_t pc) { return fake_native_has ? fake_native_has(pc) : false; }
void cyc_native_run() {
    if (fake_native_run) fake_native_run();
}
void cyc_ramview_power_on() { log_event('V'); }
int cyc_ramview_find(uint16_t pc) { return fake_ramview_find ? fake_ramview_find(pc) : -1; }
void cyc_ramview_run(int view) {
    if (fake_ramview_run) fake_ramview_run(view);
}
void cyc_ramview_interp(uint16_t pc) { fake_ramview_interps.push_back(pc); }
void cyc_ramview_frame_end() { log_event('1'); }
bool cyc_hooks_due(uint16_t pc) { return fake_hooks_due ? fake_hooks_due(pc) : false; }
void cyc_hooks_fire(uint16_t pc) {
    log_event('F', pc);
    if (fake_hooks_fire) fake_hooks_fire(pc);
}
void cyc_hooks_frame_end() { log_event('2'); }
void cyc_mod_frame_end() { log_event('3'); }
bool cyc_is_fds() { return fake_is_fds; }
void fds_audio_frame_end() { log_event('4'); }
void fds_hle_frame_end() { log_event('5'); }
// Besides logging the reset, the frame counter goes back to 0, as it does in fake_reset.
void cyc_ring_reset() {
    log_event('g');
    cyc_ring_frame = 0;
}
void hw_palette_init() { log_event('G'); }
unsigned cyc_mod_rom_read_override_count() { return fake_override_count; }

void cyc_trace_instruction(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void cyc_trace_access(uint16_t addr, uint8_t, bool) { log_event('a', addr); }
void cyc_trace_dma(bool) {}
// The argument is 1 when the traced cycle ended an instruction and 0 when it did not.
void cyc_trace_cycle_end(bool last, uint8_t) { log_event('T', last ? 1 : 0); }
