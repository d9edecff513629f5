// Cartridge face towards the picture unit: pattern fetches through chr_off,
// the read strobe, the address watch and nametable routing.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

// Byte of a pattern fetch at $0000-$1FFF whose slot does not map nametable RAM.
uint8_t hw_cart_chr_read(uint16_t addr);
// Every CPU read of the picture data register ($2007).
void hw_cart_ppu_data_read();
// Level of the picture unit's read strobe (only a falling strobe matters).
void hw_cart_ppu_rd(bool level);
// Address on the picture bus after every full dot, while
// hw_cart.watches_ppu_address is set.
void hw_cart_ppu_addr_watched(uint16_t addr);
// The picture unit's address watch at the end of every dot. The MMC3 family
// acts only when A12 differs from the level it last saw, so the call is
// skipped otherwise.
inline void hw_cart_ppu_addr_watch(uint16_t addr) {
    if (!hw_cart.watches_ppu_address) return;
    const uint16_t m = hw_cart.mapper;
    if ((m == 4 || m == 48 || m == 118 || m == 119) && ((addr >> 12) & 1) == hw_cart.a12) return;
    hw_cart_ppu_addr_watched(addr);
}
// Index into the CHR buffer: CHR RAM wraps at its size (a mask where the
// size is a power of two, the same index without a division).
inline uint32_t hw_cart_chr_wrap(uint32_t index) {
    if (hw_cart.chr_is_ram && hw_cart.chr_size != 0) {
        const uint32_t size = hw_cart.chr_size;
        index = (size & (size - 1)) == 0 ? index & (size - 1) : index % size;
    }
    return index;
}
// Boards whose pattern reads have no side effect and no gap, so they may be
// read straight from the CHR buffer (all but 9, 10, 93 and 185).
inline bool hw_cart_chr_direct() {
    const uint16_t m = hw_cart.mapper;
    return !(m == 9 || m == 10 || m == 93 || m == 185) && hw_cart.chr_data;
}
// Boards that follow the picture unit's read strobe (5, 9 and 10).
inline bool hw_cart_follows_rd() {
    const uint16_t m = hw_cart.mapper;
    return m == 5 || m == 9 || m == 10;
}
// Boards that can serve nametables themselves (5, 19, 24, 26 and 68).
inline bool hw_cart_serves_nametables() {
    const uint16_t m = hw_cart.mapper;
    return m == 5 || m == 19 || m == 24 || m == 26 || m == 68;
}
// Boards whose picture-address watch acts only when A12 changes (the MMC1
// and MMC3 families): the same address again, or another in the same
// pattern half, changes nothing.
inline bool hw_cart_watch_on_a12() {
    const uint16_t m = hw_cart.mapper;
    return m == 1 || m == 4 || m == 48 || m == 118 || m == 119 || m == 155;
}
// Pattern fetch as hw_cart_chr_read, read straight from the CHR buffer where
// the board allows it.
inline uint8_t hw_cart_chr_fetch(uint16_t addr) {
    if (!hw_cart_chr_direct()) return hw_cart_chr_read(addr);
    const uint32_t index = hw_cart_chr_wrap(hw_cart.chr_off[(addr >> 10) & 7] | (addr & 0x3FFu));
    // chr_off may come from a restored state: read only inside the buffer.
    return index < hw_cart_chr_alloc ? hw_cart.chr_data[index] : 0;
}
// A low read strobe, as hw_cart_ppu_rd(false), for the boards that follow it.
inline void hw_cart_ppu_rd_low() {
    if (hw_cart_follows_rd()) hw_cart_ppu_rd(false);
}
// The byte at (addr & $3FF) of 1 KB CHR page `bank` (wrapped onto the
// buffer), for boards that serve nametables from CHR memory; writes land
// only in CHR RAM.
uint8_t hw_cart_chr_page_read(uint32_t bank, uint16_t addr);
void hw_cart_chr_page_write(uint32_t bank, uint16_t addr, uint8_t value);
// Nametable RAM line A10 (0 or $400) on boards that drive it themselves.
uint32_t hw_cart_nt_a10(uint16_t addr);
// True when the cartridge serves this nametable address; with reading set
// the byte is stored in value.
bool hw_cart_nt_read(uint16_t addr, bool reading, uint8_t& value);
// hw_cart_nt_read, asked only of the boards that can serve nametables.
inline bool hw_cart_nt_fetch(uint16_t addr, bool reading, uint8_t& value) {
    if (!hw_cart_serves_nametables()) return false;
    return hw_cart_nt_read(addr, reading, value);
}
// True when the cartridge took the nametable write.
bool hw_cart_nt_write(uint16_t addr, uint8_t value);
// Index into nametable RAM (0-$FFF) for a nametable address the cartridge
// does not serve: A10/A11 from the board, four-screen or mirroring.
uint32_t hw_cart_nt_index(uint16_t addr);
// Nametable RAM A10 from the mirroring setting.
inline uint32_t hw_cart_mirroring_a10(uint16_t addr) {
    switch (hw_cart.mirroring & 3) {
    case 0: return (addr >> 1) & 0x400u;  // horizontal: A11 drives CIRAM A10
    case 1: return addr & 0x400u;         // vertical
    case 2: return 0;
    default: return 0x400;
    }
}
// hw_cart_nt_index with the common boards worked out in place.
inline uint32_t hw_cart_nt_index_fast(uint16_t addr) {
    switch (hw_cart.mapper) {
    case 19: case 24: case 26: case 95: case 118: case 158: case 207:
        return hw_cart_nt_index(addr);
    default:
        return (hw_cart.header.four_screen ? (addr & 0xC00u) : hw_cart_mirroring_a10(addr)) | (addr & 0x3FFu);
    }
}
