// MMC5 (board 5): PRG and CHR banking with work RAM in most windows, 1 KB
// of ExRAM, nametable mapping with fill mode, extended attributes, the
// vertical split, the scanline IRQ found from the picture unit's fetch
// pattern, the CPU-cycle timer and the multiplier.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

// Power-on of board 5.
void mmc5_reset();
// Recomputes prg_off and the $6000 window from the PRG registers.
void mmc5_prg_apply();
// CPU side: every write the bus passes (the $2000/$2001 snoops included),
// reads of $4020-$FFFF (at $8000 up the byte the slot maps), the read snoop,
// the per-cycle clock and the IRQ line.
void mmc5_write(uint16_t addr, uint8_t value);
cart_read_result mmc5_read(uint16_t addr, uint8_t& value);
void mmc5_read_snoop(uint16_t addr, uint8_t value);
void mmc5_clock();
bool mmc5_irq();
// The fetch snooper, at the start of every picture-bus read.
void mmc5_ppu_read(uint16_t addr);
// Picture side: the pattern byte of a fetch, and the nametables the board
// serves (every nametable address).
uint8_t mmc5_chr_read(uint16_t addr);
bool mmc5_nt_read(uint16_t addr, bool reading, uint8_t& value);
bool mmc5_nt_write(uint16_t addr, uint8_t value);

// Index into the CHR data for a pattern address, as the board maps it for
// the fetch under way.
uint32_t hw_cart_mmc5_chr_index(uint16_t addr);

// The expansion sound's side of the board: the register writes of
// $5000-$5015, the reads of $5010 and $5015, the PCM read-mode snoop of
// $8000-$BFFF, the per-cycle step and the PCM IRQ, defined with the sound
// unit (mmc5_sound.cpp).
void mmc5_sound_write(uint16_t addr, uint8_t value);
bool mmc5_sound_read(uint16_t addr, uint8_t& value);
void mmc5_sound_snoop(uint16_t addr, uint8_t value);
void mmc5_sound_clock();
bool mmc5_sound_irq();
