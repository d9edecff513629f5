// Fake clock, bus globals and cartridge picture side for the picture-unit tests.
#include "tests/picture/ppu_fakes.h"

#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_ppu.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu.h"


uint8_t fake_chr[8192];
uint32_t fake_watch_count;
uint16_t fake_watch_last;

void hw_zapper_pixel(int, int, uint16_t) {}
void cyc_render_background_output(uint32_t, uint8_t, bool) {}

// Pattern reads ignore the bank offsets and wrap into the 8 KB fake array.
uint8_t hw_cart_chr_read(uint16_t addr) { return fake_chr[addr & 0x1FFF]; }
void hw_cart_ppu_data_read() {}
// Bits 10-12 pick one of eight 1 KB bank offsets; the low ten bits index within that bank.
uint32_t hw_cart_chr_slot_index(uint16_t addr) {
    return hw_cart_chr_wrap(hw_cart.chr_off[(addr >> 10) & 7] | (addr & 0x3FFu));
}
void hw_cart_ppu_rd(bool) {}
void hw_cart_ppu_addr_watched(uint16_t addr) {
    fake_watch_count++;
    fake_watch_last = addr;
}
uint32_t hw_cart_nt_a10(uint16_t) { return 0; }
bool hw_cart_nt_read(uint16_t, bool, uint8_t &) { return false; }
bool hw_cart_nt_write(uint16_t, uint8_t) { return false; }
// Mirroring 0 moves A11 down to A10, so $2400 shares with $2000 and $2800 lands at $400. Any other
// value keeps A10.
uint32_t hw_cart_nt_index(uint16_t addr) {
    uint32_t a10 = hw_cart.mirroring == 0 ? (addr >> 1) & 0x400 : addr & 0x400;
    return a10 | (addr & 0x3FF);
}

// Advances one tick and places the picture unit's work on it. NTSC: with align 2, tick 0 gives
// phase 2 (half dot) and tick 2 gives phase 0 (dot), so a cycle's 12 ticks hold three whole dots.
// PAL uses a five-tick phase instead.
static void run_tick(int t) {
    hw.tick = (uint8_t)(t + 1);
    if (hw_region_timing.pal) {
        int p = (t + hw_region_timing.phase) % 5;
        if (p == 0) ppu_dot();
        if (p == 2) ppu_half_dot();
    } else {
        int p = (t + hw.align) & 3;
        if (p == 2) ppu_half_dot();
        if (p == 0) ppu_dot();
    }
}

// On PAL, a request for 7 ticks runs 9.
void hw_clock_run_ticks(int n) {
    if (hw_isolated || n <= 0) return;
    if (hw_region_timing.pal && n == 7) n = 9;
    for (int i = 0; i < n; i++) run_tick(hw.tick);
}

// Runs the ticks left from the previous cycle (12 on NTSC, 16 on PAL), so the access sees every
// earlier dot. PAL phase then moves on by one, modulo 5.
static void cycle_start() {
    int end = hw_region_timing.pal ? 16 : 12;
    while (hw.tick < end) run_tick(hw.tick);
    if (hw_region_timing.pal) hw_region_timing.phase = (uint8_t)((hw_region_timing.phase + 1) % 5);
    hw.tick = 0;
}

// The cycle's first tick runs after the access, which leaves hw.tick at 1 for the next
// cycle_start.
static void cycle_finish() {
    hw.cycles++;
    run_tick(hw.tick);
}

void fake_power_on(uint8_t align, bool pal) {
    memset(&hw, 0, sizeof hw);
    memset(&hw_region_timing, 0, sizeof hw_region_timing);
    memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
    memset(&hw_zapper, 0, sizeof hw_zapper);
    memset(fake_chr, 0, sizeof fake_chr);
    hw.align = align & 3;
    hw.tick = 0;
    hw_region_timing.pal = pal;
    memset(&hw_cart, 0, sizeof hw_cart);
    // Identity bank layout: bank i starts at i KB of writable CHR RAM.
    hw_cart.chr_data = fake_chr;
    hw_cart.chr_size = 8192;
    hw_cart.chr_pages = 8;
    hw_cart.chr_is_ram = 1;
    hw_cart.chr_ram_size = 8192;
    for (int i = 0; i < 8; i++) {
        hw_cart.chr_off[i] = (uint32_t)i * 1024;
        hw_cart.chr_writable[i] = 1;
    }
    hw_cart.mirroring = 1;
    hw_frame_done = hw_frame_end_hit = hw_observe_hit = 0;
    hw_observe_line = -1;
    hw_isolated = 0;
    fake_watch_count = 0;
    ppu_power_on();
    // One tick has run in the power-on cycle, as after any cycle's finish.
    hw.tick = 1;
}

uint8_t fake_cpu_read(uint16_t addr) {
    cycle_start();
    uint8_t v = ppu_read(addr);
    hw.data_bus = v;
    cycle_finish();
    return v;
}

void fake_cpu_write(uint16_t addr, uint8_t value) {
    cycle_start();
    ppu_write(addr, value);
    hw.data_bus = value;
    cycle_finish();
}

void fake_cpu_idle(int cycles) {
    for (int i = 0; i < cycles; i++) {
        cycle_start();
        cycle_finish();
    }
}

void fake_dots(long n) {
    for (long i = 0; i < n; i++) {
        ppu_dot();
        ppu_half_dot();
    }
}

// If the unit already stands at (line, dot), no dot runs.
void fake_run_to(int line, int dot) {
    while (!(ppu.scanline == line && ppu.dot == dot)) {
        ppu_dot();
        ppu_half_dot();
    }
}

// High byte first, then low.
void fake_set_ppu_addr(uint16_t addr) {
    fake_cpu_write(0x2006, (uint8_t)(addr >> 8));
    fake_cpu_write(0x2006, (uint8_t)addr);
    fake_cpu_idle(4);
}
