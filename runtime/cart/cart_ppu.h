// Cartridge face towards the picture unit: pattern fetches through chr_off,
// the read strobe, the address watch and nametable routing.
#pragma once
#include <cstdint>

// Byte of a pattern fetch at $0000-$1FFF whose slot does not map nametable RAM.
uint8_t hw_cart_chr_read(uint16_t addr);
// Every CPU read of the picture data register ($2007).
void hw_cart_ppu_data_read();
// Level of the picture unit's read strobe (only a falling strobe matters).
void hw_cart_ppu_rd(bool level);
// Address on the picture bus after every full dot, while
// hw_cart.watches_ppu_address is set.
void hw_cart_ppu_addr_watched(uint16_t addr);
// Nametable RAM line A10 (0 or $400) on boards that drive it themselves.
uint32_t hw_cart_nt_a10(uint16_t addr);
// True when the cartridge serves this nametable address; with reading set
// the byte is stored in value.
bool hw_cart_nt_read(uint16_t addr, bool reading, uint8_t& value);
// True when the cartridge took the nametable write.
bool hw_cart_nt_write(uint16_t addr, uint8_t value);
// Index into nametable RAM (0-$FFF) for a nametable address the cartridge
// does not serve: A10/A11 from the board, four-screen or mirroring.
uint32_t hw_cart_nt_index(uint16_t addr);
