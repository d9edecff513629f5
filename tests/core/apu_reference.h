// A plain per-cycle model of the audio unit (steps 1-11 of one CPU cycle,
// mixing included) that works on the same records as apu_cycle.
#pragma once
#include <cstdint>

void apu_reference_cycle();
// Levels of pulse 1, pulse 2, triangle, noise and the sample channel.
void apu_reference_levels(uint8_t out[5]);
