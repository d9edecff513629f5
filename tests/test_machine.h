// Puts a public test image into the whole machine: loaded, powered on under
// NTSC timing with the given CPU/picture phase, the run loop ready, then
// `frames` frames run. False when the image is refused.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/cart/rom_loader.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"

inline bool cyc_test_boot(const std::vector<uint8_t> &rom, uint8_t phase = 0, int frames = 0) {
    if (!cyc_load_ines(rom.data(), rom.size())) return false;
    cyc_set_region(0);
    cyc_power_on(phase);
    cyc_run_power_on();
    for (int f = 0; f < frames; f++) cyc_run_frame();
    return true;
}
