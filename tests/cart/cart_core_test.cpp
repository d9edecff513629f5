// Cartridge core, CPU-side dispatch, picture-side hooks and the memory
// interface, against scripted board handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_cpu.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/picture/ppu.h"
#include "tests/cart/cart_fakes.h"
#include "tests/cart/cart_test_util.h"

namespace {

// Builds an image from the given header bytes and payload size, loads it, then clears the fake
// board's call record, so a test sees only the handler calls its own steps make and not those made
// while loading.
void load(std::initializer_list<std::pair<int, uint8_t>> bytes, size_t payload) {
    const std::vector<uint8_t> img = make_ines(bytes, payload);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    fake_reset();
}

// Keeps the handler names in call order, with repeats, so a test compares the whole sequence and
// not just which handlers ran.
std::vector<std::string> calls() {
    std::vector<std::string> v;
    for (const fake_board_call& c : fake_board_calls) v.push_back(c.fn);
    return v;
}

// ---- board table ----

TEST(CartCore, BoardTable) {
    // The set drops repeated board numbers, so its size matching HW_MAPPER_COUNT shows that every
    // row of the table has its own number.
    std::set<int> numbers;
    for (const hw_mapper_info& row : MAPPERS) numbers.insert(row.number);
    EXPECT_EQ(numbers.size(), size_t(HW_MAPPER_COUNT));
    EXPECT_STREQ(hw_cart_mapper_name(28), "Action 53");
    EXPECT_STREQ(hw_cart_mapper_name(4), "MMC3");
    EXPECT_STREQ(hw_cart_mapper_name(20), "FDS RAM Adapter");
    // An unknown number and a negative one both give the same name, and a number above 255 can be
    // supported, so lookups are not limited to one header byte.
    EXPECT_STREQ(hw_cart_mapper_name(44), "unsupported");
    EXPECT_STREQ(hw_cart_mapper_name(-1), "unsupported");
    EXPECT_TRUE(hw_cart_supports(552));
    EXPECT_FALSE(hw_cart_supports(44));
}

// ---- banking primitives ----

TEST(CartCore, BankNumbersWrapOntoTheBuffer) {
    // Slots are 4 KB, so 64 KB is 16 pages; 32 KB bank 3 would start at page 24, which wraps
    // modulo 16 to page 8, giving slots at pages 8 to 15.
    load({{4, 4}, {5, 1}}, 72 * K);  // 64 KB PRG: 16 pages
    map_prg32(3);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(hw_cart.prg_off[i], (8 + i) << 12);
    // 16 KB bank 7 starts at page 28, which wraps modulo 16 to page 12, so slots 0 to 3 hold pages
    // 12 to 15.
    map_prg16(0, 7);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(hw_cart.prg_off[i], (12 + i) << 12);

    load({{4, 2}, {5, 1}}, 40 * K);  // 32 KB PRG
    // With 8 pages, bank 3 starts at page 24, and 24 mod 8 is 0, so the whole window falls back to
    // the start of the buffer.
    map_prg32(3);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(hw_cart.prg_off[i], i << 12);

    // Byte 5 is absent, so there is no CHR ROM; the 8 KB of CHR RAM is 8 pages of 1 KB, and 8 KB
    // bank 5 (page 40) wraps to page 0.
    load({{4, 2}, {6, 0x20}}, 32 * K);  // 8 KB CHR RAM
    map_chr8(5);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(hw_cart.chr_off[i], i << 10);
    // 4 KB bank 3 is page 12, which wraps to page 4; it fills slots 4 to 7 and leaves slots 0 to 3
    // as they were.
    map_chr4(1, 3);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(hw_cart.chr_off[4 + i], (4 + i) << 10);
}

// ---- power-on ----

TEST(CartCore, PowerOnKeepsBatteryMemoryOnly) {
    // Byte 6 $42 gives board 4 with the battery bit set, and the bytes written below stand in for
    // memory a game left there.
    load({{4, 2}, {5, 1}, {6, 0x42}}, 40 * K);  // board 4, 8 KB battery RAM
    hw_cart.wram[0] = 0x11;
    hw_cart.wram[8191] = 0x22;
    hw_cart.internal_ram[7] = 0x33;
    hw_cart.irq_out = 1;
    hw_cart.reg[3] = 9;
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.wram[0], 0x11);
    EXPECT_EQ(hw_cart.wram[8191], 0x22);
    EXPECT_EQ(hw_cart.internal_ram[7], 0x33);
    EXPECT_EQ(hw_cart.irq_out, 0);
    EXPECT_EQ(hw_cart.reg[3], 0);
    EXPECT_EQ(hw_cart.wram_enabled, 1);

    // Byte 6 $40 has no battery bit, so power-on clears work RAM and the board's internal RAM
    // along with the registers.
    load({{4, 2}, {5, 1}, {6, 0x40}}, 40 * K);  // the same without battery
    hw_cart.wram[0] = 0x11;
    hw_cart.internal_ram[7] = 0x33;
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.wram[0], 0);
    EXPECT_EQ(hw_cart.internal_ram[7], 0);
}

TEST(CartCore, PowerOnFlagsByBoard) {
    struct row {
        std::pair<int, uint8_t> b6, b7;
        std::pair<int, uint8_t> b8;
        size_t payload;
        int chr_rom;
        uint8_t watches, cpu_clock;
        const char* reset;
    };
    // The board number is byte 7's high nibble over byte 6's high nibble: $70 and $10 give $17,
    // which is 23. Each row expects exactly one reset or apply hook while loading.
    const row rows[] = {
        {{6, 0x40}, {7, 0x00}, {8, 0x00}, 40 * K, 1, 1, 0, "mmc3_reset"},
        {{6, 0x10}, {7, 0x00}, {8, 0x00}, 40 * K, 1, 1, 0, "mmc1_reset"},
        {{6, 0x00}, {7, 0x00}, {8, 0x00}, 40 * K, 1, 0, 0, "discrete_reset"},
        {{6, 0x70}, {7, 0x10}, {8, 0x00}, 40 * K, 1, 0, 1, "vrc_reset"},       // 23 (VRC4e/f)
        {{6, 0x50}, {7, 0x00}, {8, 0x00}, 40 * K, 1, 0, 1, "mmc5_reset"},      // 5
        {{6, 0x00}, {7, 0x40}, {8, 0x00}, 40 * K, 1, 1, 1, "rambo_apply"},     // 64
        {{6, 0x90}, {7, 0x00}, {8, 0x00}, 40 * K, 1, 0, 0, "mmc2_reset"},      // 9
        {{6, 0x50}, {7, 0x40}, {8, 0x00}, 40 * K, 1, 0, 1, "sunsoft_reset"},   // 69
        {{6, 0x30}, {7, 0x10}, {8, 0x00}, 40 * K, 1, 0, 1, "namco_reset"},     // 19
        {{6, 0x00}, {7, 0x10}, {8, 0x00}, 40 * K, 1, 0, 1, "bandai_apply"},    // 16
        {{6, 0x20}, {7, 0x10}, {8, 0x00}, 40 * K, 1, 0, 1, "jaleco_apply"},    // 18
        {{6, 0x00}, {7, 0x20}, {8, 0x00}, 40 * K, 1, 0, 0, "irem_reset"},      // 32
        {{6, 0x10}, {7, 0x20}, {8, 0x00}, 40 * K, 1, 0, 0, "taito_apply"},     // 33
        {{6, 0x00}, {7, 0x50}, {8, 0x00}, 40 * K, 1, 0, 0, "taito_x1_apply"},  // 80
        {{6, 0xC0}, {7, 0x10}, {8, 0x00}, 32 * K, 0, 0, 0, "action53_reset"},  // 28
        {{6, 0xE0}, {7, 0xC0}, {8, 0x00}, 40 * K, 1, 0, 0, "mmc3_reset"},      // 206
    };
    for (const row& r : rows) {
        const std::vector<uint8_t> img = make_ines({{4, 2}, {5, uint8_t(r.chr_rom)}, r.b6, r.b7, r.b8}, r.payload);
        // The call record is cleared before loading here, unlike in load(), because the reset hook
        // called during the load is what the row checks.
        fake_reset();
        ASSERT_TRUE(cyc_load_ines(img.data(), img.size())) << int(r.b6.second) << " " << int(r.b7.second);
        EXPECT_EQ(hw_cart.watches_ppu_address, r.watches) << hw_cart.mapper;
        EXPECT_EQ(hw_cart.has_cpu_clock, r.cpu_clock) << hw_cart.mapper;
        EXPECT_EQ(hw_cart.has_late_clock, 0) << hw_cart.mapper;
        EXPECT_EQ(calls(), std::vector<std::string>{r.reset}) << hw_cart.mapper;
    }
    // Board 23 with submapper 3 (VRC2b) has no CPU clock.
    const std::vector<uint8_t> img = make_ines({{4, 2}, {5, 1}, {6, 0x70}, {7, 0x18}, {8, 0x30}}, 40 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.has_cpu_clock, 0);
}

// With no cartridge the record is all zero; power-on must leave a machine
// whose bus and picture reads are safe.
TEST(CartCore, PowerOnWithoutCartridgeIsOpenBus) {
    test_cart_unload();
    hw_cart_power_on();
    // All eight slots open bus means no read can index PRG data; hw_cart_prg_byte then hands back
    // the bus value it was given, here $5C.
    for (uint32_t e : hw_cart.prg_off) EXPECT_EQ(e, HW_PRG_OPEN_BUS);
    EXPECT_FALSE(hw_prg_is_rom(0xFFFC));
    EXPECT_EQ(hw_cart_prg_byte(0xFFFC, 0x5C), 0x5C);
    EXPECT_EQ(hw_cart_chr_read(0x1234), 0);
    uint8_t v = 0x40;
    EXPECT_FALSE(hw_cart_cpu_read(0x6000, v));
    hw_cart_cpu_write(0x6000, 1);
    hw_cart_cpu_write(0x8000, 1);
    // An empty PRG leaves the FNV-1a hash at its starting value, the same seed the hash test below
    // begins from.
    EXPECT_EQ(cyc_prg_hash(), 0x811C9DC5u);
    // n starts nonzero so that the checks show each query writes zero, not only that it returns
    // null.
    size_t n = 1;
    EXPECT_EQ(cyc_cart_ram(&n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(cyc_chr_ram(&n), nullptr);
    EXPECT_EQ(cyc_nvram_size(0), 0u);
}

TEST(CartCore, PowerOnWithoutImageUsesDefaultWorkRam) {
    test_cart_unload();
    // No image is loaded, so only the board number sets the work RAM: 8 KB for board 4.
    hw_cart.mapper = 4;
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.wram_size, 8192u);
    EXPECT_EQ(hw_cart.wram_enabled, 1);
    // For board 34 the choice depends on chr_pages: 16 pages get 8 KB of work RAM, 8 pages get
    // none, and without RAM reads are turned off as well.
    hw_cart.mapper = 34;
    hw_cart.chr_pages = 16;
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.wram_size, 8192u);
    hw_cart.chr_pages = 8;
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.wram_size, 0u);
    EXPECT_EQ(hw_cart.wram_readable, 0);
}

// ---- PRG queries ----

TEST(CartCore, PrgIsRom) {
    load({{4, 2}, {5, 1}}, 40 * K);
    // Each slot covers 4 KB from $8000, so slot 2 is $A000-$AFFF and slot 3 is $B000-$BFFF; both
    // read as not ROM, as does everything below $8000.
    hw_cart.prg_off[2] = HW_PRG_WRAM;
    hw_cart.prg_off[3] = HW_PRG_OPEN_BUS;
    const struct {
        uint16_t addr;
        bool rom;
    } rows[] = {{0x0000, false}, {0x6000, false}, {0x7FFF, false}, {0x8000, true},  {0x9FFF, true},
                {0xA000, false}, {0xB000, false}, {0xBFFF, false}, {0xC000, true}, {0xFFFF, true}};
    for (const auto& r : rows) EXPECT_EQ(hw_prg_is_rom(r.addr), r.rom) << std::hex << r.addr;
}

// The fields are set directly with no image loaded. In these rows boards 1 and 155 are unstable
// only at 128 pages with ctrl bit 4 set and chr0 and chr1 differing in bit 4; board 153 only at
// 128 pages with its reg bytes differing; board 4 never.
TEST(CartCore, PrgIsStable) {
    const struct {
        int board;
        uint32_t pages;
        uint8_t ctrl, chr0, chr1;
        uint8_t reg[4];
        bool stable;
    } rows[] = {
        {1, 128, 0x10, 0x10, 0x00, {}, false},
        {155, 128, 0x10, 0x00, 0x10, {}, false},
        {1, 128, 0x10, 0x10, 0x10, {}, true},   // both halves select the same outer bank
        {1, 128, 0x00, 0x10, 0x00, {}, true},   // 8 KB CHR mode
        {1, 64, 0x10, 0x10, 0x00, {}, true},    // 256 KB: no outer bank
        {153, 128, 0, 0, 0, {1, 0, 1, 1}, false},
        {153, 128, 0, 0, 0, {1, 1, 1, 1}, true},
        {153, 64, 0, 0, 0, {1, 0, 1, 1}, true},
        {4, 128, 0x10, 0x10, 0x00, {1, 0, 1, 0}, true},
    };
    for (const auto& r : rows) {
        hw_cart.mapper = uint16_t(r.board);
        hw_cart.prg_pages = r.pages;
        hw_cart.ctrl = r.ctrl;
        hw_cart.chr0 = r.chr0;
        hw_cart.chr1 = r.chr1;
        std::memcpy(hw_cart.reg, r.reg, 4);
        EXPECT_EQ(hw_prg_is_stable(), r.stable) << r.board << " " << r.pages;
    }
}

// ---- CPU side ----

TEST(CartCpu, WorkRamEnableAndProtect) {
    load({{4, 2}, {5, 1}, {6, 0x40}}, 40 * K);
    uint8_t v = 0;
    hw_cart_cpu_write(0x6000, 0xAB);
    hw_cart_cpu_write(0x7FFF, 0xCD);
    ASSERT_TRUE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(v, 0xAB);
    ASSERT_TRUE(hw_cart_cpu_read(0x7FFF, v));
    EXPECT_EQ(v, 0xCD);
    // With writes blocked, the earlier $AB survives the write of $11.
    hw_cart.wram_writable = 0;
    hw_cart_cpu_write(0x6000, 0x11);
    ASSERT_TRUE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(v, 0xAB);
    hw_cart.wram_readable = 0;
    // v is preset to an open-bus value; a read that is not served must return false and leave it
    // untouched.
    v = 0x60;
    EXPECT_FALSE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(v, 0x60);
    // Work-RAM writes never reach a board handler.
    EXPECT_TRUE(fake_board_calls.empty());
}

TEST(CartCpu, NoWorkRamIsOpenBusAndWritesVanish) {
    load({{4, 2}, {5, 1}}, 40 * K);  // board 0, no RAM in the header
    // Snapshotting every cartridge byte shows that the stray writes to $6123, $5000 and $4020
    // change nothing at all.
    const std::vector<uint8_t> before = cart_bytes();
    uint8_t v = 0x60;
    EXPECT_FALSE(hw_cart_cpu_read(0x6000, v));
    EXPECT_EQ(v, 0x60);
    hw_cart_cpu_write(0x6123, 0x99);
    hw_cart_cpu_write(0x5000, 0x99);
    hw_cart_cpu_write(0x4020, 0x99);
    EXPECT_TRUE(before == cart_bytes());
    // ROM addresses also report not driven on this board.
    EXPECT_FALSE(hw_cart_cpu_read(0x8000, v));
    EXPECT_FALSE(hw_cart_cpu_read(0xFFFF, v));
}

TEST(CartCpu, BankedWorkRamStaysInsideTheArray) {
    load({{4, 2}, {5, 1}, {6, 0x40}}, 40 * K);
    // Values a damaged state could hold.
    hw_cart.wram_size = 0xFFFFFFFFu;
    hw_cart.wram_bank = 0x7FFFF000u;
    hw_cart_cpu_write(0x7FFF, 1);
    uint8_t v;
    EXPECT_TRUE(hw_cart_cpu_read(0x7FFF, v));
    hw_cart.wram_size = 0;
    EXPECT_FALSE(hw_cart_cpu_read(0x6000, v));
    hw_cart_cpu_write(0x6000, 1);
}

TEST(CartCpu, BusConflictOnDiscreteBoardsWithSubmapper2) {
    // UxROM, NES 2.0 submapper 2: the CPU's $FF meets the ROM's byte.
    for (uint8_t sub : {uint8_t(0x20), uint8_t(0x00)}) {
        // Byte 4 = 8 gives 128 KB of PRG, byte 6 $20 board 2, byte 7 $08 NES 2.0, byte 8 holds
        // submapper 2 or 0 in its high nibble, and byte 11 $07 gives 64 << 7 = 8 KB of CHR RAM.
        load({{4, 8}, {6, 0x20}, {7, 0x08}, {8, sub}, {11, 0x07}}, 128 * K);
        hw_cart.prg_data[0x4123] = 0x03;
        // Slot 0 at $4000 makes $8123 read prg_data[$4123] = $03; under submapper 2 the handler
        // gets $FF AND $03 = $03, and otherwise the $FF as written.
        hw_cart.prg_off[0] = 0x4000;
        hw_cart_cpu_write(0x8123, 0xFF);
        ASSERT_EQ(fake_board_calls.size(), 1u);
        EXPECT_EQ(fake_board_calls[0].fn, "uxrom_write");
        EXPECT_EQ(fake_board_calls[0].value, sub ? 0x03 : 0xFF);
    }
}

// Each row writes $5A to $8001; rows naming two handlers expect both of them, in that order.
TEST(CartCpu, WriteDispatchByBoard) {
    const struct {
        uint8_t b6, b7, b5;
        std::vector<std::string> expect;
    } rows[] = {
        {0x40, 0x00, 1, {"mmc3_write"}},
        {0x10, 0x00, 1, {"mmc1_write"}},
        {0x20, 0x00, 0, {"uxrom_write"}},
        {0x30, 0x00, 1, {"cnrom_write"}},
        {0x70, 0x00, 0, {"axrom_write"}},
        {0x20, 0x40, 1, {"gxrom_write"}},
        {0xE0, 0xC0, 1, {"mmc3_namco118_write", "mmc3_apply"}},
        {0xB0, 0x00, 1, {"discrete_write"}},
        {0x20, 0x20, 1, {"discrete_write_early"}},                   // 34 decodes early
        {0x90, 0x00, 1, {"mmc2_write"}},                              // 9
        {0x50, 0x10, 1, {"vrc24_write_early", "vrc24_write"}},        // 21
        {0x80, 0x10, 1, {"vrc6_write"}},                              // 24
        {0x50, 0x40, 1, {"fme7_write"}},                              // 69 decodes early, goes on
        {0x30, 0x10, 1, {"namco_write"}},                             // 19 ends early
        {0x00, 0x10, 1, {"bandai_write"}},                            // 16 takes every address
        {0x00, 0x50, 1, {"taito_x1_write"}},                          // 80 takes every address
        {0x00, 0x40, 1, {"rambo_write"}},                             // 64
        {0x50, 0x50, 1, {"vrc7_write"}},                              // 85
        {0xC0, 0x10, 0, {"action53_write"}},                          // 28
        {0x00, 0x00, 1, {}},                                          // NROM
    };
    for (const auto& r : rows) {
        load({{4, 2}, {5, r.b5}, {6, r.b6}, {7, r.b7}}, r.b5 ? 40 * K : 32 * K);
        hw_cart_cpu_write(0x8001, 0x5A);
        EXPECT_EQ(calls(), r.expect) << hw_cart.mapper;
        for (const fake_board_call& c : fake_board_calls) {
            // Only calls named as writes must carry $5A; mmc3_apply in the board 206 row carries
            // no written value.
            if (c.fn.find("write") != std::string::npos) {
                EXPECT_EQ(c.value, 0x5A);
            }
        }
    }
}

// Board readers answer ahead of the generic work-RAM path; an undriven
// answer keeps the open-bus value even where work RAM would answer.
TEST(CartCpu, ReadDispatchByBoard) {
    const struct {
        uint8_t b6, b7;
        uint16_t addr;
        const char* reader;  // null: none
        bool driven;
        uint8_t value;
    } rows[] = {
        {0x52, 0x40, 0x6000, "fme7_read", true, 0x69},          // 69
        {0x32, 0x10, 0x4800, "namco_low_read", true, 0x19},     // 19
        {0x32, 0x10, 0x6000, nullptr, true, 0xAB},              // 19: work RAM
        {0x02, 0x10, 0x6000, "bandai_read", false, 0x60},       // 16
        {0x52, 0x10, 0x6000, "vrc24_read", true, 0xAB},         // 21: goes on to work RAM
        {0x02, 0x50, 0x6000, "taito_x1_read", false, 0x60},     // 80
        {0x82, 0x10, 0x6000, nullptr, true, 0xAB},              // 24: plain work RAM
    };
    for (const auto& r : rows) {
        load({{4, 2}, {5, 1}, {6, r.b6}, {7, r.b7}, {8, 1}}, 40 * K);
        // Work RAM is forced on and holds $AB at $6000, so a row ending with $60 shows that the
        // board's reader withheld the generic answer.
        hw_cart.wram_enabled = hw_cart.wram_readable = 1;
        hw_cart.wram[0] = 0xAB;
        uint8_t v = 0x60;
        EXPECT_EQ(hw_cart_cpu_read(r.addr, v), r.driven) << hw_cart.mapper;
        EXPECT_EQ(v, r.value) << hw_cart.mapper;
        const std::vector<std::string> expect = r.reader ? std::vector<std::string>{r.reader} : std::vector<std::string>{};
        EXPECT_EQ(calls(), expect) << hw_cart.mapper;
    }
}

TEST(CartCpu, ClockDispatchByBoard) {
    const struct {
        uint8_t b6, b7;
        const char* clock;
    } rows[] = {
        {0x00, 0x10, "bandai_clock"}, {0x20, 0x10, "jaleco_clock"},    {0x30, 0x10, "namco163_clock"},
        {0x50, 0x10, "vrc_irq_clock"}, {0x80, 0x10, "vrc_irq_clock"},  {0x50, 0x50, "vrc_irq_clock"},
        {0x00, 0x40, "rambo_clock"},  {0x10, 0x40, "irem_h3001_clock"}, {0x30, 0x40, "sunsoft3_clock"},
        {0x50, 0x40, "fme7_clock"},   {0x90, 0x40, "vrc3_clock"},
    };
    // Board numbers 21, 24 and 85 all reach the same handler, vrc_irq_clock.
    for (const auto& r : rows) {
        load({{4, 2}, {5, 1}, {6, r.b6}, {7, r.b7}}, 40 * K);
        ASSERT_EQ(hw_cart.has_cpu_clock, 1) << hw_cart.mapper;
        hw_cart_cpu_clock();
        EXPECT_EQ(calls(), std::vector<std::string>{r.clock}) << hw_cart.mapper;
    }
}

TEST(CartCpu, ClocksAndIrqLine) {
    load({{4, 2}, {5, 1}, {6, 0x40}}, 40 * K);
    // On board 4 the line simply follows irq_out, and none of the three clock and snoop calls
    // below reaches a handler.
    EXPECT_FALSE(hw_cart_irq());
    hw_cart.irq_out = 1;
    EXPECT_TRUE(hw_cart_irq());
    hw_cart_cpu_clock();
    hw_cart_cpu_clock_late();
    hw_cart_cpu_read_snoop(0x8000, 0);
    EXPECT_TRUE(fake_board_calls.empty());
    // Board 48 counts its IRQ delay down in the CPU clock.
    load({{4, 2}, {5, 1}, {6, 0x00}, {7, 0x30}}, 40 * K);
    ASSERT_EQ(hw_cart.has_cpu_clock, 1);
    hw_cart_cpu_clock();
    EXPECT_EQ(calls(), std::vector<std::string>{"mmc3_tc0690_clock"});
}

// ---- picture side ----

TEST(CartPpu, ChrRamReadsWrapModuloItsSize) {
    load({{4, 2}, {6, 0x20}}, 32 * K);
    hw_cart.chr_data[0x0123] = 0x77;
    // The offset is taken modulo the 8 KB of CHR RAM, so $2000 + $123 lands back on $0123.
    hw_cart.chr_off[0] = 0x2000;  // beyond the 8 KB of CHR RAM
    EXPECT_EQ(hw_cart_chr_read(0x0123), 0x77);
}

TEST(CartPpu, ChrRomReadThroughADamagedMapStaysInside) {
    load({{4, 2}, {5, 1}}, 40 * K);
    // The bad offset lies beyond the 8 KB of CHR ROM, so the read gives 0 instead of indexing
    // outside the buffer.
    hw_cart.chr_off[3] = 0x00FFFC00u;
    EXPECT_EQ(hw_cart_chr_read(0x0C00), 0);
    hw_cart.chr_off[3] = 0x1C00;
    // $0C05 falls in slot 3, which covers $0C00-$0FFF, so the byte comes from $1C00 + 5.
    EXPECT_EQ(hw_cart_chr_read(0x0C05), hw_cart.chr_data[0x1C05]);
}

TEST(CartPpu, NametableRouting) {
    load({{4, 2}, {5, 1}}, 40 * K);
    // The rows fix the modes: 0 pairs $2000/$2400 and $2800/$2C00, 1 pairs $2000/$2800, 2 and 3
    // map every table to the low or high kilobyte; $3C10 mirrors $2C10.
    const struct {
        uint8_t mirroring;
        uint16_t addr;
        uint32_t index;
    } rows[] = {
        {0, 0x2000, 0x000}, {0, 0x2400, 0x000}, {0, 0x2800, 0x400}, {0, 0x2C05, 0x405},
        {1, 0x2000, 0x000}, {1, 0x2400, 0x400}, {1, 0x2800, 0x000}, {1, 0x2C05, 0x405},
        {2, 0x2C05, 0x005}, {2, 0x2400, 0x000}, {3, 0x2000, 0x400}, {3, 0x2BFF, 0x7FF},
        {1, 0x3C10, 0x410},
    };
    for (const auto& r : rows) {
        hw_cart.mirroring = r.mirroring;
        EXPECT_EQ(hw_cart_nt_index(r.addr), r.index) << int(r.mirroring) << " " << std::hex << r.addr;
    }
    uint8_t v = 0;
    // Board 0 has no nametable hooks, so both calls report that the console RAM serves the access.
    EXPECT_FALSE(hw_cart_nt_read(0x2000, true, v));
    EXPECT_FALSE(hw_cart_nt_write(0x2000, 1));
}

TEST(CartPpu, FourScreenUsesAllFourKilobytes) {
    // Byte 6 bit 3 selects four-screen, so each table keeps its own kilobyte of a 4 KB CIRAM:
    // $2C01 maps to $C01 and not to $401.
    load({{4, 2}, {5, 1}, {6, 0x08}}, 40 * K);
    EXPECT_EQ(hw_cart_nt_index(0x2C01), 0xC01u);
    EXPECT_EQ(hw_cart_nt_index(0x2401), 0x401u);
    size_t n = 0;
    EXPECT_EQ(cyc_ppu_ciram(&n), ppu.ciram);
    EXPECT_EQ(n, 4096u);
    load({{4, 2}, {5, 1}}, 40 * K);
    cyc_ppu_ciram(&n);
    EXPECT_EQ(n, 2048u);
}

TEST(CartPpu, TxsromDrivesA10FromChrRegisters) {
    // $60 and $70 give board $76, which is 118.
    load({{4, 2}, {5, 1}, {6, 0x60}, {7, 0x70}}, 40 * K);  // board 118
    ASSERT_EQ(hw_cart.mapper, 118);
    hw_cart.bank_select = 0;
    // With bank_select bit 7 clear, bit 7 of R0 sets A10 for $2000-$27FF and bit 7 of R1 for
    // $2800-$2FFF: $80 gives $400, $00 gives $000.
    hw_cart.reg[0] = 0x80;
    hw_cart.reg[1] = 0x00;
    EXPECT_EQ(hw_cart_nt_index(0x2000), 0x400u);
    EXPECT_EQ(hw_cart_nt_index(0x27FF), 0x7FFu);
    EXPECT_EQ(hw_cart_nt_index(0x2800), 0x000u);
    // With bank_select bit 7 the nametables follow R2-R5.
    hw_cart.bank_select = 0x80;
    hw_cart.reg[2] = 0x80;
    hw_cart.reg[3] = 0x00;
    hw_cart.reg[4] = 0x00;
    hw_cart.reg[5] = 0x80;
    EXPECT_EQ(hw_cart_nt_index(0x2000), 0x400u);
    EXPECT_EQ(hw_cart_nt_index(0x2400), 0x000u);
    EXPECT_EQ(hw_cart_nt_index(0x2800), 0x000u);
    EXPECT_EQ(hw_cart_nt_index(0x2C00), 0x400u);
}

TEST(CartPpu, HooksByBoard) {
    load({{4, 2}, {5, 1}, {6, 0x40}}, 40 * K);
    hw_cart_ppu_addr_watched(0x1000);
    hw_cart_ppu_rd(false);
    hw_cart_ppu_data_read();
    EXPECT_EQ(calls(), std::vector<std::string>{"mmc3_ppu_addr"});

    load({{4, 2}, {5, 1}, {6, 0x90}, {7, 0xB0}}, 40 * K);  // 185
    // 300 reads leave the counter at 255, so it stops at 255 and does not wrap.
    for (int i = 0; i < 300; i++) hw_cart_ppu_data_read();
    EXPECT_EQ(hw_cart.data_reads, 255);

    // On board 9, the first CHR read sets pattern_pending and keeps its address; the second read,
    // while one is pending, does not replace it.
    load({{4, 2}, {5, 2}, {6, 0x90}}, 48 * K);  // 9: first pattern address of a fetch
    hw_cart_chr_read(0x0FD8);
    hw_cart_chr_read(0x0FE8);
    EXPECT_EQ(hw_cart.pattern_pending, 1);
    EXPECT_EQ(hw_cart.pattern_addr, 0x0FD8);
    hw_cart_ppu_rd(false);
    EXPECT_EQ(hw_cart.pattern_pending, 0);
    hw_cart_ppu_rd(false);  // nothing pending: no latch update
    EXPECT_EQ(calls(), std::vector<std::string>{"mmc2_fetch_end"});

    const struct {
        uint8_t b6, b7, b5;
        const char* watch;
    } watches[] = {{0x00, 0x40, 1, "rambo_ppu_addr"}, {0xE0, 0x90, 1, "rambo_ppu_addr"}, {0xD0, 0x90, 0, "bandai_ppu_addr"}};
    for (const auto& w : watches) {
        load({{4, 2}, {5, w.b5}, {6, w.b6}, {7, w.b7}}, w.b5 ? 40 * K : 32 * K);
        ASSERT_EQ(hw_cart.watches_ppu_address, 1) << hw_cart.mapper;
        hw_cart_ppu_addr_watched(0x1000);
        EXPECT_EQ(calls(), std::vector<std::string>{w.watch}) << hw_cart.mapper;
    }
}

// Boards 19, 24, 26 and 68 serve nametables themselves; boards 19, 24, 26
// and 158 drive the console RAM's A10.
TEST(CartPpu, NametableHooksByBoard) {
    load({{4, 2}, {5, 1}, {6, 0x80}, {7, 0x10}}, 40 * K);  // 24
    uint8_t v = 0x11;
    EXPECT_TRUE(hw_cart_nt_read(0x2000, false, v));
    EXPECT_EQ(v, 0x11);  // asking who serves leaves the bus byte alone
    EXPECT_TRUE(hw_cart_nt_read(0x2000, true, v));
    EXPECT_EQ(v, 0x66);
    EXPECT_TRUE(hw_cart_nt_write(0x2000, 1));
    // The index also comes through the board hook, vrc6_nt_a10, which is why the call list ends
    // with it.
    EXPECT_EQ(hw_cart_nt_index(0x2005), 0x405u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"vrc6_nt_read", "vrc6_nt_read", "vrc6_nt_write", "vrc6_nt_a10"}));

    load({{4, 2}, {5, 1}, {6, 0xE0}, {7, 0x90}}, 40 * K);  // 158
    EXPECT_EQ(hw_cart_nt_index(0x2005), 0x405u);
    EXPECT_FALSE(hw_cart_nt_read(0x2000, true, v));
    EXPECT_EQ(calls(), (std::vector<std::string>{"rambo_nt_a10"}));

    // Byte 6 $41 is board 68 with bit 0 set. Its hooks are called but decline, and the index comes
    // from the header's mirroring without a hook call.
    load({{4, 2}, {5, 1}, {6, 0x41}, {7, 0x40}}, 40 * K);  // 68
    EXPECT_FALSE(hw_cart_nt_read(0x2000, true, v));
    EXPECT_FALSE(hw_cart_nt_write(0x2000, 1));
    EXPECT_EQ(hw_cart_nt_index(0x2C05), 0x405u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"sunsoft4_nt_read", "sunsoft4_nt_write"}));
}

// ---- memory interface ----

TEST(CartMemory, BatteryImageOfWorkRam) {
    load({{4, 2}, {5, 1}, {6, 0x42}}, 40 * K);
    EXPECT_EQ(cyc_nvram_size(0), 8192u);
    EXPECT_EQ(cyc_nvram_size(1), 0u);
    std::vector<uint8_t> buf(8192);
    for (size_t i = 0; i < buf.size(); i++) buf[i] = uint8_t(i * 3);
    // Import and export need the exact image size; a length one byte short is refused, and so is a
    // null destination.
    EXPECT_FALSE(cyc_nvram_import(0, buf.data(), 8191));
    ASSERT_TRUE(cyc_nvram_import(0, buf.data(), 8192));
    EXPECT_EQ(hw_cart.wram[1], 3);
    uint8_t v;
    ASSERT_TRUE(hw_cart_cpu_read(0x6001, v));
    EXPECT_EQ(v, 3);
    std::vector<uint8_t> out(8192);
    EXPECT_FALSE(cyc_nvram_export(0, out.data(), 8191));
    EXPECT_FALSE(cyc_nvram_export(0, nullptr, 8192));
    ASSERT_TRUE(cyc_nvram_export(0, out.data(), 8192));
    EXPECT_TRUE(out == buf);

    // NES 2.0: the battery part sits behind the volatile part.
    load({{4, 2}, {5, 1}, {6, 0x42}, {7, 0x08}, {10, 0x77}}, 40 * K);
    EXPECT_EQ(cyc_nvram_size(0), 8192u);
    hw_cart.wram[8192] = 0xA5;
    ASSERT_TRUE(cyc_nvram_export(0, out.data(), 8192));
    EXPECT_EQ(out[0], 0xA5);
}

TEST(CartMemory, ImageSizesByBoard) {
    // No battery: an empty image, exported with a null destination.
    load({{4, 2}, {5, 1}, {6, 0x40}}, 40 * K);
    EXPECT_EQ(cyc_nvram_size(0), 0u);
    EXPECT_TRUE(cyc_nvram_export(0, nullptr, 0));
    EXPECT_FALSE(cyc_nvram_export(0, nullptr, 1));

    // Board 5 with neither battery nor PRG NVRAM: only its CHR NVRAM.
    load({{4, 2}, {6, 0x50}, {7, 0x08}, {11, 0x70}}, 32 * K);
    EXPECT_EQ(cyc_nvram_size(0), 8192u);
    hw_cart.chr_data[0] = 0x5E;
    std::vector<uint8_t> out(8192);
    ASSERT_TRUE(cyc_nvram_export(0, out.data(), out.size()));
    EXPECT_EQ(out[0], 0x5E);

    // Board 157: image 0 the second chip (128), image 1 the first (256).
    load({{4, 2}, {6, 0xD2}, {7, 0x90}}, 32 * K);
    EXPECT_EQ(cyc_nvram_size(0), 128u);
    EXPECT_EQ(cyc_nvram_size(1), 256u);
    EXPECT_EQ(cyc_nvram_size(2), 0u);
    // Without the battery bit, image 0 is empty while image 1 keeps its 256 bytes.
    load({{4, 2}, {6, 0xD0}, {7, 0x90}}, 32 * K);
    EXPECT_EQ(cyc_nvram_size(0), 0u);
    EXPECT_EQ(cyc_nvram_size(1), 256u);

    // Board 16 with battery: the 256-byte EEPROM.
    load({{4, 2}, {5, 1}, {6, 0x02}, {7, 0x10}}, 40 * K);
    EXPECT_EQ(cyc_nvram_size(0), 256u);
    // The image is the first EEPROM's data, byte for byte.
    hw_cart.eeprom[0].eeprom_data[9] = 0x12;
    out.assign(256, 0);
    ASSERT_TRUE(cyc_nvram_export(0, out.data(), 256));
    EXPECT_EQ(out[9], 0x12);
}

// Sizes and offsets a damaged state could hold never lead a host outside the
// cartridge's memories.
TEST(CartMemory, DamagedRecordStaysInsideItsMemories) {
    load({{4, 2}, {5, 1}, {6, 0x42}}, 40 * K);
    // A claimed PRG RAM size larger than the work RAM buffer gives an empty image, and the import
    // is refused.
    hw_cart.header.prg_ram = 0x1F000;
    EXPECT_EQ(cyc_nvram_size(0), 0u);
    EXPECT_FALSE(cyc_nvram_import(0, hw_cart.wram, 8192));
    // The reported size is capped at the buffer's size, whatever wram_size claims.
    hw_cart.wram_size = 0xFFFFFFFFu;
    size_t n = 0;
    ASSERT_EQ(cyc_cart_ram(&n), hw_cart.wram);
    EXPECT_EQ(n, sizeof hw_cart.wram);

    load({{4, 2}, {6, 0x20}}, 32 * K);
    // A CHR RAM size beyond the CHR buffer returns no pointer and a zero length.
    hw_cart.chr_ram_size = 0x100000;
    EXPECT_EQ(cyc_chr_ram(&n), nullptr);
    EXPECT_EQ(n, 0u);
    hw_cart.chr_ram_size = 8192;
    hw_cart.header.chr_nvram = 8192;
    EXPECT_EQ(cyc_nvram_size(0), 0u);  // NVRAM claimed beyond the CHR buffer
}

TEST(CartMemory, CartRamAndChrRam) {
    load({{4, 2}, {5, 1}, {6, 0x40}}, 40 * K);
    size_t n = 0;
    EXPECT_EQ(cyc_cart_ram(&n), hw_cart.wram);
    EXPECT_EQ(n, 8192u);
    EXPECT_EQ(cyc_chr_ram(&n), nullptr);
    EXPECT_EQ(n, 0u);
    load({{4, 2}, {5, 1}}, 40 * K);
    // n starts at 5 to show the query clears it when there is no RAM.
    n = 5;
    EXPECT_EQ(cyc_cart_ram(&n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(cyc_ppu_palette(), ppu.palette);
    EXPECT_EQ(cyc_ppu_oam(), ppu.oam);
    EXPECT_STREQ(cyc_hw_name(), "velquoran");
}

TEST(CartMemory, PrgHashIsFnv1aOfTheLoadedPrg) {
    // 16 KB of PRG and 8 KB of CHR; the expected hash runs over the first 16 KB of the payload
    // only, so CHR is not part of it.
    load({{4, 1}, {5, 1}}, 24 * K);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < 16 * K; i++) h = (h ^ payload_byte(i)) * 0x01000193u;
    EXPECT_EQ(cyc_prg_hash(), h);
    hw_cart.prg_data[100] ^= 1;
    EXPECT_NE(cyc_prg_hash(), h);
    // Known FNV-1a vector: "a" hashes to $E40C292C.
    hw_cart.prg_data[0] = 'a';
    // The hash covers prg_size bytes, so shrinking it to 1 hashes just the single byte 'a'.
    hw_cart.prg_size = 1;
    EXPECT_EQ(cyc_prg_hash(), 0xE40C292Cu);
}

}  // namespace
