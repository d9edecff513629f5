// Audio output: the channel levels and the cartridge's expansion sound are
// mixed every CPU cycle, box-averaged over each output sample, filtered like
// the NES or Famicom audio path and queued as signed 16-bit mono samples in a
// ring the host drains.
#pragma once
#include <cstddef>
#include <cstdint>
#include "runtime/core/apu.h"

enum { AUDIO_RING_SLOTS = 32768, AUDIO_RING_MASK = AUDIO_RING_SLOTS - 1 };
enum : uint32_t { RUN_NONE = 0xFFFFFFFFu };

struct apu_audio_state {
    uint8_t enabled;  // output on: envelopes, sweeps, timers and mixing run
    int32_t model;    // 1 NES, 2 Famicom: the filter chain heard
    double cycles_per_sample;
    double cycle_acc;
    double level_sum;
    uint32_t count;
    // Cycles of one mixer level not yet added to the average: the level,
    // its mixer indices (run_key, or RUN_NONE while every cycle is added on
    // its own), the cycles left up to and including the one that completes
    // the next sample, and that count when the pending cycles began (the
    // difference is the number of pending cycles).
    double run_level;
    uint32_t run_key;
    uint32_t until_sample;
    uint32_t run_mark;
    uint8_t sum_exact;  // the level sum holds no nonzero expansion level yet
    // Filter memory.
    double hp1_x, hp1_y;
    double hp2_x, hp2_y;
    double lp;
    double fc_x, fc_y;
    // Filter coefficients.
    double a90, a440, a14k, a37;
    // Sample ring: at most AUDIO_RING_SLOTS - 1 samples are held.
    uint16_t write;
    uint16_t read;
    int16_t ring[AUDIO_RING_SLOTS];
    // Mixer tables.
    float pulse_table[31];
    float tnd_table[203];
};

extern apu_audio_state audio;

bool apu_audio_enable(bool on, int rate);
size_t apu_audio_read(int16_t *dst, size_t max);
// Number of samples waiting in the ring.
size_t apu_audio_queued();
// Adds the cycles mixed so far to count, cycle accumulator and level sum.
void apu_audio_settle();
// Runs one value through the filters into the ring as one averaged sample.
void apu_debug_emit(double x);
// One CPU cycle of mixing (from the audio unit while output is on):
// levels of pulse 1, pulse 2, triangle, noise, sample channel.
void apu_audio_cycle(const uint8_t levels[5]);
// The same from the mixer indices: pulse 1 + pulse 2 (0-30) and
// 3 x triangle + 2 x noise + sample channel (0-202).
void apu_audio_mix(unsigned pulses, unsigned tnd);
// The same as that many calls of apu_audio_mix with these indices.
void apu_audio_mix_run(unsigned pulses, unsigned tnd, uint32_t cycles);
