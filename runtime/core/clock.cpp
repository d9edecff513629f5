// Master clock and CPU bus. A CPU cycle is 12 master ticks (PAL 16). The
// CPU's access falls just before the cycle's tick 0; the remaining ticks run
// lazily when the next cycle starts, once its address and kind are known,
// because DMA decides on them whether to steal that cycle.
#include "runtime/core/clock.h"

#include <cassert>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_cpu.h"
#include "runtime/core/apu.h"
#include "runtime/core/cpu.h"
#include "runtime/core/dma.h"
#include "runtime/core/machine.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/mod.h"
#include "runtime/services/trace.h"

hw_state hw;
hw_region_timing_state hw_region_timing;
hw_extra_timing_state hw_extra_timing;

uint32_t hw_dma_stalls;
uint8_t hw_code_watch[34816];
hw_code_write_fn hw_code_write = no_code_write;

uint8_t hw_isolated;
uint64_t hw_isolated_cycles;
uint64_t hw_isolated_budget;
uint64_t hw_isolated_io_writes;

// The pending cycle is an opcode fetch: under PAL, DMA waits for one.
static uint8_t cpu_opcode_fetch;

void no_code_write(uint32_t, uint8_t) {}

#if defined(__GNUC__)
#define HW_INLINE inline __attribute__((always_inline))
#else
#define HW_INLINE inline
#endif

// ---------------------------------------------------------------------------
// Ticks

static HW_INLINE void nmi_sample() {
    cpu_nmi_input(ppu.nmi_enable != 0 && ppu.vblank != 0);
}

// One NTSC tick t. A dot falls where (t + align) & 3 is 0, a half-dot where
// it is 2; the audio unit runs once per cycle at tick 0.
static void run_tick(int t) {
    hw.tick = (uint8_t)(t + 1);
    if (t == 0) {
        if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    } else if (t == 7) {
        apu_sample_irq();
    } else if (t == 4) {
        nmi_sample();
    }
    int ph = (t + hw.align) & 3;
    if (ph == 2) {
        ppu_half_dot();
    } else if (ph == 0) {
        ppu_dot();
    }
    if (t == 0) {
        if (!hw_extra_timing.active) apu_cycle();
    } else if (t == 11 && hw_cart.has_late_clock) {
        hw_cart_cpu_clock_late();
    }
}

// One PAL tick t: 16 ticks per cycle, a dot every 5 ticks, so the phase
// moves by one every cycle. The audio cycle precedes the half-dot here.
static void run_pal_tick(int t) {
    hw.tick = (uint8_t)(t + 1);
    if (t == 0) {
        if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    } else if (t == 9) {
        apu_sample_irq();
    } else if (t == 6) {
        nmi_sample();
    }
    int ph = (t + hw_region_timing.phase) % 5;
    if (ph == 0) ppu_dot();
    if (t == 0 && !hw_extra_timing.active) apu_cycle();
    if (ph == 2) ppu_half_dot();
    if (t == 15 && hw_cart.has_late_clock) hw_cart_cpu_clock_late();
}

// NTSC tick T of a cycle whose phase is A, resolved at compile time: the
// per-alignment call sequences of ticks 1-11 are built from these, so they
// follow the per-tick order by construction.
template <int A, bool LATE, int T>
static HW_INLINE void fixed_tick() {
    static_assert(T >= 1 && T <= 11, "ticks 1-11 only");
    if constexpr (T == 7 || T == 4 || ((T + A) & 3) == 2 || ((T + A) & 3) == 0 || (T == 11 && LATE)) {
        hw.tick = (uint8_t)(T + 1);
    }
    if constexpr (T == 7) apu_sample_irq();
    if constexpr (T == 4) nmi_sample();
    if constexpr (((T + A) & 3) == 2) ppu_half_dot();
    if constexpr (((T + A) & 3) == 0) ppu_dot();
    if constexpr (T == 11 && LATE) hw_cart_cpu_clock_late();
}

template <int A, bool LATE>
static void ntsc_ticks_1_to_11() {
    fixed_tick<A, LATE, 1>();
    fixed_tick<A, LATE, 2>();
    fixed_tick<A, LATE, 3>();
    fixed_tick<A, LATE, 4>();
    fixed_tick<A, LATE, 5>();
    fixed_tick<A, LATE, 6>();
    fixed_tick<A, LATE, 7>();
    fixed_tick<A, LATE, 8>();
    fixed_tick<A, LATE, 9>();
    fixed_tick<A, LATE, 10>();
    fixed_tick<A, LATE, 11>();
}

// Tick 0 of an NTSC cycle (the tick right after the CPU's access).
static HW_INLINE void ntsc_tick0() {
    hw.tick = 1;
    if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    int ph = hw.align & 3;
    if (ph == 2) {
        ppu_half_dot();
    } else if (ph == 0) {
        ppu_dot();
    }
    if (!hw_extra_timing.active) apu_cycle();
}

// Runs the ticks of the current NTSC cycle from `tick` to its end.
static HW_INLINE void ntsc_finish_ticks() {
    if (hw.tick == 1) {
        switch ((hw.align & 3) | (hw_cart.has_late_clock ? 4 : 0)) {
        case 0: ntsc_ticks_1_to_11<0, false>(); break;
        case 1: ntsc_ticks_1_to_11<1, false>(); break;
        case 2: ntsc_ticks_1_to_11<2, false>(); break;
        case 3: ntsc_ticks_1_to_11<3, false>(); break;
        case 4: ntsc_ticks_1_to_11<0, true>(); break;
        case 5: ntsc_ticks_1_to_11<1, true>(); break;
        case 6: ntsc_ticks_1_to_11<2, true>(); break;
        default: ntsc_ticks_1_to_11<3, true>(); break;
        }
    } else {
        for (int t = hw.tick; t <= HW_LAST_TICK_NTSC; ++t) run_tick(t);
    }
    hw.tick = 0;
}

// Runs one tick, the one numbered `tick`, unless the cycle has none left.
static HW_INLINE void ntsc_one_tick() {
    if (hw.tick == 0) {
        ntsc_tick0();
    } else if (hw.tick <= HW_LAST_TICK_NTSC) {
        run_tick(hw.tick);
    }
}

static void pal_finish_ticks() {
    for (int t = hw.tick; t <= HW_LAST_TICK_PAL; ++t) run_pal_tick(t);
    hw_region_timing.phase = (uint8_t)((hw_region_timing.phase + 1) % 5);
    hw.tick = 0;
}

static HW_INLINE void pal_one_tick() {
    if (hw.tick <= HW_LAST_TICK_PAL) run_pal_tick(hw.tick);
}

// ---------------------------------------------------------------------------
// Cycles

// One cycle stolen by DMA: its access, then each of its ticks exactly once,
// from wherever an early run by the access left `tick`.
static void steal_cycle(bool pal) {
    dma_cycle();
    dma_end_of_cycle();
    if (cyc_trace_enabled == 1) cyc_trace_cycle_end(false, hw.data_bus);
    hw.cycles += 1;
    if (pal) {
        pal_one_tick();
        hw_dma_stalls += 1;
        pal_finish_ticks();
    } else {
        ntsc_one_tick();
        hw_dma_stalls += 1;
        ntsc_finish_ticks();
    }
}

void hw_cycle_start(uint16_t addr, int kind) {
    hw.cpu_addr = addr;
    cpu_opcode_fetch = (kind == HW_FETCH);
    hw.cpu_reading = (kind == HW_READ || kind == HW_FETCH);
    hw_dma_stalls = 0;
    if (hw_isolated) {
        hw_isolated_cycles += 1;
        if (hw_isolated_cycles > hw_isolated_budget) hw_frame_done = 1;
        return;
    }
    if (!hw_region_timing.pal) {
        ntsc_finish_ticks();
        while (dma_wants_cycle()) steal_cycle(false);
    } else {
        pal_finish_ticks();
        // Under PAL the DMA is let in only ahead of an opcode fetch.
        while (cpu_opcode_fetch && dma_wants_cycle()) steal_cycle(true);
    }
}

void hw_cycle_finish(bool last) {
    if (hw_isolated) return;
    dma_end_of_cycle();
    if (cyc_trace_enabled == 1) cyc_trace_cycle_end(last, hw.data_bus);
    hw.cycles += 1;
    if (!hw_region_timing.pal) {
        ntsc_one_tick();
    } else {
        pal_one_tick();
    }
}

void hw_clock_run_ticks(int n) {
    if (hw_isolated || n <= 0) return;
    if (!hw_region_timing.pal) {
        int end = hw.tick + n;
        assert(end <= HW_LAST_TICK_NTSC + 1 && "early ticks past the end of the cycle");
        if (end > HW_LAST_TICK_NTSC + 1) end = HW_LAST_TICK_NTSC + 1;
        for (int t = hw.tick; t < end; ++t) run_tick(t);
    } else {
        // A register access lands 9 of 16 PAL ticks into the cycle.
        if (n == 7) n = 9;
        int end = hw.tick + n;
        assert(end <= HW_LAST_TICK_PAL + 1 && "early ticks past the end of the cycle");
        if (end > HW_LAST_TICK_PAL + 1) end = HW_LAST_TICK_PAL + 1;
        for (int t = hw.tick; t < end; ++t) run_pal_tick(t);
    }
}

bool hw_irq_line() { return hw.irq_line != 0; }

uint32_t hw_prg_bank(uint16_t addr) { return hw_cart.prg_off[(addr >> 12) & 7] >> 13; }

uint32_t hw_prg_bank4(uint16_t addr) { return hw_cart.prg_off[(addr >> 12) & 7] >> 12; }

// ---------------------------------------------------------------------------
// Bus

static HW_INLINE void trace_access(uint16_t addr, uint8_t value, bool write) {
    if (cyc_trace_enabled == 1) cyc_trace_access(addr, value, write);
}

// The first ROM-read override for addr, if any, replaces the byte.
static HW_INLINE uint8_t apply_overrides(uint16_t addr, uint8_t value) {
    const cyc_mod_rom_read_override *o = cyc_mod_rom_read_overrides;
    if (o) {
        unsigned n = cyc_mod_rom_read_override_count();
        for (unsigned i = 0; i < n; ++i) {
            if (o[i].addr == addr) return o[i].value;
        }
    }
    return value;
}

uint8_t hw_read(uint16_t addr) {
    hw.data_driven = 0;
    if (addr >= 0x8000) {
        uint32_t o = hw_cart.prg_off[(addr >> 12) & 7];
        if (!(o & HW_PRG_OPEN_BUS)) {
            // An open-bus slot (nothing loaded, or an unmapped bank) leaves
            // the bus value; the buffers are only touched for mapped slots.
            hw.data_bus = (o & HW_PRG_WRAM) ? hw_cart.wram[(o | (addr & 0xFFFu)) & 0x1FFFFu]
                                            : hw_cart.prg_data[o | (addr & 0xFFFu)];
            hw.data_driven = 1;
        }
        hw_cart_cpu_read_snoop(addr, hw.data_bus);
        hw.data_bus = apply_overrides(addr, hw.data_bus);
    } else if (addr < 0x2000) {
        hw.data_bus = hw.ram[addr & 0x7FF];
        hw.data_driven = 1;
    } else if (addr < 0x4000) {
        hw.data_bus = ppu_read(addr);
        hw.data_driven = 1;
    } else if (addr >= 0x4020) {
        uint8_t candidate = hw.data_bus;
        if (hw_cart_cpu_read(addr, candidate)) {
            hw.data_bus = candidate;
            hw.data_driven = 1;
        }
    }

    // The CPU's internal registers answer while the CPU itself addresses
    // $4000-$401F, selected by the low bits of whatever address is read (a
    // DMA read elsewhere hits them too), except reads of the picture unit.
    if ((hw.cpu_addr & 0xFFE0) == 0x4000 && (uint16_t)(addr - 0x2000) >= 0x2000) {
        unsigned reg = addr & 0x1F;
        if (reg == 0x15) {
            uint8_t v = apu_read_status();
            trace_access(addr, v, false);
            return v;
        }
        if (reg == 0x16 || reg == 0x17) {
            int port = (int)(reg - 0x16);
            uint8_t b = apu_read_controller(port);
            if (hw_zapper.port == port + 1) {
                b = (uint8_t)((hw_zapper.trigger ? 0x10 : 0) | (hw_zapper.counter >= hw_zapper.light_until ? 0x08 : 0));
            }
            if (hw_oam_dma_active() && hw.data_driven) {
                trace_access(addr, hw.data_bus, false);
                return hw.data_bus;
            }
            hw.data_bus = (uint8_t)(b | (hw.data_bus & 0xE0));
        }
    }
    hw.internal_bus = hw.data_bus;
    trace_access(addr, hw.data_bus, false);
    return hw.data_bus;
}

uint8_t hw_read_rom(uint16_t addr, uint8_t value) {
    hw_cart_cpu_read_snoop(addr, value);
    value = apply_overrides(addr, value);
    hw.data_driven = 1;
    hw.internal_bus = hw.data_bus = value;
    trace_access(addr, value, false);
    return value;
}

static void hw_bus_write(uint16_t addr, uint8_t value) {
    trace_access(addr, value, true);
    // The MMC5 watches the CPU's writes to the picture and audio registers.
    if (addr <= 0x401F && hw_cart.mapper == 5) hw_cart_cpu_write(addr, value);
    if (addr < 0x2000) {
        unsigned i = addr & 0x7FF;
        if (hw_code_watch[i] && hw.ram[i] != value) hw_code_write(i, value);
        hw.ram[i] = value;
    } else if (addr < 0x4000) {
        ppu_write(addr, value);
    } else if (addr <= 0x4017) {
        apu_write(addr, value);
    } else if (addr >= 0x4020) {
        hw_cart_cpu_write(addr, value);
    }
    hw.data_bus = hw.internal_bus = value;
}

void hw_write(uint16_t addr, uint8_t value) {
    if (hw_isolated) {
        // Device writes are counted; RAM and the board's RAM window are not.
        bool device;
        if (hw_cart.mapper == 20) {
            device = (addr >= 0x2000 && addr < 0x6000) || addr >= 0xE000;
        } else {
            device = (addr >= 0x2000 && addr < 0x6000) || addr >= 0x8000;
        }
        if (device) hw_isolated_io_writes += 1;
    }
    hw_bus_write(addr, value);
}
