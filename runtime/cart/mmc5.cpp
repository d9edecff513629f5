// MMC5 (board 5).
#include "runtime/cart/mmc5.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/sound.h"
#include "runtime/core/clock.h"
#include "runtime/picture/ppu.h"

// ---- Work RAM and PRG ----

// Offset into wram of 8 KB RAM bank b; false where no chip answers (the
// slot is then open bus). The volatile chip sits first in wram, the
// battery-backed one after it.
static bool wram_bank_offset(uint8_t b, uint32_t& offset) {
    const hw_cart_state& c = hw_cart;
    // Bank b's offset depends on which chips the header lists; with both chips present, bit 2 set
    // picks the volatile chip and bit 2 clear the battery chip placed after it. Example: ram =
    // nvram = 8192 and b = 1 give (8192 % 8192) + 8192 = 8192.
    const uint32_t ram = c.header.prg_ram, nvram = c.header.prg_nvram;
    const uint32_t size = c.wram_size;
    if (size == 0) return false;
    if (ram != 0 && nvram != 0) {
        // Bit 2 selects the chip.
        offset = (b & 4) ? ((b & 3u) * 8192u) % ram : ((b & 3u) * 8192u) % nvram + ram;
    } else if (size == 32768) {
        // A single 32 KB chip answers only when bit 2 is clear; bits 0-1 pick one of its four 8 KB
        // banks.
        if (b & 4) return false;
        offset = (b & 3u) * 8192u;
    } else if (size == 16384) {
        // (b & 4) is 0 or 4, so the offset is 0 or 8192. Example: b = 6 gives 4 * 2048 = 8192.
        offset = (b & 4u) * 2048u;  // bit 2 picks the half
    } else if (size == 8192) {
        if (b & 4) return false;
        offset = 0;
    } else {
        // Other sizes wrap bits 0-3 by the size. Example: size 65536 and b = 9 give 73728 % 65536
        // = 8192.
        offset = ((b & 15u) * 8192u) % size;
    }
    // Keeps the offset inside the 128 KB range that every wram index below is also masked to.
    offset &= 0x1FFFFu;
    return true;
}

// 8 KB bank `reg` into CPU quarter q: RAM when bit 7 is clear and the
// window allows RAM, else ROM (low 7 bits).
static void map_quarter(int q, uint8_t reg, bool ram_allowed) {
    // The fourth quarter and the ROM-only windows pass false, so they always map ROM.
    if (!ram_allowed || (reg & 0x80)) {
        map_prg8(q, reg & 0x7Fu);
        return;
    }
    uint32_t offset;
    const bool mapped = wram_bank_offset(reg, offset);
    // Each 8 KB quarter fills two 4 KB prg_off entries; when no chip answers, both get
    // HW_PRG_OPEN_BUS, which mmc5_read and mmc5_write test.
    for (uint32_t i = 0; i < 2; i++) {
        hw_cart.prg_off[q * 2 + i] = mapped ? (HW_PRG_WRAM | ((offset + i * 4096u) & 0x1FFFFu)) : HW_PRG_OPEN_BUS;
    }
}

void mmc5_prg_apply() {
    hw_cart_state& c = hw_cart;
    const uint8_t* r = c.mmc5_prg_regs;  // $5113-$5117
    // Mode 0 uses only $5117, dropping its two low bits. Example: $5117 = $7F gives $7F >> 2 = 31.
    switch (c.mmc5_prg_mode & 3) {
    case 0:
        map_prg32(uint8_t((r[4] & 0x7F) >> 2));
        break;
    // Mode 1 uses a 16 KB pair from $5115 (even, then odd) that may be RAM, and a 16 KB pair from
    // $5117 that is always ROM.
    case 1:
        map_quarter(0, uint8_t(r[2] & ~1), true);
        map_quarter(1, uint8_t(r[2] | 1), true);
        map_quarter(2, uint8_t(r[4] & ~1), false);
        map_quarter(3, uint8_t(r[4] | 1), false);
        break;
    // Mode 2 uses a 16 KB pair from $5115, then 8 KB from $5116 and 8 KB of ROM from $5117.
    case 2:
        map_quarter(0, uint8_t(r[2] & ~1), true);
        map_quarter(1, uint8_t(r[2] | 1), true);
        map_quarter(2, r[3], true);
        map_quarter(3, r[4], false);
        break;
    // Mode 3 maps four independent 8 KB banks from $5114-$5117.
    default:
        map_quarter(0, r[1], true);
        map_quarter(1, r[2], true);
        map_quarter(2, r[3], true);
        map_quarter(3, r[4], false);
        break;
    }
    // The $6000 window always shows RAM bank $5113.
    uint32_t offset = 0;
    // When no chip answers, wram_readable is 0; mmc5_read then returns open bus and mmc5_write
    // drops the write.
    const bool mapped = wram_bank_offset(r[0], offset);
    c.wram_bank = offset;
    c.wram_readable = mapped ? 1 : 0;
}

// Writes to $6000 and above are unlocked only while $5102 holds 2 and $5103 holds 1; mmc5_reset
// stores 1 and 2, so they start locked.
static bool wram_unlocked() { return hw_cart.mmc5_ram_protect[0] == 2 && hw_cart.mmc5_ram_protect[1] == 1; }

// ---- Frame tracking ----

// Out of frame: the fetch tracker waits for a new frame to start.
static void frame_stop() {
    hw_cart_state& c = hw_cart;
    c.mmc5_repeats = 0;
    c.mmc5_in_frame = 0;
    // $FFFF is never a nametable address, so the next fetch cannot extend an old run of repeats.
    c.mmc5_last_addr = 0xFFFF;
    c.mmc5_split_y = c.mmc5_split_scroll;
}

// The frame is over, the scanline counter and its IRQ flag cleared.
static void frame_end() {
    frame_stop();
    hw_cart.mmc5_irq_pending = 0;
    hw_cart.mmc5_line = 0;
}

// Bits 3-4 of the snooped $2001 enable the background and the sprites.
static bool rendering_on() { return (hw_cart.mmc5_ppu_mask & 0x18) != 0; }

static void trace_fetch(uint16_t addr) {
    static int on = -1;
    if (on < 0) on = std::getenv("CYC_MMC5_TRACE") ? 1 : 0;
    if (on != 1) return;
    const hw_cart_state& c = hw_cart;
    std::fprintf(stderr, "M5 %04x fetch=%u line=%u frame=%u repeats=%u split=%u y=%u nt=%u\n", unsigned(addr),
                 unsigned(c.mmc5_fetch), unsigned(c.mmc5_line), unsigned(c.mmc5_in_frame), unsigned(c.mmc5_repeats),
                 unsigned(c.mmc5_in_split), unsigned(c.mmc5_split_y), unsigned(c.mmc5_split_nt));
}

void mmc5_ppu_read(uint16_t addr) {
    hw_cart_state& c = hw_cart;
    // While mmc5_fetch_seen stays set, further calls return at once, so a read passed through both
    // the pattern path and the nametable path is counted once.
    if (c.mmc5_fetch_seen) return;
    c.mmc5_fetch_seen = 1;
    trace_fetch(addr);

    // Three identical nametable fetches (the two dummy fetches at the end
    // of a line and the first of the next) ended the last scanline.
    bool new_line = false;
    if (c.mmc5_repeats == 3) {
        if (!c.mmc5_in_frame) {
            c.mmc5_line = 0;
            c.mmc5_in_frame = 1;
            c.mmc5_irq_pending = 0;
            c.mmc5_split_y = c.mmc5_split_scroll;
        } else if (++c.mmc5_line == 240) {
            frame_end();
        } else {
            if (c.mmc5_irq_compare != 0 && c.mmc5_line == c.mmc5_irq_compare) c.mmc5_irq_pending = 1;
            c.mmc5_split_y = c.mmc5_split_y >= 239 ? 0 : uint8_t(c.mmc5_split_y + 1);
        }
        // The read after the triple is fetch 1, because the triple's third read was numbered 0
        // below.
        c.mmc5_fetch = 1;
        c.mmc5_repeats = 0;
        new_line = true;
    } else if (c.mmc5_in_frame) {
        c.mmc5_fetch++;
    }

    const bool nametable = addr >= 0x2000 && addr < 0x3000;
    if (nametable && addr == c.mmc5_last_addr) {
        c.mmc5_repeats++;
    } else {
        // A read outside the nametables clears the run, and a new nametable address starts a run
        // of 1.
        c.mmc5_repeats = nametable ? 1 : 0;
    }
    if (c.mmc5_repeats == 3) c.mmc5_fetch = 0;

    // Fetches 128-159 are the sprites'.
    const bool sprite = c.mmc5_fetch >= 128 && c.mmc5_fetch < 160;
    // new_line lets the read that starts a frame count as background, although mmc5_in_frame was 0
    // when the read began.
    c.mmc5_bg_fetch = (rendering_on() && !sprite && (new_line || c.mmc5_in_frame)) ? 1 : 0;
    c.mmc5_last_addr = addr;

    if (c.mmc5_bg_fetch && addr >= 0x2000 && addr < 0x3F00 && (addr & 0x3FF) < 0x3C0) {
        // Fetch 0 is tile 2 of the line; fetches from 128 up are the next
        // line's first two tiles.
        const bool ahead = c.mmc5_fetch >= 128;
        // Four fetches make one tile. Example: fetch 8 gives (8 >> 2) + 2 = tile 4; fetch 160
        // gives (160 + 96) >> 2 = 64, and 64 & 31 = tile 0 of the next line.
        const uint32_t t = (ahead ? (c.mmc5_fetch + 96u) >> 2 : (c.mmc5_fetch >> 2) + 2u) & 31u;
        c.mmc5_ex_attr = c.internal_ram[addr & 0x3FF];
        const uint8_t ctrl = c.mmc5_split_ctrl;
        const bool right = t >= (ctrl & 31u);
        // Bit 7 enables the split, which only works in ExRAM modes 0 and 1, and bit 6 chooses the
        // side at or right of tile (ctrl & 31). Example: ctrl $C8 puts tiles 8-31 in the split.
        c.mmc5_in_split = ((ctrl & 0x80) && c.mmc5_exram_mode < 2 && right == ((ctrl & 0x40) != 0)) ? 1 : 0;
        uint32_t y = c.mmc5_split_y;
        if (ahead) y = y >= 239 ? 0 : y + 1;
        // The split nametable index is the column plus the 8-pixel row times 32. Example: t = 3
        // and y = 17 give 3 | (2 << 5) = 67.
        c.mmc5_split_nt = uint16_t((t | (y >> 3) << 5) & 0x3FF);
        c.mmc5_split_tile = c.internal_ram[c.mmc5_split_nt];
    }
}

// ---- Picture side ----

uint32_t hw_cart_mmc5_chr_index(uint16_t addr) {
    const hw_cart_state& c = hw_cart;
    const uint32_t s = (addr >> 10) & 7;
    // chr_mode may come from a restored state: the shift stays 0-3.
    const uint32_t m = 0xFFFFFFFFu << (3 - (c.mmc5_chr_mode & 3));
    uint32_t page;
    if (c.mmc5_bg_fetch && c.mmc5_in_split) {
        // $5202 counts 4 KB banks, which are four 1 KB pages each.
        page = c.mmc5_split_bank * 4u + (s & 3);
    } else if (c.mmc5_exram_mode == 1 && c.mmc5_bg_fetch) {
        // Extended attributes: ExRAM bits 0-5 pick a 4 KB page.
        page = (s & 3) | uint32_t(c.mmc5_chr_upper & 3) << 8 | ((uint32_t(c.mmc5_ex_attr) << 2) & 0xFF);
    } else {
        // Set B ($5128-$512B) serves the background of 8x16 sprite frames,
        // and outside rendering when it was written last.
        const bool in_render = c.mmc5_in_frame && rendering_on();
        const bool set_b = (c.mmc5_ppu_ctrl & 0x20) && (in_render ? c.mmc5_bg_fetch : c.mmc5_chr_last_b);
        // r is the last register of the slot's group. Example: mode 1 and s = 5 give m = ~3, r = 7
        // and page = (reg & ~3) | 1.
        const uint32_t r = (s | ~m) & 7;
        const uint32_t reg = set_b ? c.mmc5_chr_regs[8 + (r & 3)] : c.mmc5_chr_regs[r];
        page = (reg & m) | (s & ~m);
    }
    // A cartridge without CHR has no page to wrap onto.
    const uint32_t pages = c.chr_pages ? c.chr_pages : 1;
    // The page's low bits and the 10-bit offset within the page form the index handed to
    // hw_cart_chr_wrap.
    return hw_cart_chr_wrap(((page & (pages - 1)) << 10) | (addr & 0x3FFu));
}

uint8_t mmc5_chr_read(uint16_t addr) {
    // The snoop runs first, so bg_fetch, in_split and ex_attr describe this very fetch when the
    // index is computed.
    mmc5_ppu_read(addr);
    const uint32_t index = hw_cart_mmc5_chr_index(addr);
    return (hw_cart.chr_data && index < hw_cart_chr_alloc) ? hw_cart.chr_data[index] : 0;
}

// Two-bit attribute field repeated into all four quadrants.
static uint8_t attr_byte(uint32_t field) { return uint8_t((field & 3) * 0x55); }

bool mmc5_nt_read(uint16_t addr, bool reading, uint8_t& value) {
    // Writes go through mmc5_nt_write; returning true marks the address as the board's without
    // giving a value.
    if (!reading) return true;  // every nametable address is the board's
    mmc5_ppu_read(addr);
    hw_cart_state& c = hw_cart;
    const uint32_t offset = addr & 0x3FF;
    const bool attribute = offset >= 0x3C0;
    if (c.mmc5_bg_fetch && c.mmc5_in_split) {
        if (!attribute) {
            value = c.mmc5_split_tile;
        } else {
            const uint32_t row = c.mmc5_split_nt >> 5, col = c.mmc5_split_nt & 31;
            const uint8_t a = c.internal_ram[(0x3C0 + (row >> 2) * 8 + (col >> 2)) & 0x3FF];
            // The split tile's attribute byte sits at $3C0 + (row / 4) * 8 + col / 4, shifted by
            // 0, 2, 4 or 6 for its quadrant. Example: row 5 and col 6 read byte $3C9 with shift 2.
            value = attr_byte(a >> (((row & 2) << 1) | (col & 2)));
        }
        return true;
    }
    if (attribute && c.mmc5_exram_mode == 1 && c.mmc5_bg_fetch) {
        // In extended-attribute mode, ExRAM bits 6-7 give the palette for the whole tile.
        value = attr_byte(c.mmc5_ex_attr >> 6);
        return true;
    }
    // $5105 has two bits per nametable. Example: $44 maps $2000 and $2800 to CIRAM page 0, and
    // $2400 and $2C00 to page 1.
    switch ((c.mmc5_nt_map >> (((addr >> 10) & 3) * 2)) & 3) {
    case 0:
        value = ppu.ciram[offset];
        break;
    case 1:
        value = ppu.ciram[0x400 | offset];
        break;
    case 2:
        // ExRAM serves as a nametable only in modes 0 and 1; other modes read 0.
        value = c.mmc5_exram_mode < 2 ? c.internal_ram[offset] : 0;
        break;
    default:
        value = attribute ? attr_byte(c.mmc5_fill_attr) : c.mmc5_fill_tile;
        break;
    }
    return true;
}

bool mmc5_nt_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    const uint32_t offset = addr & 0x3FF;
    switch ((c.mmc5_nt_map >> (((addr >> 10) & 3) * 2)) & 3) {
    case 0:
        ppu.ciram[offset] = value;
        break;
    case 1:
        ppu.ciram[0x400 | offset] = value;
        break;
    case 2:
        if (c.mmc5_exram_mode < 2) c.internal_ram[offset] = value;
        break;
    default:
        break;  // fill mode keeps no memory
    }
    return true;
}

// ---- CPU side ----

static void write_ppu_mask(uint8_t value) {
    hw_cart_state& c = hw_cart;
    const bool was = rendering_on(), on = (value & 0x18) != 0;
    // Turning rendering on clears the line count and the flag; turning it off stops the background
    // and split tracking at once. The old mask is compared before the new one is stored.
    if (on && !was) {
        frame_end();
    } else if (!on && was) {
        c.mmc5_bg_fetch = 0;
        c.mmc5_in_split = 0;
    }
    c.mmc5_ppu_mask = value;
}

static void write_register(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (addr >= 0x5120 && addr <= 0x512B) {
        // Stored as 1 KB page numbers for the CHR mode of the moment.
        const uint32_t shift = 3 - (c.mmc5_chr_mode & 3);
        // Bits 8-9 from $5130 join the value, and the shift turns the bank into a 1 KB page
        // number. Example: mode 1 and value 6 give 6 << 2 = 24.
        c.mmc5_chr_regs[addr - 0x5120] = uint16_t(((((c.mmc5_chr_upper & 3u) << 8 | value) << shift) & 0x3FF) | (value & 1));
        // Outside rendering, hw_cart_mmc5_chr_index uses this to choose between set A and set B.
        c.mmc5_chr_last_b = addr >= 0x5128 ? 1 : 0;
        return;
    }
    if (addr >= 0x5113 && addr <= 0x5117) {
        c.mmc5_prg_regs[addr - 0x5113] = value;
        mmc5_prg_apply();
        return;
    }
    switch (addr) {
    case 0x5100: c.mmc5_prg_mode = value & 3; mmc5_prg_apply(); break;
    case 0x5101: c.mmc5_chr_mode = value & 3; break;
    case 0x5102: c.mmc5_ram_protect[0] = value & 3; break;
    case 0x5103: c.mmc5_ram_protect[1] = value & 3; break;
    case 0x5104: c.mmc5_exram_mode = value & 3; break;
    case 0x5105: c.mmc5_nt_map = value; break;
    case 0x5106: c.mmc5_fill_tile = value; break;
    case 0x5107: c.mmc5_fill_attr = value & 3; break;
    case 0x5130: c.mmc5_chr_upper = value & 3; break;
    case 0x5200: c.mmc5_split_ctrl = value; break;
    case 0x5201:
        c.mmc5_split_scroll = value;
        // Inside a frame, the new scroll reaches the split row only when the next frame starts.
        if (!c.mmc5_in_frame) c.mmc5_split_y = value;
        break;
    case 0x5202: c.mmc5_split_bank = value; break;
    case 0x5203: c.mmc5_irq_compare = value; break;
    case 0x5204: c.mmc5_irq_enabled = value >> 7; break;
    case 0x5205: c.mmc5_mul_a = value; break;
    case 0x5206: c.mmc5_mul_b = value; break;
    case 0x5207: c.mmc5_pins_dir = value; break;
    case 0x5208: c.mmc5_pins_data = value; break;
    case 0x5209:
        // A low-byte write starts the timer when the full value is nonzero; a high-byte write only
        // changes the count.
        c.mmc5_timer = uint16_t((c.mmc5_timer & 0xFF00) | value);
        c.mmc5_timer_running = c.mmc5_timer != 0 ? 1 : 0;
        // mmc5_clock skips its decrement in the cycle equal to this value, so the count starts
        // falling on the cycle after the write's.
        c.mmc5_timer_write_cycle = hw.cycles + 1;
        break;
    case 0x520A:
        c.mmc5_timer = uint16_t((c.mmc5_timer & 0x00FF) | value << 8);
        c.mmc5_timer_write_cycle = hw.cycles + 1;
        break;
    default:
        break;
    }
}

void mmc5_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // Below $4020, only the $2000 and $2001 writes are copied, for the fetch and rendering
    // tracking.
    if (addr < 0x4020) {
        if (addr == 0x2000) c.mmc5_ppu_ctrl = value;
        if (addr == 0x2001) write_ppu_mask(value);
        return;
    }
    if (addr < 0x5000) return;
    if (addr < 0x5100) {
        if (addr <= 0x5007 || addr == 0x5010 || addr == 0x5011 || addr == 0x5015) mmc5_sound_write(addr, value);
        return;
    }
    if (addr < 0x5C00) {
        write_register(addr, value);
        return;
    }
    if (addr < 0x6000) {
        // Out of frame, modes 0 and 1 store zeros; mode 3 is read-only.
        if (c.mmc5_exram_mode != 3) {
            // Mode 2 always stores; modes 0 and 1 store zeros outside a frame.
            c.internal_ram[addr & 0x3FF] = (c.mmc5_exram_mode == 2 || c.mmc5_in_frame) ? value : 0;
        }
        return;
    }
    // Every write from $6000 up, PRG RAM windows included, needs the unlock pair.
    if (!wram_unlocked()) return;
    if (addr < 0x8000) {
        if (c.wram_readable) c.wram[(c.wram_bank + (addr & 0x1FFFu)) & 0x1FFFFu] = value;
        return;
    }
    if (addr < 0xE000) {
        const uint32_t o = c.prg_off[(addr >> 12) & 7];
        // $8000-$DFFF writes land only in quarters that map RAM; $E000 and above is always ROM.
        if ((o & HW_PRG_WRAM) && !(o & HW_PRG_OPEN_BUS)) c.wram[(o | (addr & 0xFFFu)) & 0x1FFFFu] = value;
    }
}

cart_read_result mmc5_read(uint16_t addr, uint8_t& value) {
    hw_cart_state& c = hw_cart;
    if (addr >= 0x8000) {
        // A quarter with no RAM chip behind it reads as open bus.
        if (c.prg_off[(addr >> 12) & 7] & HW_PRG_OPEN_BUS) return CART_READ_OPEN;
        value = hw_cart_prg_byte(addr, value);
        return CART_READ_DRIVEN;
    }
    if (addr >= 0x6000) {
        if (!c.wram_readable) return CART_READ_OPEN;
        value = c.wram[(c.wram_bank + (addr & 0x1FFFu)) & 0x1FFFFu];
        return CART_READ_DRIVEN;
    }
    if (addr >= 0x5C00) {
        if (c.mmc5_exram_mode < 2) return CART_READ_OPEN;
        value = c.internal_ram[addr & 0x3FF];
        return CART_READ_DRIVEN;
    }
    switch (addr) {
    case 0x5010:
    case 0x5015:
        return mmc5_sound_read(addr, value) ? CART_READ_DRIVEN : CART_READ_OPEN;
    case 0x5204:
        // Bit 7 is the line-compare flag and bit 6 is in-frame; the read clears the flag.
        value = uint8_t(c.mmc5_irq_pending << 7 | c.mmc5_in_frame << 6);
        c.mmc5_irq_pending = 0;
        return CART_READ_DRIVEN;
    case 0x5205:
        // Both halves come from one 16-bit product. Example: $12 * $34 = $03A8, so $5205 reads $A8
        // and $5206 reads $03.
        value = uint8_t(c.mmc5_mul_a * c.mmc5_mul_b);
        return CART_READ_DRIVEN;
    case 0x5206:
        value = uint8_t((c.mmc5_mul_a * c.mmc5_mul_b) >> 8);
        return CART_READ_DRIVEN;
    case 0x5208:
        // Pins set as inputs read high (bits 6-7); the rest is open bus.
        value = uint8_t((c.mmc5_pins_data & ~c.mmc5_pins_dir & 0xC0) | (value & 0x3F));
        return CART_READ_DRIVEN;
    case 0x5209:
        // Reading $5209 reports the timer flag and clears it.
        value = uint8_t(c.mmc5_timer_irq << 7);
        c.mmc5_timer_irq = 0;
        return CART_READ_DRIVEN;
    default:
        return CART_READ_OPEN;
    }
}

void mmc5_read_snoop(uint16_t addr, uint8_t value) {
    // The NMI vector fetch ends the frame.
    if (addr == 0xFFFA || addr == 0xFFFB) frame_end();
    // The sound snoop only takes bytes from $8000-$BFFF, and only in PCM read mode.
    if (addr < 0xC000) mmc5_sound_snoop(addr, value);
}

void mmc5_clock() {
    hw_cart_state& c = hw_cart;
    // Three CPU cycles without a picture read: rendering has stopped.
    if (ppu.rd) {
        c.mmc5_idle_cycles = 0;
    } else if (c.mmc5_idle_cycles < 3 && ++c.mmc5_idle_cycles == 3) {
        frame_stop();
        c.mmc5_in_split = 0;
        c.mmc5_bg_fetch = 0;
    }
    // The timer counts down once per cycle, stopping and raising its flag at 0. Example: $5209 = 2
    // raises the flag two clocks after the write cycle.
    if (c.mmc5_timer_running && hw.cycles != c.mmc5_timer_write_cycle && --c.mmc5_timer == 0) {
        c.mmc5_timer_running = 0;
        c.mmc5_timer_irq = 1;
    }
    mmc5_sound_clock();
}

bool mmc5_irq() {
    const hw_cart_state& c = hw_cart;
    // The line IRQ needs $5204 bit 7, while the timer flag drives the line on its own.
    return (c.mmc5_irq_pending && c.mmc5_irq_enabled) || c.mmc5_timer_irq || mmc5_sound_irq();
}

void mmc5_reset() {
    hw_cart_state& c = hw_cart;
    // The power-on clear left every MMC5 field 0.
    c.mmc5_prg_mode = 3;
    c.mmc5_ram_protect[0] = 1;
    c.mmc5_ram_protect[1] = 2;
    c.mmc5_exram_mode = 3;
    // $5113 selects RAM bank 0, $5114-$5116 select ROM banks 0-2 with bit 7 set, and $5117 = $FF
    // leaves bank $7F at the top after masking.
    static constexpr uint8_t prg[5] = {0x00, 0x80, 0x81, 0x82, 0xFF};
    for (int i = 0; i < 5; i++) c.mmc5_prg_regs[i] = prg[i];
    c.mmc5_last_addr = 0xFFFF;
    // Pins 6-7 start as outputs, so $5208 returns open bus on those bits until $5207 changes.
    c.mmc5_pins_dir = 0xC0;
    mmc5_sound_reset();
    mmc5_prg_apply();
    map_chr8(0);
}
