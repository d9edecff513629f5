// The translator's choice of what to translate, on a small image loaded
// through the runtime's loader: starts found from the vectors and the
// profile, transfers into other slots, instructions that would run past
// their slot, and profile lines it cannot use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/rom_loader.h"
#include "tests/cart/boards_fixture.h"
#include "tests/cart/cart_test_util.h"
#include "runtime/core/checksum.h"
#include "tools/translator/analyse.h"
#include "tools/translator/sites.h"

namespace {

// Board 0, 32 KB PRG, 8 KB CHR. The program: $8000 JSR $9000 (slot 1);
// $8003 JMP $8FFE; at $8FFE a three-byte LDA that would end past the slot;
// $9000 RTS. Every vector points at $8000.
std::vector<uint8_t> image() {
    std::vector<uint8_t> rom(16 + 32768 + 8192, 0xEA);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0};
    std::copy(header, header + 16, rom.begin());
    auto put = [&](uint16_t addr, std::initializer_list<uint8_t> bytes) {
        size_t at = 16 + (addr - 0x8000);
        for (uint8_t b : bytes) rom[at++] = b;
    };
    put(0x8000, {0x20, 0x00, 0x90, 0x4C, 0xFE, 0x8F});
    put(0x8FFE, {0xAD, 0x00});
    put(0x9000, {0x60});
    put(0xFFFA, {0x00, 0x80, 0x00, 0x80, 0x00, 0x80});
    return rom;
}

const trans_pair *find(const trans_analysis &a, int bank, int slot) {
    for (const trans_pair &p : a.pairs)
        if (p.bank == bank && p.slot == slot) return &p;
    return nullptr;
}

// A test that loads an image frees its buffers when it ends, so that a later
// synthetic cartridge, which replaces the record, does not lose them.
struct image_loaded_here {
    ~image_loaded_here() { test_cart_unload(); }
};

TEST(Translator, DescentFollowsCallsJumpsAndSlotsButNeverPastASlotEnd) {
    const image_loaded_here unload;
    const std::vector<uint8_t> rom = image();
    ASSERT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    const trans_analysis a = trans_analyse(64, "");
    const trans_pair *s0 = find(a, 0, 0), *s1 = find(a, 1, 1);
    ASSERT_TRUE(s0 && s1);
    EXPECT_TRUE(s0->entry[0x000] && s0->entry[0x003]);
    EXPECT_FALSE(s0->entry[0xFFE]) << "its operand would lie in the next slot";
    EXPECT_EQ(a.crossing_slot_end, 1);
    EXPECT_TRUE(s1->entry[0x000]) << "JSR into the bank power-on maps at $9000";
    EXPECT_EQ(s0->entries, 2);
    EXPECT_EQ(a.exit_from, 0x8000);
}

TEST(Translator, ProfileAddsStartsAndSkipsWhatItCannotUse) {
    const image_loaded_here unload;
    const std::vector<uint8_t> rom = image();
    ASSERT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    const std::string profile =
        "# comment\n"
        "00 0 8005\n"   // inside the JMP's operand: decoded from there
        "07 7 F123\n"   // a bank and slot descent never reached
        "40 0 8000\n"   // a bank the image does not have
        "00 1 8000\n"   // slot and address disagree
        "zz\n";
    const trans_analysis a = trans_analyse(64, profile);
    EXPECT_TRUE(find(a, 0, 0)->entry[0x005]);
    ASSERT_TRUE(find(a, 7, 7));
    EXPECT_TRUE(find(a, 7, 7)->entry[0x123]);
    EXPECT_EQ(a.profile_seeds, 4);
    EXPECT_EQ(a.bad_profile_lines, 1);
    // Banks above the table's range are left to the interpreter.
    const trans_analysis small = trans_analyse(2, profile);
    EXPECT_EQ(find(small, 7, 7), nullptr);
    EXPECT_GT(small.beyond_table, 0);
}

TEST(Translator, BoardsWithLowBankRegistersEndWindowsOnStoresFrom4020) {
    for (int board : {5, 16, 31, 34, 41, 79, 80, 82, 86, 113, 140, 146, 207, 552})
        EXPECT_TRUE(trans_board_banks_low(board)) << board;
    for (int board : {0, 1, 2, 3, 4, 7, 66})
        EXPECT_FALSE(trans_board_banks_low(board)) << board;
}

// Every board of the table on which some CPU write below $8000 moves the
// PRG map is among them.
TEST(Translator, EveryBoardBankingBelow8000IsListed) {
    for (const hw_mapper_info& row : MAPPERS) {
        board_cart cart;
        cart.load({uint16_t(row.number), 0, 0, 512, 64, 0, 8, 1});
        bool moved = false;
        for (uint32_t a = 0x4020; a < 0x8000 && !moved; a++) {
            for (uint8_t v : {0x00, 0x5A, 0xA5, 0xFF}) {
                uint32_t before[8];
                std::memcpy(before, hw_cart.prg_off, sizeof before);
                board_write(uint16_t(a), v);
                if (std::memcmp(before, hw_cart.prg_off, sizeof before) != 0) {
                    moved = true;
                    break;
                }
            }
        }
        if (moved) {
            EXPECT_TRUE(trans_board_banks_low(row.number)) << "board " << row.number;
        }
    }
}

TEST(TranslatorSites, DeclarationsParseWithNamesGuardsAndBanks) {
    const std::string text =
        "# sites\n"
        "[[mod_function_hook]]\n"
        "name = \"say \\\"hi\\\" \\\\ \" # comment\n"
        "addr = 0x9000\r\n"
        "guard_len = 16\n"
        "\n"
        "  [[mod_function_hook]]  \n"
        "addr = 32771\n"
        "bank = 0x7\n";
    std::vector<trans_site> sites;
    std::string error;
    ASSERT_TRUE(trans_parse_sites(text, &sites, &error)) << error;
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_TRUE(sites[0].has_name);
    EXPECT_EQ(sites[0].name, "say \"hi\" \\ ");
    EXPECT_EQ(sites[0].addr, 0x9000);
    EXPECT_EQ(sites[0].guard_len, 16);
    EXPECT_EQ(sites[0].bank, -1);
    EXPECT_FALSE(sites[1].has_name);
    EXPECT_EQ(sites[1].addr, 0x8003);
    EXPECT_EQ(sites[1].guard_len, 0);
    EXPECT_EQ(sites[1].bank, 7);
}

TEST(TranslatorSites, EveryOtherFormIsRefusedWithItsLine) {
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"addr = 0x8000\n", "line 1: key addr outside a [[mod_function_hook]] table"},
        {"[[mod_function_hook]]\n[other]\n", "line 2: only [[mod_function_hook]] tables are read, not [other]"},
        {"[[mod_function_hook]]\nname = \"a\"\n", "line 1: the site has no addr"},
        {"[[mod_function_hook]]\naddr = 1\naddr = 2\n", "line 3: key addr given twice"},
        {"[[mod_function_hook]]\naddr = 0x10000\n", "line 2: addr: an address 0-0xFFFF expected"},
        {"[[mod_function_hook]]\naddr = 0x\n", "line 2: addr: an address 0-0xFFFF expected"},
        {"[[mod_function_hook]]\naddr = 12a\n", "line 2: addr: an address 0-0xFFFF expected"},
        {"[[mod_function_hook]]\naddr = -1\n", "line 2: addr: an address 0-0xFFFF expected"},
        {"[[mod_function_hook]]\naddr = 1\nguard_len = 17\n", "line 3: guard_len: 0-16 expected"},
        {"[[mod_function_hook]]\naddr = 1\nbank = 256\n", "line 3: bank: a 4 KB bank number 0-255 expected"},
        {"[[mod_function_hook]]\naddr = 1\nname = 'a'\n", "line 3: name: a \"string\" expected"},
        {"[[mod_function_hook]]\naddr = 1\nname = \"a\\n\"\n", "line 3: name: a \"string\" expected"},
        {"[[mod_function_hook]]\naddr = 1\nname = \"open\n", "line 3: name: a \"string\" expected"},
        {"[[mod_function_hook]]\naddr = 1 2\n", "line 2: unexpected text after the value of addr"},
        {"[[mod_function_hook]]\naddr 1\n", "line 2: '=' expected after addr"},
        {"[[mod_function_hook]]\nsize = 1\n", "line 2: unknown key size (name, addr, guard_len, bank)"},
        {"[[mod_function_hook]]\n= 1\n", "line 2: a key or a [[mod_function_hook]] header expected"},
    };
    for (const auto &c : cases) {
        std::vector<trans_site> sites;
        std::string error;
        EXPECT_FALSE(trans_parse_sites(c.text, &sites, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The file's limits, from which the most the translator reads follows: a
// line of 255 characters (a CR before its LF not counted) and 16,384 lines
// pass, one character or one line more does not.
TEST(TranslatorSites, LinesAndLineLengthsStayWithinTheFileLimits) {
    const std::string head = "[[mod_function_hook]]\naddr = 1\n";
    const std::string name = "name = \"" + std::string(TRANS_SITES_MAX_LINE - 9, 'n') + "\"";
    ASSERT_EQ(name.size(), size_t(TRANS_SITES_MAX_LINE));
    std::string comments;
    for (int i = 2; i < TRANS_SITES_MAX_LINES - 1; i++) comments += "# comment\r\n";
    const struct {
        std::string text;
        const char *error;  // null: taken
    } cases[] = {
        {head + name + "\r\n", nullptr},
        {head + "name = \"x" + name.substr(8) + "\n", "line 3: longer than 255 characters"},
        {head + comments + name + "\n", nullptr},
        {head + comments + name + "\n#\n", "line 16385: more than 16384 lines"},
    };
    for (const auto &c : cases) {
        std::vector<trans_site> sites;
        std::string error;
        EXPECT_EQ(trans_parse_sites(c.text, &sites, &error), c.error == nullptr) << error;
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_LE(c.text.size(), TRANS_SITES_MAX_BYTES);
    }
}

// The guard covers the bytes the routine starts with: in the declared bank
// within the site's slot, in the power-on bank past it.
TEST(TranslatorSites, GuardsCoverTheDeclaredBankAndThePowerOnMappingPastTheSlot) {
    std::vector<uint8_t> rom = image();
    rom[16 + 0x0FFE] = 0x11;  // bank 0 at $8FFE
    rom[16 + 0x0FFF] = 0x22;
    rom[16 + 0x3FFE] = 0x33;  // bank 3 at its own $xFFE
    rom[16 + 0x3FFF] = 0x44;
    rom[16 + 0x1000] = 0x60;  // bank 1 at $9000
    const image_loaded_here unload;
    ASSERT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    const struct {
        trans_site site;
        bool ok;
        std::vector<uint8_t> bytes;  // guarded; none: CRC 0
    } cases[] = {
        {{"", false, 0x8FFE, 3, -1, 1}, true, {0x11, 0x22, 0x60}},
        {{"", false, 0x8FFE, 3, 3, 1}, true, {0x33, 0x44, 0x60}},
        {{"", false, 0x8FFE, 0, -1, 1}, true, {}},
        {{"", false, 0x0200, 0, -1, 1}, true, {}},    // RAM without a guard
        {{"", false, 0x7FFF, 2, -1, 1}, false, {}},  // starts in work RAM
        {{"", false, 0x8000, 1, 8, 1}, false, {}},   // a bank past the image
    };
    for (const auto &c : cases) {
        uint32_t crc = 1;
        std::string error;
        ASSERT_EQ(trans_site_guard(c.site, &crc, &error), c.ok) << c.site.addr << " " << error;
        if (c.ok) {
            EXPECT_EQ(crc, c.bytes.empty() ? 0u : hw_crc32(0, c.bytes.data(), c.bytes.size()));
        }
    }
    EXPECT_EQ(trans_site_bank({"", false, 0x9000, 0, -1, 1}), 1);
    EXPECT_EQ(trans_site_bank({"", false, 0x9000, 0, 6, 1}), 6);
    EXPECT_EQ(trans_site_bank({"", false, 0x6000, 0, -1, 1}), -1);
}

}  // namespace
