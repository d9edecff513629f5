// Bandai FCG and LZ93D50 boards.
#include "runtime/cart/bandai.h"

#include "runtime/cart/eeprom.h"
#include "runtime/core/clock.h"

// Rebuilds the bank map and mirroring from the registers. It runs after each banking write and at
// power-on. On board 153 the $8000 half takes prg bits 0-3 plus an outer 16 from bit 0 of the CHR
// register picked by bank_select, and $C000 takes bank 15 of that same half. Example: selected
// register odd, prg 3: $8000 gets bank 19, $C000 bank 31.
void bandai_apply() {
    hw_cart_state& c = hw_cart;
    if (c.mapper == 153) {
        // The selected CHR register's bit 0 is PRG A18 (the 512 KB boards).
        const uint8_t o = uint8_t((c.reg[c.bank_select & 3] & 1) * 16);
        map_prg16(0, uint8_t((c.prg & 15) | o));
        map_prg16(1, uint8_t(15 | o));
        map_chr8(0);
        // On this board ctrl bit 5 (register 13) gates work-RAM reads and writes together.
        c.wram_readable = c.wram_writable = (c.ctrl >> 5) & 1;
    } else {
        map_prg16(0, c.prg & 15);
        // 0xFF wraps through the page mask onto the last 16 KB of the buffer.
        map_prg16(1, 0xFF);
        if (c.mapper == 157) {
            map_chr8(0);
        } else {
            for (int k = 0; k < 8; k++) map_chr1(k, c.reg[k]);
        }
    }
    // Only the low two bits of register 9 count.
    c.mirroring = cart_mirror_vh(c.mirror_reg);
}

// FCG (submapper 4) decodes its registers at $6000-$7FFF, LZ93D50
// (submapper 5 and the other boards) at $8000-$FFFF, and board 16 without a
// submapper at both. The window decodes registers 0-12 only (the FCG has no
// EEPROM port).
static bool window_decodes(uint16_t addr) {
    // True for board 16 with any submapper but 5, at $6000-$7FFF.
    return hw_cart.mapper == 16 && hw_cart.header.submapper != 5 && addr >= 0x6000 && addr <= 0x7FFF;
}

bool bandai_window_register(uint16_t addr) { return window_decodes(addr) && (addr & 15) <= 12; }

void bandai_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    const bool low = addr < 0x8000;
    if (c.mapper == 153 && addr >= 0x6000 && low) {
        if (c.wram_enabled && c.wram_writable) c.wram[addr & 0x1FFF] = value;
        return;
    }
    if (addr < 0x6000) return;
    const bool regs_high = !(c.mapper == 16 && c.header.submapper == 4);
    // A low address must fall in the window, a high one must not be on the FCG. Example: board 16
    // without a submapper takes register 8 from both $6008 and $8008.
    if (low ? !window_decodes(addr) : !regs_high) return;
    // Registers repeat every 16 bytes of the range.
    const unsigned i = addr & 15;
    switch (i) {
    case 8:
        c.prg = value;
        bandai_apply();
        break;
    case 9:
        c.mirror_reg = value;
        bandai_apply();
        break;
    case 10:
        c.irq_enable = value & 1;
        c.irq_out = 0;
        // The LZ93D50 copies its latch into the counter; the FCG has no latch.
        if (!low) c.irq_counter16 = c.irq_latch16;
        // bandai_clock skips its decrement on the cycle whose count equals this value.
        c.last_write_cycle = hw.cycles + 1;
        break;
    case 11:
    case 12: {
        // Through the FCG window the counter is written directly; through $8000 up, the latch is
        // written and register 10 copies it.
        uint16_t& r = low ? c.irq_counter16 : c.irq_latch16;
        r = i == 11 ? uint16_t((r & 0xFF00) | value) : uint16_t((r & 0x00FF) | (value << 8));
        break;
    }
    case 13:
        // Register 13 is never decoded through the window.
        if (low) break;
        c.ctrl = value;
        if (c.mapper == 153) {
            bandai_apply();
        } else if (c.mapper == 157) {
            datach_lines();
        } else {
            // Bit 5 is the EEPROM clock, bit 6 its data, bit 7 releases the
            // data line for reading.
            nes_eeprom_lines(c.eeprom[0], (value >> 5) & 1, (value & 0xC0) != 0, hw.cycles);
        }
        break;
    default:
        // Registers 14 and 15 are ignored.
        if (i < 8) {
            c.reg[i] = value;
            bandai_apply();
            if (c.mapper == 157) datach_lines();
        }
        break;
    }
}

// value arrives holding the open-bus byte, and only single bits are replaced.
cart_read_result bandai_read(uint16_t addr, uint8_t& value) {
    const hw_cart_state& c = hw_cart;
    if (addr < 0x6000 || addr >= 0x8000) return CART_READ_OPEN;
    if (c.mapper == 153) {
        cart_read_result r = CART_READ_OPEN;
        if (c.wram_enabled && c.wram_readable) {
            value = c.wram[addr & 0x1FFF];
            r = CART_READ_DRIVEN;
        }
        // Ctrl bit 7 drives bit 4 low even with the work RAM shut.
        if (c.ctrl & 0x80) {
            value &= 0xEF;
            r = CART_READ_DRIVEN;
        }
        return r;
    }
    if (!(c.ctrl & 0x80) || (c.mapper == 16 && c.header.submapper == 4)) return CART_READ_OPEN;
    // eeprom_out 1 means the chip pulls the data line low, so bit 4 reads 0.
    const int line = c.mapper == 157 ? datach_data_line() : (c.eeprom[0].eeprom_out ? 0 : 1);
    value = uint8_t((value & 0xEF) | (line << 4));
    if (c.mapper == 157) value = uint8_t((value & 0xF7) | (barcode_bar(hw.cycles) << 3));
    return CART_READ_DRIVEN;
}

void bandai_clock() {
    hw_cart_state& c = hw_cart;
    for (hw_cart_eeprom& e : c.eeprom) nes_eeprom_commit_due(e, hw.cycles);
    if (!c.irq_enable || hw.cycles == c.last_write_cycle) return;
    // The IRQ fires when a zero counter is decremented, so a counter of 2 fires on the third
    // enabled cycle.
    if (c.irq_counter16-- == 0) c.irq_out = 1;
}

void bandai_ppu_addr(uint16_t addr) {
    hw_cart_state& c = hw_cart;
    const uint8_t quarter = (addr >> 10) & 3;
    // Nothing happens while fetches stay in the same quarter. On board 153 a change can move PRG
    // A18, which hw_prg_is_stable accounts for.
    if (quarter == c.bank_select) return;
    c.bank_select = quarter;
    if (c.mapper == 153) {
        bandai_apply();
    } else {
        datach_lines();
    }
}
