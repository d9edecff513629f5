// Sprite DMA and sample-channel DMA. Both run on the audio unit's get/put
// alternation: reads happen on get cycles, sprite writes on put cycles.
#include "runtime/core/dma.h"

#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/services/trace.h"

static inline uint8_t bus_read(uint16_t addr) { return hw_read(addr); }
static inline void bus_write(uint16_t addr, uint8_t value) { hw_write(addr, value); }

// The sample DMA takes cycles while the channel plays, or for the one
// cycle of an implicit abort.
static inline bool dmc_active() { return apu.dmc_dma && (apu.implicit_abort || apu.dmc_playing); }

bool dma_wants_cycle() { return hw.cpu_reading && (dmc_active() || apu.oam_dma); }

bool hw_oam_dma_active() { return apu.oam_dma != 0; }

void dma_end_of_cycle() {
    if (apu.dmc_dma && apu.implicit_abort) apu.implicit_abort = 0;
}

static void dummy_read() {
    if (cyc_trace_enabled == 1) cyc_trace_dma(true);
    bus_read(hw.cpu_addr);
}

static void sprite_read() {
    apu.oam_dma_aligned = 1;
    apu.oam_dma_value = bus_read((uint16_t)(apu.oam_dma_page << 8 | apu.oam_dma_index));
}

static void sample_fetch() {
    apu.dmc_buffer = bus_read(apu.dmc_addr);
    apu.dmc_have_buffer = 1;
    apu.dmc_addr = apu.dmc_addr == 0xFFFF ? 0x8000 : (uint16_t)(apu.dmc_addr + 1);
    if (apu.dmc_bytes) apu.dmc_bytes--;
    if (apu.dmc_bytes == 0) {
        if (apu.dmc_loop) {
            apu.dmc_bytes = apu.dmc_sample_len;
            apu.dmc_addr = apu.dmc_sample_addr;
        } else {
            apu.dmc_playing = 0;
            if (apu.dmc_irq_enable) apu.dmc_irq = 1;
        }
    }
    apu.dmc_dma = 0;
    apu.oam_dma_aligned = 0;  // a running sprite DMA reads its byte again
    apu.dmc_dma_cooldown = 2;
}

void dma_cycle() {
    if (cyc_trace_enabled == 1) cyc_trace_dma(false);
    // During an extra scanline the audio unit stands still; the phase then
    // follows the cycle count.
    bool get = hw_extra_timing.active ? (hw.cycles & 1) == 0 : apu.put == 0;

    if (apu.oam_dma && apu.oam_dma_first) {
        apu.oam_dma_first = 0;
        if (get) apu.oam_dma_halt = 1;
    }

    if (!get) {
        if (apu.oam_dma && !apu.oam_dma_halt && apu.oam_dma_aligned) {
            bus_write(0x2004, apu.oam_dma_value);
            apu.oam_dma_index++;
            if (apu.oam_dma_index == 0) {
                apu.oam_dma = 0;
                apu.oam_dma_aligned = 0;
            }
        } else {
            dummy_read();
        }
        return;
    }

    const bool dmc = dmc_active();
    if (dmc && apu.oam_dma) {
        if (apu.dmc_dma_halt && apu.oam_dma_halt) dummy_read();
        else if (apu.dmc_dma_halt) sprite_read();
        else sample_fetch();
    } else if (apu.oam_dma) {
        if (apu.oam_dma_halt) dummy_read();
        else sprite_read();
    } else if (dmc) {
        if (apu.dmc_dma_halt) dummy_read();
        else sample_fetch();
    } else {
        dummy_read();
    }
    apu.dmc_dma_halt = 0;
    apu.oam_dma_halt = 0;
}
