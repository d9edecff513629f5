// Cartridge face towards the picture unit: pattern fetches through chr_off,
// the read strobe, the address watch and nametable routing.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"

// Byte of a pattern fetch at $0000-$1FFF whose slot does not map nametable RAM.
uint8_t hw_cart_chr_read(uint16_t addr);
// The byte a pattern fetch at addr (taken modulo $2000) reads, without the
// side effects of a fetch: nametable RAM in slots that map it, else the CHR
// buffer through the board's map (CHR RAM beside CHR ROM included), gated as
// a fetch is on the boards that can disable their CHR.
uint8_t hw_cart_chr_peek(uint16_t addr);
// Index into the CHR buffer of a pattern address through the board's map,
// for pattern writes, peeks and pokes (not a fetch: no side effect).
uint32_t hw_cart_chr_slot_index(uint16_t addr);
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
    if (hw_caps().watch_skips_same_a12 && ((addr >> 12) & 1) == hw_cart.a12) return;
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
// Pattern reads may come straight from the CHR buffer: the board's have no
// side effect and no gap, and a buffer is loaded.
inline bool hw_cart_chr_direct() { return hw_caps().chr_direct && hw_cart.chr_data; }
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
    if (hw_caps().follows_rd) hw_cart_ppu_rd(false);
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
    if (!hw_caps().serves_nametables) return false;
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
// hw_cart_nt_index with the boards that leave the lines to the wiring
// worked out in place.
inline uint32_t hw_cart_nt_index_fast(uint16_t addr) {
    if (hw_caps().own_nt_lines) return hw_cart_nt_index(addr);
    return (hw_cart.header.four_screen ? (addr & 0xC00u) : hw_cart_mirroring_a10(addr)) | (addr & 0x3FFu);
}
