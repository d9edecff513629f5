// This build carries no RAM views: every query finds none and RAM code runs
// on the interpreter.
#include "runtime/core/ramview.h"
#include "runtime/core/clock.h"

uint64_t cyc_ramview_stats[7];
uint8_t cyc_ram_code_dirty;

void cyc_ramview_power_on() {
    for (uint64_t &s : cyc_ramview_stats) s = 0;
    cyc_ram_code_dirty = 0;
    hw_code_write = no_code_write;
}

uint32_t cyc_ramview_count() { return 0; }

int cyc_ramview_find(uint16_t) { return -1; }

void cyc_ramview_run(int) {}

void cyc_ramview_interp(uint16_t) {}

void cyc_ramview_frame_end() {}

size_t cyc_ramview_validity_size() { return 0; }

void cyc_ramview_validity_get(void *) {}

void cyc_ramview_validity_set(const void *) {}

void cyc_ramview_revalidate() { cyc_ram_code_dirty = 0; }
