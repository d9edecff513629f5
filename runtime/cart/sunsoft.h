// Sunsoft ASIC boards: Sunsoft-3 (67), Sunsoft-4 (68) with CHR-ROM
// nametables, and FME-7 / 5B (69) with its cycle IRQ. The 5B sound registers
// are decoded and stored here.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

void fme7_write(uint16_t addr, uint8_t value);
void fme7_apply();
// $6000-$7FFF: a PRG ROM bank or the work RAM, by the $6000 register.
cart_read_result fme7_read(uint16_t addr, uint8_t& value);
void fme7_clock();

void sunsoft3_write(uint16_t addr, uint8_t value);
void sunsoft3_clock();

void sunsoft4_write(uint16_t addr, uint8_t value);
void sunsoft4_apply();
bool sunsoft4_nt_read(uint16_t addr, uint8_t& value);
// True while the ROM nametables swallow writes.
bool sunsoft4_nt_write();

// Power-on of boards 67, 68 and 69.
void sunsoft_reset();
