// MMC1 (board 1) and MMC1A (board 155) with the SxROM variants.
#pragma once
#include <cstdint>

// Serial register write, $8000-$FFFF.
void mmc1_write(uint16_t addr, uint8_t value);
// Recomputes every map from the registers.
void mmc1_apply();
// Power-on layout.
void mmc1_reset();
// Picture-bus address watch: a change of A12 re-selects the CHR register that
// drives the PRG outer bank and the work-RAM lines.
void mmc1_ppu_addr(uint16_t addr);
// True when the picture unit's A12 selects between CHR registers that drive
// different PRG or work-RAM lines, so that the CPU's view of memory follows
// the picture fetches.
bool mmc1_a12_reaches_cpu();
