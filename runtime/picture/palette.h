// NTSC palette: the 512 combinations of 6-bit colour number and three
// emphasis bits as 0xAARRGGBB, decoded from a simulated composite signal.
#pragma once
#include <cstdint>

// Entry i: colour i & 0x3F with emphasis i >> 6, as stored in hw_frame_index.
extern uint32_t hw_palette_argb[512];

void hw_palette_init();
