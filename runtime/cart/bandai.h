// Bandai FCG / LZ93D50 boards: 16, 153 (BA-JUMP2), 157 (Datach) and 159,
// with their 16-bit cycle IRQ and the serial EEPROM lines (eeprom.h).
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

// Every CPU write of $4020-$FFFF on these boards.
void bandai_write(uint16_t addr, uint8_t value);
// A store to addr in $6000-$7FFF reaches a register (board 16 but its
// LZ93D50 form).
bool bandai_window_register(uint16_t addr);
void bandai_apply();
// $6000-$7FFF: board 153's work RAM, the EEPROM data line, the barcode.
cart_read_result bandai_read(uint16_t addr, uint8_t& value);
// Per CPU cycle: the counter and the EEPROM write timing.
void bandai_clock();
// Boards 153 and 157: picture address lines A10-A11 select a CHR register.
void bandai_ppu_addr(uint16_t addr);
