// The boards programs are made for: header, power-on set-up, PRG windows,
// CHR banks, mirroring, IRQ counters and their acknowledge, expansion sound
// and each board's own extras. Register addresses and their decoding follow
// the runtime's boards (runtime/cart).
#include <stdexcept>

#include "tools/progen/progen_gen.h"

const std::vector<int> &progen_boards() {
    static const std::vector<int> boards = {0, 1, 2, 3, 4, 5, 9, 10, 16, 18, 19, 21, 22, 23, 24, 25, 26, 40, 48, 64, 65, 67, 69, 73, 85};
    return boards;
}

bool board_lets_picture_lag(int number) {
    switch (number) {
    case 0: case 1: case 2: case 3: case 4: case 9: case 10: case 22: return true;
    default: return false;
    }
}

static bool vrc2(const board_info &b) {
    return b.number == 22 || ((b.number == 23 || b.number == 25) && b.submapper == 3);
}

board_info board_make(progen_rng &rng, int number) {
    board_info b;
    b.number = number;
    b.vertical = rng.chance(1, 2);
    switch (number) {
    case 0:
        b.prg_banks = 4;
        b.chr_ram = rng.chance(1, 2);
        b.chr_kb = b.chr_ram ? 0 : 8;
        break;
    case 1:
        // SxROM with at most 256 KB of PRG (no outer bank) and 8 KB of work
        // RAM; with CHR RAM (SNROM) bit 4 of the CHR register in use switches
        // the work RAM off, and in 4 KB mode the pattern half fetched picks
        // that register.
        b.prg_banks = rng.chance(1, 2) ? 16 : 32;
        b.chr_ram = rng.chance(2, 3);
        b.chr_kb = b.chr_ram ? 0 : 128;
        b.wram = true;
        break;
    case 2:
        // Submapper 2: the ROM drives the bus during a write (bus conflicts).
        b.submapper = rng.range(0, 2);
        b.prg_banks = rng.chance(1, 2) ? 16 : 32;
        b.chr_ram = true;
        b.chr_kb = 0;
        break;
    case 3:
        b.submapper = rng.range(0, 2);
        b.prg_banks = 4;
        b.chr_kb = 32;
        break;
    case 4:
        b.chr_ram = rng.chance(1, 4);
        b.chr_kb = b.chr_ram ? 0 : 128;
        b.wram = b.has_irq = true;
        break;
    case 5: b.wram = b.has_irq = b.has_sound = true; break;
    case 9: break;
    case 10: b.wram = true; break;
    case 16: {
        // 4: FCG, registers at $6000; 5: LZ93D50, at $8000; 0: both.
        static const int subs[3] = {0, 4, 5};
        b.submapper = subs[rng.below(3)];
        b.has_irq = true;
        break;
    }
    case 18: b.wram = b.has_irq = true; break;
    case 19: {
        static const int subs[5] = {0, 2, 3, 4, 5};
        b.submapper = subs[rng.below(5)];
        b.wram = b.has_irq = b.has_sound = true;
        break;
    }
    case 21:
    case 85:
        b.submapper = rng.range(0, 2);
        b.wram = b.has_irq = true;
        b.has_sound = number == 85;
        break;
    case 22: break;
    case 23:
    case 25:
        b.submapper = rng.range(0, 3);
        b.wram = true;
        b.has_irq = b.submapper != 3;
        break;
    case 24:
    case 26: b.wram = b.has_irq = b.has_sound = true; break;
    case 48:
    case 64:
    case 65: b.has_irq = true; break;
    case 69: b.wram = b.has_irq = b.has_sound = true; break;
    case 73:
        b.chr_ram = true;
        b.chr_kb = 0;
        b.wram = b.has_irq = true;
        break;
    case 40:
        // 64 KB: banks 4 and 5 at $8000-$BFFF, 6 at $6000, 7 at $E000, the
        // one switchable bank at $C000; 8 KB of CHR ROM.
        b.prg_banks = 8;
        b.chr_kb = 8;
        b.has_irq = true;
        break;
    case 67:
        b.prg_banks = 16;
        b.chr_kb = 128;
        b.has_irq = true;
        break;
    default:
        throw std::invalid_argument("progen: board " + std::to_string(number) + " is not one progen makes");
    }
    b.wram_data = b.wram;
    // Stores where nothing answers. Board 5 has registers from $5000, 19
    // from $4800; 16 decodes registers at $6000 up.
    if (number == 5) {
        b.open_writes.push_back({0x4020, 0x4FFF, 1});
    } else if (number == 19) {
        b.open_writes.push_back({0x4020, 0x47FF, 1});
    } else {
        b.open_writes.push_back({0x4020, 0x5FFF, 1});
    }
    if (!b.wram && number != 16) b.open_writes.push_back({0x6000, 0x7FFF, 1});
    if (number == 0) b.open_writes.push_back({0x8000, 0xFFFF, 1});  // NROM: ROM ignores stores

    const auto w = [&](uint16_t base, uint8_t kb) { b.windows.push_back({base, kb}); };
    switch (number) {
    case 0: break;
    case 4: case 64: case 18: case 19: case 65: case 85: w(0x8000, 8); w(0xA000, 8); w(0xC000, 8); break;
    case 5: w(0x8000, 8); w(0xA000, 8); w(0xC000, 8); w(0x8000, 16); break;
    case 9: w(0x8000, 8); break;
    case 1: case 2: case 10: case 16: case 67: case 73: w(0x8000, 16); break;
    case 40: w(0xC000, 8); break;
    case 21: case 22: case 23: case 25:
        w(0x8000, 8);
        w(0xA000, 8);
        if (!vrc2(b)) w(0xC000, 8);
        break;
    case 24: case 26: w(0x8000, 16); w(0xC000, 8); break;
    case 48: w(0x8000, 8); w(0xA000, 8); break;
    case 69: w(0x8000, 8); w(0xA000, 8); w(0xC000, 8); w(0x6000, 8); break;
    default: break;
    }
    return b;
}

std::vector<uint8_t> board_header(const board_info &b, int region) {
    // NES 2.0: the submapper and the RAM sizes are stated exactly.
    std::vector<uint8_t> h(16, 0);
    h[0] = 'N';
    h[1] = 'E';
    h[2] = 'S';
    h[3] = 0x1A;
    h[4] = uint8_t(b.prg_banks * 8 / 16);
    h[5] = uint8_t(b.chr_kb / 8);
    h[6] = uint8_t((b.number & 0x0F) << 4 | (b.vertical ? 1 : 0));
    h[7] = uint8_t((b.number & 0xF0) | 0x08);
    h[8] = uint8_t(b.submapper << 4 | (b.number >> 8));
    h[10] = b.wram ? 0x07 : 0x00;     // 64 << 7 = 8 KB
    h[11] = b.chr_ram ? 0x07 : 0x00;
    h[12] = uint8_t(region ? 1 : 0);  // timing: NTSC or PAL
    return h;
}

const char *board_name(const board_info &b) {
    switch (b.number) {
    case 0: return "NROM";
    case 1: return "MMC1";
    case 2: return b.submapper == 2 ? "UxROM, bus conflicts" : "UxROM";
    case 3: return b.submapper == 2 ? "CNROM, bus conflicts" : "CNROM";
    case 4: return "MMC3";
    case 5: return "MMC5";
    case 9: return "MMC2";
    case 10: return "MMC4";
    case 16: return b.submapper == 4 ? "Bandai FCG" : b.submapper == 5 ? "Bandai LZ93D50" : "Bandai FCG/LZ93D50";
    case 18: return "Jaleco SS88006";
    case 19: return "Namco 163";
    case 21: return b.submapper == 1 ? "VRC4a" : b.submapper == 2 ? "VRC4c" : "VRC4a/c";
    case 22: return "VRC2a";
    case 23: return b.submapper == 1 ? "VRC4f" : b.submapper == 2 ? "VRC4e" : b.submapper == 3 ? "VRC2b" : "VRC4e/f";
    case 25: return b.submapper == 1 ? "VRC4b" : b.submapper == 2 ? "VRC4d" : b.submapper == 3 ? "VRC2c" : "VRC4b/d";
    case 24: return "VRC6a";
    case 26: return "VRC6b";
    case 48: return "Taito TC0690";
    case 64: return "RAMBO-1";
    case 65: return "Irem H3001";
    case 69: return "FME-7";
    case 73: return "VRC3";
    case 40: return "NTDEC 2722";
    case 67: return "Sunsoft-3";
    case 85: return b.submapper == 1 ? "VRC7b" : b.submapper == 2 ? "VRC7a" : "VRC7";
    default: return "?";
    }
}

// ---- Register addresses ----

// Random address lines no register decoding of the board looks at.
static uint16_t loose(gen &g, uint16_t mask) {
    return g.rng.chance(1, 3) ? uint16_t(g.rng.below(0x10000) & mask) : 0;
}

// VRC2/VRC4: register line index 0-3 inside a 4 KB page. Each board wires
// two CPU address lines to the chip's two register lines, the VRC4 boards
// in two ways; submapper 0 decodes both wirings at once.
static uint16_t vrc24_addr(gen &g, uint16_t page, unsigned index) {
    const board_info &b = g.board;
    int first[2], second[2];
    switch (b.number) {
    case 21: first[0] = 1; first[1] = 2; second[0] = 6; second[1] = 7; break;
    case 22: first[0] = 1; first[1] = 0; second[0] = 1; second[1] = 0; break;
    case 23: first[0] = 0; first[1] = 1; second[0] = 2; second[1] = 3; break;
    default: first[0] = 1; first[1] = 0; second[0] = 3; second[1] = 2; break;
    }
    const bool use_first = b.submapper != 2, use_second = b.submapper == 0 || b.submapper == 2;
    uint16_t a = uint16_t(page | loose(g, 0x0F00));
    for (int bit = 0; bit < 2; bit++) {
        if (!((index >> bit) & 1)) continue;
        int how = use_first && use_second ? g.rng.range(0, 2) : use_first ? 0 : 1;
        if (how != 1) a |= uint16_t(1u << first[bit]);
        if (how != 0) a |= uint16_t(1u << second[bit]);
    }
    return a;
}

// VRC6: register lines A0 and A1, swapped on board 26.
static uint16_t vrc6_addr(gen &g, uint16_t page, unsigned index) {
    const unsigned lo = index & 1, hi = (index >> 1) & 1;
    const uint16_t lines = g.board.number == 26 ? uint16_t(lo << 1 | hi) : uint16_t(hi << 1 | lo);
    return uint16_t(page | lines | loose(g, 0x0FFC));
}

// VRC7: the register select on A3 (VRC7b), A4 (VRC7a) or either; A5 the
// second line (the sound ports only).
static uint16_t vrc7_addr(gen &g, uint16_t page, unsigned s, bool a5) {
    uint16_t a = page;
    if (s) {
        switch (g.board.submapper) {
        case 1: a |= 0x08; break;
        case 2: a |= 0x10; break;
        default: a |= uint16_t(0x08 << g.rng.range(0, 1)) | (g.rng.chance(1, 4) ? 0x18 : 0); break;
        }
    }
    if (a5) a |= 0x20;
    return uint16_t(a | loose(g, 0x0F07));
}

// Bandai: the register in the low four address lines, at $6000-$7FFF (FCG),
// $8000-$FFFF (LZ93D50) or either (submapper 0).
static uint16_t bandai_addr(gen &g, unsigned reg, int where) {
    const int sub = g.board.submapper;
    const bool low = where < 0 ? (sub == 4 || (sub == 0 && g.rng.chance(1, 2))) : where == 0;
    const uint16_t base = low ? uint16_t(0x6000 + (g.rng.below(0x200) << 4)) : uint16_t(0x8000 + (g.rng.below(0x800) << 4));
    return uint16_t(base | reg);
}

// Jaleco SS88006: register from A12-A14 and A1, nibble from A0.
static uint16_t jaleco_addr(gen &g, unsigned reg, unsigned nibble) {
    return uint16_t(0x8000 | (reg >> 1) << 12 | (reg & 1) << 1 | nibble | loose(g, 0x0FFC));
}

static void jaleco_write8(gen &g, unsigned reg, uint8_t v) {
    g.store_imm(jaleco_addr(g, reg, 0), uint8_t(v & 15));
    g.store_imm(jaleco_addr(g, reg, 1), uint8_t(v >> 4));
}

// Namco 163: register i at $8000 + i x $800.
static uint16_t namco_addr(gen &g, unsigned i) { return uint16_t(0x8000 + i * 0x800 + (loose(g, 0x07FF))); }

// FME-7: command, then parameter; the command is kept in zero page for the
// IRQ handler, which changes it and puts it back.
static void fme7_write(gen &g, uint8_t cmd, uint8_t value) {
    g.op(OP_LDA_IMM, cmd);
    g.op(OP_STA_ZP, zp::BOARD_CMD);
    g.op(OP_STA_ABS, uint16_t(0x8000 | loose(g, 0x1FFF)));
    g.store_imm(uint16_t(0xA000 | loose(g, 0x1FFF)), value);
}

static void mmc3_write(gen &g, uint8_t select, uint8_t value) {
    g.store_imm(uint16_t(0x8000 | loose(g, 0x1FFE)), select);
    g.store_imm(uint16_t(0x8001 | loose(g, 0x1FFE)), value);
}

// Taito TC0690 registers: A15, A14, A13, A1 and A0 decoded.
static uint16_t taito_addr(gen &g, uint16_t reg) { return uint16_t(reg | loose(g, 0x1FFC)); }

// Irem H3001: the $9000 page registers by A0-A2.
static uint16_t irem_addr(gen &g, unsigned reg) { return uint16_t(0x9000 | reg | loose(g, 0x0FF8)); }

// Sunsoft-3: each register answers over 2 KB (A11-A15 decoded).
static uint16_t sunsoft3_addr(gen &g, uint16_t page) { return uint16_t(page | loose(g, 0x07FF)); }

static uint8_t chr1k(gen &g) { return uint8_t(g.rng.below(128)); }

// MMC5 nametable map: console pages mostly, ExRAM and fill now and then.
static uint8_t mmc5_nt_map(gen &g) {
    static const uint8_t plain[4] = {0x44, 0x50, 0x00, 0x55};
    if (g.rng.chance(2, 3)) return plain[g.rng.below(4)];
    static const uint32_t w[4] = {4, 4, 1, 1};
    uint8_t v = 0;
    for (int q = 0; q < 4; q++) v |= uint8_t(g.rng.weighted(w, 4) << (2 * q));
    return v;
}

static uint8_t vrc6_ctrl(gen &g) {
    // Bit 7 work RAM, bit 5 nametable pairs by A10, bits 2-3 mirroring,
    // bits 0-1 CHR layout; bit 4 (CHR ROM as nametables) now and then.
    uint8_t v = uint8_t(0xA0 | g.rng.below(4) << 2 | g.rng.below(4));
    if (g.rng.chance(1, 12)) v |= 0x10;
    return v;
}

// ---- Fixed-bank bytes for register writes ----

// MMC1's bytes: one with bit 7 set, then bit 0 clear and set with bit 7
// clear.
enum { MMC1_RESET_BYTE = 0, MMC1_BIT_BYTE = 1 };

void board_tables(gen &g) {
    const board_info &b = g.board;
    std::vector<uint8_t> bytes;
    std::string what;
    switch (b.number) {
    case 1:
        bytes = {uint8_t(0x80 | g.rng.below(0x80)), uint8_t(g.rng.below(0x80) & 0x7E), uint8_t(g.rng.below(0x80) | 1)};
        what = "MMC1 read-modify-write byte";
        break;
    case 2:
    case 3: {
        // The bank numbers, as games keep them for bus conflicts.
        const uint32_t count = b.number == 2 ? b.prg_banks / 2 : b.chr_kb / 8;
        for (uint32_t k = 0; k < count; k++) bytes.push_back(uint8_t(k));
        what = "bank number";
        break;
    }
    default:
        return;
    }
    for (uint8_t v : bytes) {
        const int l = g.label("board_byte" + std::to_string(g.board_bytes.size()));
        g.bind(l);
        g.a->data(&v, 1, what, true);
        g.board_bytes.push_back(l);
    }
}

// UxROM and CNROM: the latch takes bank `bank` of `count` (a power of two).
// With bus conflicts the latch gets the AND of the value and the ROM byte
// written to: the write goes to the byte holding the bank number, with any
// further bits set. Without, the value's bits above the bank lines may be
// anything, and any address of $8000-$FFFF does.
static void latch_write(gen &g, unsigned bank, unsigned count) {
    const bool conflicts = g.board.submapper == 2;
    const uint8_t free_bits = uint8_t(conflicts ? 0xFF : ~(count - 1));
    const uint8_t value = uint8_t(bank | (g.rng.chance(1, 2) ? g.rng.below(256) & free_bits : 0));
    if (conflicts || g.rng.chance(1, 2)) {
        g.store_imm_at(g.board_bytes[bank], value);
    } else {
        g.store_imm(uint16_t(0x8000 | g.rng.below(0x8000)), value);
    }
}

// MMC1: five writes of bit 0, low bit first, fill the serial register; the
// fifth write's A13-A14 pick the register it lands in (control, CHR 0,
// CHR 1, PRG). A write with bit 7 set empties it and sets PRG mode 3. The
// chip takes only the first of two writes on consecutive cycles: a
// read-modify-write hands it the byte read, never the result.
static const uint8_t RMW_ABS[6] = {0xEE, 0xCE, 0x0E, 0x4E, 0x2E, 0x6E};  // INC DEC ASL LSR ROL ROR

// One write of `bit` at `addr`; where any address of $E000-$FFFF does
// (`rom`), now and then a read-modify-write of the fixed-bank byte holding
// the bit.
static void mmc1_bit(gen &g, uint16_t addr, unsigned bit, bool rom) {
    if (rom && g.rng.chance(1, 5)) {
        g.op_label(RMW_ABS[g.rng.below(6)], g.board_bytes[MMC1_BIT_BYTE + bit]);
        return;
    }
    g.store_imm(addr, uint8_t((g.rng.below(0x80) & 0x7E) | bit));
}

static void mmc1_reset_write(gen &g) {
    if (g.rng.chance(1, 3)) {
        g.op_label(RMW_ABS[g.rng.below(6)], g.board_bytes[MMC1_RESET_BYTE]);
    } else {
        g.store_imm(uint16_t(0x8000 | g.rng.below(0x8000)), uint8_t(0x80 | g.rng.below(0x80)));
    }
}

// Register `reg` gets the five bits of `value`.
static void mmc1_write(gen &g, unsigned reg, uint8_t value) {
    const uint16_t target = uint16_t(0x8000 | reg << 13 | loose(g, 0x1FFF));
    if (g.rng.chance(1, 8)) {
        // A sequence cut short by a reset: no register changes.
        const int k = g.rng.range(1, 4);
        for (int i = 0; i < k; i++) mmc1_bit(g, target, g.rng.below(2), true);
        mmc1_reset_write(g);
    }
    if (g.rng.chance(1, 3)) {
        // As most games write: the value in A, shifted right after each
        // store (bits 5 and 6 never reach bit 0 in time).
        g.op(OP_LDA_IMM, uint8_t(value | (g.rng.below(4) << 5)));
        for (int i = 0; i < 5; i++) {
            if (i) g.op(OP_LSR_A);
            g.op(OP_STA_ABS, target);
        }
        return;
    }
    for (int i = 0; i < 5; i++) {
        const bool last = i == 4;
        // Only the fifth write's address counts.
        const uint16_t addr = last || g.rng.chance(3, 4) ? target : uint16_t(0x8000 | g.rng.below(0x8000));
        mmc1_bit(g, addr, (value >> i) & 1, !last || reg == 3);
    }
}

// Control: PRG mode 3 always (the last bank stays at $C000-$FFFF, with the
// code), mirroring and the CHR mode (bit 4: two 4 KB banks) by chance.
static uint8_t mmc1_ctrl(gen &g) {
    const bool four_kb = g.rng.chance(g.board.chr_ram ? 2 : 1, 3);
    return uint8_t(0x0C | g.rng.below(4) | (four_kb ? 0x10 : 0));
}

// A CHR bank. With CHR RAM bit 4, the work-RAM disable, stays clear: the
// work RAM follows the picture only where mmc1_a12_window puts it, and
// these writes take it out again.
static uint8_t mmc1_chr(gen &g) { return uint8_t(g.rng.below(g.board.chr_ram ? 16 : 32)); }

static void wram_access(gen &g) {
    g.feature(F_WRAM);
    if (g.rng.chance(1, 2)) {
        g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
    } else {
        g.store_imm(uint16_t(0x6000 + g.rng.below(0x2000)), uint8_t(g.rng.below(256)));
    }
}

// SNROM: with the CHR registers' bits 4 apart in 4 KB mode, the pattern
// half the picture unit addresses switches the work RAM on and off, so the
// CPU's view of $6000-$7FFF follows the picture (which then cannot lag);
// with the bits alike, or in 8 KB mode, it does not. In and out of that
// state, with work-RAM accesses and pattern addresses set through $2006
// in it. Every second, fourth or eighth main-loop round only: the picture
// unit runs behind again only from the next frame on, and a round that
// always went in would keep it in step.
static void mmc1_a12_window(gen &g) {
    static const uint8_t masks[3] = {1, 3, 7};
    static const uint32_t mask_w[3] = {2, 3, 3};
    const int run = g.label(), skip = g.label();
    g.op(OP_LDA_ZP, PROGEN_HEARTBEAT);
    g.op(OP_AND_IMM, masks[g.rng.weighted(mask_w, 3)]);
    g.op_label(OP_BEQ, run);
    g.op_label(OP_JMP, skip);
    g.bind(run);
    g.feature(F_CHR_BANKS);
    const uint8_t bit = uint8_t(g.rng.below(2) << 4);
    mmc1_write(g, 0, uint8_t(mmc1_ctrl(g) | 0x10));
    mmc1_write(g, 1, uint8_t(g.rng.below(16) | bit));
    mmc1_write(g, 2, uint8_t(g.rng.below(16) | (bit ^ 0x10)));
    const int n = g.rng.range(1, 4);
    for (int i = 0; i < n; i++) {
        if (g.rng.chance(1, 3)) {
            g.store_imm(0x2006, uint8_t(g.rng.below(0x20)));
            g.store_imm(0x2006, uint8_t(g.rng.below(256)));
        }
        wram_access(g);
    }
    // Left in it a third of the time: later CHR writes end it.
    if (g.rng.chance(2, 3)) {
        if (g.rng.chance(1, 3)) {
            mmc1_write(g, 0, uint8_t(mmc1_ctrl(g) & ~0x10));
        } else {
            mmc1_write(g, 2, uint8_t(g.rng.below(16) | bit));
        }
    }
    g.bind(skip);
}

// ---- Power-on set-up ----

void board_init(gen &g) {
    g.note("board set-up");
    const board_info &b = g.board;
    switch (b.number) {
    case 1:
        mmc1_reset_write(g);
        mmc1_write(g, 0, mmc1_ctrl(g));
        mmc1_write(g, 1, mmc1_chr(g));
        mmc1_write(g, 2, mmc1_chr(g));
        mmc1_write(g, 3, 0);
        break;
    case 2: latch_write(g, 0, b.prg_banks / 2); break;
    case 3: latch_write(g, g.rng.below(4), 4); break;
    case 4:
        for (uint8_t r = 0; r < 8; r++) mmc3_write(g, r, r == 6 ? 0 : r == 7 ? 1 : chr1k(g));
        g.store_imm(0xA000, uint8_t(g.rng.below(2)));
        g.store_imm(0xA001, 0x80);
        g.store_imm(0xE000, 0);
        break;
    case 64: {
        static const uint8_t regs[] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 15};
        for (uint8_t r : regs) mmc3_write(g, r, r == 6 ? 0 : r == 7 ? 1 : r == 15 ? 2 : chr1k(g));
        g.store_imm(0xA000, uint8_t(g.rng.below(2)));
        g.store_imm(0xE000, 0);
        break;
    }
    case 5:
        g.store_imm(0x5100, 3);
        g.store_imm(0x5101, uint8_t(g.rng.below(4)));
        g.store_imm(0x5102, 2);
        g.store_imm(0x5103, 1);
        g.store_imm(0x5104, uint8_t(g.rng.below(3)));
        g.store_imm(0x5105, mmc5_nt_map(g));
        g.store_imm(0x5106, uint8_t(g.rng.below(256)));
        g.store_imm(0x5107, uint8_t(g.rng.below(4)));
        g.store_imm(0x5113, 0);
        g.store_imm(0x5114, 0x80);
        g.store_imm(0x5115, 0x81);
        g.store_imm(0x5116, 0x82);
        for (uint16_t r = 0x5120; r <= 0x512B; r++) g.store_imm(r, uint8_t(g.rng.below(256)));
        g.store_imm(0x5130, 0);
        g.store_imm(0x5200, 0);
        g.store_imm(0x5203, uint8_t(g.rng.range(1, 239)));
        g.store_imm(0x5204, 0);
        break;
    case 9:
    case 10:
        g.store_imm(0xA000, 0);
        for (uint16_t page = 0xB000; page <= 0xE000; page += 0x1000) g.store_imm(page, uint8_t(g.rng.below(32)));
        g.store_imm(0xF000, uint8_t(g.rng.below(2)));
        break;
    case 16:
        for (unsigned r = 0; r < 8; r++) g.store_imm(bandai_addr(g, r, -1), chr1k(g));
        g.store_imm(bandai_addr(g, 8, -1), 0);
        g.store_imm(bandai_addr(g, 9, -1), uint8_t(g.rng.below(4)));
        g.store_imm(bandai_addr(g, 10, -1), 0);
        break;
    case 18:
        jaleco_write8(g, 0, 0);
        jaleco_write8(g, 1, 1);
        jaleco_write8(g, 2, 2);
        g.store_imm(jaleco_addr(g, 3, 0), 3);  // work RAM readable and writable
        for (unsigned k = 0; k < 8; k++) jaleco_write8(g, 4 + k, chr1k(g));
        g.store_imm(0xF002, uint8_t(g.rng.below(4)));
        g.store_imm(0xF001, 0);
        break;
    case 19: {
        for (unsigned k = 0; k < 8; k++) g.store_imm(namco_addr(g, k), chr1k(g));
        // Console nametable pages ($E0/$E1) in the usual layouts.
        const bool vertical = g.rng.chance(1, 2);
        for (unsigned q = 0; q < 4; q++) g.store_imm(namco_addr(g, 8 + q), uint8_t(0xE0 | (vertical ? (q & 1) : (q >> 1))));
        g.store_imm(namco_addr(g, 12), 0);
        g.store_imm(namco_addr(g, 13), 0xC1);
        g.store_imm(namco_addr(g, 14), 2);
        g.store_imm(namco_addr(g, 15), 0x40);
        break;
    }
    case 21:
    case 22:
    case 23:
    case 25:
        g.store_imm(vrc24_addr(g, 0x8000, g.rng.below(4)), 0);
        g.store_imm(vrc24_addr(g, 0xA000, g.rng.below(4)), 1);
        if (vrc2(b)) {
            g.store_imm(vrc24_addr(g, 0x9000, g.rng.below(4)), uint8_t(g.rng.below(2)));
        } else {
            g.store_imm(vrc24_addr(g, 0x9000, 0), uint8_t(g.rng.below(4)));
            g.store_imm(vrc24_addr(g, 0x9000, 2), 1);
            g.store_imm(vrc24_addr(g, 0xF000, 2), 0);
        }
        for (unsigned k = 0; k < 8; k++) {
            const uint16_t page = uint16_t(0xB000 + (k >> 1) * 0x1000);
            const uint8_t v = chr1k(g);
            g.store_imm(vrc24_addr(g, page, (k & 1) * 2), uint8_t(v & 15));
            g.store_imm(vrc24_addr(g, page, (k & 1) * 2 + 1), uint8_t(v >> 4));
        }
        break;
    case 24:
    case 26:
        g.store_imm(vrc6_addr(g, 0x8000, g.rng.below(4)), 0);
        g.store_imm(vrc6_addr(g, 0xC000, g.rng.below(4)), 2);
        g.store_imm(vrc6_addr(g, 0xB000, 3), vrc6_ctrl(g));
        for (unsigned k = 0; k < 8; k++) g.store_imm(vrc6_addr(g, uint16_t(0xD000 + (k >> 2) * 0x1000), k & 3), chr1k(g));
        g.store_imm(vrc6_addr(g, 0xF000, 1), 0);
        g.store_imm(vrc6_addr(g, 0x9000, 3), 0);
        break;
    case 85:
        g.store_imm(vrc7_addr(g, 0x8000, 0, false), 0);
        g.store_imm(vrc7_addr(g, 0x8000, 1, false), 1);
        g.store_imm(vrc7_addr(g, 0x9000, 0, false), 2);
        for (unsigned k = 0; k < 8; k++) g.store_imm(vrc7_addr(g, uint16_t(0xA000 + (k >> 1) * 0x1000), k & 1, false), chr1k(g));
        g.store_imm(vrc7_addr(g, 0xE000, 0, false), uint8_t(0x80 | g.rng.below(4)));
        g.store_imm(vrc7_addr(g, 0xF000, 0, false), 0);
        break;
    case 73:
        g.store_imm(0xF000, 0);
        g.store_imm(0xC000, 0);
        break;
    case 40:
        g.store_imm(uint16_t(0x8000 | loose(g, 0x1FFF)), 0);
        g.store_imm(uint16_t(0xE000 | loose(g, 0x1FFF)), uint8_t(g.rng.below(8)));
        break;
    case 67:
        g.store_imm(sunsoft3_addr(g, 0xD800), 0);
        g.store_imm(sunsoft3_addr(g, 0x8000), 0);
        g.store_imm(sunsoft3_addr(g, 0xF800), 0);
        g.store_imm(sunsoft3_addr(g, 0xE800), uint8_t(g.rng.below(4)));
        for (unsigned k = 0; k < 4; k++) g.store_imm(sunsoft3_addr(g, uint16_t(0x8800 + k * 0x1000)), uint8_t(g.rng.below(64)));
        break;
    case 69:
        fme7_write(g, 8, 0xC0);
        fme7_write(g, 9, 0);
        fme7_write(g, 10, 1);
        fme7_write(g, 11, 2);
        for (uint8_t k = 0; k < 8; k++) fme7_write(g, k, chr1k(g));
        fme7_write(g, 12, uint8_t(g.rng.below(4)));
        fme7_write(g, 13, 0);
        break;
    case 65:
        g.store_imm(irem_addr(g, 0), 0);
        g.store_imm(0x8000, 0);
        g.store_imm(0xA000, 1);
        g.store_imm(irem_addr(g, 1), uint8_t(g.rng.below(4) << 6));
        g.store_imm(irem_addr(g, 3), 0);
        for (unsigned k = 0; k < 8; k++) g.store_imm(uint16_t(0xB000 + k), chr1k(g));
        break;
    case 48:
        g.store_imm(taito_addr(g, 0x8000), 0);
        g.store_imm(taito_addr(g, 0x8001), 1);
        g.store_imm(taito_addr(g, 0x8002), uint8_t(g.rng.below(64)));
        g.store_imm(taito_addr(g, 0x8003), uint8_t(g.rng.below(64)));
        for (uint16_t r = 0xA000; r <= 0xA003; r++) g.store_imm(taito_addr(g, r), chr1k(g));
        g.store_imm(taito_addr(g, 0xE000), uint8_t(g.rng.below(2) << 6));
        g.store_imm(taito_addr(g, 0xC003), 0);
        break;
    default:
        break;
    }
}

// ---- PRG windows ----

void board_select_prg(gen &g, const prg_window &w, unsigned bank) {
    const board_info &b = g.board;
    const uint8_t chr_bits = uint8_t(g.rng.below(2) << 7);
    switch (b.number) {
    case 1: mmc1_write(g, 3, uint8_t(bank / 2 | (g.rng.chance(1, 8) ? 0x10 : 0))); break;  // bit 4: work RAM off
    case 2: latch_write(g, bank / 2, b.prg_banks / 2); break;
    case 4:
        if (w.base == 0xC000) {
            mmc3_write(g, uint8_t(0x46 | chr_bits), uint8_t(bank));  // R6 at $C000 in the swapped layout
        } else {
            mmc3_write(g, uint8_t((w.base == 0x8000 ? 6 : 7) | chr_bits | (w.base == 0xA000 ? g.rng.below(2) << 6 : 0)),
                       uint8_t(bank));
        }
        break;
    case 64: {
        const uint8_t extra = uint8_t(chr_bits | g.rng.below(2) << 5);
        const bool swap = g.rng.chance(1, 2);
        if (w.base == 0xA000) {
            mmc3_write(g, uint8_t(7 | extra | (swap ? 0x40 : 0)), uint8_t(bank));
        } else if (w.base == 0x8000) {
            mmc3_write(g, uint8_t(swap ? (0x4F | extra) : (6 | extra)), uint8_t(bank));  // R15 or R6
        } else {
            mmc3_write(g, uint8_t(swap ? (0x46 | extra) : (0x0F | extra)), uint8_t(bank));
        }
        break;
    }
    case 5: {
        const uint8_t v = uint8_t(0x80 | bank);
        if (w.kb == 16) {
            g.store_imm(0x5100, uint8_t(g.rng.range(1, 2)));
            g.store_imm(0x5115, v);
        } else if (w.base == 0x8000) {
            if (!(bank & 1) && g.rng.chance(1, 3)) {
                g.store_imm(0x5100, uint8_t(g.rng.range(1, 2)));
                g.store_imm(0x5115, v);
            } else {
                g.store_imm(0x5100, 3);
                g.store_imm(0x5114, v);
            }
        } else if (w.base == 0xA000) {
            if ((bank & 1) && g.rng.chance(1, 3)) {
                g.store_imm(0x5100, uint8_t(g.rng.range(1, 2)));
                g.store_imm(0x5115, v);
            } else {
                g.store_imm(0x5100, 3);
                g.store_imm(0x5115, v);
            }
        } else {
            g.store_imm(0x5100, uint8_t(g.rng.range(2, 3)));
            g.store_imm(0x5116, v);
        }
        break;
    }
    case 9: g.store_imm(uint16_t(0xA000 | loose(g, 0x0FFF)), uint8_t(bank)); break;
    case 10: g.store_imm(uint16_t(0xA000 | loose(g, 0x0FFF)), uint8_t(bank / 2)); break;
    case 16: g.store_imm(bandai_addr(g, 8, -1), uint8_t(bank / 2)); break;
    case 18: jaleco_write8(g, w.base == 0x8000 ? 0 : w.base == 0xA000 ? 1 : 2, uint8_t(bank)); break;
    case 19: {
        const unsigned reg = w.base == 0x8000 ? 12 : w.base == 0xA000 ? 13 : 14;
        // $E800 bits 6-7 keep CHR ROM for values $E0 up.
        g.store_imm(namco_addr(g, reg), uint8_t(bank | (reg == 13 ? 0xC0 : reg == 14 ? g.rng.below(4) << 6 : 0)));
        break;
    }
    case 21:
    case 22:
    case 23:
    case 25:
        if (w.base == 0xA000) {
            g.store_imm(vrc24_addr(g, 0xA000, g.rng.below(4)), uint8_t(bank));
        } else {
            if (!vrc2(b)) g.store_imm(vrc24_addr(g, 0x9000, 2), w.base == 0xC000 ? 3 : 1);
            g.store_imm(vrc24_addr(g, 0x8000, g.rng.below(4)), uint8_t(bank));
        }
        break;
    case 24:
    case 26:
        if (w.kb == 16) {
            g.store_imm(vrc6_addr(g, 0x8000, g.rng.below(4)), uint8_t(bank / 2));
        } else {
            g.store_imm(vrc6_addr(g, 0xC000, g.rng.below(4)), uint8_t(bank));
        }
        break;
    case 48: g.store_imm(taito_addr(g, w.base == 0x8000 ? 0x8000 : 0x8001), uint8_t(bank)); break;
    case 65:
        if (w.base == 0xA000) {
            g.store_imm(uint16_t(0xA000 | loose(g, 0x0FFF)), uint8_t(bank));
        } else {
            g.store_imm(irem_addr(g, 0), w.base == 0xC000 ? 0x80 : 0x00);
            g.store_imm(uint16_t(0x8000 | loose(g, 0x0FFF)), uint8_t(bank));
        }
        break;
    case 69: {
        const uint8_t cmd = w.base == 0x6000 ? 8 : w.base == 0x8000 ? 9 : w.base == 0xA000 ? 10 : 11;
        fme7_write(g, cmd, uint8_t(bank));  // $6000: bit 6 clear, ROM
        break;
    }
    case 73: g.store_imm(uint16_t(0xF000 | loose(g, 0x0FFF)), uint8_t(bank / 2)); break;
    case 40: g.store_imm(uint16_t(0xE000 | loose(g, 0x1FFF)), uint8_t(bank)); break;
    case 67: g.store_imm(sunsoft3_addr(g, 0xF800), uint8_t(bank / 2)); break;
    case 85:
        if (w.base == 0xC000) {
            g.store_imm(vrc7_addr(g, 0x9000, 0, false), uint8_t(bank));
        } else {
            g.store_imm(vrc7_addr(g, 0x8000, w.base == 0xA000 ? 1 : 0, false), uint8_t(bank));
        }
        break;
    default:
        break;
    }
}

// ---- IRQ ----

void board_irq_ack(gen &g) {
    const board_info &b = g.board;
    if (!b.has_irq) return;
    g.note("board IRQ acknowledge");
    switch (b.number) {
    case 4:
    case 64:
    case 48: {
        const int s = g.label();
        g.op(OP_STA_ABS, b.number == 48 ? taito_addr(g, 0xC003) : 0xE000);
        g.op(OP_LDA_ZP, zp::BOARD_REARM);
        g.op_label(OP_BEQ, s);
        g.op(OP_STA_ABS, b.number == 48 ? taito_addr(g, 0xC002) : 0xE001);
        g.bind(s);
        break;
    }
    case 5:
        g.op(OP_LDA_ABS, 0x5204);  // scanline IRQ
        g.op(OP_LDA_ABS, 0x5209);  // timer
        g.op(OP_LDA_ABS, 0x5010);  // sample IRQ
        break;
    case 16:
        // The FCG side (no reload) where it decodes: the counter goes on
        // from $FFFF. The LZ93D50 reloads from its latch.
        g.op(OP_LDA_ZP, zp::BOARD_REARM);
        g.op(OP_STA_ABS, bandai_addr(g, 10, b.submapper == 5 ? 1 : 0));
        break;
    case 18:
    case 65: {
        const int one = g.label(), done = g.label();
        g.op(OP_LDA_ZP, zp::BOARD_REARM);
        g.op_label(OP_BEQ, one);
        g.op(OP_STA_ABS, b.number == 18 ? 0xF000 : irem_addr(g, 4));  // reload and acknowledge
        g.op_label(OP_BNE, done);
        g.bind(one);
        g.op(OP_STA_ABS, b.number == 18 ? 0xF001 : irem_addr(g, 3));  // off and acknowledged
        g.bind(done);
        break;
    }
    case 19:
        g.op(OP_LDA_ZP, zp::BOARD_RELOAD_LO);
        g.op(OP_STA_ABS, 0x5000);
        g.op(OP_LDA_ZP, zp::BOARD_RELOAD_HI);
        g.op(OP_STA_ABS, 0x5800);
        break;
    case 21:
    case 23:
    case 25: g.op(OP_STA_ABS, vrc24_addr(g, 0xF000, 3)); break;
    case 24:
    case 26: g.op(OP_STA_ABS, vrc6_addr(g, 0xF000, 2)); break;
    case 85: g.op(OP_STA_ABS, vrc7_addr(g, 0xF000, 1, false)); break;
    case 73: g.op(OP_STA_ABS, 0xD000); break;
    case 40: {
        // $8000-$9FFF: off, acknowledged and cleared; $A000-$BFFF: on.
        const int s = g.label();
        g.op(OP_STA_ABS, uint16_t(0x8000 | loose(g, 0x1FFF)));
        g.op(OP_LDA_ZP, zp::BOARD_REARM);
        g.op_label(OP_BEQ, s);
        g.op(OP_STA_ABS, uint16_t(0xA000 | loose(g, 0x1FFF)));
        g.bind(s);
        break;
    }
    case 67: {
        // $8000-$87FF acknowledges; the counter stopped at $FFFF, and the
        // re-arm loads it, high byte first, and starts it.
        const int s = g.label();
        g.op(OP_STA_ABS, sunsoft3_addr(g, 0x8000));
        g.op(OP_LDA_ZP, zp::BOARD_REARM);
        g.op_label(OP_BEQ, s);
        g.op(OP_LDA_ZP, zp::BOARD_RELOAD_HI);
        g.op(OP_STA_ABS, sunsoft3_addr(g, 0xC800));
        g.op(OP_LDA_ZP, zp::BOARD_RELOAD_LO);
        g.op(OP_STA_ABS, sunsoft3_addr(g, 0xC800));
        g.op(OP_LDA_IMM, 0x10);
        g.op(OP_STA_ABS, sunsoft3_addr(g, 0xD800));
        g.bind(s);
        break;
    }
    case 69:
        g.op(OP_LDA_IMM, 13);
        g.op(OP_STA_ABS, 0x8000);
        g.op(OP_LDA_ZP, zp::BOARD_REARM);
        g.op(OP_STA_ABS, 0xA000);
        g.op(OP_LDA_ZP, zp::BOARD_CMD);
        g.op(OP_STA_ABS, 0x8000);
        break;
    default:
        break;
    }
}

// The VRC4/6/7 counter: latch, then control with bit 1 on. Scanline mode
// with the latch at most $F4 repeats (bit 0: on again after the
// acknowledge); the cycle mode's at most 256 cycles fire once.
static void vrc_irq_arm(gen &g, uint8_t &latch, uint8_t &ctrl) {
    const bool cycles = g.rng.chance(1, 3);
    latch = uint8_t(cycles ? g.rng.below(256) : g.rng.range(0x40, 0xF4));
    ctrl = uint8_t(0x02 | (cycles ? 0x04 : (g.rng.chance(3, 4) ? 0x01 : 0x00)));
}

// Turns the counter's IRQ off and acknowledges it, before the handler's
// re-arm flag changes: an IRQ of the old set-up must not meet the new flag
// (a fast one-shot counter re-armed would interrupt again at once).
static void board_irq_off(gen &g) {
    const board_info &b = g.board;
    switch (b.number) {
    case 4:
    case 64: g.store_imm(uint16_t(0xE000 | loose(g, 0x1FFE)), 0); break;
    case 48: g.store_imm(taito_addr(g, 0xC003), 0); break;
    case 16: g.store_imm(bandai_addr(g, 10, -1), 0); break;
    case 18: g.store_imm(0xF001, 0); break;
    case 19: g.store_imm(0x5800, 0); break;
    case 21:
    case 23:
    case 25: g.store_imm(vrc24_addr(g, 0xF000, 2), 0); break;
    case 24:
    case 26: g.store_imm(vrc6_addr(g, 0xF000, 1), 0); break;
    case 85: g.store_imm(vrc7_addr(g, 0xF000, 0, false), 0); break;
    case 73: g.store_imm(0xC000, 0); break;
    case 40: g.store_imm(uint16_t(0x8000 | loose(g, 0x1FFF)), 0); break;
    case 67:
        g.store_imm(sunsoft3_addr(g, 0xD800), 0);
        g.store_imm(sunsoft3_addr(g, 0x8000), 0);
        break;
    case 69: fme7_write(g, 13, 0); break;
    case 65: g.store_imm(irem_addr(g, 3), 0); break;
    default: break;
    }
}

void block_board_irq(gen &g) {
    const board_info &b = g.board;
    if (!b.has_irq) return;
    g.feature(F_BOARD_IRQ);
    board_irq_off(g);
    switch (b.number) {
    case 4:
    case 64:
    case 48: {
        const bool cycle_mode = b.number == 64 && g.rng.chance(1, 3);
        const bool periodic = !cycle_mode && g.rng.chance(2, 3);
        const uint8_t latch = uint8_t(periodic ? g.rng.range(8, 120) : g.rng.range(cycle_mode ? 0 : 1, 200));
        g.store_imm(zp::BOARD_REARM, periodic ? 1 : 0);
        if (b.number == 48) {
            g.store_imm(taito_addr(g, 0xC000), uint8_t(~latch));
            g.store_imm(taito_addr(g, 0xC001), 0);
            g.store_imm(taito_addr(g, g.rng.chance(5, 6) ? 0xC002 : 0xC003), 0);
        } else {
            g.store_imm(uint16_t(0xC000 | loose(g, 0x1FFE)), latch);
            g.store_imm(uint16_t(0xC001 | loose(g, 0x1FFE)), b.number == 64 ? (cycle_mode ? 1 : 0) : 0);
            g.store_imm(g.rng.chance(5, 6) ? 0xE001 : 0xE000, 0);
        }
        break;
    }
    case 5:
        if (g.rng.chance(1, 4)) {
            // The CPU-cycle timer: once, after the count.
            g.store_imm(0x520A, uint8_t(g.rng.below(0x40)));
            g.store_imm(0x5209, uint8_t(g.rng.range(1, 255)));
        } else {
            g.store_imm(0x5203, uint8_t(g.rng.range(1, 239)));
            g.store_imm(0x5204, g.rng.chance(5, 6) ? 0x80 : 0x00);
        }
        break;
    case 16: {
        const bool low = b.submapper == 4 || (b.submapper == 0 && g.rng.chance(1, 2));
        // The LZ93D50 repeats from its latch only when the latch is long.
        const uint16_t count = uint16_t(g.rng.chance(1, 2) ? g.rng.range(2000, 0xFFFF) : g.rng.range(1, 3000));
        const bool periodic = low ? g.rng.chance(2, 3) : (count >= 2000 && g.rng.chance(2, 3));
        g.store_imm(zp::BOARD_REARM, periodic ? 1 : 0);
        g.store_imm(bandai_addr(g, 11, low ? 0 : 1), uint8_t(count));
        g.store_imm(bandai_addr(g, 12, low ? 0 : 1), uint8_t(count >> 8));
        g.store_imm(bandai_addr(g, 10, low ? 0 : 1), 1);
        break;
    }
    case 18: {
        static const uint8_t widths[4] = {0x00, 0x02, 0x04, 0x08};  // 16, 12, 8, 4 bits
        const uint8_t width = widths[g.rng.below(4)];
        const uint16_t latch = uint16_t(g.rng.range(width <= 0x02 ? 2000 : 1, width == 0x02 ? 0x0FFF : 0xFFFF));
        const bool periodic = width <= 0x02 && g.rng.chance(2, 3);
        g.store_imm(zp::BOARD_REARM, periodic ? 1 : 0);
        for (unsigned i = 0; i < 4; i++) g.store_imm(uint16_t(0xE000 + (i >> 1) * 2 + (i & 1)), uint8_t((latch >> (4 * i)) & 15));
        g.store_imm(0xF000, 0);
        g.store_imm(0xF001, uint8_t(width | 1));
        break;
    }
    case 19: {
        const bool periodic = g.rng.chance(2, 3);
        const uint16_t start = uint16_t(periodic ? g.rng.range(0, 0x7FFF - 2000) : g.rng.range(0, 0x7FFE));
        g.store_imm(zp::BOARD_RELOAD_LO, uint8_t(start));
        g.store_imm(zp::BOARD_RELOAD_HI, periodic ? uint8_t(0x80 | start >> 8) : 0);
        g.store_imm(0x5000, uint8_t(start));
        g.store_imm(0x5800, uint8_t(0x80 | start >> 8));
        break;
    }
    case 21:
    case 23:
    case 25: {
        uint8_t latch, ctrl;
        vrc_irq_arm(g, latch, ctrl);
        g.store_imm(vrc24_addr(g, 0xF000, 0), uint8_t(latch & 15));
        g.store_imm(vrc24_addr(g, 0xF000, 1), uint8_t(latch >> 4));
        g.store_imm(vrc24_addr(g, 0xF000, 2), ctrl);
        break;
    }
    case 24:
    case 26: {
        uint8_t latch, ctrl;
        vrc_irq_arm(g, latch, ctrl);
        g.store_imm(vrc6_addr(g, 0xF000, 0), latch);
        g.store_imm(vrc6_addr(g, 0xF000, 1), ctrl);
        break;
    }
    case 85: {
        uint8_t latch, ctrl;
        vrc_irq_arm(g, latch, ctrl);
        g.store_imm(vrc7_addr(g, 0xE000, 1, false), latch);
        g.store_imm(vrc7_addr(g, 0xF000, 0, false), ctrl);
        break;
    }
    case 73: {
        const bool eight = g.rng.chance(1, 3);
        const uint16_t latch = uint16_t(eight ? g.rng.below(0x10000) : g.rng.range(0, 0xFFFF - 2000));
        for (unsigned i = 0; i < 4; i++) g.store_imm(uint16_t(0x8000 + i * 0x1000), uint8_t((latch >> (4 * i)) & 15));
        g.store_imm(0xC000, uint8_t(0x02 | (eight ? 0x04 : (g.rng.chance(3, 4) ? 0x01 : 0x00))));
        break;
    }
    case 69: {
        const bool periodic = g.rng.chance(2, 3);
        g.store_imm(zp::BOARD_REARM, periodic ? 0x81 : 0x00);
        fme7_write(g, 14, uint8_t(g.rng.below(256)));
        fme7_write(g, 15, uint8_t(g.rng.below(256)));
        fme7_write(g, 13, 0x81);
        break;
    }
    case 40:
        // Fires 4,096 cycles after the enabling write, once until turned off.
        g.store_imm(zp::BOARD_REARM, g.rng.chance(2, 3) ? 1 : 0);
        g.store_imm(uint16_t(0xA000 | loose(g, 0x1FFF)), uint8_t(g.rng.below(256)));
        break;
    case 67: {
        // A 16-bit count down; the wrap past 0 fires and stops it.
        const bool periodic = g.rng.chance(2, 3);
        const uint16_t count = uint16_t(periodic ? g.rng.range(2000, 0xFFFF) : g.rng.range(0, 0xFFFF));
        g.store_imm(zp::BOARD_REARM, periodic ? 1 : 0);
        g.store_imm(zp::BOARD_RELOAD_HI, uint8_t(count >> 8));
        g.store_imm(zp::BOARD_RELOAD_LO, uint8_t(count));
        g.store_imm(sunsoft3_addr(g, 0xC800), uint8_t(count >> 8));
        g.store_imm(sunsoft3_addr(g, 0xC800), uint8_t(count));
        g.store_imm(sunsoft3_addr(g, 0xD800), uint8_t(0x10 | (g.rng.below(256) & 0xEF)));
        break;
    }
    case 65: {
        const bool periodic = g.rng.chance(2, 3);
        const uint16_t latch = uint16_t(periodic ? g.rng.range(2000, 0xFFFF) : g.rng.range(1, 0xFFFF));
        g.store_imm(zp::BOARD_REARM, periodic ? 1 : 0);
        g.store_imm(irem_addr(g, 5), uint8_t(latch >> 8));
        g.store_imm(irem_addr(g, 6), uint8_t(latch));
        g.store_imm(irem_addr(g, 4), 0);
        g.store_imm(irem_addr(g, 3), 0x80);
        break;
    }
    default:
        break;
    }
}

// ---- CHR banks, mirroring ----

void board_chr_write(gen &g) {
    const board_info &b = g.board;
    g.feature(F_CHR_BANKS);
    switch (b.number) {
    case 1:
        if (g.rng.chance(1, 6)) {
            mmc1_write(g, 0, mmc1_ctrl(g));
        } else {
            mmc1_write(g, 1 + g.rng.below(2), mmc1_chr(g));
        }
        break;
    case 3: latch_write(g, g.rng.below(4), 4); break;
    case 4: mmc3_write(g, uint8_t(g.rng.below(4) << 6 | g.rng.below(6)), chr1k(g)); break;
    case 64: {
        static const uint8_t regs[] = {0, 1, 2, 3, 4, 5, 8, 9};
        mmc3_write(g, uint8_t(g.rng.below(8) << 5 | regs[g.rng.below(8)]), chr1k(g));
        break;
    }
    case 5:
        if (g.rng.chance(1, 6)) g.store_imm(0x5101, uint8_t(g.rng.below(4)));
        g.store_imm(uint16_t(0x5120 + g.rng.below(12)), uint8_t(g.rng.below(256)));
        break;
    case 9:
    case 10: g.store_imm(uint16_t(0xB000 + g.rng.below(4) * 0x1000 + loose(g, 0x0FFF)), uint8_t(g.rng.below(32))); break;
    case 16: g.store_imm(bandai_addr(g, g.rng.below(8), -1), chr1k(g)); break;
    case 18: jaleco_write8(g, 4 + g.rng.below(8), chr1k(g)); break;
    case 19: g.store_imm(namco_addr(g, g.rng.below(8)), g.rng.chance(1, 10) ? uint8_t(0xE0 | g.rng.below(2)) : chr1k(g)); break;
    case 21:
    case 22:
    case 23:
    case 25: {
        const unsigned k = g.rng.below(8);
        const uint16_t page = uint16_t(0xB000 + (k >> 1) * 0x1000);
        const uint8_t v = chr1k(g);
        g.store_imm(vrc24_addr(g, page, (k & 1) * 2), uint8_t(v & 15));
        if (g.rng.chance(2, 3)) g.store_imm(vrc24_addr(g, page, (k & 1) * 2 + 1), uint8_t(v >> 4));
        break;
    }
    case 24:
    case 26: {
        const unsigned k = g.rng.below(8);
        g.store_imm(vrc6_addr(g, uint16_t(0xD000 + (k >> 2) * 0x1000), k & 3), chr1k(g));
        break;
    }
    case 48: {
        static const uint16_t regs[] = {0x8002, 0x8003, 0xA000, 0xA001, 0xA002, 0xA003};
        g.store_imm(taito_addr(g, regs[g.rng.below(6)]), chr1k(g));
        break;
    }
    case 67: g.store_imm(sunsoft3_addr(g, uint16_t(0x8800 + g.rng.below(4) * 0x1000)), uint8_t(g.rng.below(64))); break;
    case 65: g.store_imm(uint16_t(0xB000 + g.rng.below(8) + (loose(g, 0x0FF8))), chr1k(g)); break;
    case 69: fme7_write(g, uint8_t(g.rng.below(8)), chr1k(g)); break;
    case 85: {
        const unsigned k = g.rng.below(8);
        g.store_imm(vrc7_addr(g, uint16_t(0xA000 + (k >> 1) * 0x1000), k & 1, false), chr1k(g));
        break;
    }
    default:
        // No CHR banks: the pattern tables move through $2000 instead.
        g.op(OP_LDA_IMM, random_ctrl(g));
        g.op(OP_STA_ABS, 0x2000);
        break;
    }
}

void block_chr(gen &g) {
    if (g.board.number == 1 && g.board.chr_ram && g.rng.chance(1, 3)) {
        mmc1_a12_window(g);
        return;
    }
    const int n = g.rng.range(1, 3);
    for (int i = 0; i < n; i++) board_chr_write(g);
}

void block_mirror(gen &g) {
    const board_info &b = g.board;
    g.feature(F_MIRRORING);
    switch (b.number) {
    case 1: mmc1_write(g, 0, mmc1_ctrl(g)); break;
    case 4:
    case 64: g.store_imm(uint16_t(0xA000 | loose(g, 0x1FFE)), uint8_t(g.rng.below(256))); break;
    case 5: g.store_imm(0x5105, mmc5_nt_map(g)); break;
    case 9:
    case 10: g.store_imm(uint16_t(0xF000 | loose(g, 0x0FFF)), uint8_t(g.rng.below(256))); break;
    case 16: g.store_imm(bandai_addr(g, 9, -1), uint8_t(g.rng.below(256))); break;
    case 18: g.store_imm(uint16_t(0xF002 | loose(g, 0x0FFC)), uint8_t(g.rng.below(4))); break;
    case 19: {
        const unsigned q = g.rng.below(4);
        g.store_imm(namco_addr(g, 8 + q), g.rng.chance(1, 8) ? chr1k(g) : uint8_t(0xE0 | g.rng.below(2)));
        break;
    }
    case 21:
    case 22:
    case 23:
    case 25: g.store_imm(vrc24_addr(g, 0x9000, vrc2(b) ? g.rng.below(4) : 0), uint8_t(g.rng.below(4))); break;
    case 24:
    case 26: g.store_imm(vrc6_addr(g, 0xB000, 3), vrc6_ctrl(g)); break;
    case 48: g.store_imm(taito_addr(g, 0xE000), uint8_t(g.rng.below(256))); break;
    case 67: g.store_imm(sunsoft3_addr(g, 0xE800), uint8_t(g.rng.below(256))); break;
    case 65: g.store_imm(irem_addr(g, 1), uint8_t(g.rng.below(256))); break;
    case 69: fme7_write(g, 12, uint8_t(g.rng.below(4))); break;
    case 85: g.store_imm(vrc7_addr(g, 0xE000, 0, false), uint8_t(0x80 | g.rng.below(4))); break;
    default: block_chr(g); break;
    }
}

// ---- Expansion sound ----

void block_exp_sound(gen &g) {
    const board_info &b = g.board;
    if (!b.has_sound) return;
    g.feature(F_EXP_SOUND);
    const int n = g.rng.range(1, 4);
    for (int i = 0; i < n; i++) {
        switch (b.number) {
        case 5: {
            static const uint16_t regs[] = {0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005, 0x5006, 0x5007, 0x5011, 0x5015};
            const uint16_t r = regs[g.rng.below(sizeof regs / sizeof regs[0])];
            g.store_imm(r, r == 0x5015 ? uint8_t(g.rng.below(4)) : uint8_t(g.rng.below(256)));
            if (g.rng.chance(1, 10)) g.store_imm(0x5010, uint8_t(g.rng.below(2) | (g.rng.chance(1, 3) ? 0x80 : 0)));
            break;
        }
        case 19: {
            // The sound RAM port: address with auto-increment, then data.
            // $F800 also holds the work-RAM protect, set back after.
            g.store_imm(namco_addr(g, 15), uint8_t(0x80 | g.rng.below(0x80)));
            const int k = g.rng.range(1, 6);
            for (int j = 0; j < k; j++) g.store_imm(uint16_t(0x4800 + g.rng.below(0x800)), uint8_t(g.rng.below(256)));
            if (g.rng.chance(1, 3)) g.op(OP_LDA_ABS, 0x4800);
            g.store_imm(namco_addr(g, 15), 0x40);
            break;
        }
        case 24:
        case 26: {
            const uint16_t page = uint16_t(0x9000 + g.rng.below(3) * 0x1000);
            const unsigned index = g.rng.chance(1, 8) && page == 0x9000 ? 3 : g.rng.below(3);
            g.store_imm(vrc6_addr(g, page, index), index == 3 ? uint8_t(g.rng.below(8)) : uint8_t(g.rng.below(256)));
            break;
        }
        case 69:
            g.store_imm(uint16_t(0xC000 | loose(g, 0x1FFF)), uint8_t(g.rng.below(14)));
            g.store_imm(uint16_t(0xE000 | loose(g, 0x1FFF)), uint8_t(g.rng.below(256)));
            break;
        case 85:
            if (g.rng.chance(1, 12)) {
                // The mute bit: setting it resets the sound core.
                g.store_imm(vrc7_addr(g, 0xE000, 0, false), uint8_t(0x80 | g.rng.below(2) << 6 | g.rng.below(4)));
            }
            g.store_imm(vrc7_addr(g, 0x9000, 1, false), uint8_t(g.rng.below(0x40)));
            g.store_imm(vrc7_addr(g, 0x9000, 1, true), uint8_t(g.rng.below(256)));
            break;
        default:
            break;
        }
    }
}

// ---- Each board's extras ----

uint16_t board_read_address(gen &g) {
    switch (g.board.number) {
    case 5: {
        static const uint16_t regs[] = {0x5204, 0x5205, 0x5206, 0x5208, 0x5209, 0x5010, 0x5015};
        if (g.rng.chance(1, 3)) return uint16_t(0x5C00 + g.rng.below(0x400));
        return regs[g.rng.below(sizeof regs / sizeof regs[0])];
    }
    case 19: {
        static const uint16_t regs[] = {0x4800, 0x5000, 0x5800};
        return uint16_t(regs[g.rng.below(3)] + g.rng.below(0x800));
    }
    default:
        return 0;
    }
}

void block_board_extra(gen &g) {
    const board_info &b = g.board;
    g.feature(F_BOARD_EXTRA);
    switch (b.number) {
    case 1:
        switch (b.chr_ram && g.rng.chance(1, 2) ? 0 : g.rng.range(1, 2)) {
        case 0: mmc1_a12_window(g); break;
        case 1: {
            // PRG bit 4 switches the work RAM off.
            const uint8_t bank = uint8_t(g.rng.below(b.prg_banks / 2 - 1));
            mmc1_write(g, 3, uint8_t(bank | 0x10));
            wram_access(g);
            if (g.rng.chance(2, 3)) mmc1_write(g, 3, bank);
            break;
        }
        default: {
            // Bits into the serial register, then a reset empties it.
            const int k = g.rng.range(0, 4);
            for (int i = 0; i < k; i++) mmc1_bit(g, uint16_t(0x8000 | g.rng.below(0x8000)), g.rng.below(2), true);
            mmc1_reset_write(g);
            break;
        }
        }
        break;
    case 4: {
        static const uint8_t protect[] = {0x80, 0x80, 0xC0, 0x00};
        g.store_imm(uint16_t(0xA001 | loose(g, 0x1FFE)), protect[g.rng.below(4)]);
        g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
        if (g.rng.chance(1, 2)) g.store_imm(0xA001, 0x80);
        break;
    }
    case 5:
        switch (g.rng.range(0, 6)) {
        case 0:
            g.store_imm(0x5205, uint8_t(g.rng.below(256)));
            g.store_imm(0x5206, uint8_t(g.rng.below(256)));
            g.op(OP_LDA_ABS, 0x5205);
            g.op(OP_LDX_ABS, 0x5206);
            break;
        case 1: {
            // ExRAM: modes 0 and 1 store only while a frame is drawn.
            if (g.rng.chance(1, 3)) g.store_imm(0x5104, uint8_t(g.rng.below(4)));
            const int k = g.rng.range(1, 4);
            for (int i = 0; i < k; i++) g.store_imm(uint16_t(0x5C00 + g.rng.below(0x400)), uint8_t(g.rng.below(256)));
            g.op(OP_LDA_ABS, uint16_t(0x5C00 + g.rng.below(0x400)));
            break;
        }
        case 2:
            g.store_imm(0x5106, uint8_t(g.rng.below(256)));
            g.store_imm(0x5107, uint8_t(g.rng.below(4)));
            break;
        case 3:
            g.store_imm(0x5201, uint8_t(g.rng.below(240)));
            g.store_imm(0x5202, uint8_t(g.rng.below(256)));
            g.store_imm(0x5200, g.rng.chance(1, 3) ? uint8_t(0x80 | g.rng.below(0x80)) : 0);
            break;
        case 4: {
            // Another PRG mode for a while; $5117 keeps $E000 on the last bank
            // in every mode.
            g.store_imm(0x5100, uint8_t(g.rng.below(3)));
            const int k = g.rng.range(1, 3);
            for (int i = 0; i < k; i++) g.op(OP_LDA_ABS, uint16_t(0x8000 + g.rng.below(0x6000)));
            g.store_imm(0x5100, 3);
            break;
        }
        case 5: {
            // Work RAM in the $C000 window, the same chip as at $6000.
            const uint8_t bank = uint8_t(g.rng.below(4));
            g.store_imm(0x5116, bank);
            const int k = g.rng.range(1, 3);
            for (int i = 0; i < k; i++) {
                g.store_imm(uint16_t(0xC000 + g.rng.below(0x2000)), uint8_t(g.rng.below(256)));
                g.op(OP_LDA_ABS, uint16_t(0xC000 + g.rng.below(0x2000)));
            }
            g.store_imm(0x5116, uint8_t(0x80 | g.rng.below(15)));
            break;
        }
        default:
            g.store_imm(0x5113, uint8_t(g.rng.below(8)));
            g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
            g.store_imm(0x5113, 0);
            break;
        }
        break;
    case 18: g.store_imm(jaleco_addr(g, 3, 0), uint8_t(g.rng.below(4))); break;
    case 19: {
        static const uint8_t protect[] = {0x40, 0x40, 0x4F, 0x45, 0x00};
        g.store_imm(namco_addr(g, 15), protect[g.rng.below(5)]);
        g.store_imm(uint16_t(0x6000 + g.rng.below(0x2000)), uint8_t(g.rng.below(256)));
        g.store_imm(namco_addr(g, 15), 0x40);
        break;
    }
    case 21:
    case 23:
    case 25:
        if (!vrc2(b)) {
            g.store_imm(vrc24_addr(g, 0x9000, 2), uint8_t(g.rng.below(4)));
            g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
            g.store_imm(vrc24_addr(g, 0x9000, 2), 1);
        } else {
            g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
        }
        break;
    case 22:
        // No work RAM: a one-bit latch at $6000-$6FFF.
        g.store_imm(uint16_t(0x6000 + g.rng.below(0x1000)), uint8_t(g.rng.below(256)));
        g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
        break;
    case 24:
    case 26: g.store_imm(vrc6_addr(g, 0xB000, 3), vrc6_ctrl(g)); break;
    case 69: {
        // $6000: work RAM on, off (open bus), or a ROM bank.
        static const uint8_t modes[] = {0xC0, 0xC0, 0x40, 0x00};
        uint8_t m = modes[g.rng.below(4)];
        if (m == 0x00) m = uint8_t(g.rng.below(15));
        fme7_write(g, 8, m);
        g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
        g.store_imm(uint16_t(0x6000 + g.rng.below(0x2000)), uint8_t(g.rng.below(256)));
        if (g.rng.chance(1, 2)) fme7_write(g, 8, 0xC0);
        break;
    }
    case 85:
        g.store_imm(vrc7_addr(g, 0xE000, 0, false), uint8_t(g.rng.below(2) << 7 | g.rng.below(4)));
        g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
        g.store_imm(vrc7_addr(g, 0xE000, 0, false), uint8_t(0x80 | g.rng.below(4)));
        break;
    default:
        g.op(OP_LDA_ABS, uint16_t(0x6000 + g.rng.below(0x2000)));
        break;
    }
}
