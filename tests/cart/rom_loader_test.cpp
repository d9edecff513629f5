/*
 * Tests for the iNES and NES 2.0 image loader. Table-driven cases patch chosen header bytes into a
 * `make_ines` image, load it with `cyc_load_ines`, and compare the global `hw_cart` record and its
 * buffers with expected facts. Refusal cases first load a good image and check that a refused
 * image leaves `cart_bytes()` and `hw_prg_modified` unchanged. Further tests cover
 * `cyc_ines_check_header`, the CHR buffer layouts, EEPROM and work-RAM setup, failure to get a
 * board-85 FM core, the known-dump table (swapped per test by a fixture and put back in
 * `TearDown`), a real test ROM, and the disk-system BIOS size check. Every test works on the same
 * globals, so each one either loads its own image or restores what it replaced.
 */
#include "runtime/cart/rom_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/cart/sound.h"
#include "tests/cart/cart_fakes.h"
#include "tests/cart/cart_test_util.h"

namespace {

// One loadable image and every fact the loader must report for it. The initializer rows list the
// expected facts in field order, from mapper through prg_file_offset, which is 15 values after
// payload.
struct header_case {
    const char* name;
    // (offset, value) pairs written over the default header made by make_ines, so a case names
    // only the bytes it changes.
    std::vector<std::pair<int, uint8_t>> bytes;
    // Number of bytes after the 16-byte header. It must cover the trainer, PRG and CHR the header
    // declares, or the image is refused as short.
    size_t payload;
    // expected facts
    uint16_t mapper;
    uint8_t submapper, nes2;
    uint32_t prg_rom, chr_rom, prg_ram, prg_nvram, chr_ram, chr_nvram;
    uint8_t vertical, battery, four_screen, trainer, timing;
    // Where PRG starts in the file: 16 normally, or 16 + 512 = 528 when byte 6 bit 2 declares a
    // trainer.
    uint64_t prg_file_offset;
};

// Patching happens after make_ines, so the pairs override its defaults. Offsets past the image
// would write out of range, so rows keep them within 0-15.
std::vector<uint8_t> build(const header_case& c) {
    std::vector<uint8_t> v = make_ines({}, c.payload);
    for (const auto& b : c.bytes) v[size_t(b.first)] = b.second;
    return v;
}

// Worked decode for "ines_78_four_screen_becomes_sub3". Byte 6 = 0xE8 gives mapper low nibble E
// and the four-screen bit; byte 7 = 0x40 gives high nibble 4. That makes board 0x4E = 78, whose
// four-screen bit becomes submapper 3 with four_screen 0. For "nes2_chr_exponent", byte 9's high
// nibble F puts CHR in exponent form: 0x35 is 2^13 × (2×1+1) = 24 KB.
const header_case kHeaderCases[] = {
    {"ines_nrom_vertical", {{4, 2}, {5, 1}, {6, 0x01}}, 40 * K, 0, 0, 0, 32 * K, 8 * K, 0, 0, 0, 0, 1, 0, 0, 0, 0, 16},
    {"ines_mmc3_default_ram", {{4, 16}, {5, 16}, {6, 0x40}}, 384 * K, 4, 0, 0, 256 * K, 128 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_mmc3_battery_ram", {{4, 2}, {5, 1}, {6, 0x42}}, 40 * K, 4, 0, 0, 32 * K, 8 * K, 0, 8 * K, 0, 0, 0, 1, 0, 0, 0, 16},
    {"ines_mmc1_default_32k", {{4, 2}, {5, 1}, {6, 0x10}}, 40 * K, 1, 0, 0, 32 * K, 8 * K, 32 * K, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_mmc1_byte8_8k", {{4, 2}, {5, 1}, {6, 0x10}, {8, 1}}, 40 * K, 1, 0, 0, 32 * K, 8 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_uxrom_chr_ram", {{4, 8}, {6, 0x21}}, 128 * K, 2, 0, 0, 128 * K, 0, 0, 0, 8 * K, 0, 1, 0, 0, 0, 0, 16},
    {"ines_cprom_16k_chr_ram", {{4, 2}, {6, 0xD0}}, 32 * K, 13, 0, 0, 32 * K, 0, 0, 0, 16 * K, 0, 0, 0, 0, 0, 0, 16},
    {"ines_action53_32k_chr_ram", {{4, 2}, {6, 0xC0}, {7, 0x10}}, 32 * K, 28, 0, 0, 32 * K, 0, 0, 0, 32 * K, 0, 0, 0, 0, 0, 0, 16},
    {"ines_77_chr_ram_and_four_screen", {{4, 2}, {5, 1}, {6, 0xD0}, {7, 0x40}}, 40 * K, 77, 0, 0, 32 * K, 8 * K, 0, 0, 8 * K, 0, 0, 0, 1, 0, 0, 16},
    {"ines_34_ram_with_16k_chr", {{4, 2}, {5, 2}, {6, 0x20}, {7, 0x20}}, 48 * K, 34, 0, 0, 32 * K, 16 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_78_four_screen_becomes_sub3", {{4, 2}, {5, 1}, {6, 0xE8}, {7, 0x40}}, 40 * K, 78, 3, 0, 32 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_210_no_battery_sub2", {{4, 2}, {5, 1}, {6, 0x20}, {7, 0xD0}}, 40 * K, 210, 2, 0, 32 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_210_battery_sub1", {{4, 2}, {5, 1}, {6, 0x22}, {7, 0xD0}}, 40 * K, 210, 1, 0, 32 * K, 8 * K, 0, 8 * K, 0, 0, 0, 1, 0, 0, 0, 16},
    {"ines_16_eeprom_256", {{4, 2}, {5, 1}, {6, 0x02}, {7, 0x10}}, 40 * K, 16, 0, 0, 32 * K, 8 * K, 0, 256, 0, 0, 0, 1, 0, 0, 0, 16},
    {"ines_82_x1017_ram", {{4, 2}, {5, 1}, {6, 0x20}, {7, 0x50}}, 40 * K, 82, 0, 0, 32 * K, 8 * K, 5120, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_bytes_9_15_ignored", {{4, 2}, {5, 1}, {9, 0xFF}, {10, 0xFF}, {12, 3}, {15, 0xAA}}, 40 * K, 0, 0, 0, 32 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_byte7_bits_01_is_ines", {{4, 2}, {5, 1}, {7, 0x44}, {12, 3}}, 40 * K, 64, 0, 0, 32 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_byte7_bits_11_is_ines", {{4, 2}, {5, 1}, {7, 0x4C}}, 40 * K, 64, 0, 0, 32 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"ines_trainer_offset", {{4, 1}, {5, 1}, {6, 0x04}}, 512 + 24 * K, 0, 0, 0, 16 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 1, 0, 528},
    {"ines_extra_bytes_ignored", {{4, 1}, {5, 1}}, 24 * K + 100, 0, 0, 0, 16 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"nes2_mmc3_nvram_pal", {{4, 2}, {5, 1}, {6, 0x42}, {7, 0x08}, {10, 0x70}, {12, 1}}, 40 * K, 4, 0, 1, 32 * K, 8 * K, 0, 8 * K, 0, 0, 0, 1, 0, 0, 1, 16},
    {"nes2_no_defaults", {{4, 2}, {5, 1}, {6, 0x40}, {7, 0x08}}, 40 * K, 4, 0, 1, 32 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"nes2_chr_ram_nibbles", {{4, 2}, {6, 0x20}, {7, 0x08}, {11, 0x97}}, 32 * K, 2, 0, 1, 32 * K, 0, 0, 0, 8 * K, 32 * K, 0, 0, 0, 0, 0, 16},
    {"nes2_prg_exponent", {{4, 0x3C}, {5, 1}, {7, 0x08}, {9, 0x0F}}, 40 * K, 0, 0, 1, 32 * K, 8 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"nes2_chr_exponent", {{4, 2}, {5, 0x35}, {7, 0x08}, {9, 0xF0}}, 56 * K, 0, 0, 1, 32 * K, 24 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"nes2_msb_nibbles", {{4, 0}, {5, 0}, {7, 0x08}, {9, 0x11}}, 4096 * K + 2048 * K, 0, 0, 1, 4096 * K, 2048 * K, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"nes2_12bit_board_552", {{4, 2}, {5, 1}, {6, 0x80}, {7, 0x28}, {8, 0x02}}, 40 * K, 552, 0, 1, 32 * K, 8 * K, 5120, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {"nes2_action53_stated_chr_ram", {{4, 2}, {6, 0xC0}, {7, 0x18}, {11, 0x07}}, 32 * K, 28, 0, 1, 32 * K, 0, 0, 0, 8 * K, 0, 0, 0, 0, 0, 0, 16},
    {"nes2_uxrom_sub2", {{4, 8}, {6, 0x20}, {7, 0x08}, {8, 0x20}, {11, 0x07}}, 128 * K, 2, 2, 1, 128 * K, 0, 0, 0, 8 * K, 0, 0, 0, 0, 0, 0, 16},
};

class HeaderFacts : public ::testing::TestWithParam<header_case> {};

// Each case starts from fake_reset so one case's leftovers cannot decide another's result.
TEST_P(HeaderFacts, LoadsWithTheseFacts) {
    const header_case& c = GetParam();
    fake_reset();
    const std::vector<uint8_t> img = build(c);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    const hw_cart_header& h = hw_cart.header;
    EXPECT_EQ(h.mapper, c.mapper);
    // The header's mapper and the live cartridge's mapper must agree.
    EXPECT_EQ(hw_cart.mapper, c.mapper);
    EXPECT_EQ(h.submapper, c.submapper);
    EXPECT_EQ(h.nes2, c.nes2);
    EXPECT_EQ(h.prg_rom, c.prg_rom);
    EXPECT_EQ(h.chr_rom, c.chr_rom);
    EXPECT_EQ(h.prg_ram, c.prg_ram);
    EXPECT_EQ(h.prg_nvram, c.prg_nvram);
    EXPECT_EQ(h.chr_ram, c.chr_ram);
    EXPECT_EQ(h.chr_nvram, c.chr_nvram);
    EXPECT_EQ(h.vertical, c.vertical);
    EXPECT_EQ(h.battery, c.battery);
    EXPECT_EQ(h.four_screen, c.four_screen);
    EXPECT_EQ(h.trainer, c.trainer);
    EXPECT_EQ(h.timing, c.timing);
    EXPECT_EQ(h.prg_file_offset, c.prg_file_offset);
    // Work RAM is sized as volatile plus battery PRG RAM together.
    EXPECT_EQ(hw_cart.wram_size, c.prg_ram + c.prg_nvram);
    EXPECT_EQ(hw_cart.mirroring, c.vertical);
    // A successful load always starts with the PRG-modified flag clear.
    EXPECT_EQ(hw_prg_modified, 0);
    // PRG and CHR land at the start of their buffers, copied from the image.
    const size_t prg_at = size_t(c.prg_file_offset) - 16;
    EXPECT_EQ(hw_cart.prg_data[0], payload_byte(prg_at));
    EXPECT_EQ(hw_cart.prg_data[c.prg_rom - 1], payload_byte(prg_at + c.prg_rom - 1));
    // CHR-RAM-only images have no CHR bytes in the file to compare.
    if (c.chr_rom) {
        EXPECT_EQ(hw_cart.chr_data[0], payload_byte(prg_at + c.prg_rom));
        EXPECT_EQ(hw_cart.chr_data[c.chr_rom - 1], payload_byte(prg_at + c.prg_rom + c.chr_rom - 1));
    }
}

// The case name becomes the test name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Images, HeaderFacts, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<header_case>& i) { return std::string(i.param.name); });

// An image that cyc_load_ines must reject, built the same way as header_case.
struct refusal_case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> bytes;
    size_t payload;
};

// Examples: "one_byte_short" supplies 24K - 1 payload bytes for 16K PRG plus 8K CHR.
// "unsupported_board_44" decodes bytes 6/7 = 0xC0/0x20 to board 0x2C. "nes2_prg_below_4k" gives
// exponent 0x28 >> 2 = 10, which is 1 KB.
const refusal_case kRefusals[] = {
    {"bad_magic", {{0, 'M'}, {4, 1}, {5, 1}}, 24 * K},
    {"magic_without_1a", {{3, 0x1B}, {4, 1}, {5, 1}}, 24 * K},
    {"prg_zero_16_bytes", {{4, 0}}, 0},
    {"one_byte_short", {{4, 1}, {5, 1}}, 24 * K - 1},
    {"one_byte_short_with_trainer", {{4, 1}, {5, 1}, {6, 0x04}}, 512 + 24 * K - 1},
    {"vs_system", {{4, 1}, {5, 1}, {7, 0x01}}, 24 * K},
    {"playchoice", {{4, 1}, {5, 1}, {7, 0x02}}, 24 * K},
    {"unsupported_board_44", {{4, 2}, {5, 1}, {6, 0xC0}, {7, 0x20}}, 40 * K},
    {"disk_system_board_20", {{4, 2}, {5, 1}, {6, 0x40}, {7, 0x10}}, 40 * K},
    {"nes2_timing_3", {{4, 1}, {5, 1}, {7, 0x08}, {12, 3}}, 24 * K},
    {"nes2_mmc3_submapper_1", {{4, 2}, {5, 1}, {6, 0x40}, {7, 0x08}, {8, 0x10}}, 40 * K},
    {"nes2_chr_rom_and_chr_ram", {{4, 1}, {5, 1}, {7, 0x08}, {11, 0x07}}, 24 * K},
    {"nes2_no_chr_at_all", {{4, 1}, {7, 0x08}}, 16 * K},
    {"nes2_prg_below_4k", {{4, 0x28}, {5, 1}, {7, 0x08}, {9, 0x0F}}, 24 * K},
    {"nes2_prg_exponent_6c", {{4, 0x6C}, {5, 1}, {7, 0x08}, {9, 0x0F}}, 24 * K},
    {"nes2_prg_exponent_ff", {{4, 0xFF}, {5, 1}, {7, 0x08}, {9, 0x0F}}, 24 * K},
    {"nes2_prg_above_64m", {{4, 0x6B}, {5, 1}, {7, 0x08}, {9, 0x0F}}, 24 * K},
    {"nes2_chr_exponent_6c", {{4, 1}, {5, 0x6C}, {7, 0x08}, {9, 0xF0}}, 24 * K},
    {"nes2_chr_exponent_ff", {{4, 1}, {5, 0xFF}, {7, 0x08}, {9, 0xF0}}, 24 * K},
    {"nes2_chr_above_64m", {{4, 1}, {5, 0x6B}, {7, 0x08}, {9, 0xF0}}, 24 * K},
    {"nes2_prg_ram_above_128k", {{4, 1}, {5, 1}, {7, 0x08}, {10, 0x0C}}, 24 * K},
    {"nes2_chr_ram_above_1m", {{4, 1}, {7, 0x08}, {11, 0x0F}}, 16 * K},
    {"nes2_mmc1_submapper_6", {{4, 2}, {5, 1}, {6, 0x10}, {7, 0x08}, {8, 0x60}}, 40 * K},
    {"nes2_mmc1_four_screen", {{4, 2}, {5, 1}, {6, 0x18}, {7, 0x08}}, 40 * K},
    {"nes2_uxrom_submapper_3", {{4, 2}, {6, 0x20}, {7, 0x08}, {8, 0x30}, {11, 0x07}}, 32 * K},
    {"ines_96_with_chr_rom", {{4, 2}, {5, 1}, {6, 0x00}, {7, 0x60}}, 40 * K},
    {"ines_185_chr_16k", {{4, 2}, {5, 2}, {6, 0x90}, {7, 0xB0}}, 48 * K},
};

class Refusals : public ::testing::TestWithParam<refusal_case> {};

// A refused image leaves the loaded cartridge byte for byte as it was.
TEST_P(Refusals, LeaveTheLoadedCartridgeUntouched) {
    // The loaded image is board 4 with battery RAM, so there is work RAM to dirty and compare.
    const refusal_case& c = GetParam();
    const std::vector<uint8_t> good = make_ines({{4, 2}, {5, 1}, {6, 0x42}}, 40 * K);
    ASSERT_TRUE(cyc_load_ines(good.data(), good.size()));
    // A marked WRAM byte and a set modified flag make any partial overwrite by the refused load
    // visible.
    hw_cart.wram[5] = 0x77;
    hw_prg_modified = 1;
    const std::vector<uint8_t> before = cart_bytes();

    // Unlike build(), no facts are needed here, only the patched bytes.
    std::vector<uint8_t> img = make_ines({}, c.payload);
    for (const auto& b : c.bytes) img[size_t(b.first)] = b.second;
    EXPECT_FALSE(cyc_load_ines(img.data(), img.size()));
    EXPECT_TRUE(before == cart_bytes());
    EXPECT_EQ(hw_prg_modified, 1);
}

INSTANTIATE_TEST_SUITE_P(Images, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<refusal_case>& i) { return std::string(i.param.name); });

// The header alone names the refusals it decides and the size the loader
// reads; every such refusal is also a refusal of the whole image.
TEST(RomLoader, HeaderCheckNamesWhatTheHeaderDecides) {
    // result is the code cyc_ines_check_header must return. image_size and board are the facts it
    // must report, where the code reports them.
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint8_t>> bytes;
        int result;
        uint64_t image_size;
        uint32_t board;
    } cases[] = {
        {"ines_with_trainer", {{4, 2}, {5, 1}, {6, 0x44}}, CYC_INES_OK, 528 + 40 * K, 4},
        {"nes2_board_and_submapper", {{4, 1}, {5, 1}, {6, 0x40}, {7, 0x18}, {8, 0x32}}, CYC_INES_OK, 16 + 24 * K, 0x214},
        {"largest_declarable", {{4, 0x68}, {5, 0x68}, {6, 0x04}, {7, 0x08}, {9, 0xFF}}, CYC_INES_OK, CYC_INES_MAX_IMAGE, 0},
        {"bad_magic", {{0, 'M'}, {4, 1}, {5, 1}}, CYC_INES_NOT_INES, 0, 0},
        {"prg_above_64m", {{4, 0x69}, {5, 1}, {7, 0x08}, {9, 0x0F}}, CYC_INES_ROM_SIZE, 0, 0},
        {"chr_exponent_6c", {{4, 1}, {5, 0x6C}, {7, 0x08}, {9, 0xF0}}, CYC_INES_ROM_SIZE, 0, 0},
        {"prg_zero", {{5, 1}}, CYC_INES_PRG_TOO_SMALL, 16 + 8 * K, 0},
        {"vs_system", {{4, 1}, {5, 1}, {7, 0x01}}, CYC_INES_CONSOLE_TYPE, 16 + 24 * K, 0},
        {"extended_console", {{4, 1}, {5, 1}, {7, 0x0B}}, CYC_INES_CONSOLE_TYPE, 16 + 24 * K, 0},
        {"nes2_timing_3", {{4, 1}, {5, 1}, {7, 0x08}, {12, 3}}, CYC_INES_TIMING, 16 + 24 * K, 0},
        {"ines_ignores_byte_12", {{4, 1}, {5, 1}, {12, 3}}, CYC_INES_OK, 16 + 24 * K, 0},
    };
    for (const Case& c : cases) {
        // Every case has the same 24 KB payload, so only the header bytes decide the result.
        std::vector<uint8_t> img = make_ines({}, 24 * K);
        for (const auto& b : c.bytes) img[size_t(b.first)] = b.second;
        cyc_ines_header_facts facts;
        EXPECT_EQ(cyc_ines_check_header(img.data(), &facts), c.result) << c.name;
        // After these two codes the facts are not compared, so nothing is read from them.
        if (c.result == CYC_INES_ROM_SIZE || c.result == CYC_INES_NOT_INES) continue;
        EXPECT_EQ(facts.image_size, c.image_size) << c.name;
        EXPECT_EQ(facts.board, c.board) << c.name;
        // The reported size must always be the header, plus 512 trainer bytes when flagged, plus
        // PRG and CHR.
        EXPECT_EQ(facts.image_size, (img[6] & 4 ? 528u : 16u) + facts.prg_rom + facts.chr_rom) << c.name;
        // A header-level refusal must also stop the full loader.
        if (c.result != CYC_INES_OK) {
            EXPECT_FALSE(cyc_load_ines(img.data(), img.size())) << c.name;
        }
    }
}

TEST(RomLoader, NullAndShortImagesAreRefused) {
    const std::vector<uint8_t> good = make_ines({{4, 1}, {5, 1}}, 24 * K);
    ASSERT_TRUE(cyc_load_ines(good.data(), good.size()));
    const std::vector<uint8_t> before = cart_bytes();
    // A null pointer and an image shorter than the 16-byte header are both rejected before
    // anything is touched.
    EXPECT_FALSE(cyc_load_ines(nullptr, 100));
    EXPECT_FALSE(cyc_load_ines(good.data(), 15));
    EXPECT_TRUE(before == cart_bytes());
}

// Three 16 KB banks give 48 KB of PRG. The buffer is 16 pages, which at 4 KB each is 64 KB, the
// next power of two.
TEST(RomLoader, OddPrgSizeLandsInPowerOfTwoBuffer) {
    const std::vector<uint8_t> img = make_ines({{4, 3}, {5, 1}}, 56 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.prg_size, 48 * K);
    EXPECT_EQ(hw_cart.prg_pages, 16u);
    // Bank 3 lies past the 48 KB of data, in the padding, and is mapped at $C000.
    map_prg16(1, 3);
    // Steps of 0x3FF sample $C000 to $FFF0. The next step passes $FFFF, so the last byte is
    // checked separately below.
    for (uint32_t a = 0xC000; a <= 0xFFFF; a += 0x3FF) EXPECT_EQ(hw_cart_prg_byte(uint16_t(a), 0xEE), 0);
    EXPECT_EQ(hw_cart_prg_byte(0xFFFF, 0xEE), 0);
}

TEST(RomLoader, ChrBufferLayouts) {
    // CHR RAM only: the whole RAM at offset 0, reachable for a host.
    std::vector<uint8_t> img = make_ines({{4, 2}, {6, 0x20}}, 32 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.chr_is_ram, 1);
    EXPECT_EQ(hw_cart.chr_size, 8 * K);
    EXPECT_EQ(hw_cart.chr_pages, 8u);
    EXPECT_EQ(hw_cart.chr_ram_offset, 0u);
    EXPECT_EQ(hw_cart.chr_ram_size, 8 * K);
    // Every CHR page of an all-RAM layout is writable.
    for (uint8_t w : hw_cart.chr_writable) EXPECT_EQ(w, 1);

    // Board 119: 16 KB CHR ROM, then 8 KB of CHR RAM behind it.
    img = make_ines({{4, 4}, {5, 2}, {6, 0x70}, {7, 0x70}}, 80 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.chr_is_ram, 0);
    EXPECT_EQ(hw_cart.chr_size, 16 * K);
    EXPECT_EQ(hw_cart.chr_pages, 16u);
    EXPECT_EQ(hw_cart.chr_ram_offset, 16 * K);
    EXPECT_EQ(hw_cart.chr_ram_size, 8 * K);
    size_t n = 0;
    // cyc_chr_ram hands out the RAM part only, here the 8 KB after the 16 KB ROM.
    uint8_t* ram = cyc_chr_ram(&n);
    ASSERT_EQ(n, 8 * K);
    EXPECT_EQ(ram, hw_cart.chr_data + 16 * K);
    ram[n - 1] = 0x42;  // inside the allocation (checked by the sanitizer build)

    // A 2 KB CHR RAM still gets a 4 KB buffer; chr_size stays the RAM size.
    img = make_ines({{4, 2}, {7, 0x08}, {11, 0x05}}, 32 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.chr_size, 2 * K);
    EXPECT_EQ(hw_cart.chr_pages, 4u);
}

TEST(RomLoader, CommitResetsEepromsAndFillsBaJump2Ram) {
    // Board 16 with the battery bit set. Its 256-byte battery memory is an EEPROM, not work RAM.
    std::vector<uint8_t> img = make_ines({{4, 2}, {5, 1}, {6, 0x02}, {7, 0x10}}, 40 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.eeprom[0].eeprom_size, 256);
    EXPECT_EQ(hw_cart.eeprom[1].eeprom_size, 0);
    // Both EEPROM slots are reset, even the one sized 0: data filled with 0xFF and both I2C lines
    // idle high.
    for (const hw_cart_eeprom& e : hw_cart.eeprom) {
        EXPECT_EQ(e.eeprom_data[0], 0xFF);
        EXPECT_EQ(e.eeprom_data[255], 0xFF);
        EXPECT_EQ(e.eeprom_last_scl, 1);
        EXPECT_EQ(e.eeprom_last_sda, 1);
    }
    EXPECT_EQ(hw_cart.wram_enabled, 0);  // the battery memory is the EEPROM

    // Board 157: 256-byte first chip, second chip the size of prg_nvram.
    img = make_ines({{4, 2}, {6, 0xD2}, {7, 0x90}}, 32 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.eeprom[0].eeprom_size, 256);
    EXPECT_EQ(hw_cart.eeprom[1].eeprom_size, 128);

    // Board 153: 8 KB battery work RAM that starts as $FF and survives power-on.
    img = make_ines({{4, 2}, {6, 0x90}, {7, 0x90}}, 32 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.header.prg_nvram, 8 * K);
    hw_cart_power_on();
    EXPECT_EQ(hw_cart.wram[0], 0xFF);
    EXPECT_EQ(hw_cart.wram[8 * K - 1], 0xFF);
    // Only the 8 KB of battery RAM is filled with 0xFF; the byte just past it stays 0.
    EXPECT_EQ(hw_cart.wram[8 * K], 0x00);
}

TEST(RomLoader, LoadClearsTheRestOfThePreviousCartridge) {
    std::vector<uint8_t> img = make_ines({{4, 2}, {5, 1}, {6, 0x42}}, 40 * K);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    hw_cart.wram[100] = 1;
    hw_cart.internal_ram[3] = 2;
    hw_prg_modified = 1;
    // Reloading the same image must still wipe the previous session's RAM and flag.
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.wram[100], 0);
    EXPECT_EQ(hw_cart.internal_ram[3], 0);
    EXPECT_EQ(hw_prg_modified, 0);
}

// Board 85 needs its FM core. When none can be made the image is refused
// with a report, and the loaded game plays on: its record and, when it is a
// board-85 game itself, its own FM core stay as they were.
TEST(RomLoader, Board85WithoutAnFmCoreKeepsTheLoadedGame) {
    // Saved so the allocator can be restored after it is replaced with one that fails.
    OPLL* (*const make_core)(uint32_t, uint32_t) = vrc7_core_new;
    const std::vector<uint8_t> board85 = make_ines({{4, 2}, {5, 1}, {6, 0x50}, {7, 0x50}}, 40 * K);
    const std::vector<uint8_t> board4 = make_ines({{4, 2}, {5, 1}, {6, 0x42}}, 40 * K);
    // Runs once with a board-4 game loaded and once with a board-85 game, whose own core must
    // survive the failed load.
    for (const std::vector<uint8_t>* loaded : {&board4, &board85}) {
        SCOPED_TRACE(loaded == &board4 ? "board 4 loaded" : "board 85 loaded");
        ASSERT_TRUE(cyc_load_ines(loaded->data(), loaded->size()));
        hw_cart.wram[5] = 0x77;
        const std::vector<uint8_t> before = cart_bytes();
        // The snapshot size is taken from the loaded game, so the comparison covers whatever core
        // state it has.
        std::vector<uint8_t> core(hw_cart_sound_snapshot_size());
        hw_cart_sound_snapshot(core.data());

        // A captureless lambda converts to the function pointer type; returning nullptr simulates
        // allocation failure.
        vrc7_core_new = [](uint32_t, uint32_t) -> OPLL* { return nullptr; };
        testing::internal::CaptureStderr();
        const bool ok = cyc_load_ines(board85.data(), board85.size());
        std::string report = testing::internal::GetCapturedStderr();
        report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());  // text-mode stderr
        // Restored right after the load, before any expectation, so later loads get real cores.
        vrc7_core_new = make_core;

        EXPECT_FALSE(ok);
        EXPECT_EQ(report, "Unable to allocate VRC7 sound core\n");
        EXPECT_TRUE(before == cart_bytes());
        std::vector<uint8_t> core_after(hw_cart_sound_snapshot_size());
        hw_cart_sound_snapshot(core_after.data());
        EXPECT_TRUE(core_after == core);
        // A core exists after the failure exactly when the game that was already loaded is board
        // 85.
        EXPECT_EQ(vrc7_sound_core() != nullptr, loaded == &board85);
    }
    // With a core to be had the same image loads.
    ASSERT_TRUE(cyc_load_ines(board85.data(), board85.size()));
    EXPECT_EQ(hw_cart.mapper, 85);
    EXPECT_NE(vrc7_sound_core(), nullptr);
}

// Known-dump rows are data: a test injects its own.
class KnownDumps : public ::testing::Test {
protected:
    // Puts back the shipped table so rows from one test never reach another.
    void TearDown() override {
        nes_known_dumps = saved_;
        nes_known_dumps_count = saved_count_;
    }
    // Points the loader's global table at rows owned by the test. The rows must outlive every load
    // in that test.
    void use(const nes_known_dump* rows, size_t n) {
        nes_known_dumps = rows;
        nes_known_dumps_count = n;
    }
    // CRC of a byte range. The tests pass 16 and the PRG+CHR length, so the header is not covered.
    static uint32_t crc_of(const std::vector<uint8_t>& img, size_t offset, size_t n) {
        return test_crc32(img.data() + offset, n);
    }
    // Captured when the fixture is constructed, before the test body calls use().
    const nes_known_dump* saved_ = nes_known_dumps;
    size_t saved_count_ = nes_known_dumps_count;
};

TEST_F(KnownDumps, ShippedTableIsEmpty) { EXPECT_EQ(nes_known_dumps_count, 0u); }

TEST_F(KnownDumps, MatchCorrectsBoardMirroringAndRam) {
    const std::vector<uint8_t> img = make_ines({{4, 2}, {5, 1}, {6, 0x10}}, 40 * K);
    const uint32_t crc = crc_of(img, 16, 40 * K);
    // A row applies only when its CRC matches and the header's board equals one of its two board
    // fields. The first such row wins, so row 3 decides and row 4 is never reached.
    const nes_known_dump rows[] = {
        {crc ^ 1, 4, 4, 0, 0, 0, 0, 0, 0},         // wrong CRC
        {crc, 2, 3, 0, 0, 0, 0, 0, 0},             // header board 1 is neither board
        {crc, 155, 1, 0, 2, 1, 0, 8192, 0},        // the match
        {crc, 1, 1, 5, 1, 0, 0, 0, 0},             // later rows never win
    };
    use(rows, 4);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.header.mapper, 155);
    EXPECT_EQ(hw_cart.mapper, 155);
    EXPECT_EQ(hw_cart.header.vertical, 1);
    EXPECT_EQ(hw_cart.mirroring, 1);
    EXPECT_EQ(hw_cart.header.prg_ram, 0u);
    EXPECT_EQ(hw_cart.header.prg_nvram, 8192u);
    EXPECT_EQ(hw_cart.header.battery, 1);
    EXPECT_EQ(hw_cart.wram_size, 8192u);
}

// Byte 8 = 2 declares 2 × 8 KB of PRG RAM for board 1. The row's battery RAM is not applied over
// it.
TEST_F(KnownDumps, Mmc1HeaderRamSizesWinOverTheRow) {
    const std::vector<uint8_t> img = make_ines({{4, 2}, {5, 1}, {6, 0x10}, {8, 2}}, 40 * K);
    const nes_known_dump rows[] = {{crc_of(img, 16, 40 * K), 1, 1, 0, 0, 1, 0, 8192, 0}};
    use(rows, 1);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.header.prg_ram, 16 * K);
    EXPECT_EQ(hw_cart.header.prg_nvram, 0u);
    EXPECT_EQ(hw_cart.header.battery, 0);
}

TEST_F(KnownDumps, MatchSkipsTheHeaderOnlyCorrections) {
    // Board 78 with four-screen would become submapper 3 without a match.
    const std::vector<uint8_t> img = make_ines({{4, 2}, {5, 1}, {6, 0xE8}, {7, 0x40}}, 40 * K);
    // Without this row, the four-screen bit on board 78 would give submapper 3 (see
    // ines_78_four_screen_becomes_sub3).
    const nes_known_dump rows[] = {{crc_of(img, 16, 40 * K), 78, 78, 1, 2, 0, 0, 0, 0}};
    use(rows, 1);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.header.submapper, 1);
    EXPECT_EQ(hw_cart.header.four_screen, 0);
    EXPECT_EQ(hw_cart.header.vertical, 1);
}

TEST_F(KnownDumps, Nes2ImagesSkipTheTableExceptBoards185And210) {
    // An NES 2.0 board-0 image is never corrected.
    std::vector<uint8_t> img = make_ines({{4, 2}, {5, 1}, {7, 0x08}}, 40 * K);
    const uint32_t crc = crc_of(img, 16, 40 * K);
    // The first row would set the board-0 image to vertical mirroring if it were consulted.
    const nes_known_dump rows[] = {{crc, 0, 0, 0, 2, 0, 0, 0, 0}, {crc, 185, 185, 4, 0, 0, 0, 0, 0}};
    use(rows, 2);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.header.vertical, 0);

    // NES 2.0 board 185 with submapper 0 is looked up.
    img = make_ines({{4, 2}, {5, 1}, {6, 0x90}, {7, 0xB8}}, 40 * K);
    ASSERT_EQ(crc_of(img, 16, 40 * K), crc);
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    EXPECT_EQ(hw_cart.header.submapper, 4);
}

TEST(RomLoader, NestestLoadsWithItsHeaderFacts) {
    const std::string path = std::string(CYC_TESTROMS) + "/nes-test-roms/other/nestest.nes";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    // The buffer is larger than the file, so n is the file size: 16 + 16 KB + 8 KB = 24592.
    std::vector<uint8_t> img(65536);
    const size_t n = std::fread(img.data(), 1, img.size(), f);
    std::fclose(f);
    ASSERT_EQ(n, 24592u);
    ASSERT_TRUE(cyc_load_ines(img.data(), n));
    const hw_cart_header& h = hw_cart.header;
    EXPECT_EQ(h.mapper, 0);
    EXPECT_EQ(h.nes2, 0);
    EXPECT_EQ(h.prg_rom, 16 * K);
    EXPECT_EQ(h.chr_rom, 8 * K);
    EXPECT_EQ(h.prg_ram + h.prg_nvram, 0u);
    EXPECT_EQ(h.chr_ram, 0u);
    EXPECT_EQ(h.vertical, 0);
    // 16 KB of PRG is 4 pages of 4 KB; 8 KB of CHR is 8 pages of 1 KB.
    EXPECT_EQ(hw_cart.prg_pages, 4u);
    EXPECT_EQ(hw_cart.chr_pages, 8u);
    // NROM-128: the 16 KB bank appears at $8000 and $C000.
    EXPECT_EQ(hw_cart_prg_byte(0xC000, 0), img[16]);
    EXPECT_EQ(hw_cart_prg_byte(0x8000, 0), img[16]);
    // $FFFC is 0x3FFC into the one 16 KB bank, which also appears at $C000.
    EXPECT_EQ(hw_cart_prg_byte(0xFFFC, 0), img[16 + 0x3FFC]);
    EXPECT_TRUE(hw_prg_is_rom(0xC000));
    // Board 0 without a RAM size in the header has no work RAM.
    EXPECT_EQ(hw_cart.wram_enabled, 0);
}

TEST(RomLoader, DiskSystemBiosSizeIsCheckedFirst) {
    const std::vector<uint8_t> good = make_ines({{4, 1}, {5, 1}}, 24 * K);
    ASSERT_TRUE(cyc_load_ines(good.data(), good.size()));
    const std::vector<uint8_t> before = cart_bytes();
    // One byte short of 8192; a null BIOS of the right size is refused too.
    std::vector<uint8_t> bios(8191);
    EXPECT_FALSE(cyc_load_fds(bios.data(), bios.size(), nullptr, 0, nullptr));
    EXPECT_FALSE(cyc_load_fds(nullptr, 8192, nullptr, 0, nullptr));
    // Neither refusal changes the cartridge that was already loaded.
    EXPECT_TRUE(before == cart_bytes());
}

}  // namespace
