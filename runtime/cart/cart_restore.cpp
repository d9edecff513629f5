// A saved cartridge record checked against the loaded cartridge and put back
// without its buffer pointers.
#include "runtime/cart/cart_restore.h"

#include <cstring>

#include "runtime/cart/disk/fds.h"
#include "runtime/core/record_fields.h"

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

// A picture slot that takes $2007 writes writes RAM: nametable RAM, CHR RAM
// when it is the whole CHR buffer, or the CHR RAM beside CHR ROM (boards 77
// and 119) when the slot lies wholly inside it. The loaded cartridge says
// which bytes are RAM; a record that lets a slot write anywhere else would
// change CHR ROM, which no record holds and no load could put back.
static bool slot_writes_ram(const hw_cart_state &rec, int slot) {
    if (rec.chr_ciram_mask & (1u << slot)) return true;
    if (hw_cart.chr_is_ram) return true;
    const uint32_t o = rec.chr_off[slot];
    return hw_cart.chr_ram_size != 0 && o >= hw_cart.chr_ram_offset &&
           uint64_t(o | 0x3FFu) < uint64_t(hw_cart.chr_ram_offset) + hw_cart.chr_ram_size;
}

// The values the boards and the serial EEPROMs leave in the record's bytes
// outside work RAM and the board registers: flags 0 or 1, mirroring 0-3, and
// each EEPROM's protocol state (0-6, the next one too), acknowledge phase
// (0-2), line levels, bit count (0-8) and page mask (four bytes).
#define CART_BOUND(f, max) CYC_RECORD_BOUND(hw_cart_state, f, max)
#define CART_EEPROM_BOUNDS(i)                                                                                      \
    CART_BOUND(eeprom[i].eeprom_last_scl, 1), CART_BOUND(eeprom[i].eeprom_last_sda, 1),                            \
        CART_BOUND(eeprom[i].eeprom_out, 1), CART_BOUND(eeprom[i].eeprom_state, 6),                                \
        CART_BOUND(eeprom[i].eeprom_next, 6), CART_BOUND(eeprom[i].eeprom_bits, 8),                                \
        CART_BOUND(eeprom[i].eeprom_page_mask, 15), CART_BOUND(eeprom[i].eeprom_ack_phase, 2)
static const cyc_record_bound cart_bounds[] = {
    CART_BOUND(chr_writable, 1),
    CART_BOUND(mirroring, 3),
    CART_BOUND(wram_enabled, 1),
    CART_BOUND(wram_readable, 1),
    CART_BOUND(wram_writable, 1),
    CART_EEPROM_BOUNDS(0),
    CART_EEPROM_BOUNDS(1),
};
#undef CART_EEPROM_BOUNDS
#undef CART_BOUND

bool hw_cart_record_fits(const hw_cart_state &rec) {
    if (!same_image(rec, hw_cart)) return false;
    if (!cyc_record_within(&rec, cart_bounds, sizeof cart_bounds / sizeof cart_bounds[0])) return false;
    // The disk-system block: zero on every other board.
    if (!fds_drive_record_valid(rec.fds_drive) || !fds_sound_record_valid(rec.fds_sound)) return false;
    for (int slot = 0; slot < 8; slot++)
        if (rec.chr_writable[slot] && !slot_writes_ram(rec, slot)) return false;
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
