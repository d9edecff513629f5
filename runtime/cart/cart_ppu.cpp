// Cartridge picture-side hooks and nametable routing.
#include "runtime/cart/cart_ppu.h"

#include "runtime/cart/bandai.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/discrete.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/mmc2.h"
#include "runtime/cart/mmc3.h"
#include "runtime/cart/mmc5.h"
#include "runtime/cart/namco.h"
#include "runtime/cart/rambo.h"
#include "runtime/cart/sunsoft.h"
#include "runtime/cart/vrc.h"
#include "runtime/picture/ppu.h"

// The CHR byte of a pattern address on the boards that can disable their
// CHR (93, 185): true with the byte the bus then sees.
static bool chr_gated(uint16_t addr, uint8_t* value) {
    switch (hw_cart.mapper) {
    case 93:
    case 185:
        // discrete_chr_disabled stores into value only when it returns true, so value means
        // something only on a true result.
        return discrete_chr_disabled(addr, value);
    default:
        return false;
    }
}

uint32_t hw_cart_chr_slot_index(uint16_t addr) {
    // Board 5 keeps its own CHR map; every other board ORs its 1 KB slot's offset with the low ten
    // address bits, e.g. $1C05 uses slot 7 and gives chr_off[7] | $005 before the CHR RAM wrap.
    if (hw_cart.mapper == 5) return hw_cart_mmc5_chr_index(addr);
    return hw_cart_chr_wrap(hw_cart.chr_off[(addr >> 10) & 7] | (addr & 0x3FFu));
}

// The CHR buffer byte of a pattern address through the board's map.
static uint8_t chr_buffer_byte(uint16_t addr) {
    const uint32_t index = hw_cart_chr_slot_index(addr);
    // chr_off may come from a restored state: read only inside the buffer.
    return (hw_cart.chr_data && index < hw_cart_chr_alloc) ? hw_cart.chr_data[index] : 0;
}

uint8_t hw_cart_chr_peek(uint16_t addr) {
    // Masking first keeps the slot in 0-7; a slot set in chr_ciram_mask reads nametable RAM based
    // at chr_off[slot], masked with $FFF so the index stays inside 4 KB.
    addr &= 0x1FFF;
    const int slot = (addr >> 10) & 7;
    if (hw_cart.chr_ciram_mask & (1u << slot)) return ppu.ciram[((addr & 0x3FFu) | hw_cart.chr_off[slot]) & 0xFFF];
    uint8_t v;
    if (chr_gated(addr, &v)) return v;
    return chr_buffer_byte(addr);
}

uint8_t hw_cart_chr_read(uint16_t addr) {
    // Board 5 goes whole to mmc5_chr_read, ahead of the gating check and the buffer read.
    if (hw_cart.mapper == 5) return mmc5_chr_read(addr);
    uint8_t v;
    if (chr_gated(addr, &v)) return v;
    const uint8_t result = chr_buffer_byte(addr);
    // Boards 9 and 10 keep only the first fetch address while pattern_pending is set; the byte is
    // already read, so a latch change that hw_cart_ppu_rd later triggers through mmc2_fetch_end
    // affects only later fetches.
    if (hw_cart.mapper == 9 || hw_cart.mapper == 10) {
        if (!hw_cart.pattern_pending) {
            hw_cart.pattern_pending = 1;
            hw_cart.pattern_addr = addr;
        }
    }
    return result;
}

static bool chr_page_index(uint32_t bank, uint16_t addr, uint32_t& index) {
    const hw_cart_state& c = hw_cart;
    if (!c.chr_data || c.chr_pages == 0) return false;
    // The bank wraps with chr_pages - 1, e.g. 8 pages and bank 10 give page 2 and index $800 |
    // (addr & $3FF); false with no buffer, no pages, or an index past the allocation.
    index = hw_cart_chr_wrap(((bank & (c.chr_pages - 1)) << 10) | (addr & 0x3FFu));
    return index < hw_cart_chr_alloc;
}

uint8_t hw_cart_chr_page_read(uint32_t bank, uint16_t addr) {
    uint32_t index;
    return chr_page_index(bank, addr, index) ? hw_cart.chr_data[index] : 0;
}

void hw_cart_chr_page_write(uint32_t bank, uint16_t addr, uint8_t value) {
    uint32_t index;
    if (hw_cart.chr_is_ram && chr_page_index(bank, addr, index)) hw_cart.chr_data[index] = value;
}

void hw_cart_ppu_data_read() {
    // The count stops at 255, so once it passes 2 it cannot come back to the values
    // discrete_chr_disabled treats as disabled.
    if (hw_cart.mapper == 185 && hw_cart.data_reads < 255) hw_cart.data_reads++;
}

void hw_cart_ppu_rd(bool level) {
    if (level) return;
    switch (hw_cart.mapper) {
    case 5:
        hw_cart.mmc5_fetch_seen = 0;
        break;
    case 9:
    case 10:
        // The latch switch follows the end of the fetch.
        if (hw_cart.pattern_pending) mmc2_fetch_end();
        break;
    default:
        break;
    }
}

void hw_cart_ppu_addr_watched(uint16_t addr) {
    const uint16_t m = hw_cart.mapper;
    // The MMC3 family first: its counter follows every A12 change while
    // the picture unit renders.
    if (m == 4 || m == 48 || m == 118 || m == 119) {
        mmc3_ppu_addr(addr);
        return;
    }
    // Boards not listed here ignore the watch, and the listed ones take every address passed in.
    switch (m) {
    case 1:
    case 155:
        mmc1_ppu_addr(addr);
        break;
    case 96:
        oeka_ppu_addr(addr);
        break;
    case 64:
    case 158:
        rambo_ppu_addr(addr);
        break;
    case 153:
    case 157:
        bandai_ppu_addr(addr);
        break;
    default:
        break;
    }
}

uint32_t hw_cart_nt_a10(uint16_t addr) {
    switch (hw_cart.mapper) {
    case 118: {
        // Board 118 takes A10 from bit 7 of the CHR register of the address's 1 KB slot, with
        // bank_select bit 7 swapping the halves; e.g. $2400 is slot 1, which with the swap becomes
        // slot 5 and reads reg[3].
        const uint32_t slot = ((addr >> 10) & 7) ^ ((hw_cart.bank_select & 0x80) ? 4u : 0u);
        const uint8_t r = slot < 2 ? hw_cart.reg[0] : slot < 4 ? hw_cart.reg[1] : hw_cart.reg[slot - 2];
        return (r & 0x80) ? 0x400u : 0u;
    }
    case 95: {
        // Boards 95 and 207 use reg[0] when A11 is clear and reg[1] when it is set, differing only
        // in the bit that drives A10.
        const uint8_t r = (addr & 0x800) ? hw_cart.reg[1] : hw_cart.reg[0];
        return (r & 0x20) ? 0x400u : 0u;
    }
    case 207: {
        const uint8_t r = (addr & 0x800) ? hw_cart.reg[1] : hw_cart.reg[0];
        return (r & 0x80) ? 0x400u : 0u;
    }
    case 19:
        return namco163_nt_a10(addr);
    case 24:
    case 26:
        return vrc6_nt_a10(addr);
    case 158:
        return rambo_nt_a10(addr);
    default:
        return hw_cart_mirroring_a10(addr);
    }
}

uint32_t hw_cart_nt_index(uint16_t addr) {
    uint32_t high;
    switch (hw_cart.mapper) {
    // Boards that drive A10 keep only it, even on four-screen cartridges; the rest take A10-A11 on
    // four-screen, else mirroring, e.g. vertical mirroring maps $2C13 to $413.
    case 19: case 24: case 26: case 95: case 118: case 158: case 207:
        high = hw_cart_nt_a10(addr) & 0x400u;
        break;
    default:
        high = hw_cart.header.four_screen ? (addr & 0xC00u) : hw_cart_mirroring_a10(addr);
        break;
    }
    return high | (addr & 0x3FFu);
}

bool hw_cart_nt_read(uint16_t addr, bool reading, uint8_t& value) {
    // Only a read with the strobe active takes the byte; the question who
    // serves the address has the same answer either way.
    uint8_t byte = value;
    // value changes only for a served read; board 5 handles reading itself.
    bool served;
    switch (hw_cart.mapper) {
    case 19:
        served = namco163_nt_read(addr, byte);
        break;
    case 24:
    case 26:
        served = vrc6_nt_read(addr, byte);
        break;
    case 68:
        served = sunsoft4_nt_read(addr, byte);
        break;
    case 5:
        return mmc5_nt_read(addr, reading, value);
    default:
        return false;
    }
    if (served && reading) value = byte;
    return served;
}

bool hw_cart_nt_write(uint16_t addr, uint8_t value) {
    switch (hw_cart.mapper) {
    case 19:
        return namco163_nt_write(addr);
    case 24:
    case 26:
        return vrc6_nt_write(addr, value);
    case 68:
        return sunsoft4_nt_write();
    case 5:
        return mmc5_nt_write(addr, value);
    default:
        return false;
    }
}
