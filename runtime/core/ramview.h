// Compiled views of code that runs from RAM: a view runs only while RAM
// still holds the bytes it was compiled from.
#pragma once
#include <cstdint>

// [0] cycles in views, [1] view runs, [2] validations passed, [3] failed,
// [4] valid views invalidated by a write, [5] runs during which a watched
// byte changed, [6] interpreted instructions at RAM code addresses.
extern uint64_t cyc_ramview_stats[7];
extern uint8_t cyc_ram_code_dirty;

void cyc_ramview_power_on();
uint32_t cyc_ramview_count();
int cyc_ramview_find(uint16_t pc);
void cyc_ramview_run(int view);
void cyc_ramview_interp(uint16_t pc);
void cyc_ramview_frame_end();
