// Puts a public test image into the whole machine: loaded, powered on under
// the region's timing (NTSC unless given) with the given CPU/picture phase,
// the run loop ready, then `frames` frames run. False when the image is
// refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/picture/ppu.h"

#include "runtime/cart/rom_loader.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"

inline bool cyc_test_boot(const std::vector<uint8_t> &rom, uint8_t phase = 0, int frames = 0,
                          unsigned region = 0) {
    if (!cyc_load_ines(rom.data(), rom.size())) return false;
    cyc_set_region(region);
    cyc_power_on(phase);
    cyc_run_power_on();
    for (int f = 0; f < frames; f++) cyc_run_frame();
    return true;
}

inline uint64_t cyc_test_fnv(uint64_t h, const void *p, size_t n) {
    const uint8_t *b = (const uint8_t *)p;
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// Everything the CPU side and a host can see of the machine: the picture
// and its line records, the picture and audio records, the bus record whole (RAM, the count and
// tick, what the last cycle left on the bus) with the PAL phase, the CPU,
// sprite memory and the cartridge record past its buffer pointers.
inline uint64_t cyc_test_machine_hash() {
    uint64_t h = cyc_test_fnv(0xCBF29CE484222325ull, cyc_frame_index(), 256 * 240 * sizeof(uint16_t));
    h = cyc_test_fnv(h, hw_frame_lines, sizeof hw_frame_lines);
    h = ppu_state_hash(h);
    h = cyc_test_fnv(h, ppu.oam, sizeof ppu.oam);
    h = apu_state_hash(h);
    h = cyc_test_fnv(h, &hw, sizeof hw);
    h = cyc_test_fnv(h, &hw_region_timing, sizeof hw_region_timing);
    cyc_cpu_status s;
    memset(&s, 0, sizeof s);  // the record has a padding byte
    cyc_cpu_state(&s);
    h = cyc_test_fnv(h, &s, sizeof s);
    const size_t from = offsetof(hw_cart_state, chr_data) + sizeof hw_cart.chr_data;
    return cyc_test_fnv(h, (const uint8_t *)&hw_cart + from, sizeof hw_cart - from);
}
