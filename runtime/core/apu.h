// The audio unit of the CPU chip: two pulses, triangle, noise, the sample
// channel (DMC), the frame counter and its interrupt, the $4015 status
// register and both controller ports. The record also carries the state of
// the sprite and sample DMA units (dma.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/record_fields.h"

// A controller byte, 1 = pressed.
typedef uint8_t cyc_buttons;
enum : uint8_t {
    CYC_BUTTON_RIGHT = 0x01,
    CYC_BUTTON_LEFT = 0x02,
    CYC_BUTTON_DOWN = 0x04,
    CYC_BUTTON_UP = 0x08,
    CYC_BUTTON_START = 0x10,
    CYC_BUTTON_SELECT = 0x20,
    CYC_BUTTON_B = 0x40,
    CYC_BUTTON_A = 0x80,
};

// One length unit: pulse 1, pulse 2, triangle, noise.
struct apu_length_unit {
    uint8_t counter;
    uint8_t halt;
    uint8_t reload_pending;
    uint8_t reload_value;
    uint8_t enabled;
};
static_assert(sizeof(apu_length_unit) == 5, "length unit layout");

struct apu_pulse_state {
    uint16_t period;  // 11 bits used
    uint16_t timer;
    uint8_t step;     // sequencer position 0-7
    uint8_t env_start;
    uint8_t env_divider;
    uint8_t env_decay;
    uint8_t sweep_divider;
    uint8_t sweep_reload;
};
static_assert(sizeof(apu_pulse_state) == 10, "pulse layout");

struct apu_triangle_state {
    uint16_t period;
    uint16_t timer;
    uint8_t step;  // 0-31
    uint8_t linear_counter;
    uint8_t linear_reload;
    uint8_t output;  // 0-15
};
static_assert(sizeof(apu_triangle_state) == 8, "triangle layout");

struct apu_noise_state {
    uint16_t period;  // CPU cycles
    uint16_t timer;
    uint16_t lfsr;  // 15 bits used
    uint8_t env_start;
    uint8_t env_divider;
    uint8_t env_decay;
};
static_assert(sizeof(apu_noise_state) == 10, "noise layout");

struct apu_state {
    // Frame counter.
    uint8_t put;  // 1: this CPU cycle is a put cycle, 0: a get cycle
    uint8_t five_step;
    uint8_t irq_inhibit;
    int8_t reset_delay;  // cycles until the frame counter restarts; -1 none
    uint16_t counter;
    uint8_t quarter;
    uint8_t half;
    uint8_t frame_irq;
    uint8_t frame_irq_clear;
    uint8_t frame_irq_out;
    apu_length_unit len[4];
    uint8_t reg[16];  // last writes to $4000-$400F
    // Sample channel.
    uint8_t dmc_irq_enable;
    uint8_t dmc_loop;
    uint8_t dmc_irq;
    uint16_t dmc_rate;
    uint16_t dmc_timer;
    uint8_t dmc_level;
    uint16_t dmc_sample_addr;
    uint16_t dmc_sample_len;
    uint16_t dmc_bytes;
    uint16_t dmc_addr;
    uint8_t dmc_buffer;
    uint8_t dmc_shifter;
    uint8_t dmc_have_buffer;
    uint8_t dmc_out_silent;
    uint8_t dmc_bits;
    uint8_t dmc_silent;
    uint8_t dmc_playing;
    uint8_t dmc_enable;
    uint8_t dmc_enable_delay;
    uint8_t dmc_start_delay;
    // DMA units.
    uint8_t dmc_dma_cooldown;
    uint8_t implicit_abort;
    uint8_t implicit_abort_armed;
    uint8_t dmc_dma;
    uint8_t dmc_dma_halt;
    uint8_t oam_dma;
    uint8_t oam_dma_first;
    uint8_t oam_dma_halt;
    uint8_t oam_dma_aligned;
    uint8_t oam_dma_page;
    uint8_t oam_dma_index;
    uint8_t oam_dma_value;
    // Controller ports.
    uint8_t strobe;
    uint8_t strobed;
    uint8_t shift[2];
    uint8_t shift_delay[2];
    uint8_t buttons[2];
    // Channel state, saved with the record but neither hashed nor dumped.
    apu_pulse_state pulse[2];
    apu_triangle_state triangle;
    apu_noise_state noise;
};
static_assert(offsetof(apu_state, counter) == 4, "apu_state layout");
static_assert(offsetof(apu_state, len) == 11, "apu_state layout");
static_assert(offsetof(apu_state, reg) == 31, "apu_state layout");
static_assert(offsetof(apu_state, dmc_rate) == 50, "apu_state layout");
static_assert(offsetof(apu_state, dmc_sample_addr) == 56, "apu_state layout");
static_assert(offsetof(apu_state, dmc_buffer) == 64, "apu_state layout");
static_assert(offsetof(apu_state, dmc_dma_cooldown) == 74, "apu_state layout");
static_assert(offsetof(apu_state, buttons) == 92, "apu_state layout");
static_assert(offsetof(apu_state, pulse) == 94, "apu_state layout");
static_assert(offsetof(apu_state, triangle) == 114, "apu_state layout");
static_assert(offsetof(apu_state, noise) == 122, "apu_state layout");
static_assert(sizeof(apu_state) == 132, "apu_state is saved whole");

extern apu_state apu;

// One named field of apu_state: the hash and the dump walk these rows.
using apu_field = cyc_record_field;
enum { APU_FIELD_COUNT = 49 };
extern const apu_field apu_fields[APU_FIELD_COUNT];

// Published 2A03 tables.
extern const uint8_t length_table[32];
extern const uint16_t noise_period_table[16];
extern const uint16_t noise_period_table_pal[16];
extern const uint16_t dmc_rate_table[16];
extern const uint16_t dmc_rate_table_pal[16];

// Register access from the bus.
void apu_write(uint16_t addr, uint8_t value);
uint8_t apu_read_status();
uint8_t apu_read_controller(int port);

// Host input: the controller byte of a port (port & 1).
void hw_set_controller(int port, uint8_t buttons);

// Clock entry points.
void apu_cycle();

// Deferred channel work. While the run loop lets the picture unit lag, the
// channel timers and the mixer depend only on state that changes at a few
// known points (register writes, frame-counter clocks, the sample channel's
// output step), and nothing reads their results in between. The cycles'
// channel work is then owed and run in one loop right before such a point,
// with the same results. Only the clock starts and ends a deferral.
void apu_defer_begin();
void apu_defer_end();
// Runs the owed channel work now.
void apu_defer_run();
extern uint32_t apu_owed;
inline void apu_defer_flush() {
    if (apu_owed) apu_defer_run();
}
// Quiet cycles: how many upcoming apu_cycle calls do nothing but count
// (the frame counter inside a gap between its steps, the sample timer short
// of expiring, nothing pending, no DMA, the channel work owed), 0 when the
// next may do more; and the effect of n such calls at once.
uint32_t apu_quiet_cycles();
void apu_quiet_settle(uint32_t n);
void apu_sample_irq();
void apu_power_on();

// The raw record and its size, for save states and snapshots.
void *apu_state_ptr(size_t *size);
// True when a record from outside holds only values the unit can reach in
// its flags, phases, delays and table positions; a get/put phase other than
// 0 or 1 would leave DMA waiting for a get cycle that never comes.
bool apu_record_valid(const apu_state &rec);
uint64_t apu_state_hash(uint64_t seed);
void apu_state_dump(FILE *file);

// Audio model: 0 automatic, 1 NES, 2 Famicom (held by the audio output).
int apu_console();
void apu_set_console(int model);

// Levels of pulse 1, pulse 2, triangle, noise and the sample channel.
void apu_channel_levels(uint8_t out[5]);
bool apu_irq_output();
uint16_t apu_noise_lfsr();

// Test and host interface.
struct apu_dmc_debug_state {
    uint16_t dmc_addr;
    uint16_t dmc_bytes;
    uint16_t dmc_timer;
    uint8_t dmc_buffer;
    uint8_t dmc_have_buffer;
    uint8_t dmc_shifter;
    uint8_t dmc_bits;
    uint8_t dmc_out_silent;
    uint8_t dmc_playing;
    uint8_t dmc_enable;
    uint8_t dmc_dma;
};
void apu_debug_set_dmc_timer(uint16_t value);
void apu_debug_set_noise(uint16_t lfsr, uint16_t timer);
void apu_debug_dmc(apu_dmc_debug_state *out);
