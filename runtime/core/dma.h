// The sprite DMA ($4014) and the sample channel's DMA. Both steal whole CPU
// read cycles and follow the audio unit's get/put alternation; their state
// lives in the audio unit's record.
#pragma once
#include <cstdint>

// True when the pending CPU cycle is a read and a DMA wants it.
bool dma_wants_cycle();
// The DMA's own bus access in a stolen cycle.
void dma_cycle();
// End of every CPU cycle and of every stolen cycle.
void dma_end_of_cycle();
// Sprite DMA is running.
bool hw_oam_dma_active();
