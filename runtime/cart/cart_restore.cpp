// A saved cartridge record checked against the loaded cartridge and put back
// without its buffer pointers.
#include "runtime/cart/cart_restore.h"

#include <cstring>

// The facts the loader derives from the image and the board: a record that
// differs in any of them belongs to another cartridge.
static bool same_image(const hw_cart_state &a, const hw_cart_state &b) {
    return a.prg_size == b.prg_size && a.prg_pages == b.prg_pages && a.chr_size == b.chr_size &&
           a.chr_pages == b.chr_pages && a.chr_is_ram == b.chr_is_ram && a.chr_ram_offset == b.chr_ram_offset &&
           a.chr_ram_size == b.chr_ram_size && std::memcmp(&a.header, &b.header, sizeof a.header) == 0 &&
           a.wram_size == b.wram_size && a.mapper == b.mapper && a.watches_ppu_address == b.watches_ppu_address &&
           a.has_cpu_clock == b.has_cpu_clock && a.has_late_clock == b.has_late_clock &&
           a.eeprom[0].eeprom_size == b.eeprom[0].eeprom_size && a.eeprom[1].eeprom_size == b.eeprom[1].eeprom_size;
}

bool hw_cart_record_fits(const hw_cart_state &rec) {
    if (!same_image(rec, hw_cart)) return false;
    // The bus reads a ROM slot as prg_data[offset | (address & $FFF)]; a work
    // RAM slot is reduced into the 128 KB array and an open-bus slot reads
    // nothing.
    for (uint32_t o : rec.prg_off) {
        if (o & (HW_PRG_WRAM | HW_PRG_OPEN_BUS)) continue;
        if (!hw_cart.prg_data || (o | 0xFFFu) >= hw_cart_prg_alloc) return false;
    }
    // A slot mapped to nametable RAM is reduced into its 4 KB.
    for (int slot = 0; slot < 8; slot++) {
        if (rec.chr_ciram_mask & (1u << slot)) continue;
        if (!hw_cart.chr_data || (rec.chr_off[slot] | 0x3FFu) >= hw_cart_chr_alloc) return false;
    }
    return uint64_t(rec.chr_ram_offset) + rec.chr_ram_size <= hw_cart_chr_alloc;
}

void hw_cart_record_put(const hw_cart_state &rec) {
    uint8_t *const prg = hw_cart.prg_data;
    uint8_t *const chr = hw_cart.chr_data;
    std::memcpy(&hw_cart, &rec, sizeof hw_cart);
    hw_cart.prg_data = prg;
    hw_cart.chr_data = chr;
}
