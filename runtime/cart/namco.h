// Namco boards: Namco 163 (19) with its counter, nametable banks and sound
// RAM port, Namco 175/340 (210) and Namco 109 (76). The Namco 118 family
// (88, 95, 154, 206) shares the MMC3 register file (mmc3.h).
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

// $8000-$FFFF of boards 19 and 210.
void namco_write(uint16_t addr, uint8_t value);
void namco_apply();
// Board 19, $4800-$5FFF: the sound-RAM port and the counter.
void namco_low_write(uint16_t addr, uint8_t value);
cart_read_result namco_low_read(uint16_t addr, uint8_t& value);
// Board 19, $6000-$7FFF: work RAM behind the protect register.
void namco163_wram_write(uint16_t addr, uint8_t value);
void namco163_clock();
// Board 19 nametables: console RAM page or a CHR ROM page.
uint32_t namco163_nt_a10(uint16_t addr);
bool namco163_nt_read(uint16_t addr, uint8_t& value);
bool namco163_nt_write(uint16_t addr);
// Board 76, $8000-$FFFF.
void namco109_write(uint16_t addr, uint8_t value);
// Power-on of boards 19, 210 and 76.
void namco_reset();
