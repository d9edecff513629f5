// Action 53 (board 28): a register select at $5000-$5FFF and four registers
// written through $8000-$FFFF (CHR bank, inner PRG bank, mode, outer bank).
#pragma once
#include <cstdint>

void action53_write(uint16_t addr, uint8_t value);
void action53_apply();
void action53_reset();
