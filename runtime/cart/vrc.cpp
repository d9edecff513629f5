// Konami VRC boards: banking, mirroring, work RAM, the VRC IRQ counters and
// the VRC6 nametable modes.
#include "runtime/cart/vrc.h"

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/sound.h"
#include "runtime/core/clock.h"

bool vrc2_board() {
    const uint16_t m = hw_cart.mapper;
    return m == 22 || ((m == 23 || m == 25) && hw_cart.header.submapper == 3);
}

// Register index 0-3 inside a 4 KB page. Each board wires two CPU address
// lines to the chip's two register lines, and the VRC4 boards exist with two
// wirings; submapper 0 decodes both at once.
static unsigned vrc24_index(uint16_t a) {
    unsigned first, second;
    switch (hw_cart.mapper) {
    case 21:
        first = (a >> 1) & 3;
        second = (a >> 6) & 3;
        break;
    case 22:
        first = second = ((a >> 1) & 1) | ((a & 1) << 1);
        break;
    case 23:
        first = a & 3;
        second = (a >> 2) & 3;
        break;
    default:  // 25
        first = ((a >> 1) & 1) | ((a & 1) << 1);
        second = ((a >> 3) & 1) | ((a >> 1) & 2);
        break;
    }
    switch (hw_cart.header.submapper) {
    case 1:
    case 3:
        return first;
    case 2:
        return second;
    default:
        return first | second;
    }
}

// IRQ control shared by VRC4, VRC6 and VRC7: bit 0 enable after acknowledge,
// bit 1 enable, bit 2 cycle mode. Enabling reloads the counter; the counter
// skips the cycle right after the write.
static void vrc_irq_control(uint8_t value) {
    hw_cart_state& c = hw_cart;
    c.irq_mode = value & 7;
    c.irq_enable = (value >> 1) & 1;
    c.irq_out = 0;
    c.irq_prescaler = 341;
    if (value & 2) {
        c.irq_counter = c.irq_latch;
        c.last_write_cycle = hw.cycles + 1;
    }
}

static void vrc_irq_ack() {
    hw_cart.irq_out = 0;
    hw_cart.irq_enable = hw_cart.irq_mode & 1;
}

void vrc24_apply() {
    hw_cart_state& c = hw_cart;
    const bool vrc2 = vrc2_board();
    // VRC4 control bit 1 swaps the switchable $8000 bank with the fixed
    // second-to-last bank at $C000.
    map_prg8_swap(!vrc2 && (c.ctrl & 2), c.reg[0], c.reg[1], ~1u);
    // VRC2a leaves the chip's CHR A10 line unconnected: bank bit 0 is dropped.
    for (int k = 0; k < 8; k++) map_chr1(k, c.mapper == 22 ? c.vrc_chr[k] >> 1 : c.vrc_chr[k]);
    c.mirroring = cart_mirror_vh(c.mirror_reg & (vrc2 ? 1 : 3));
    c.wram_readable = c.wram_writable = vrc2 ? 1 : (c.ctrl & 1);
}

void vrc24_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    const bool vrc2 = vrc2_board();
    const unsigned index = vrc24_index(addr);
    const unsigned page = addr >> 12;
    switch (page) {
    case 0x8:
        c.reg[0] = value & 31;
        break;
    case 0xA:
        c.reg[1] = value & 31;
        break;
    case 0x9:
        if (vrc2 || index == 0) {
            c.mirror_reg = value;
        } else if (index == 2) {
            c.ctrl = value & 3;  // bit 0 work-RAM enable, bit 1 PRG swap
        }
        break;
    case 0xF:
        if (vrc2) return;  // the VRC2 has no IRQ
        switch (index) {
        case 0: c.irq_latch = uint8_t((c.irq_latch & 0xF0) | (value & 15)); break;
        case 1: c.irq_latch = uint8_t((c.irq_latch & 0x0F) | (value << 4)); break;
        case 2: vrc_irq_control(value); break;
        default: vrc_irq_ack(); break;
        }
        return;
    default: {  // $B000-$EFFF: two 1 KB CHR registers per page, by nibbles
        const unsigned k = 2 * (page - 0xB) + (index >> 1);
        if (index & 1) {
            c.vrc_chr[k] = uint16_t((c.vrc_chr[k] & 0x0F) | ((value & (vrc2 ? 15 : 31)) << 4));
        } else {
            c.vrc_chr[k] = uint16_t((c.vrc_chr[k] & ~0x0F) | (value & 15));
        }
        break;
    }
    }
    vrc24_apply();
}

cart_read_result vrc24_read(uint16_t addr, uint8_t& value) {
    const hw_cart_state& c = hw_cart;
    if (addr < 0x6000 || addr >= 0x8000) return CART_READ_GO_ON;
    if (vrc2_board()) {
        if (c.wram_enabled) return CART_READ_GO_ON;
        // Without work RAM the VRC2 answers $6000-$6FFF with its one-bit
        // latch on data line 0; the other lines float.
        if (addr >= 0x7000) return CART_READ_OPEN;
        value = uint8_t((value & 0xFE) | (c.latch & 1));
        return CART_READ_DRIVEN;
    }
    // A VRC4 with 2 KB of work RAM does not decode $7000-$7FFF.
    if (c.wram_size == 2048 && addr >= 0x7000) return CART_READ_OPEN;
    return CART_READ_GO_ON;
}

bool vrc2_latch_at(uint16_t addr) {
    return vrc2_board() && !hw_cart.wram_enabled && addr >= 0x6000 && addr <= 0x6FFF;
}

bool vrc24_write_early(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (addr < 0x6000 || addr >= 0x8000) return false;
    if (vrc2_board()) {
        if (vrc2_latch_at(addr)) c.latch = value & 1;
        return false;
    }
    return c.wram_size == 2048 && addr >= 0x7000;
}

void vrc_irq_clock() {
    hw_cart_state& c = hw_cart;
    if (!c.irq_enable || hw.cycles == c.last_write_cycle) return;
    if (!(c.irq_mode & 4)) {
        // Scanline mode: the prescaler counts 341 in steps of 3, one counter
        // step per 113 2/3 CPU cycles (114, 114, 113).
        if (c.irq_prescaler - 3 > 0) {
            c.irq_prescaler = int16_t(c.irq_prescaler - 3);
            return;
        }
        c.irq_prescaler = int16_t(c.irq_prescaler + 338);
    }
    if (c.irq_counter == 0xFF) {
        c.irq_counter = c.irq_latch;
        c.irq_out = 1;
    } else {
        c.irq_counter++;
    }
}

// ---- VRC6 ----

void vrc6_apply() {
    hw_cart_state& c = hw_cart;
    map_prg16(0, c.prg);
    map_prg8(2, c.chr0);
    map_prg8(3, ~0u);
    uint32_t r[8];
    for (int i = 0; i < 8; i++) r[i] = c.vrc_chr[i];
    // Bit 5 turns the repeated 1 KB banks of the 2 KB modes into pairs
    // that take their A10 from the picture address.
    const bool pairs = c.ctrl & 0x20;
    uint32_t bank[8];
    switch (c.ctrl & 3) {
    case 0:
        for (int i = 0; i < 8; i++) bank[i] = r[i];
        break;
    case 1:
        for (int i = 0; i < 4; i++) {
            bank[2 * i] = pairs ? (r[i] & ~1u) : r[i];
            bank[2 * i + 1] = pairs ? (r[i] | 1) : r[i];
        }
        break;
    default:
        for (int i = 0; i < 4; i++) bank[i] = r[i];
        for (int i = 0; i < 2; i++) {
            bank[4 + 2 * i] = pairs ? (r[4 + i] & 0xFE) : r[4 + i];
            bank[5 + 2 * i] = pairs ? (r[4 + i] | 1) : r[4 + i];
        }
        break;
    }
    for (int i = 0; i < 8; i++) map_chr1(i, bank[i]);
    c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
}

void vrc6_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // VRC6b swaps the two register lines.
    const unsigned index = c.mapper == 26 ? (((addr >> 1) & 1) | ((addr & 1) << 1)) : (addr & 3);
    const unsigned page = addr >> 12;
    switch (page) {
    case 0x8:
        c.prg = value & 15;
        break;
    case 0x9:
    case 0xA:
    case 0xB:
        if (index < 3) {
            vrc6_sound_write(page - 0x9, index, value);  // sound channel registers
            return;
        }
        if (page == 0x9) {
            c.vrc6_control = value & 7;
            return;
        }
        if (page == 0xA) return;
        c.ctrl = value;  // $B003: banking and nametable mode, work-RAM enable
        break;
    case 0xC:
        c.chr0 = value & 31;
        break;
    case 0xD:
    case 0xE:
        c.vrc_chr[4 * (page - 0xD) + index] = value;
        break;
    default:  // $F000-$F003
        if (index == 0) {
            c.irq_latch = value;
        } else if (index == 1) {
            vrc_irq_control(value);
        } else if (index == 2) {
            vrc_irq_ack();
        }
        return;
    }
    vrc6_apply();
}

// The 1 KB bank a VRC6 nametable access in quadrant (addr >> 10) & 3 uses;
// its bit 0 is the console RAM's A10 when the nametables are console RAM.
static uint32_t vrc6_nt_bank(uint16_t addr) {
    const hw_cart_state& c = hw_cart;
    const unsigned q = (addr >> 10) & 3;
    uint32_t b;
    switch (c.ctrl & 7) {
    case 1:
    case 5:
        b = c.vrc_chr[4 + q];
        break;
    case 2:
    case 3:
    case 4:
        b = c.vrc_chr[6 + (q & 1)];
        break;
    default:  // 0, 6, 7
        b = c.vrc_chr[6 + (q >> 1)];
        break;
    }
    const unsigned mode = c.ctrl & 3;
    if ((c.ctrl & 0x20) && (mode == 0 || mode == 3)) {
        // The page bit comes from the picture address (vertical or
        // horizontal) or is fixed (one-screen).
        const unsigned m = ((c.ctrl >> 2) & 3) ^ (mode == 3 ? 1u : 0u);
        const unsigned p = m == 0 ? (q & 1) : m == 1 ? (q >> 1) : m == 2 ? 0u : 1u;
        const unsigned t = (m & 1) ? 0 : 1;
        b = p | (c.vrc_chr[6 + ((q >> t) & 1)] & 0xFEu);
    }
    return b;
}

uint32_t vrc6_nt_a10(uint16_t addr) { return (vrc6_nt_bank(addr) & 1) << 10; }

bool vrc6_nt_read(uint16_t addr, uint8_t& value) {
    if (!(hw_cart.ctrl & 0x10)) return false;
    value = hw_cart_chr_page_read(vrc6_nt_bank(addr), addr);
    return true;
}

bool vrc6_nt_write(uint16_t addr, uint8_t value) {
    if (!(hw_cart.ctrl & 0x10)) return false;
    hw_cart_chr_page_write(vrc6_nt_bank(addr), addr, value);
    return true;
}

// ---- VRC7 ----

void vrc7_apply() {
    hw_cart_state& c = hw_cart;
    for (int i = 0; i < 3; i++) map_prg8(i, c.reg[i]);
    map_prg8(3, ~0u);
    for (int k = 0; k < 8; k++) map_chr1(k, c.vrc_chr[k]);
    c.mirroring = cart_mirror_vh(c.ctrl);
    c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
}

void vrc7_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // The board wires CPU A3 (VRC7b), A4 (VRC7a) or either to the chip's
    // register select; A5 is the second register line.
    const uint8_t sub = c.header.submapper;
    const unsigned s = sub == 1 ? (addr >> 3) & 1 : sub == 2 ? (addr >> 4) & 1 : ((addr >> 3) | (addr >> 4)) & 1;
    const unsigned index = s | ((addr >> 4) & 2);
    const unsigned page = addr >> 12;
    const bool muted = c.ctrl & 0x40;
    if (page == 0x9 && index == 1) {
        if (!muted) c.vrc7.address = value;
        return;
    }
    if (page == 0x9 && index == 3) {
        if (!muted) vrc7_sound_write(value);
        return;
    }
    if (index & 2) return;
    switch (page) {
    case 0x8:
        c.reg[s] = value & 63;
        break;
    case 0x9:
        c.reg[2] = value & 63;
        break;
    case 0xE:
        if (s) {
            c.irq_latch = value;
            return;
        }
        {
            // Bits 0-1 mirroring, bit 6 sound mute (setting it resets the
            // sound core), bit 7 work-RAM enable.
            const bool mute_set = (value & ~c.ctrl) & 0x40;
            c.ctrl = value;
            if (mute_set) vrc7_sound_reset(false);
        }
        break;
    case 0xF:
        if (s) {
            vrc_irq_ack();
        } else {
            vrc_irq_control(value);
        }
        return;
    default:  // $A000-$DFFF
        c.vrc_chr[2 * (page - 0xA) + s] = value;
        break;
    }
    vrc7_apply();
}

// ---- VRC3 ----

void vrc3_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    const unsigned page = addr >> 12;
    switch (page) {
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: {
        const unsigned shift = (page - 0x8) * 4;
        c.irq_latch16 = uint16_t((c.irq_latch16 & ~(15u << shift)) | ((value & 15u) << shift));
        break;
    }
    case 0xC:
        c.irq_mode = value & 7;
        c.irq_enable = (value >> 1) & 1;
        c.irq_out = 0;
        if (value & 2) {
            c.irq_counter16 = c.irq_latch16;
            c.last_write_cycle = hw.cycles + 1;
        }
        break;
    case 0xD:
        c.irq_out = 0;
        c.irq_enable = c.irq_mode & 1;
        break;
    case 0xF:
        c.prg = value & 7;
        map_prg16(0, c.prg);
        break;
    default:
        break;
    }
}

void vrc3_clock() {
    hw_cart_state& c = hw_cart;
    if (!c.irq_enable || hw.cycles == c.last_write_cycle) return;
    // Mode bit 2: an 8-bit counter in the low byte; the high byte stays.
    const uint16_t m = (c.irq_mode & 4) ? 0x00FF : 0xFFFF;
    if ((c.irq_counter16 & m) != m) {
        c.irq_counter16++;
    } else {
        c.irq_counter16 = uint16_t((c.irq_counter16 & ~m) | (c.irq_latch16 & m));
        c.irq_out = 1;
    }
}

// ---- VRC1 ----

void vrc1_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    switch (addr >> 12) {
    case 0x8:
        map_prg8(0, value & 15);
        return;
    case 0xA:
        map_prg8(1, value & 15);
        return;
    case 0xC:
        map_prg8(2, value & 15);
        return;
    case 0x9:
        c.ctrl = value;
        c.mirroring = uint8_t(~value & 1);
        break;
    case 0xE:
        c.chr0 = value & 15;
        break;
    case 0xF:
        c.chr1 = value & 15;
        break;
    default:
        break;
    }
    // Control bits 1 and 2 are CHR A16 of the two pattern halves.
    map_chr4(0, uint8_t(c.chr0 | ((c.ctrl << 3) & 0x10)));
    map_chr4(1, uint8_t(c.chr1 | ((c.ctrl << 2) & 0x10)));
}

void vrc_reset() {
    hw_cart_state& c = hw_cart;
    switch (c.mapper) {
    case 21:
    case 22:
    case 23:
    case 25:
        c.reg[1] = 1;
        c.irq_prescaler = 341;
        vrc24_apply();
        break;
    case 24:
    case 26:
        c.vrc6_step[0] = c.vrc6_step[1] = 15;
        c.ctrl = 0x20;
        c.irq_prescaler = 341;
        vrc6_apply();
        break;
    case 85:
        c.reg[1] = 1;
        c.reg[2] = 2;
        c.irq_prescaler = 341;
        vrc7_apply();
        break;
    case 73:
        map_prg16(0, 0);
        map_prg16(1, 0xFF);
        map_chr8(0);
        break;
    default:  // 75
        for (int i = 0; i < 3; i++) map_prg8(i, uint32_t(i));
        map_prg8(3, ~0u);
        map_chr4(0, 0);
        map_chr4(1, 0);
        c.mirroring = 1;
        break;
    }
}
