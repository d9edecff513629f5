// Irem ASIC boards: G-101 (32) and H3001 (65, with a 16-bit cycle IRQ).
#pragma once
#include <cstdint>

void irem_g101_write(uint16_t addr, uint8_t value);
void irem_g101_apply();
void irem_h3001_write(uint16_t addr, uint8_t value);
void irem_h3001_apply();
void irem_h3001_clock();
// Power-on of boards 32 and 65.
void irem_reset();
