// Sunsoft-3, Sunsoft-4 and FME-7.
#include "runtime/cart/sunsoft.h"

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/sound.h"
#include "runtime/core/clock.h"

// ---- FME-7 ----

void fme7_apply() {
    hw_cart_state& c = hw_cart;
    // Commands 0-7 hold eight 1 KB CHR banks.
    for (int k = 0; k < 8; k++) map_chr1(k, c.fme7.chr[k]);
    for (int i = 0; i < 3; i++) map_prg8(i, c.fme7.prg[1 + i] & 63);
    map_prg8(3, ~0u);
    c.mirroring = cart_mirror_vh(c.fme7.mirror);
    // The low 6 bits of command 8 pick an 8 KB RAM window, kept inside the RAM by the modulo. Bank
    // 3 with 16 KB of RAM gives 24576 % 16384 = 8192.
    c.wram_bank = c.wram_size ? ((c.fme7.prg[0] & 63u) * 8192u) % c.wram_size : 0;
    // Bit 6 selects RAM at $6000, bit 7 enables it.
    c.wram_readable = c.wram_writable = c.fme7.prg[0] > 0xBF ? 1 : 0;
}

void fme7_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    switch (addr & 0xE000) {
    case 0x8000:
        // The command number stays set, so repeated $A000 writes keep reaching the same register.
        c.fme7.command = value & 15;
        break;
    case 0xA000: {
        const uint8_t cmd = c.fme7.command & 15;
        if (cmd < 8) {
            c.fme7.chr[cmd] = value;
        } else if (cmd < 12) {
            c.fme7.prg[cmd - 8] = value;
        } else if (cmd == 12) {
            c.fme7.mirror = value & 3;
        } else if (cmd == 13) {
            c.fme7.irq_ctrl = value;  // bit 0 IRQ enable, bit 7 counter enable
            // Writing the IRQ control clears a pending IRQ. Commands 13-15 leave through break and
            // skip fme7_apply, because they change no mapping.
            c.irq_out = 0;
            break;
        } else if (cmd == 14) {
            c.fme7.counter = uint16_t((c.fme7.counter & 0xFF00) | value);
            break;
        } else {
            c.fme7.counter = uint16_t((c.fme7.counter & 0x00FF) | (value << 8));
            break;
        }
        fme7_apply();
        break;
    }
    case 0xC000:
        // Every other decoded page, $E000 included, goes to the 5B data port.
        c.s5b.address = value;  // 5B sound register select
        break;
    default:
        s5b_sound_write(value);
        break;
    }
}

cart_read_result fme7_read(uint16_t addr, uint8_t& value) {
    const hw_cart_state& c = hw_cart;
    if (addr < 0x6000 || addr >= 0x8000) return CART_READ_GO_ON;
    const uint8_t r = c.fme7.prg[0];
    if (!(r & 0x40)) {
        // PRG ROM in 8 KB banks.
        const uint32_t banks8 = c.prg_pages >= 2 ? c.prg_pages / 2 : 1;
        const uint32_t index = ((r & (banks8 - 1) & 63u) << 13) | (addr & 0x1FFFu);
        // An index past the PRG allocation, or a missing PRG buffer, reads as open bus.
        if (!c.prg_data || index >= hw_cart_prg_alloc) return CART_READ_OPEN;
        value = c.prg_data[index];
        return CART_READ_DRIVEN;
    }
    if (!c.wram_enabled || !c.wram_readable || c.wram_size == 0) return CART_READ_OPEN;
    value = c.wram[(((addr & 0x1FFFu) + c.wram_bank) % c.wram_size) & 0x1FFFFu];
    return CART_READ_DRIVEN;
}

void fme7_clock() {
    hw_cart_state& c = hw_cart;
    // The counter decrements only while bit 7 is set. Bit 0 gates just the IRQ line, not the
    // counting.
    if (!(c.fme7.irq_ctrl & 0x80)) return;
    // The IRQ rises when the counter wraps from 0 to $FFFF.
    if (c.fme7.counter-- == 0 && (c.fme7.irq_ctrl & 1)) c.irq_out = 1;
}

// ---- Sunsoft-3 ----

void sunsoft3_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    switch (addr & 0xF800) {
    case 0x8000:
        // Any write to $8000-$87FF clears the IRQ.
        c.irq_out = 0;
        break;
    case 0x8800:
    case 0x9800:
    case 0xA800:
    case 0xB800:
        // Bits 12-14 give the slot: $8800 is slot 0, $9800 slot 1, $A800 slot 2 and $B800 slot 3.
        map_chr2(((addr >> 12) & 7), value);
        break;
    case 0xC800:
        // The counter is written high byte first; irq_mode is the toggle.
        if (c.irq_mode == 0) {
            c.irq_counter16 = uint16_t((c.irq_counter16 & 0x00FF) | (value << 8));
        } else {
            c.irq_counter16 = uint16_t((c.irq_counter16 & 0xFF00) | value);
        }
        c.irq_mode = c.irq_mode ? 0 : 1;
        break;
    case 0xD800:
        c.irq_enable = (value >> 4) & 1;
        // Writing the enable also resets the toggle, so the next $C800 write goes to the high
        // byte.
        c.irq_mode = 0;
        break;
    case 0xE800:
        c.mirroring = cart_mirror_vh(value);
        break;
    case 0xF800:
        map_prg16(0, value);
        break;
    default:
        break;
    }
}

void sunsoft3_clock() {
    hw_cart_state& c = hw_cart;
    if (!c.irq_enable) return;
    // On the wrap from 0 the counter stops itself, so the IRQ fires once until it is enabled
    // again.
    if (c.irq_counter16-- == 0) {
        c.irq_enable = 0;
        c.irq_out = 1;
    }
}

// ---- Sunsoft-4 ----

void sunsoft4_apply() {
    hw_cart_state& c = hw_cart;
    // Registers 0-3 are 2 KB CHR banks. Bits 0-3 of prg pick the $8000 bank, and bit 4 opens the
    // work RAM.
    for (int i = 0; i < 4; i++) map_chr2(i, c.reg[i]);
    map_prg16(0, c.prg & 15);
    map_prg16(1, 0xFF);
    c.mirroring = cart_mirror_vh(c.ctrl);
    c.wram_readable = c.wram_writable = (c.prg >> 4) & 1;
}

void sunsoft4_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    const unsigned page = addr >> 12;
    if (page < 0xC) {
        // $8000-$BFFF fill registers 0-3. $C000 and $D000 fill registers 4 and 5, the two
        // nametable ROM pages.
        c.reg[page - 8] = value;
    } else if (page < 0xE) {
        c.reg[4 + (page - 0xC)] = value | 0x80;  // the nametable ROM lies in the upper CHR half
    } else if (page == 0xE) {
        c.ctrl = value;
    } else {
        c.prg = value;
    }
    sunsoft4_apply();
}

// The register whose CHR ROM page serves a nametable address.
static uint8_t sunsoft4_nt_reg(uint16_t addr) {
    const hw_cart_state& c = hw_cart;
    bool high;
    if (c.header.four_screen) {
        // In four-screen mode the three upper nametables read from register 5. Otherwise mirroring
        // 0 picks the page by A11, 1 by A10, 2 always uses register 4, and 3 always uses register
        // 5.
        high = (addr & 0xC00) != 0;
    } else {
        switch (c.mirroring & 3) {
        case 0: high = addr & 0x800; break;
        case 1: high = addr & 0x400; break;
        case 2: high = false; break;
        default: high = true; break;
        }
    }
    return high ? c.reg[5] : c.reg[4];
}

bool sunsoft4_nt_read(uint16_t addr, uint8_t& value) {
    // Control bit 4 clear leaves the nametables in console RAM.
    if (!(hw_cart.ctrl & 0x10)) return false;
    value = hw_cart_chr_page_read(sunsoft4_nt_reg(addr), addr);
    return true;
}

bool sunsoft4_nt_write() {
    return (hw_cart.ctrl & 0x10) != 0;
}

void sunsoft_reset() {
    hw_cart_state& c = hw_cart;
    switch (c.mapper) {
    // Board 67 powers on with bank 0 first, bank 0xFF in the upper 16 KB, and CHR bank 0.
    case 67:
        map_prg16(0, 0);
        map_prg16(1, 0xFF);
        map_chr8(0);
        break;
    case 68:
        sunsoft4_apply();
        break;
    default:  // 69
        // Any other board number takes this branch: the sound is cleared before the FME-7
        // registers are applied.
        s5b_sound_reset();
        fme7_apply();
        break;
    }
}
