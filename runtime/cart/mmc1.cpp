// MMC1 (board 1) and MMC1A (board 155): a 5-bit serial register feeding
// control, two CHR bank and one PRG bank register.
#include "runtime/cart/mmc1.h"

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"

// What the selected CHR register s drives besides the pattern banks: the
// PRG outer bank (A18 on 512 KB boards), the work-RAM bank and SNROM's second
// RAM enable (CHR bit 4; set: RAM disabled).
struct mmc1_upper {
    uint8_t outer;
    uint32_t wram_bank;
    bool ram_off;
};

static mmc1_upper upper_lines(uint8_t s) {
    const hw_cart_state& c = hw_cart;
    mmc1_upper u;
    u.outer = c.prg_pages > 64 ? (s & 0x10) : 0;
    uint32_t bank;
    if (c.wram_size >= 16384 && c.chr_pages > 8) {
        bank = (s >> 4) & 1;
    } else if (c.wram_size == 32768) {
        bank = (s >> 2) & 3;
    } else if (c.wram_size == 16384) {
        bank = (s >> 3) & 1;
    } else {
        bank = 0;
    }
    u.wram_bank = bank * 8192;
    u.ram_off = c.wram_size == 8192 && c.prg_pages <= 64 && c.chr_pages <= 8 && (s & 0x10);
    return u;
}

bool mmc1_a12_reaches_cpu() {
    const hw_cart_state& c = hw_cart;
    // In 8 KB CHR mode chr0 drives the upper lines whatever the fetch.
    if (!(c.ctrl & 0x10)) return false;
    const mmc1_upper a = upper_lines(c.chr0), b = upper_lines(c.chr1);
    return a.outer != b.outer || a.wram_bank != b.wram_bank || a.ram_off != b.ram_off;
}

void mmc1_apply() {
    // Indexed by ctrl bits 0-1: one-screen lower, one-screen upper, vertical, horizontal.
    static const uint8_t mirror[4] = {2, 3, 1, 0};
    hw_cart_state& c = hw_cart;
    const uint8_t sub = c.header.submapper;

    c.mirroring = sub == 7 ? (c.header.vertical ? 1 : 0) : mirror[c.ctrl & 3];

    // In 4 KB CHR mode the register of the pattern half being fetched drives
    // the upper lines (PRG A18, work-RAM bank and enable).
    const uint8_t s = ((c.ctrl & 0x10) && c.a12) ? c.chr1 : c.chr0;
    const mmc1_upper u = upper_lines(s);
    const uint8_t o = u.outer;
    const uint8_t p = c.prg & 15;
    // MMC1A and submapper 3: PRG bit 4 bypasses the fixed bank instead of
    // disabling work RAM.
    const bool bypass = (c.prg & 0x10) && (c.mapper == 155 || sub == 3);

    uint8_t lo, hi;
    switch ((c.ctrl >> 2) & 3) {
    case 0:
    case 1:
        lo = o | (c.prg & 14);
        hi = o | p | 1;
        break;
    case 2:
        lo = o | (bypass ? (c.prg & 8) : 0);
        hi = o | p;
        break;
    default:
        lo = o | p;
        hi = o | (bypass ? ((c.prg & 8) | 7) : 15);
        break;
    }
    if (sub == 5) {
        map_prg32(0);
    } else {
        map_prg16(0, lo);
        map_prg16(1, hi);
    }

    if (c.ctrl & 0x10) {
        map_chr4(0, c.chr0);
        map_chr4(1, c.chr1);
    } else {
        map_chr8(c.chr0 >> 1);
    }

    c.wram_bank = u.wram_bank;

    bool disabled = (c.prg & 0x10) && c.mapper != 155 && sub != 3;
    if (u.ram_off) disabled = true;
    c.wram_readable = c.wram_writable = disabled ? 0 : 1;
}

void mmc1_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // The chip ignores a write on the cycle right after the last one it
    // accepted (the second write of a read-modify-write instruction).
    if (hw.cycles == c.last_write_cycle + 1) return;
    c.last_write_cycle = hw.cycles;

    if (value & 0x80) {
        c.shift = 0;
        c.shift_count = 0;
        c.ctrl |= 0x0C;
        mmc1_apply();
        return;
    }
    c.shift = uint8_t((c.shift >> 1) | ((value & 1) << 4));
    c.shift_count++;
    if (c.shift_count < 5) return;

    const uint8_t v = c.shift & 0x1F;
    switch ((addr >> 13) & 3) {
    case 0: c.ctrl = v; break;
    case 1: c.chr0 = v; break;
    case 2: c.chr1 = v; break;
    default: c.prg = v; break;
    }
    c.shift = 0;
    c.shift_count = 0;
    mmc1_apply();
}

void mmc1_reset() {
    hw_cart_state& c = hw_cart;
    c.shift = c.shift_count = 0;
    c.chr0 = c.chr1 = c.prg = 0;
    c.ctrl = 0x0C;
    c.a12 = 0;
    c.wram_bank = 0;
    // Control $0C: PRG mode 3 (last bank fixed at $C000), 8 KB CHR, one-screen
    // lower (or the header's mirroring with submapper 7), work RAM enabled.
    mmc1_apply();
}

void mmc1_ppu_addr(uint16_t addr) {
    hw_cart_state& c = hw_cart;
    const uint8_t bit = (addr >> 12) & 1;
    if (bit == c.a12) return;
    c.a12 = bit;
    mmc1_apply();
}
