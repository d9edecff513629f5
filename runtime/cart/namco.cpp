// Namco 163, Namco 175/340 and Namco 109.
#include "runtime/cart/namco.h"

#include "runtime/cart/cart_ppu.h"

// Rebuilds the CHR, PRG and work-RAM mapping from namco_regs. namco_write calls it after every
// register write and namco_reset calls it at power-on. chr_ciram_mask is cleared first, so only
// slots that currently hold $E0 or more keep their bit.
void namco_apply() {
    hw_cart_state& c = hw_cart;
    const bool n163 = c.mapper == 19;
    c.chr_ciram_mask = 0;
    for (int k = 0; k < 8; k++) {
        const uint8_t r = c.namco_regs[k];
        // Values $E0-$FF map a console nametable page into the pattern
        // table, unless register 13 bit 6 (slots 0-3) or 7 (slots 4-7)
        // forbids it for that half.
        const uint8_t keep_rom = c.namco_regs[13] & (k < 4 ? 0x40 : 0x80);
        if (n163 && r >= 0xE0 && !keep_rom) {
            c.chr_ciram_mask = uint8_t(c.chr_ciram_mask | (1u << k));
            // Bit 0 picks which 1 KB nametable page the slot shows. For example, $E1 gives an
            // offset of $400 and $E0 gives 0. Unlike the ROM slots, these slots can be written.
            c.chr_off[k] = uint32_t(r & 1) << 10;
            c.chr_writable[k] = 1;
        } else {
            map_chr1(k, r);
            c.chr_writable[k] = 0;
        }
    }
    // Slots 0-2 take the low six bits of registers 12-14. The upper bits of register 12 are free
    // for the sound-disable bit and the board 210 mirroring. Slot 3 always gets an all-ones bank
    // number.
    for (int i = 0; i < 3; i++) map_prg8(i, c.namco_regs[12 + i] & 63);
    map_prg8(3, ~0u);
    if (n163) {
        // Writes pass the protect register instead (namco163_wram_write).
        c.wram_readable = c.wram_enabled;
        c.wram_writable = 0;
    } else {
        if (c.header.submapper == 2) {
            static const uint8_t mirror[4] = {2, 1, 3, 0};
            // Mirroring comes from the top two bits of register 12. For example, $40 gives index
            // 1, which selects mirroring value 1.
            c.mirroring = mirror[c.namco_regs[12] >> 6];
        }
        // namco_ram_enable changes only on submapper 1. On other submappers it stays 0 after the
        // clear on load, so work RAM stays closed.
        c.wram_readable = c.wram_writable = c.wram_enabled ? (c.namco_ram_enable & 1) : 0;
    }
}

void namco_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // Picks one of 16 $800-byte windows, so $E000 gives 12 and $F800 gives 15.
    const unsigned i = (addr >> 11) & 15;
    const bool n163 = c.mapper == 19;
    // On non-163 boards, $C000-$DFFF holds no mapping register. Only $C000-$C7FF on submapper 1 is
    // stored, and the mapping is still rebuilt afterwards.
    if (i >= 8 && i <= 11 && !n163) {
        if (i == 8 && c.header.submapper == 1) c.namco_ram_enable = value;
    } else if (i == 15) {
        // Board 210 ignores $F800 and skips the rebuild.
        if (!n163) return;
        // The sound-RAM port address and the work-RAM protect share $F800.
        c.namco_sound_addr = value & 0x7F;
        c.namco_auto_inc = value >> 7;
        // The raw byte is kept in register 15 so that namco163_wram_write can test it as the
        // protect value.
        c.namco_regs[15] = value;
    } else {
        c.namco_regs[i] = value;
    }
    namco_apply();
}

void namco163_wram_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // Writes need $4x in the upper nibble and the 2 KB quarter's protect
    // bit clear.
    const uint8_t p = c.namco_regs[15];
    // Address bits 11-12 choose the protect bit. For example, $6800 lies in quarter 1, and the
    // write is blocked when bit 1 of register 15 is set.
    if ((p & 0xF0) != 0x40 || (p & (1u << ((addr >> 11) & 3)))) return;
    // A wram_size of 0 returns before the modulo below, which would otherwise divide by zero.
    if (!c.wram_enabled || c.wram_size == 0) return;
    c.wram[(((addr & 0x1FFFu) + c.wram_bank) % c.wram_size) & 0x1FFFFu] = value;
}

// After a sound-RAM port access the address moves on, stopping at $7F.
static void namco_port_step() {
    hw_cart_state& c = hw_cart;
    // The address wraps into the 128-byte RAM, and auto-increment stops at $7F instead of wrapping
    // to 0.
    c.namco_sound_addr &= 0x7F;
    if (c.namco_auto_inc && c.namco_sound_addr < 0x7F) c.namco_sound_addr++;
}

void namco_low_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    switch (addr & 0xF800) {
    case 0x4800:
        // The port reaches the 128-byte internal RAM that n163_sound_clock reads as channel
        // registers and wave samples.
        c.internal_ram[c.namco_sound_addr & 0x7F] = value;
        namco_port_step();
        break;
    case 0x5000:
        // Writing either half of the counter clears a pending IRQ. The enable bit 15 arrives with
        // the high byte at $5800.
        c.namco_irq_counter = uint16_t((c.namco_irq_counter & 0xFF00) | value);
        c.irq_out = 0;
        break;
    case 0x5800:
        c.namco_irq_counter = uint16_t((c.namco_irq_counter & 0x00FF) | (value << 8));
        c.irq_out = 0;
        break;
    default:
        break;
    }
}

cart_read_result namco_low_read(uint16_t addr, uint8_t& value) {
    hw_cart_state& c = hw_cart;
    switch (addr & 0xF800) {
    case 0x4800:
        // A read also advances the port address, so a sequence of reads walks the RAM just as
        // writes do.
        value = c.internal_ram[c.namco_sound_addr & 0x7F];
        namco_port_step();
        return CART_READ_DRIVEN;
    case 0x5000:
        // Reading the counter leaves irq_out unchanged.
        value = uint8_t(c.namco_irq_counter);
        return CART_READ_DRIVEN;
    case 0x5800:
        value = uint8_t(c.namco_irq_counter >> 8);
        return CART_READ_DRIVEN;
    default:
        // Any other address is left for the caller to decode.
        return CART_READ_GO_ON;
    }
}

void namco163_clock() {
    hw_cart_state& c = hw_cart;
    // Bit 15 enables counting; the 15-bit count stops at $7FFF with the IRQ.
    const uint16_t n = c.namco_irq_counter;
    // Because counting stops at $7FFF, n + 1 never carries out of bit 15. For example, $FFFE
    // becomes $FFFF, which raises the IRQ and then holds.
    if (!(n & 0x8000) || (n & 0x7FFF) == 0x7FFF) return;
    c.namco_irq_counter = uint16_t(n + 1);
    if ((c.namco_irq_counter & 0x7FFF) == 0x7FFF) c.irq_out = 1;
}

// Address bits 10-11 choose registers 8-11, one for each 1 KB nametable quadrant.
static uint8_t namco163_nt_reg(uint16_t addr) { return hw_cart.namco_regs[8 + ((addr >> 10) & 3)]; }

uint32_t namco163_nt_a10(uint16_t addr) { return uint32_t(namco163_nt_reg(addr) & 1) << 10; }

bool namco163_nt_read(uint16_t addr, uint8_t& value) {
    const uint8_t r = namco163_nt_reg(addr);
    // Values $E0 and up return false, which leaves the access to the console nametable page chosen
    // by namco163_nt_a10.
    if (r >= 0xE0) return false;
    value = hw_cart_chr_page_read(r, addr);
    return true;
}

// Returns true when the quadrant shows a CHR ROM page rather than console RAM.
bool namco163_nt_write(uint16_t addr) { return namco163_nt_reg(addr) < 0xE0; }

static void namco109_apply() {
    const hw_cart_state& c = hw_cart;
    // PRG slots 0 and 1 take R6 and R7. Slots 2 and 3 keep what namco_reset mapped.
    map_prg8(0, c.reg[6] & 15);
    map_prg8(1, c.reg[7] & 15);
    for (int i = 0; i < 4; i++) map_chr2(i, c.reg[2 + i]);
}

void namco109_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // Only $8000-$9FFF decodes. An even address selects one of eight registers, and an odd address
    // writes its six data bits.
    if (addr >= 0xA000) return;
    if ((addr & 1) == 0) {
        c.bank_select = value & 7;
    } else {
        c.reg[c.bank_select & 7] = value & 63;
    }
    namco109_apply();
}

void namco_reset() {
    hw_cart_state& c = hw_cart;
    if (c.mapper == 76) {
        c.reg[7] = 1;
        // Board 76 fixes 16 KB slot 1 with bank $FF and starts R7 at 1 before the switchable slots
        // are mapped.
        map_prg16(1, 0xFF);
        namco109_apply();
        return;
    }
    // Sound updates begin at channel 7, the first one n163_sound_clock serves.
    c.n163_channel = 7;
    namco_apply();
}
