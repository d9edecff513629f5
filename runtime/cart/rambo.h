// Tengen RAMBO-1 (board 64) and its CHR-A17 nametable variant (158): an
// MMC3-like register file with a counter clocked by A12 or every fourth
// CPU cycle.
#pragma once
#include <cstdint>

void rambo_write(uint16_t addr, uint8_t value);
void rambo_apply();
void rambo_ppu_addr(uint16_t addr);
void rambo_clock();
// Board 158: nametable A10 from CHR A17 of the pattern slot.
uint32_t rambo_nt_a10(uint16_t addr);
