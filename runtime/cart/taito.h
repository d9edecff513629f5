// Taito ASIC boards: TC0190 (33) and TC0690 (48, whose IRQ counter is the
// MMC3's, mmc3.h), X1-005 (80, 207) and X1-017 (82, 552) with keyed RAM.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

// $8000-$FFFF of boards 33 and 48.
void taito_write(uint16_t addr, uint8_t value);
void taito_apply();
// X1 boards, $6000-$7FFF: registers at $7EF0-$7EFF and the on-chip RAM.
void taito_x1_write(uint16_t addr, uint8_t value);
// The X1 registers: $7EF0-$7EFF (the rest of $6000-$7FFF is keyed RAM).
bool taito_x1_register(uint16_t addr);
cart_read_result taito_x1_read(uint16_t addr, uint8_t& value);
void taito_x1_apply();
