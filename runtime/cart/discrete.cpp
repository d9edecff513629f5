// Discrete and simple boards: latches, counters and small PALs with no
// bank-switching ASIC.
#include "runtime/cart/discrete.h"

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"

// A ROM driving the data bus while the CPU writes: the board latches the AND
// of the written value and the byte the CPU would read there.
static uint8_t bus_conflict(uint16_t addr, uint8_t value) {
    // E.g. writing $0F where the ROM holds $35 latches $05.
    return value & hw_cart_prg_byte(addr, hw.data_bus);
}

static void one_screen_from(uint8_t value, uint8_t bit) {
    // Mirroring 2 and 3 are the one-screen settings giving A10 0 and $400; the tested bit picks
    // the second.
    hw_cart.mirroring = (value & bit) ? 3 : 2;
}

static void map_prg4(int slot, uint32_t page) {
    // The page wraps with prg_pages - 1, e.g. 16 pages and page 20 give offset $4000; with no
    // pages the slot reads open bus, and slot is masked to 0-7.
    hw_cart.prg_off[slot & 7] = hw_cart.prg_pages ? (page & (hw_cart.prg_pages - 1)) << 12 : HW_PRG_OPEN_BUS;
}

void nrom_reset() {
    map_prg32(0);
    map_chr8(0);
}

void uxrom_reset() {
    map_prg16(0, 0);
    map_prg16(1, 0xFF);  // wraps to the last 16 KB
    map_chr8(0);
}

void cnrom_reset() { nrom_reset(); }

void axrom_reset() {
    nrom_reset();
    hw_cart.mirroring = 2;
}

void gxrom_reset() { nrom_reset(); }

void uxrom_write(uint8_t value) {
    hw_cart.latch = value;
    map_prg16(0, value);
}

void cnrom_write(uint8_t value) {
    hw_cart.latch = value;
    map_chr8(value);
}

void axrom_write(uint8_t value) {
    hw_cart.latch = value;
    map_prg32(value & 7);
    one_screen_from(value, 0x10);
}

void gxrom_write(uint8_t value) {
    hw_cart.latch = value;
    map_prg32((value >> 4) & 3);
    map_chr8(value & 3);
}

void action52_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // The register is the address: A11-A12 choose the chip, A6-A10 the 16 KB page, A5 one bank in
    // both halves (else an even-odd pair), A13 horizontal mirroring, A0-A3 with value bits 0-1 the
    // CHR bank.
    c.latch = addr & 0xFF;
    c.chr1 = addr >> 8;
    c.chr0 = value & 3;
    const bool image_1536k = c.prg_size == 0x180000;
    const uint32_t chip = (addr >> 11) & 3;
    const uint32_t page = (addr >> 6) & 31;
    // The 1.5 MB cartridge has chips 0, 1 and 3; chip 3 holds the third MB.
    const uint32_t bank = (chip == 3 && image_1536k) ? (0x40 | page) : ((chip << 5) | page);
    // E.g. $9840 gives chip 3 and page 1; on the 1.5 MB image the bank is $41, inside the image,
    // where (chip << 5) | page would give $61.
    if (addr & 0x20) {
        map_prg16(0, uint8_t(bank));
        map_prg16(1, uint8_t(bank));
    } else {
        map_prg16(0, uint8_t(bank & ~1u));
        map_prg16(1, uint8_t(bank | 1));
    }
    // That cartridge has no chip 2, so all PRG slots read open bus, overriding the mapping just
    // made.
    if (chip == 2 && image_1536k) {
        for (uint32_t& e : c.prg_off) e = HW_PRG_OPEN_BUS;
    }
    map_chr8(uint8_t(((addr << 2) & 0x3C) | (value & 3)));
    c.mirroring = (addr & 0x2000) ? 0 : 1;
}

void oeka_apply() {
    // ctrl bit 2 picks the 16 KB half of CHR: the lower 4 KB takes chr0 inside it and the upper
    // its last bank, e.g. ctrl 4 and chr0 2 map banks 6 and 7.
    const uint8_t k = hw_cart.ctrl & 4;
    map_chr4(0, hw_cart.chr0 | k);
    map_chr4(1, k | 3);
}

void irem77_chr(uint8_t bank) {
    hw_cart_state& c = hw_cart;
    // $0000-$07FF come from the ROM as the two 1 KB pages of a 2 KB bank, wrapped with chr_pages -
    // 1 and not writable; e.g. bank 3 maps pages 6 and 7.
    const uint32_t cmask = c.chr_pages - 1;
    c.chr_off[0] = ((uint32_t(bank) * 2) & cmask) << 10;
    c.chr_off[1] = ((uint32_t(bank) * 2 + 1) & cmask) << 10;
    c.chr_writable[0] = c.chr_writable[1] = 0;
    // $0800-$1FFF: six fixed 1 KB pages of the CHR RAM beside the ROM.
    for (uint32_t i = 2; i < 8; i++) {
        c.chr_off[i] = c.chr_ram_offset + (i - 2) * 0x400;
        c.chr_writable[i] = 1;
    }
}

// NINA-001 shares board 34 with BNROM; tell them apart by sizes.
static bool board34_is_nina001() {
    const hw_cart_state& c = hw_cart;
    // With a PRG size in the header the submapper decides, submapper 0 by more than 8 KB of CHR
    // ROM; otherwise more than eight 1 KB CHR pages mark NINA-001.
    if (c.header.prg_rom != 0) {
        return c.header.submapper == 1 || (c.header.submapper == 0 && c.header.chr_rom > 8192);
    }
    return c.chr_pages > 8;
}

bool discrete_window_register(uint16_t addr) {
    // discrete_write_early tests writes against these register ranges; board 34 has one only as
    // NINA-001.
    switch (hw_cart.mapper) {
    case 34: return board34_is_nina001() && addr >= 0x7FFD && addr <= 0x7FFF;
    case 41: return addr >= 0x6000 && addr <= 0x67FF;
    case 86: return addr >= 0x6000 && addr <= 0x6FFF;
    case 87: case 101: case 140: case 184: return addr >= 0x6000 && addr <= 0x7FFF;
    default: return false;
    }
}

// Caltron 6-in-1: the outer register picks the 32 KB bank and the CHR block,
// the inner latch the 8 KB CHR bank inside the block.
static void caltron_map() {
    map_prg32(hw_cart.prg);
    map_chr8(uint8_t((hw_cart.chr0 << 2) | hw_cart.latch));
}

void discrete_reset() {
    hw_cart_state& c = hw_cart;
    switch (c.mapper) {
    case 2: case 70: case 71: case 94: case 72: case 78: case 89: case 92: case 93: case 152:
        uxrom_reset();
        if (c.mapper == 93) c.ctrl = 1;  // CHR enabled
        break;
    case 3:
        cnrom_reset();
        break;
    case 7:
        axrom_reset();
        break;
    case 66:
        gxrom_reset();
        break;
    case 13:
        nrom_reset();
        // Both 4 KB halves start on bank 0; writes change only the upper one.
        map_chr4(1, 0);
        c.mirroring = 1;
        break;
    case 41:
        nrom_reset();
        c.mirroring = 1;
        break;
    case 184:
        nrom_reset();
        map_chr4(1, 4);
        break;
    case 96:
        nrom_reset();
        map_prg32(0);
        // Zero is no nametable address, so the first nametable fetch after reset latches a bank.
        c.pattern_addr = 0;
        oeka_apply();
        break;
    case 97:
        nrom_reset();
        // The first 16 KB holds the last bank and writes switch the second.
        map_prg16(0, 0xFF);
        map_prg16(1, 0);
        break;
    case 180:
        nrom_reset();
        map_prg16(0, 0);
        map_prg16(1, 0);
        break;
    case 232:
        nrom_reset();
        map_prg16(0, 0);
        map_prg16(1, 3);
        break;
    case 40: {
        nrom_reset();
        // 8 KB banks 4, 5, 0 and 7 of a 64 KB image; smaller images keep the
        // same address lines.
        const uint32_t last = c.prg_pages ? (c.prg_pages - 1) << 12 : 0;
        // E.g. a 32 KB image has last $7000, so slots 0-3 get 4 KB pages 0-3 and slots 6-7 pages 6
        // and 7, while a 64 KB image gives pages 8-11 and 14-15.
        const uint32_t base[4] = {0x8000, 0x9000, 0xA000, 0xB000};
        for (int i = 0; i < 4; i++) map_prg4(i, (last & base[i]) >> 12);
        map_prg8(2, 0);
        map_prg4(6, (last & 0xE000) >> 12);
        map_prg4(7, (last & 0xF000) >> 12);
        break;
    }
    case 228:
        nrom_reset();
        // Reset is a write of 0 to $8000: chip 0, PRG banks 0 and 1, CHR bank 0 and vertical
        // mirroring.
        action52_write(0x8000, 0);
        break;
    case 77:
        nrom_reset();
        map_prg32(0);
        irem77_chr(0);
        break;
    case 31:
        nrom_reset();
        for (int i = 0; i < 7; i++) map_prg4(i, 0);
        map_prg4(7, c.prg_pages - 1);
        break;
    default:
        // 0, 11, 34, 79, 86, 87, 101, 113, 140, 144, 146, 148, 185 and every
        // board without a layout of its own.
        nrom_reset();
        break;
    }
}

// Returns true only for boards 40 and 41; every other board returns false after any register
// update it makes.
bool discrete_write_early(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    switch (c.mapper) {
    case 31:
        if (addr >= 0x5000 && addr <= 0x5FFF) {
            c.reg[addr & 7] = value;
            map_prg4(addr & 7, value);
        }
        return false;
    case 34:
        if (board34_is_nina001()) {
            // The register write also reaches the work RAM behind it.
            if (addr == 0x7FFD) map_prg32(value & 1);
            else if (addr == 0x7FFE) map_chr4(0, value & 15);
            else if (addr == 0x7FFF) map_chr4(1, value & 15);
        } else if (addr >= 0x8000) {
            c.latch = bus_conflict(addr, value);
            map_prg32(c.latch);
        }
        return false;
    case 40:
        if (addr >= 0x8000 && addr <= 0x9FFF) {
            // Any write to $8000-$9FFF stops the counter, drops the interrupt and zeroes the
            // count.
            c.irq_enable = 0;
            c.irq_out = 0;
            c.irq_counter16 = 0;
        } else if (addr >= 0xA000 && addr <= 0xBFFF) {
            // The counter does not advance on the cycle after the enabling write.
            if (!c.irq_enable) c.last_write_cycle = hw.cycles + 1;
            c.irq_enable = 1;
        } else if (addr >= 0xE000) {
            c.prg = value & 7;
            map_prg8(2, c.prg);
        }
        return true;
    case 41:
        if (discrete_window_register(addr)) {
            // The outer register lies in the address: A0-A2 the 32 KB bank, A3-A4 the CHR block
            // and A5 horizontal mirroring.
            c.prg = addr & 7;
            c.chr0 = (addr >> 3) & 3;
            c.mirroring = (addr & 0x20) ? 0 : 1;
            caltron_map();
        } else if (addr >= 0x8000 && (c.prg & 4)) {
            // The inner CHR latch is writable only in the outer banks 4-7.
            c.latch = bus_conflict(addr, value) & 3;
            caltron_map();
        }
        return true;
    case 79:
    case 146:
        // The mask matches $4000-$5FFF with A8 set: $4100, $4300 and $5F00 match, $4200 does not.
        if ((addr & 0xE100) == 0x4100) {
            c.latch = value;
            map_prg32((value >> 3) & 1);
            map_chr8(value & 7);
        }
        return false;
    case 113:
        if ((addr & 0xE100) == 0x4100) {
            c.latch = value;
            map_prg32((value >> 3) & 7);
            // Value bit 6 becomes CHR bit 3, e.g. $4D gives PRG bank 1, CHR bank 13 and mirroring
            // 0.
            map_chr8(((value >> 3) & 8) | (value & 7));
            c.mirroring = value >> 7;
        }
        return false;
    case 86:
        if (discrete_window_register(addr)) {
            map_prg32((value >> 4) & 3);
            map_chr8((value & 3) | ((value >> 4) & 4));
        }
        return false;
    case 87:
        if (discrete_window_register(addr)) {
            // The board wires the two CHR bank lines crossed.
            map_chr8(((value & 2) >> 1) | ((value << 1) & 2));
        }
        return false;
    case 101:
        if (discrete_window_register(addr)) map_chr8(value);
        return false;
    case 140:
        if (discrete_window_register(addr)) {
            map_prg32((value >> 4) & 3);
            map_chr8(value & 15);
        }
        return false;
    case 184:
        if (discrete_window_register(addr)) {
            map_chr4(0, value & 7);
            map_chr4(1, ((value >> 4) & 3) | 4);
        }
        return false;
    default:
        return false;
    }
}

void discrete_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (addr < 0x8000) return;
    // Boards 2, 3, 7, 66 and 228 are dispatched to their own handlers.
    switch (c.mapper) {
    case 11:
    case 144: {
        // Death Race's board drives bit 0 high before the ROM's AND.
        const uint8_t v = bus_conflict(addr, c.mapper == 144 ? (value | 1) : value);
        c.latch = v;
        map_prg32(v & 3);
        map_chr8(v >> 4);
        break;
    }
    case 13:
        c.latch = bus_conflict(addr, value);
        map_chr4(1, c.latch & 3);
        break;
    case 70:
    case 152: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        // Board 70 takes PRG from bits 4-7 and board 152 from bits 4-6, its bit 7 choosing the
        // one-screen page.
        map_prg16(0, (v >> 4) & (c.mapper == 70 ? 15 : 7));
        map_chr8(v & 15);
        if (c.mapper == 152) one_screen_from(v, 0x80);
        break;
    }
    case 71:
        // $C000 up switch slot 0; NES 2.0 submapper 1 takes one-screen writes at $8000-$9FFF, iNES
        // headers at $9000-$9FFF, other NES 2.0 submappers none.
        if (addr >= 0xC000) {
            map_prg16(0, value & 15);
        } else if (c.header.nes2 ? (c.header.submapper == 1 && addr <= 0x9FFF)
                                 : (addr >= 0x9000 && addr <= 0x9FFF)) {
            one_screen_from(value, 0x10);
        }
        break;
    case 232:
        if (addr <= 0xBFFF) {
            // ctrl is the outer block as 16 KB bank bits 2-3: value bits 3-4 move down one, and
            // submapper 1 swaps them, e.g. $10 gives 8, or 4 on submapper 1.
            c.ctrl = c.header.submapper == 1 ? uint8_t((value & 8) | ((value >> 2) & 4)) : uint8_t((value >> 1) & 0x0C);
        } else {
            c.prg = value & 3;
        }
        map_prg16(0, c.ctrl | c.prg);
        map_prg16(1, c.ctrl | 3);
        break;
    case 72:
    case 92: {
        // The latch chips clock on rising edges of bits 7 and 6.
        const uint8_t v = bus_conflict(addr, value);
        // Edges are judged against the previous latch, which is stored only after the tests, so
        // writing $80 twice maps PRG once.
        if ((v & 0x80) && !(c.latch & 0x80)) map_prg16(c.mapper == 72 ? 0 : 1, v & 15);
        if ((v & 0x40) && !(c.latch & 0x40)) map_chr8(v & 15);
        c.latch = v;
        break;
    }
    case 77: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg32(v & 15);
        irem77_chr(v >> 4);
        break;
    }
    case 78: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg16(0, v & 7);
        map_chr8(v >> 4);
        // Submapper 3 reads bit 3 as horizontal or vertical mirroring; the others as a one-screen
        // page.
        if (c.header.submapper == 3) {
            c.mirroring = (v >> 3) & 1;
        } else {
            one_screen_from(v, 0x08);
        }
        break;
    }
    case 89: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg16(0, (v >> 4) & 7);
        map_chr8(((v >> 4) & 8) | (v & 7));
        one_screen_from(v, 0x08);
        break;
    }
    case 93: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg16(0, (v >> 4) & 7);
        // Bit 0 enables CHR: clear, discrete_chr_disabled serves the fetch; set, CHR RAM slots
        // become writable.
        c.ctrl = v & 1;
        for (uint8_t& w : c.chr_writable) w = (c.chr_is_ram && (v & 1)) ? 1 : 0;
        break;
    }
    case 94: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg16(0, (v >> 2) & 7);
        break;
    }
    case 96: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg32(v & 3);
        c.ctrl = v & 4;
        oeka_apply();
        break;
    }
    case 97:
        if (addr <= 0xBFFF) {
            c.latch = value;
            map_prg16(1, value & 31);
            c.mirroring = value >> 7;
        }
        break;
    case 148: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg32((v >> 3) & 1);
        map_chr8(v & 7);
        break;
    }
    case 180: {
        const uint8_t v = bus_conflict(addr, value);
        c.latch = v;
        map_prg16(1, v & 7);
        break;
    }
    case 185:
        // No banking: the latch gates the CHR (see discrete_chr_disabled).
        c.latch = bus_conflict(addr, value);
        break;
    default:
        break;
    }
}

void oeka_ppu_addr(uint16_t addr) {
    hw_cart_state& c = hw_cart;
    // A nametable fetch after a pattern fetch latches its A8-A9 as the lower
    // CHR bank.
    if ((addr & 0x3000) == 0x2000 && (c.pattern_addr & 0x3000) != 0x2000) {
        c.chr0 = (addr >> 8) & 3;
        oeka_apply();
    }
    c.pattern_addr = addr;
}

uint8_t ntdec2722_read(uint16_t addr) {
    const hw_cart_state& c = hw_cart;
    // A0-A12 come from addr and A14-A15 from the last 4 KB page's offset, e.g. 16 pages give $F000
    // & $C000, so $6000 reads index $C000; with zero pages the check returns the data bus.
    const uint32_t index = (addr & 0x1FFFu) | ((c.prg_pages * 4096u - 4096u) & 0xC000u);
    if (!c.prg_data || c.prg_pages == 0 || index >= hw_cart_prg_alloc) return hw.data_bus;
    return c.prg_data[index];
}

void ntdec2722_clock() {
    hw_cart_state& c = hw_cart;
    // The count rises once per call from enable, sets irq_out on reaching $1000 and then holds
    // until a $8000-$9FFF write clears it; the cycle stamped by the enabling write is skipped.
    if (!c.irq_enable || c.irq_counter16 >= 0x1000 || hw.cycles == c.last_write_cycle) return;
    if (++c.irq_counter16 == 0x1000) c.irq_out = 1;
}

bool discrete_chr_disabled(uint16_t addr, uint8_t* value) {
    const hw_cart_state& c = hw_cart;
    if (c.mapper == 185) {
        const uint8_t sub = c.header.submapper;
        bool disabled = false;
        // Submapper 0 disables CHR until more than two $2007 reads have been counted; submappers
        // 4-7 enable it only when latch bits 0-1 equal submapper - 4, e.g. 2 on submapper 6; other
        // submappers never disable.
        if (sub == 0) {
            disabled = c.data_reads <= 2;
        } else if (sub >= 4 && sub <= 7) {
            disabled = (c.latch & 3) != sub - 4;
        }
        // A disabled read gives the address's low byte with bit 0 set.
        if (disabled) {
            *value = uint8_t((addr & 0xFF) | 1);
            return true;
        }
        return false;
    }
    if (c.mapper == 93 && c.ctrl == 0) {
        *value = uint8_t(addr & 0xFF);
        return true;
    }
    return false;
}
