// Function hook sites: generated routine entries at which plugins run
// before the routine's first instruction.
#pragma once
#include <cstdint>

// The run loop consults the sites only while this is set.
extern bool cyc_hooks_armed;
// Stop request to the compiled-code and RAM-view loops.
extern bool cyc_hook_hit;
// Address whose sites already ran for the next instruction; -1 none.
extern int cyc_hook_passed;

bool cyc_hooks_due(uint16_t pc);
void cyc_hooks_fire(uint16_t pc);
void cyc_hooks_frame_end();
