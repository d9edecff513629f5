// Power-on and the machine interface for hosts and mods.
#include "runtime/core/machine.h"

#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/interp.h"
#include "runtime/picture/palette.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/ring.h"
#include "runtime/services/trace.h"

hw_zapper_state hw_zapper = {0, 0, -1, -1, 0, 0, {0, 0}};
int cyc_ram_init;

// Region the next power-on takes: 0 NTSC, 1 PAL.
static uint32_t region_request;
static bool palette_built;
static uint32_t frame_argb[256 * 240];

static void zapper_detach() {
    std::memset(&hw_zapper, 0, sizeof hw_zapper);
    hw_zapper.x = -1;
    hw_zapper.y = -1;
}

// Not from a hook the CPU calls inside an instruction: the rest of it would
// run on a machine powered on under it.
void cyc_power_on(uint8_t phase) {
    if (cyc_cpu_refuse_inside("machine", "cyc_power_on")) return;
    if (!palette_built) {
        hw_palette_init();
        palette_built = true;
    }
    std::memset(&hw, 0, sizeof hw);
    std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
    std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
    hw_region_timing.pal = (uint8_t)region_request;
    hw_region_timing.phase = region_request ? (uint8_t)(phase % 5) : 0;
    zapper_detach();
    hw.align = phase & 3;
    cyc_trace_hash = 0;
    cyc_trace_cycle = 0;
    cyc_ring_reset();

    // The power-on RAM contents: $F0/$0F in pairs, inverted every 16 bytes.
    if (cyc_ram_init == 1) {
        std::memset(hw.ram, 0x00, sizeof hw.ram);
    } else if (cyc_ram_init == 2) {
        std::memset(hw.ram, 0xFF, sizeof hw.ram);
    } else {
        for (unsigned i = 0; i < sizeof hw.ram; ++i) hw.ram[i] = (((i >> 1) ^ (i >> 4)) & 1) ? 0x0F : 0xF0;
    }

    hw_cart_power_on();
    ppu_power_on();
    apu_power_on();
    hw_frame_done = 0;
    hw_dma_stalls = 0;

    // Power-on lands inside tick 0: only the half-dot the phase puts there
    // and the audio cycle run; no dot, no board clock, no cycle counted.
    bool half = hw_region_timing.pal ? hw_region_timing.phase == 2 : hw.align == 2;
    if (half) ppu_half_dot();
    apu_cycle();
    hw.tick = 1;
}

bool cyc_set_region(unsigned region) {
    if (region > 1) return false;
    if (region == 1 && cyc_is_fds()) return false;
    region_request = region;
    return true;
}

int cyc_region() { return hw_region_timing.pal; }

int cyc_cart_region() { return (hw_cart.header.nes2 != 0 && hw_cart.header.timing == 1) ? 1 : 0; }

double cyc_cpu_hz() { return hw_region_timing.pal ? 1662607.03125 : 1789772.6666666667; }

double cyc_frame_seconds() { return hw_region_timing.pal ? 0.019997208826311463 : 0.016639267339780495; }

bool cyc_extra_scanlines_supported() { return hw_caps().extra_scanlines; }

bool cyc_set_extra_scanlines(unsigned n) {
    if (n > 262) return false;
    if (n != 0 && !cyc_extra_scanlines_supported()) return false;
    hw_extra_timing.scanlines = (uint16_t)n;
    return true;
}

int cyc_extra_scanlines() { return hw_extra_timing.scanlines; }

bool cyc_zapper_attach(unsigned port) {
    if (port <= 2) {
        zapper_detach();
        hw_zapper.port = (uint8_t)port;
    }
    return port < 3;
}

void cyc_set_zapper(int x, int y, uint8_t trigger) {
    if (x >= 0 && x < 256 && y >= 0 && y < 240) {
        hw_zapper.x = (int16_t)x;
        hw_zapper.y = (int16_t)y;
    } else {
        hw_zapper.x = -1;
        hw_zapper.y = -1;
    }
    // Stored as 0 or 1 so that every saved state can be loaded back.
    hw_zapper.trigger = trigger ? 1 : 0;
}

void cyc_zapper_state(cyc_zapper_status *out) {
    out->port = hw_zapper.port;
    out->x = hw_zapper.x;
    out->y = hw_zapper.y;
    out->trigger = hw_zapper.trigger != 0;
    out->light_sensed = hw_zapper.counter < hw_zapper.light_until;
}

void hw_zapper_pixel(int px, int py, uint16_t pixel) {
    if (hw_zapper.port == 0 || hw_zapper.x < 0) return;
    int dx = px - hw_zapper.x;
    int dy = py - hw_zapper.y;
    if (dx > 4 || dx < -4 || dy > 4 || dy < -4) return;
    uint32_t c = hw_palette_argb[pixel & 0x1FF];
    uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // The photodiode sees a bright pixel for about 20 scanlines of dots.
    if (77 * r + 150 * g + 29 * b >= 21760) hw_zapper.light_until = hw_zapper.counter + 6820;
}

bool cyc_debug_peek(uint16_t addr, uint8_t *out) {
    if (addr < 0x2000) {
        *out = hw.ram[addr & 0x7FF];
        return true;
    }
    if (addr >= 0x8000) {
        uint32_t o = hw_cart.prg_off[(addr >> 12) & 7];
        if (o & HW_PRG_OPEN_BUS) return false;
        *out = (o & HW_PRG_WRAM) ? hw_cart.wram[(o | (addr & 0xFFFu)) & 0x1FFFFu] : hw_cart.prg_data[o | (addr & 0xFFFu)];
        return true;
    }
    if (addr >= 0x6000 && hw_cart.wram_enabled && hw_cart.wram_size) {
        if (hw_caps().disk_ram) {
            *out = hw_cart.wram[addr - 0x6000];
        } else {
            *out = hw_cart.wram[((addr & 0x1FFFu) + hw_cart.wram_bank) % hw_cart.wram_size];
        }
        return true;
    }
    return false;
}

uint8_t *cyc_cpu_ram() { return hw.ram; }

void cyc_set_controller(int port, uint8_t buttons) { hw_set_controller(port & 1, buttons); }

uint64_t cyc_cycle_count() { return hw.cycles; }

const uint16_t *cyc_frame_index() { return hw_frame_index; }

const uint32_t *cyc_frame_argb() {
    for (unsigned i = 0; i < 256 * 240; ++i) frame_argb[i] = hw_palette_argb[hw_frame_index[i] & 0x1FF];
    return frame_argb;
}

bool cyc_audio_enable(int rate) {
    // A refused rate (above the CPU rate) reports false like a rate of 0.
    return apu_audio_enable(rate > 0, rate);
}

size_t cyc_audio_read(int16_t *dst, size_t max) { return apu_audio_read(dst, max); }

void cyc_set_console(int model) { apu_set_console(model); }

int cyc_console() { return apu_console(); }

const char *cyc_console_name(int model) {
    if (model == 1) return "nes";
    if (model == 2) return "famicom";
    return "default";
}
