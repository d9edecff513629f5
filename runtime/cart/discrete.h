// Discrete and simple boards: latches, counters and small PALs.
#pragma once
#include <cstdint>

// Power-on layouts.
void nrom_reset();
void uxrom_reset();
void cnrom_reset();
void axrom_reset();
void gxrom_reset();
// Power-on for every board of this family by hw_cart.mapper, including the
// NROM layout for boards with no case of their own.
void discrete_reset();

// Single-register writes; the value already carries any bus conflict.
void uxrom_write(uint8_t value);
void cnrom_write(uint8_t value);
void axrom_write(uint8_t value);
void gxrom_write(uint8_t value);
void action52_write(uint16_t addr, uint8_t value);

// Decoders that run ahead of the generic work-RAM path (boards 31, 34, 40,
// 41, 79, 86, 87, 101, 113, 140, 146, 184). Returns true when the write ends
// here (boards 40 and 41 take every address), false when it goes on.
bool discrete_write_early(uint16_t addr, uint8_t value);
// A store to addr in $6000-$7FFF reaches a register of these boards (34 as
// NINA-001, 41, 86, 87, 101, 140, 184).
bool discrete_window_register(uint16_t addr);
// The $8000-$FFFF register write of every board of this family that decodes
// in place (2, 3, 7, 11, 13, 66, 70, 71, 72, 77, 78, 89, 92, 93, 94, 96, 97,
// 144, 148, 152, 180, 185, 228, 232). Bus conflicts are applied here, except
// for boards 2, 3 and 7 whose caller has already applied them (submapper 2).
void discrete_write(uint16_t addr, uint8_t value);

// Oeka Kids CHR map from ctrl and chr0.
void oeka_apply();
// Board 77: 2 KB CHR ROM bank at $0000, fixed CHR RAM at $0800-$1FFF.
void irem77_chr(uint8_t bank);
// Board 96 picture-bus address watch.
void oeka_ppu_addr(uint16_t addr);

// Board 40: the fixed PRG bank seen at $6000-$7FFF.
uint8_t ntdec2722_read(uint16_t addr);
// Board 40: per-CPU-cycle IRQ timer.
void ntdec2722_clock();

// Boards 185 and 93: true when a pattern read finds the CHR disabled; value
// then holds the byte left on the bus.
bool discrete_chr_disabled(uint16_t addr, uint8_t* value);
