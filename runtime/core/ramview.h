// Compiled views of code that runs from RAM: a view runs only while RAM
// still holds the bytes it was compiled from.
#pragma once
#include <cstddef>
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

// The views' validity states, for snapshots (size 0 while there are none).
size_t cyc_ramview_validity_size();
void cyc_ramview_validity_get(void *dst);
void cyc_ramview_validity_set(const void *src);
// After a save-state load: every usable view must be validated again.
void cyc_ramview_revalidate();
