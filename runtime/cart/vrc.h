// Konami VRC boards: VRC1 (75), VRC2/VRC4 (21, 22, 23, 25), VRC6 (24, 26),
// VRC3 (73) and VRC7 (85). Banking, mirroring, work RAM and IRQs; the sound
// registers of VRC6 and VRC7 are decoded and stored here.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

// True for the VRC2 forms of boards 22, 23 and 25 (no IRQ, one-bit latch).
bool vrc2_board();

// Register writes ($8000-$FFFF).
void vrc24_write(uint16_t addr, uint8_t value);
void vrc6_write(uint16_t addr, uint8_t value);
void vrc7_write(uint16_t addr, uint8_t value);
void vrc3_write(uint16_t addr, uint8_t value);
void vrc1_write(uint16_t addr, uint8_t value);

// Bank maps from the registers.
void vrc24_apply();
void vrc6_apply();
void vrc7_apply();

// Power-on of every VRC board by hw_cart.mapper.
void vrc_reset();

// VRC2 latch and VRC4 RAM hole at $6000-$7FFF (boards 21, 22, 23, 25).
cart_read_result vrc24_read(uint16_t addr, uint8_t& value);
// True when the write ends here (the VRC4's missing 2 KB).
bool vrc24_write_early(uint16_t addr, uint8_t value);
// A VRC2 without work RAM has its one-bit latch at $6000-$6FFF.
bool vrc2_latch_at(uint16_t addr);

// Per-CPU-cycle IRQ counters: the VRC4/6/7 scanline counter and the VRC3
// 16-bit counter.
void vrc_irq_clock();
void vrc3_clock();

// VRC6 nametables: A10 for console RAM, or a CHR page serving the access.
uint32_t vrc6_nt_a10(uint16_t addr);
bool vrc6_nt_read(uint16_t addr, uint8_t& value);
bool vrc6_nt_write(uint16_t addr, uint8_t value);
