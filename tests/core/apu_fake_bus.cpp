/*
 * Stands in for the machine's bus and clock so the audio unit and DMA can run alone. It defines
 * the machine globals the audio and DMA code link against, a flat memory, and an optional access
 * log. Each fake_read or fake_write is one CPU cycle: cycle_start records the address, takes the
 * IRQ sample left over from the previous cycle, and runs every DMA cycle the DMA unit asks for,
 * each a full cycle with its own audio step and IRQ sample. Then comes the CPU's access, and
 * cycle_finish counts the cycle and steps the audio unit. fake_power_on must come first, as it
 * clears this state and the started flag.
 */
#include "tests/core/apu_fake_bus.h"

#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/core/dma.h"

// Definitions of the machine globals read by apu.cpp and dma.cpp; fake_power_on zeroes the timing
// ones.
hw_state hw;
hw_region_timing_state hw_region_timing;
hw_extra_timing_state hw_extra_timing;
uint16_t hw_slow_paths;
uint32_t hw_dma_stalls;
hw_cart_state hw_cart;
uint8_t cyc_trace_enabled;

uint8_t fake_mem[0x10000];
uint8_t fake_oam[256];
uint8_t fake_oam_addr;
std::vector<fake_access> fake_log;
bool fake_logging;
uint32_t fake_stolen;
bool fake_cart_irq;
double fake_cart_level;
// Set only while dma_cycle runs, so log entries made by its accesses are marked as DMA.
static bool in_dma;

bool hw_cart_irq() { return fake_cart_irq; }
double hw_cart_audio_level() { return fake_cart_level; }
double cyc_cpu_hz() { return hw_region_timing.pal ? 1662607.03125 : 1789772.6666666667; }
void cyc_trace_dma(bool) {}

uint8_t hw_read(uint16_t addr) {
    uint8_t v = fake_mem[addr];
    // For $4000-$401F the memory byte is not driven onto the bus, so unless a register below
    // answers, the read returns the value left by the previous access.
    if (addr < 0x4000 || addr > 0x401F) hw.data_bus = v;
    // Registers answer only while the CPU's own address is in $4000-$401F and the read address is
    // outside $2000-$3FFF; the unsigned subtraction covers that range in one compare: $2004 gives
    // $0004 and is excluded, $4015 gives $2015 and passes.
    if ((hw.cpu_addr & 0xFFE0) == 0x4000 && (uint16_t)(addr - 0x2000) >= 0x2000) {
        unsigned reg = addr & 0x1F;
        if (reg == 0x15) {
            v = apu_read_status();
            if (fake_logging) fake_log.push_back({hw.cycles, addr, v, false, in_dma});
            return v;
        }
        if (reg == 0x16 || reg == 0x17) {
            // A controller read sets only the low five bits; the top three keep the previous bus
            // value.
            hw.data_bus = (uint8_t)(apu_read_controller((int)(reg - 0x16)) | (hw.data_bus & 0xE0));
        }
    }
    hw.internal_bus = hw.data_bus;
    if (fake_logging) fake_log.push_back({hw.cycles, addr, hw.data_bus, false, in_dma});
    return hw.data_bus;
}

void hw_write(uint16_t addr, uint8_t value) {
    if (fake_logging) fake_log.push_back({hw.cycles, addr, value, true, in_dma});
    // The sprite address is a uint8_t, so writes to $2004 wrap from 255 back to 0.
    if (addr == 0x2004) fake_oam[fake_oam_addr++] = value;
    else if (addr >= 0x4000 && addr <= 0x4017) apu_write(addr, value);
    else fake_mem[addr] = value;
    hw.data_bus = hw.internal_bus = value;
}

// False until the first cycle after power-on, so that cycle takes no IRQ sample for a cycle that
// never ran.
static bool started;

static void cycle_start(uint16_t addr, bool reading) {
    hw.cpu_addr = addr;
    hw.cpu_reading = reading ? 1 : 0;
    if (started) apu_sample_irq();  // the rest of the previous cycle
    started = true;
    hw_dma_stalls = 0;
    // Each stolen cycle counts as a whole cycle; hw_dma_stalls counts them and ends up in
    // fake_stolen.
    while (dma_wants_cycle()) {
        in_dma = true;
        dma_cycle();
        in_dma = false;
        dma_end_of_cycle();
        hw.cycles++;
        hw_dma_stalls++;
        apu_cycle();
        apu_sample_irq();
    }
    fake_stolen = hw_dma_stalls;
}

// No IRQ sample here: the next cycle_start takes it, later in the cycle as on the real clock.
static void cycle_finish() {
    dma_end_of_cycle();
    hw.cycles++;
    apu_cycle();
}

void fake_power_on(bool pal) {
    memset(&hw, 0, sizeof hw);
    memset(&hw_region_timing, 0, sizeof hw_region_timing);
    memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
    memset(fake_mem, 0, sizeof fake_mem);
    memset(fake_oam, 0, sizeof fake_oam);
    fake_oam_addr = 0;
    fake_log.clear();
    fake_logging = false;
    fake_cart_irq = false;
    fake_cart_level = 0.0;
    hw_region_timing.pal = pal ? 1 : 0;
    started = false;
    apu_power_on();
    apu_cycle();
}

uint8_t fake_read(uint16_t addr) {
    cycle_start(addr, true);
    uint8_t v = hw_read(addr);
    cycle_finish();
    return v;
}

void fake_write(uint16_t addr, uint8_t value) {
    cycle_start(addr, false);
    hw_write(addr, value);
    cycle_finish();
}

void fake_run(uint64_t n) {
    // $0700 is plain memory here, so these reads have no side effects.
    for (uint64_t i = 0; i < n; i++) fake_read(0x0700);
}

// Checks the phase before each cycle, so it runs nothing if the next access already falls on the
// requested phase.
void fake_align_put(bool put) {
    while ((apu.put != 0) != put) fake_run(1);
}
