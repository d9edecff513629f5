// MMC3 (board 4) and the boards that share its register file: TxSROM (118),
// TQROM (119), the Namco 118 family (88, 95, 154, 206) and the IRQ counter of
// Taito TC0690 (48). All state lives in the shared board registers of hw_cart.
#pragma once
#include <cstdint>

// Register write for boards 4, 118 and 119 ($8000-$FFFF).
void mmc3_write(uint16_t addr, uint8_t value);
// Namco 118 register write for boards 88, 95, 154 and 206 ($8000-$FFFF);
// applies the bank maps itself (a second mmc3_apply by the caller is harmless).
void mmc3_namco118_write(uint16_t addr, uint8_t value);
// Recomputes prg_off, chr_off and chr_writable from the registers.
void mmc3_apply();
// Power-on layout for boards 4, 118, 119, 88, 95, 154 and 206.
void mmc3_reset();
// A12 scanline counter: every picture-bus address reported after a full dot
// (boards 4, 48, 118, 119).
void mmc3_ppu_addr(uint16_t addr);
// Follows picture address line A12; true on a rise after A12 stayed low for
// three CPU cycles or more (the MMC3 and RAMBO-1 edge filter).
bool mmc3_a12_counted_rise(uint16_t addr);
// Board 48: per-CPU-cycle countdown of the delayed IRQ.
void mmc3_tc0690_clock();
// Boards 4, 118 and 119: CPU cycles from the current one during which the
// IRQ output cannot rise from picture-unit activity alone; UINT32_MAX when
// it cannot rise before a CPU write.
uint32_t mmc3_irq_quiet_cycles();
