// Jaleco SS88006 (board 18): nibble-wide bank registers and a counter of
// 4, 8, 12 or 16 bits.
#pragma once
#include <cstdint>

void jaleco_write(uint16_t addr, uint8_t value);
void jaleco_apply();
void jaleco_clock();
