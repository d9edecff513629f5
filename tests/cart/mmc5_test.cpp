// MMC5: PRG modes and the work-RAM map, the RAM keys, CHR register sets,
// ExRAM, nametable mapping and fill mode, the frame tracker with its
// scanline IRQ, extended attributes, the vertical split, the timer, the
// multiplier and hostile register contents.
#include <gtest/gtest.h>

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/mmc5.h"
#include "runtime/picture/ppu.h"
#include "tests/cart/boards_fixture.h"

namespace {

// 256 KB PRG, 512 KB CHR ROM (each 1 KB page holds its number), wram_kb of
// work RAM on one chip.
void load5(board_cart& cart, uint32_t wram_kb = 32) {
    cart.load({5, 0, 0, 256, 512, 0, wram_kb, 1});
    ppu.rd = 0;
}

constexpr uint32_t OPEN = 0xFFFFFFFFu;
uint32_t rom8(uint32_t bank) { return (bank * 2 % 64) << 12; }
uint32_t ram8(uint32_t offset) { return HW_PRG_WRAM | offset; }

// The entry of CPU quarter q ($8000 + q x $2000), checked for both 4 KB halves.
void expect_quarter(int q, uint32_t entry, const char* name) {
    if (entry == OPEN) {
        EXPECT_EQ(hw_cart.prg_off[q * 2], HW_PRG_OPEN_BUS) << name << " q" << q;
        EXPECT_EQ(hw_cart.prg_off[q * 2 + 1], HW_PRG_OPEN_BUS) << name << " q" << q;
        return;
    }
    EXPECT_EQ(hw_cart.prg_off[q * 2], entry) << name << " q" << q;
    EXPECT_EQ(hw_cart.prg_off[q * 2 + 1], entry + 0x1000) << name << " q" << q;
}

TEST(Mmc5, PrgModesMapRomRamAndOpenBus) {
    const struct {
        const char* name;
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        uint32_t quarter[4];
    } rows[] = {
        {"power-on", {}, {rom8(0), rom8(1), rom8(2), rom8(127)}},
        {"mode 0: 32 KB", {{0x5100, 0}, {0x5117, 0x8D}}, {rom8(12), rom8(13), rom8(14), rom8(15)}},
        {"mode 1: RAM pair, ROM pair", {{0x5100, 1}, {0x5115, 0x03}, {0x5117, 0x85}},
         {ram8(0x4000), ram8(0x6000), rom8(4), rom8(5)}},
        {"mode 1: the $C000 half is ROM whatever bit 7", {{0x5100, 1}, {0x5117, 0x02}},
         {rom8(0), rom8(1), rom8(2), rom8(3)}},
        {"mode 2", {{0x5100, 2}, {0x5115, 0x83}, {0x5116, 0x01}, {0x5117, 0x07}},
         {rom8(2), rom8(3), ram8(0x2000), rom8(7)}},
        {"mode 3: bank 4 of a 32 KB chip is open bus", {{0x5114, 0x04}, {0x5115, 0x02}, {0x5116, 0xFF}},
         {OPEN, ram8(0x4000), rom8(127), rom8(127)}},
        {"prg mode bits above 1 ignored", {{0x5100, 0xFC}, {0x5117, 0x84}}, {rom8(4), rom8(5), rom8(6), rom8(7)}},
    };
    for (const auto& r : rows) {
        board_cart cart;
        load5(cart);
        for (auto w : r.writes) board_write(w.first, w.second);
        for (int q = 0; q < 4; q++) expect_quarter(q, r.quarter[q], r.name);
    }
}

TEST(Mmc5, CpuReadAnswersForItsPrgSlots) {
    board_cart cart;
    load5(cart);
    board_write(0x5114, 0x01);  // RAM bank 1 at $8000
    board_write(0x5115, 0x04);  // bank 4 of a 32 KB chip: open bus
    board_write(0x5116, 0x83);
    hw_cart.wram[0x2010] = 0x5A;
    cart.poke_mapped(0xC010, 0xC3);
    uint8_t v = 0x11;
    ASSERT_TRUE(hw_cart_cpu_read(0x8010, v));
    EXPECT_EQ(v, 0x5A);
    ASSERT_TRUE(hw_cart_cpu_read(0xC010, v));
    EXPECT_EQ(v, 0xC3);
    v = 0x11;
    EXPECT_FALSE(hw_cart_cpu_read(0xA010, v));
    EXPECT_EQ(v, 0x11);
}

TEST(Mmc5, WorkRamBankMapByChips) {
    const struct {
        uint32_t ram, nvram;
        uint8_t bank;
        uint32_t offset;  // OPEN: not driven
    } rows[] = {
        {8192, 0, 0, 0},           {8192, 0, 3, 0},          {8192, 0, 4, OPEN},
        {16384, 0, 3, 0},          {16384, 0, 4, 0x2000},    {32768, 0, 3, 0x6000},
        {32768, 0, 5, OPEN},       {65536, 0, 9, 0x2000},    {0, 65536, 7, 0xE000},
        {8192, 8192, 4, 0},        {8192, 8192, 0, 0x2000},  {8192, 8192, 5, 0},
        {8192, 16384, 1, 0x4000},  {0, 0, 0, OPEN},
    };
    for (const auto& r : rows) {
        board_cart cart;
        load5(cart);
        hw_cart.header.prg_ram = r.ram;
        hw_cart.header.prg_nvram = r.nvram;
        hw_cart.wram_size = r.ram + r.nvram;
        board_write(0x5102, 2);
        board_write(0x5103, 1);
        board_write(0x5113, r.bank);
        board_write(0x5114, r.bank);  // the same bank in the $8000 window
        const std::string name = std::to_string(r.ram) + "+" + std::to_string(r.nvram) + " bank " + std::to_string(r.bank);
        uint8_t v = 0x33;
        if (r.offset == OPEN) {
            EXPECT_FALSE(hw_cart_cpu_read(0x6000, v)) << name;
            EXPECT_EQ(v, 0x33) << name;
            expect_quarter(0, OPEN, name.c_str());
            continue;
        }
        hw_cart.wram[r.offset + 0x10] = 0x5A;
        ASSERT_TRUE(hw_cart_cpu_read(0x6010, v)) << name;
        EXPECT_EQ(v, 0x5A) << name;
        expect_quarter(0, ram8(r.offset), name.c_str());
        board_write(0x7FFF, 0x77);
        EXPECT_EQ(hw_cart.wram[r.offset + 0x1FFF], 0x77) << name;
    }
}

TEST(Mmc5, WorkRamWritesNeedBothKeys) {
    const struct {
        uint8_t k5102, k5103;
        bool writable;
    } rows[] = {{2, 1, true}, {1, 2, false}, {2, 0, false}, {0, 1, false}, {3, 1, false}, {0xFE, 0x05, true}};
    for (const auto& r : rows) {
        board_cart cart;
        load5(cart);
        board_write(0x5114, 0x01);  // RAM bank 1 at $8000
        board_write(0x5102, r.k5102);
        board_write(0x5103, r.k5103);
        board_write(0x6004, 0xA1);
        board_write(0x8004, 0xB2);
        board_write(0xE004, 0xC3);  // never RAM
        uint8_t v = 0;
        ASSERT_TRUE(hw_cart_cpu_read(0x6004, v));  // reads need no key
        EXPECT_EQ(v, r.writable ? 0xA1 : 0x00) << int(r.k5102) << "," << int(r.k5103);
        EXPECT_EQ(hw_cart.wram[0x2004], r.writable ? 0xB2 : 0x00) << int(r.k5102) << "," << int(r.k5103);
        EXPECT_EQ(hw_cart.wram[0x0004], r.writable ? 0xA1 : 0x00);
    }
}

// The 1 KB CHR page a pattern address reads (the fixture's pages hold their
// numbers).
uint32_t page_at(uint16_t addr) { return hw_cart_mmc5_chr_index(addr) >> 10; }

void write_chr_regs(uint8_t base) {
    for (int n = 0; n < 12; n++) board_write(uint16_t(0x5120 + n), uint8_t(base + n));
}

TEST(Mmc5, ChrRegisterSetsByMode) {
    // Registers written in the mode they are used in, set A then set B.
    const struct {
        uint8_t mode;
        uint32_t a[8];  // set A page per slot
        uint32_t b[8];  // set B page per slot
    } rows[] = {
        {0, {0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}, {0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}},
        {1, {0x4C, 0x4D, 0x4E, 0x4F, 0x5C, 0x5D, 0x5E, 0x5F}, {0x6C, 0x6D, 0x6E, 0x6F, 0x6C, 0x6D, 0x6E, 0x6F}},
        {2, {0x22, 0x23, 0x26, 0x27, 0x2A, 0x2B, 0x2E, 0x2F}, {0x32, 0x33, 0x36, 0x37, 0x32, 0x33, 0x36, 0x37}},
        {3, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}, {0x18, 0x19, 0x1A, 0x1B, 0x18, 0x19, 0x1A, 0x1B}},
    };
    for (const auto& r : rows) {
        board_cart cart;
        load5(cart);
        board_write(0x5101, r.mode);
        write_chr_regs(0x10);
        // 8x8 sprites: set A, whichever set was written last.
        for (int s = 0; s < 8; s++) EXPECT_EQ(page_at(uint16_t(s * 0x400 + 5)), r.a[s]) << "mode " << int(r.mode);
        // 8x16 sprites outside rendering: the set written last.
        board_write(0x2000, 0x20);
        for (int s = 0; s < 8; s++) EXPECT_EQ(page_at(uint16_t(s * 0x400)), r.b[s]) << "mode " << int(r.mode);
        board_write(0x5120 + (r.mode == 3 ? 0 : 7), uint8_t(r.mode == 3 ? 0x10 : 0x17));
        EXPECT_EQ(page_at(0x1C00), r.a[7]) << "mode " << int(r.mode);
    }
}

TEST(Mmc5, ChrUpperBitsAndHostileMode) {
    board_cart cart;
    load5(cart);
    board_write(0x5101, 3);
    board_write(0x5130, 0xFD);  // bits 0-1 only
    board_write(0x5123, 0x05);
    EXPECT_EQ(page_at(0x0C00), 0x105u);
    // A restored state may hold any mode and any page: the index stays in
    // the buffer.
    for (uint8_t mode : {uint8_t(4), uint8_t(0x7F), uint8_t(0xFF)}) {
        hw_cart.mmc5_chr_mode = mode;
        for (uint16_t& reg : hw_cart.mmc5_chr_regs) reg = 0xFFFF;
        for (int s = 0; s < 8; s++) EXPECT_LT(hw_cart_mmc5_chr_index(uint16_t(s * 0x400 + 0x3FF)), hw_cart_chr_alloc);
    }
    hw_cart.chr_pages = 0;
    EXPECT_EQ(hw_cart_mmc5_chr_index(0x1234), 0x234u);
}

TEST(Mmc5, ExramWritesAndReadsByMode) {
    const struct {
        uint8_t mode;
        bool in_frame;
        uint8_t stored;  // what a write of $5A leaves (ExRAM held $11)
        bool readable;
    } rows[] = {
        {0, false, 0x00, false}, {1, false, 0x00, false}, {0, true, 0x5A, false},
        {1, true, 0x5A, false},  {2, false, 0x5A, true},  {3, false, 0x11, true},
    };
    for (const auto& r : rows) {
        board_cart cart;
        load5(cart);
        hw_cart.internal_ram[0x123] = 0x11;
        board_write(0x5104, r.mode);
        hw_cart.mmc5_in_frame = r.in_frame;
        board_write(0x5D23, 0x5A);
        EXPECT_EQ(hw_cart.internal_ram[0x123], r.stored) << "mode " << int(r.mode) << " frame " << r.in_frame;
        uint8_t v = 0x5D;
        EXPECT_EQ(hw_cart_cpu_read(0x5D23, v), r.readable) << "mode " << int(r.mode);
        EXPECT_EQ(v, r.readable ? r.stored : 0x5D) << "mode " << int(r.mode);
    }
}

uint8_t nt_read(uint16_t addr) {
    uint8_t v = 0xEE;
    EXPECT_TRUE(hw_cart_nt_read(addr, true, v));
    hw_cart_ppu_rd(false);
    return v;
}

TEST(Mmc5, NametableQuadrantsAndFillMode) {
    board_cart cart;
    load5(cart);
    board_write(0x5104, 1);
    board_write(0x5105, 0xE4);  // $2000 page 0, $2400 page 1, $2800 ExRAM, $2C00 fill
    board_write(0x5106, 0x42);
    board_write(0x5107, 0xFE);  // attribute bits 0-1 only
    EXPECT_TRUE(hw_cart_nt_write(0x2005, 0x10));
    EXPECT_TRUE(hw_cart_nt_write(0x2405, 0x20));
    EXPECT_TRUE(hw_cart_nt_write(0x2805, 0x30));
    EXPECT_TRUE(hw_cart_nt_write(0x2C05, 0x40));  // fill keeps nothing
    EXPECT_EQ(ppu.ciram[0x005], 0x10);
    EXPECT_EQ(ppu.ciram[0x405], 0x20);
    EXPECT_EQ(hw_cart.internal_ram[0x005], 0x30);
    EXPECT_EQ(nt_read(0x2005), 0x10);
    EXPECT_EQ(nt_read(0x2405), 0x20);
    EXPECT_EQ(nt_read(0x2805), 0x30);
    EXPECT_EQ(nt_read(0x2C05), 0x42);
    EXPECT_EQ(nt_read(0x2FC1), 0xAA);  // fill attribute 2 in all four fields
    // ExRAM as plain RAM or read-only: the ExRAM quadrant reads 0 and keeps
    // its bytes.
    board_write(0x5104, 2);
    EXPECT_TRUE(hw_cart_nt_write(0x2805, 0x31));
    EXPECT_EQ(nt_read(0x2805), 0x00);
    EXPECT_EQ(hw_cart.internal_ram[0x005], 0x30);
    // Asking who serves an address changes nothing.
    uint8_t v = 0x77;
    EXPECT_TRUE(hw_cart_nt_read(0x2C00, false, v));
    EXPECT_EQ(v, 0x77);
}

// ---- the frame tracker ----

// One picture-bus read with its strobe, as the picture unit makes them; the
// byte read.
uint8_t fetch_byte(uint16_t addr) {
    uint8_t v = 0;
    if (addr >= 0x2000) {
        hw_cart_nt_read(addr, true, v);
    } else {
        v = hw_cart_chr_read(addr);
    }
    hw_cart_ppu_rd(false);
    return v;
}

// Nametable and attribute addresses of a row (the pre-render line, row -1,
// fetches row 0's).
uint16_t nt_addr(int row, int col) { return uint16_t(0x2000 + (row < 0 ? 0 : row >> 3) * 32 + (col & 31)); }
uint16_t at_addr(int row, int col) { return uint16_t(0x23C0 + (row < 0 ? 0 : row >> 5) * 8 + ((col & 31) >> 2)); }

// A visible or pre-render line as the picture unit fetches it for row y:
// tiles 2-33, eight sprite slots (two nametable reads and two pattern reads
// of table $1000), the next row's first two tiles and its two dummy
// nametable reads. The background uses pattern table $0000. on_fetch sees
// each read's number, address and byte, and the CHR page of a pattern read.
struct fetch_seen {
    int n;
    uint16_t addr;
    uint8_t value;
    uint32_t page;
};
using fetch_fn = void (*)(const fetch_seen&);

void run_line(int y, fetch_fn on_fetch = nullptr) {
    int n = 0;
    auto step = [&](uint16_t addr) {
        const uint8_t v = fetch_byte(addr);
        if (on_fetch) on_fetch({n, addr, v, addr < 0x2000 ? page_at(addr) : 0});
        n++;
    };
    auto tile = [&](int row, int col) {
        step(nt_addr(row, col));
        step(at_addr(row, col));
        step(uint16_t(0x0000 | (row & 7)));
        step(uint16_t(0x0008 | (row & 7)));
    };
    for (int col = 2; col < 34; col++) tile(y, col);
    for (int s = 0; s < 8; s++) {
        step(nt_addr(y, 34));
        step(nt_addr(y, 34));
        step(0x1FF0);
        step(0x1FF8);
    }
    tile(y + 1, 0);
    tile(y + 1, 1);
    step(nt_addr(y + 1, 2));
    step(nt_addr(y + 1, 2));
}

void idle_cycles(int n) {
    ppu.rd = 0;
    board_clock(n);
}

uint8_t read5204() {
    uint8_t v = 0;
    EXPECT_TRUE(hw_cart_cpu_read(0x5204, v));
    return v;
}

// Rendering on, then the pre-render line (rows -1 and 0 prefetched).
void start_frame() {
    board_write(0x2001, 0x18);
    run_line(-1);
}

TEST(Mmc5, ScanlineIrqAndInFrameFlag) {
    board_cart cart;
    load5(cart);
    board_write(0x5203, 5);
    board_write(0x5204, 0x80);
    start_frame();
    EXPECT_EQ(hw_cart.mmc5_in_frame, 0);
    for (int y = 0; y < 5; y++) {
        run_line(y);
        EXPECT_EQ(hw_cart.mmc5_in_frame, 1) << y;
        EXPECT_EQ(hw_cart.mmc5_line, y) << y;
        EXPECT_FALSE(hw_cart_irq()) << y;
    }
    // The line-5 compare matches at the second read of line 5.
    fetch_byte(nt_addr(5, 2));
    EXPECT_FALSE(hw_cart_irq());
    fetch_byte(at_addr(5, 2));
    EXPECT_TRUE(hw_cart_irq());
    EXPECT_EQ(read5204(), 0xC0);
    EXPECT_FALSE(hw_cart_irq());
    EXPECT_EQ(read5204(), 0x40);
    // Reads every other cycle keep the frame; three idle cycles end it.
    for (int i = 0; i < 6; i++) {
        ppu.rd = i & 1;
        board_clock();
    }
    EXPECT_EQ(read5204(), 0x40);
    idle_cycles(2);
    EXPECT_EQ(read5204(), 0x40);
    idle_cycles(1);
    EXPECT_EQ(read5204(), 0x00);
}

TEST(Mmc5, ScanlineIrqNeverForCompareZeroAndWaitsForEnable) {
    board_cart cart;
    load5(cart);
    board_write(0x5204, 0x80);
    start_frame();
    for (int y = 0; y < 239; y++) run_line(y);
    EXPECT_EQ(hw_cart.mmc5_irq_pending, 0);
    EXPECT_EQ(hw_cart.mmc5_in_frame, 1);
    idle_cycles(3);

    board_write(0x5203, 20);
    board_write(0x5204, 0x00);
    start_frame();
    for (int y = 0; y < 30; y++) run_line(y);
    EXPECT_EQ(hw_cart.mmc5_irq_pending, 1);
    EXPECT_FALSE(hw_cart_irq());
    board_write(0x5204, 0x80);
    EXPECT_TRUE(hw_cart_irq());
}

TEST(Mmc5, NmiVectorReadAndRenderingOffEndTheFrame) {
    board_cart cart;
    load5(cart);
    board_write(0x5203, 2);
    start_frame();
    for (int y = 0; y < 4; y++) run_line(y);
    EXPECT_EQ(hw_cart.mmc5_irq_pending, 1);
    hw_cart_cpu_read_snoop(0xFFFA, 0);
    EXPECT_EQ(read5204(), 0x00);
    EXPECT_EQ(hw_cart.mmc5_line, 0);

    start_frame();
    run_line(0);
    EXPECT_EQ(hw_cart.mmc5_in_frame, 1);
    board_write(0x2001, 0x00);
    EXPECT_EQ(hw_cart.mmc5_bg_fetch, 0);
    // Turning rendering back on starts over.
    board_write(0x2001, 0x08);
    EXPECT_EQ(hw_cart.mmc5_in_frame, 0);
}

// What a line's reads saw, by read number (column c's reads start at
// (c - 2) x 4; 128-159 are the sprites', 160 up the next line's).
fetch_seen g_seen[170];
void record(const fetch_seen& f) { g_seen[f.n] = f; }

TEST(Mmc5, EightBySixteenBackgroundUsesSetBWhileRendering) {
    board_cart cart;
    load5(cart);
    board_write(0x5101, 3);
    write_chr_regs(0x10);
    board_write(0x5127, 0x17);  // set A written last
    board_write(0x2000, 0x20);
    start_frame();
    run_line(0);
    run_line(1, record);
    EXPECT_EQ(g_seen[2].page, 0x18u);    // background, slot 0: $5128
    EXPECT_EQ(g_seen[130].page, 0x17u);  // sprite, slot 7: $5127
    EXPECT_EQ(g_seen[162].page, 0x18u);  // next line's first tile
    // 8x8 sprites: set A for both.
    board_write(0x2000, 0x00);
    run_line(2, record);
    EXPECT_EQ(g_seen[2].page, 0x10u);
}

TEST(Mmc5, ExtendedAttributesPickPaletteAndChrPage) {
    board_cart cart;
    load5(cart);
    board_write(0x5104, 2);
    board_write(0x5C00 + 32 + 5, 0xC9);  // row 1 (lines 8-15), column 5: palette 3, 4 KB page 9
    board_write(0x5104, 1);
    board_write(0x5130, 1);
    start_frame();
    for (int y = 0; y < 8; y++) run_line(y);
    run_line(8, record);
    EXPECT_EQ(g_seen[13].value, 0xFF);  // attribute: palette 3 in every field
    EXPECT_EQ(g_seen[14].page, 0x100u + 9 * 4);
    EXPECT_EQ(g_seen[15].page, 0x100u + 9 * 4);
    EXPECT_EQ(g_seen[17].value, 0x00);  // column 6: ExRAM byte 0
    EXPECT_EQ(g_seen[18].page, 0x100u);
    // Sprite fetches keep the register sets.
    EXPECT_EQ(g_seen[130].page, 0x07u);
}

TEST(Mmc5, VerticalSplitServesExramTilesFromItsBank) {
    board_cart cart;
    load5(cart);
    board_write(0x5104, 2);
    for (int t = 0; t < 32; t++) board_write(uint16_t(0x5C00 + 2 * 32 + t), uint8_t(0x80 + t));  // split row 2
    board_write(0x5C00 + 0x3C0 + 6, 0x20);  // attribute of rows 0-3, columns 24-27: bits 4-5 = 2
    board_write(0x5104, 0);
    board_write(0x5200, 0xC0 | 20);  // split right of column 20
    board_write(0x5201, 16);         // split scroll: row 2 at the top
    board_write(0x5202, 5);
    ppu.ciram[10] = 0x44;  // the main picture's tiles at row 0
    ppu.ciram[25] = 0x33;
    start_frame();
    run_line(0);
    run_line(1, record);  // split line 17: row 2
    EXPECT_EQ(g_seen[(25 - 2) * 4].value, 0x80 + 25);
    EXPECT_EQ(g_seen[(25 - 2) * 4 + 1].value, 0xAA);
    EXPECT_EQ(g_seen[(25 - 2) * 4 + 2].page, 5u * 4);
    EXPECT_EQ(g_seen[(10 - 2) * 4].value, 0x44);  // left of the split: the nametable
    EXPECT_EQ(g_seen[(10 - 2) * 4 + 2].page, 0x00u);
    // Split mode needs ExRAM modes 0 or 1.
    board_write(0x5104, 2);
    run_line(2, record);
    EXPECT_EQ(g_seen[(25 - 2) * 4].value, 0x33);
}

TEST(Mmc5, MultiplierTimerAndPins) {
    board_cart cart;
    load5(cart);
    uint8_t v = 0;
    board_write(0x5205, 0xFF);
    board_write(0x5206, 0xFE);
    ASSERT_TRUE(hw_cart_cpu_read(0x5205, v));
    EXPECT_EQ(v, 0x02);
    ASSERT_TRUE(hw_cart_cpu_read(0x5206, v));
    EXPECT_EQ(v, 0xFD);
    // The timer counts from the cycle after the write; it fires at 0.
    board_write(0x520A, 0);
    board_write(0x5209, 3);
    board_clock(3);
    EXPECT_FALSE(hw_cart_irq());
    board_clock(1);
    EXPECT_TRUE(hw_cart_irq());
    board_clock(10);  // stopped
    EXPECT_EQ(hw_cart.mmc5_timer, 0);
    ASSERT_TRUE(hw_cart_cpu_read(0x5209, v));
    EXPECT_EQ(v, 0x80);
    EXPECT_FALSE(hw_cart_irq());
    ASSERT_TRUE(hw_cart_cpu_read(0x5209, v));
    EXPECT_EQ(v, 0x00);
    // Zero does not start it.
    board_write(0x520A, 0);
    board_write(0x5209, 0);
    board_clock(300);
    EXPECT_FALSE(hw_cart_irq());
    // Pins: inputs read back as data bits 6-7, the rest is open bus.
    board_write(0x5207, 0x40);
    board_write(0x5208, 0xC0);
    v = 0x15;
    ASSERT_TRUE(hw_cart_cpu_read(0x5208, v));
    EXPECT_EQ(v, 0x95);
    v = 0x15;
    EXPECT_FALSE(hw_cart_cpu_read(0x5207, v));
}

// Every read lands inside ExRAM, nametable RAM and the CHR buffer (the
// sanitizer build checks the accesses).
TEST(Mmc5, HostileStateStaysInsideTheBuffers) {
    board_cart cart;
    load5(cart);
    hw_cart.mmc5_split_y = 0xFF;
    hw_cart.mmc5_split_nt = 0xFFFF;
    hw_cart.mmc5_fetch = 0xFF;
    hw_cart.mmc5_repeats = 0xFE;
    hw_cart.mmc5_split_ctrl = 0x80;
    hw_cart.mmc5_exram_mode = 0;
    hw_cart.mmc5_bg_fetch = 1;
    hw_cart.mmc5_in_split = 1;
    hw_cart.mmc5_split_bank = 0xFF;
    board_write(0x2001, 0x18);
    hw_cart.mmc5_in_frame = 1;
    for (int i = 0; i < 600; i++) {
        (void)fetch_byte(uint16_t((i * 0x3D1) & 0x2FFF));
        EXPECT_LT(hw_cart_mmc5_chr_index(uint16_t(i * 7 & 0x1FFF)), hw_cart_chr_alloc);
    }
}

}  // namespace
