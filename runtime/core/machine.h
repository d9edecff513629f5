// Power-on and the machine interface: region, extra scanlines, light gun,
// side-effect-free peek, RAM access, frames and audio for hosts.
#pragma once
#include <cstddef>
#include <cstdint>

struct hw_zapper_state {
    uint64_t counter;      // picture dots counted while a gun is attached
    uint64_t light_until;  // light is sensed while counter < light_until
    int16_t x;             // aim column 0-255; -1 = not aimed
    int16_t y;             // aim row 0-239; -1 = not aimed
    uint8_t port;          // 0 none, 1 the $4016 port, 2 the $4017 port
    uint8_t trigger;       // 1 while the trigger is held
    uint8_t pad0[2];       // the saved record is 24 bytes, the rest zero
};
static_assert(offsetof(hw_zapper_state, light_until) == 8, "hw_zapper_state layout");
static_assert(offsetof(hw_zapper_state, x) == 16, "hw_zapper_state layout");
static_assert(offsetof(hw_zapper_state, y) == 18, "hw_zapper_state layout");
static_assert(offsetof(hw_zapper_state, port) == 20, "hw_zapper_state layout");
static_assert(offsetof(hw_zapper_state, trigger) == 21, "hw_zapper_state layout");
static_assert(sizeof(hw_zapper_state) == 24, "hw_zapper_state is saved whole");

extern hw_zapper_state hw_zapper;

struct cyc_zapper_status {
    int port;
    int x;
    int y;
    bool trigger;
    bool light_sensed;
};

// How power-on fills CPU RAM: 1 all $00, 2 all $FF, else the fixed pattern.
extern int cyc_ram_init;

// The 256x240 frame as 0xAARRGGBB, rebuilt by each cyc_frame_argb.
typedef uint32_t cyc_argb_frame[256 * 240];

// Does nothing but print a line from a hook the CPU calls inside an
// instruction; so does cyc_run_power_on.
void cyc_power_on(uint8_t phase);
bool cyc_set_region(unsigned region);
int cyc_region();
int cyc_cart_region();
double cyc_cpu_hz();
double cyc_frame_seconds();

bool cyc_extra_scanlines_supported();
bool cyc_set_extra_scanlines(unsigned n);
int cyc_extra_scanlines();

bool cyc_zapper_attach(unsigned port);
void cyc_set_zapper(int x, int y, uint8_t trigger);
void cyc_zapper_state(cyc_zapper_status *out);
void hw_zapper_pixel(int px, int py, uint16_t pixel);

bool cyc_debug_peek(uint16_t addr, uint8_t *out);
uint8_t *cyc_cpu_ram();
void cyc_set_controller(int port, uint8_t buttons);
uint64_t cyc_cycle_count();
const uint16_t *cyc_frame_index();
const uint32_t *cyc_frame_argb();

bool cyc_audio_enable(int rate);
size_t cyc_audio_read(int16_t *dst, size_t max);
void cyc_set_console(int model);
int cyc_console();
const char *cyc_console_name(int model);
