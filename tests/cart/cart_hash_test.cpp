// The cartridge's state hash covers exactly its listed fields per board, and
// its text dump matches a golden file per board family.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/cart_hash.h"
#include "runtime/cart/opll.h"
#include "runtime/cart/sound.h"
#include "runtime/services/trace.h"
#include "tests/cart/boards_fixture.h"
#include "tests/test_capture.h"

namespace {

// Expands to an offset, size pair, so add(AT(f)) marks every byte of field f.
#define AT(f) offsetof(hw_cart_state, f), sizeof(hw_cart_state::f)

// Byte ranges of the record the hash must cover on a board.
std::set<size_t> hashed_bytes(uint16_t m) {
    // Collects single byte offsets rather than ranges, so overlapping groups merge without
    // duplicates.
    std::set<size_t> s;
    auto add = [&](size_t off, size_t n) {
        for (size_t i = 0; i < n; i++) s.insert(off + i);
    };
    add(AT(prg_off));
    add(AT(chr_off));
    for (size_t off : {offsetof(hw_cart_state, mirroring), offsetof(hw_cart_state, wram_readable),
                       offsetof(hw_cart_state, wram_writable), offsetof(hw_cart_state, shift),
                       offsetof(hw_cart_state, shift_count), offsetof(hw_cart_state, ctrl),
                       offsetof(hw_cart_state, chr0), offsetof(hw_cart_state, chr1), offsetof(hw_cart_state, prg),
                       offsetof(hw_cart_state, bank_select), offsetof(hw_cart_state, mirror_reg),
                       offsetof(hw_cart_state, ram_protect), offsetof(hw_cart_state, irq_latch),
                       offsetof(hw_cart_state, irq_counter), offsetof(hw_cart_state, irq_reload),
                       offsetof(hw_cart_state, irq_enable), offsetof(hw_cart_state, irq_out),
                       offsetof(hw_cart_state, a12), offsetof(hw_cart_state, latch)}) {
        // Each of these fields contributes only its first byte to the expected set.
        add(off, 1);
    }
    add(AT(reg));
    // Boards 9, 10 and 96 also expect the pending pattern fields to be hashed.
    if (m == 9 || m == 10 || m == 96) {
        add(AT(pattern_pending));
        add(AT(pattern_addr));
    }
    // Boards in this set get the shared VRC fields. Boards 24 and 26 are in the set, so they get
    // those fields plus the VRC6 fields.
    const std::set<uint16_t> vrc = {16, 21, 22, 23, 24, 25, 26, 65, 67, 73, 80, 82, 85, 153, 157, 159, 207, 552};
    if (m == 5) {
        add(offsetof(hw_cart_state, mmc5_prg_mode), HW_CART_MMC5_BLOCK);
    } else if (vrc.count(m)) {
        add(AT(vrc_chr));
        add(AT(irq_latch16));
        add(AT(irq_counter16));
        add(AT(irq_prescaler));
        add(AT(irq_mode));
        add(AT(last_write_cycle));
        if (m == 24 || m == 26) {
            add(AT(vrc6_regs));
            add(AT(vrc6_timer));
            add(AT(vrc6_step));
            add(AT(vrc6_control));
            add(AT(vrc6_accumulator));
        }
    }
    if (m == 85) {
        // Board 85 also gets the VRC5-independent VRC7 sub-record: 64 register bytes, 1 address
        // byte, 8 phase bytes and 2 output bytes, each counted from where hw_cart_vrc7 sits in the
        // record.
        add(offsetof(hw_cart_state, vrc7) + offsetof(hw_cart_vrc7, reg), 64);
        add(offsetof(hw_cart_state, vrc7) + offsetof(hw_cart_vrc7, address), 1);
        add(offsetof(hw_cart_state, vrc7) + offsetof(hw_cart_vrc7, phase), 8);
        add(offsetof(hw_cart_state, vrc7) + offsetof(hw_cart_vrc7, output), 2);
    }
    if (m == 19 || m == 210) {
        add(offsetof(hw_cart_state, namco_regs), HW_CART_NAMCO_BLOCK);
        add(AT(chr_ciram_mask));
    }
    if (m == 18) add(offsetof(hw_cart_state, jaleco_prg), HW_CART_JALECO_BLOCK);
    if (m == 64 || m == 158) add(offsetof(hw_cart_state, rambo_regs), HW_CART_RAMBO_BLOCK);
    if (m == 16 || m == 153 || m == 157 || m == 159) add(AT(eeprom));
    if (m == 157) add(AT(barcode));
    if (m == 69) add(offsetof(hw_cart_state, fme7), HW_CART_FME7_BLOCK);
    // Board 20 expects one contiguous span covering an fds_drive_state followed directly by an
    // fds_sound_state, starting at fds_drive.
    if (m == 20) add(offsetof(hw_cart_state, fds_drive), sizeof(fds_drive_state) + sizeof(fds_sound_state));
    return s;
}

// Every byte of the record the hash may look at: all but the buffer
// pointers, the board number that selects the fields, and most of the work
// RAM (sampled).
std::vector<size_t> candidate_bytes() {
    std::vector<size_t> v;
    for (size_t i = 0; i < sizeof(hw_cart_state); i++) {
        // Skips bytes 0 to 7 and 16 to 24 exclusive, the buffer pointers named above; bytes 8 to
        // 15 remain candidates.
        if (i < 8 || (i >= 16 && i < 24)) continue;
        // The record's board number and the header's board number are both skipped, since changing
        // them would change which fields are hashed.
        if (i >= offsetof(hw_cart_state, mapper) && i < offsetof(hw_cart_state, mapper) + 2) continue;
        if (i >= offsetof(hw_cart_state, header) + offsetof(hw_cart_header, mapper) &&
            i < offsetof(hw_cart_state, header) + offsetof(hw_cart_header, mapper) + 2) {
            continue;
        }
        const size_t w = offsetof(hw_cart_state, wram);
        // In work RAM only offsets w, w+4093, w+8186 and so on are tried, which keeps the loop
        // short.
        if (i >= w && i < w + sizeof(hw_cart.wram) && (i - w) % 4093 != 0) continue;
        v.push_back(i);
    }
    return v;
}

// For every board in MAPPERS, each candidate byte is flipped, the state is hashed and the byte is
// restored. The hash must move exactly when the byte is in hashed_bytes for that board.
TEST(CartStateHash, CoversExactlyTheListedFields) {
    const std::vector<size_t> candidates = candidate_bytes();
    for (const hw_mapper_info& row : MAPPERS) {
        const uint16_t m = uint16_t(row.number);
        board_cart cart;
        // Boards 19 and 210 load with 128 in the fifth descriptor field; every other board loads
        // with 0 there.
        cart.load({m, 0, 0, 128, m == 19 || m == 210 ? 128u : 0u, 8, 8, 1});
        const std::set<size_t> listed = hashed_bytes(m);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&hw_cart);
        // Uses the same seed, 0x1234, for the base and for every probe, so any difference comes
        // from the flipped byte alone.
        const uint64_t base = hw_cart_state_hash(0x1234);
        for (size_t i : candidates) {
            // XOR with 0x21 changes two bits, and applying it a second time restores the byte
            // exactly, so each probe starts from the base record.
            bytes[i] ^= 0x21;
            const bool changed = hw_cart_state_hash(0x1234) != base;
            bytes[i] ^= 0x21;
            EXPECT_EQ(changed, listed.count(i) != 0) << "board " << m << " byte " << i;
        }
    }
}

TEST(CartStateHash, SeedAndEmptyCartridge) {
    std::memset(&hw_cart, 0, sizeof hw_cart);
    // With the record all zero and seed 0, the hash must equal cyc_trace_mix(0, 0).
    EXPECT_EQ(hw_cart_state_hash(0), cyc_trace_mix(0, 0));
    board_cart cart;
    cart.load({4, 0, 0, 128, 128, 0, 8, 1});
    const uint64_t a = hw_cart_state_hash(7);
    // A different seed over the same record must give a different hash.
    EXPECT_NE(a, hw_cart_state_hash(8));
    hw_cart.irq_counter++;
    EXPECT_NE(a, hw_cart_state_hash(7));
    hw_cart.irq_counter--;
    // Undoing the counter change must bring back exactly the earlier hash, so the result depends
    // only on the seed and the current state.
    EXPECT_EQ(a, hw_cart_state_hash(7));
}

// Board 85 folds its FM core in after the register shadow: two machines
// equal in the record but not in the core sound differently next, so every
// core value kept changes the hash, and equal cores hash equal.
TEST(CartStateHash, FmCoreValuesEnterOnBoard85) {
    board_cart cart;
    cart.load({85, 0, 0, 128, 128, 0, 8, 1});
    // The snapshot and restore calls below copy a whole OPLL, so their size must match
    // sizeof(OPLL).
    ASSERT_EQ(hw_cart_sound_snapshot_size(), sizeof(OPLL));
    // A note keyed on and run a while, so that the core is not at rest.
    for (const auto& w : {std::pair<uint8_t, uint8_t>{0x30, 0x30}, {0x10, 0xAC}, {0x20, 0x1A}}) {
        // Each pair is handed to the two ports 0x9010 and 0x9030, in list order.
        board_port_write(0x9010, 0x9030, w.first, w.second);
    }
    // Runs 36 × 300 = 10800 clocks so the core has moved away from its keyed-on starting point
    // before the snapshot.
    board_clock(36 * 300);
    OPLL base;
    hw_cart_sound_snapshot(&base);
    const uint64_t h = hw_cart_state_hash(0x1234);

    struct core_field {
        const char* name;
        void (*change)(OPLL&);
    };
    const core_field fields[] = {
        {"slot 0 env", [](OPLL& o) { o.slot[0].env ^= 1; }},
        {"slot 1 eg_state", [](OPLL& o) { o.slot[1].eg_state ^= 1; }},
        {"slot 1 phase", [](OPLL& o) { o.slot[1].phase ^= 0x40000; }},
        {"slot 0 out[0]", [](OPLL& o) { o.slot[0].out[0] ^= 0x100; }},
        {"slot 0 out[1]", [](OPLL& o) { o.slot[0].out[1] ^= 1; }},
        {"slot 17 env", [](OPLL& o) { o.slot[17].env ^= 0x40; }},
        {"slot 17 phase", [](OPLL& o) { o.slot[17].phase ^= 1; }},
        {"eg_counter", [](OPLL& o) { o.eg_counter ^= 1; }},
        {"tremolo_phase", [](OPLL& o) { o.tremolo_phase ^= 1; }},
        {"tremolo_level", [](OPLL& o) { o.tremolo_level ^= 1; }},
        {"vibrato_phase", [](OPLL& o) { o.vibrato_phase ^= 0x400; }},
    };
    // Each case restores a changed copy and expects a new hash, then restores the base and expects
    // the old one. The loop therefore leaves the core at base for the next field.
    for (const core_field& fld : fields) {
        SCOPED_TRACE(fld.name);
        OPLL changed = base;
        fld.change(changed);
        hw_cart_sound_restore(&changed);
        EXPECT_NE(hw_cart_state_hash(0x1234), h);
        hw_cart_sound_restore(&base);
        EXPECT_EQ(hw_cart_state_hash(0x1234), h);
    }

    // The audible difference the hash now sees: a core whose envelope and
    // phase moved gives other samples from the same record.
    OPLL moved = base;
    moved.slot[1].env = uint8_t(moved.slot[1].env + 8);
    moved.slot[1].phase += 0x20000;
    // Saves the record so both runs start from it; the core is set separately through
    // hw_cart_sound_restore.
    const hw_cart_state record = hw_cart;
    board_clock(36);
    // This is the output after one 36-clock step from the unchanged core, kept for comparison.
    const int16_t next_base = hw_cart.vrc7.output;
    hw_cart = record;
    hw_cart_sound_restore(&moved);
    EXPECT_NE(hw_cart_state_hash(0x1234), h);
    board_clock(36);
    // Same record, moved core: the next output must differ, which is what the hash must see.
    EXPECT_NE(hw_cart.vrc7.output, next_base);
}

// ---- dump ----

std::string dump_text() { return cyc_test_capture([](FILE* f) { hw_cart_state_dump(f); }); }

// Golden text for one family: the descriptor to load and the register writes, applied in list
// order before dumping.
struct dump_case {
    const char* family;
    board_cart_desc desc;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

// clang-format off
const dump_case kDumps[] = {
    {"mmc3", {4, 0, 0, 128, 128, 0, 8, 1}, {{0x8000, 0x46}, {0x8001, 0x05}, {0xC000, 0x20}, {0xC001, 0}, {0xE001, 0}}},
    {"mmc2", {9, 0, 0, 128, 128, 0, 0, 1}, {{0xA000, 3}, {0xB000, 4}, {0xE000, 9}, {0xF000, 1}}},
    {"vrc4", {21, 0, 0, 256, 256, 0, 8, 1}, {{0x8000, 5}, {0xB000, 0x0F}, {0xB002, 0x1F}, {0xF000, 0x0E}, {0xF004, 0x07}}},
    {"vrc6", {24, 0, 0, 256, 256, 0, 8, 1}, {{0x9000, 0x3F}, {0xA001, 0x80}, {0xB002, 0x8F}, {0x9003, 0x05}, {0xB003, 0xA0}, {0xD001, 0x55}}},
    {"vrc7", {85, 0, 0, 256, 256, 0, 8, 1}, {{0x9010, 0x10}, {0x9030, 0x44}, {0x9010, 0x3F}, {0x9030, 0x0F}, {0xE000, 0x81}}},
    {"fme7", {69, 0, 0, 256, 256, 0, 8, 1}, {{0x8000, 8}, {0xA000, 0xC0}, {0x8000, 13}, {0xA000, 0x81}, {0x8000, 15}, {0xA000, 0x12}, {0xC000, 8}, {0xE000, 0x1F}}},
    {"namco163", {19, 0, 0, 256, 256, 0, 8, 1}, {{0x8000, 0xE1}, {0xF800, 0xC0}, {0xE000, 7}}},
    {"bandai", {16, 0, 0, 256, 256, 0, 0, 1}, {{0x8000, 3}, {0x800B, 0x34}, {0x800C, 0x12}, {0x800A, 1}}},
    {"jaleco", {18, 0, 0, 256, 256, 0, 8, 1}, {{0x8000, 5}, {0xF002, 2}, {0xE000, 9}}},
    {"taito_x1", {80, 0, 0, 256, 256, 0, 0, 1}, {{0x7EF0, 6}, {0x7EF8, 0xA3}, {0x7EFA, 2}}},
    {"rambo", {64, 0, 0, 256, 256, 0, 0, 1}, {{0x8000, 0x86}, {0x8001, 9}, {0xC000, 0x10}, {0xC001, 1}}},
    {"mmc5", {5, 0, 0, 256, 256, 0, 32, 1}, {{0x5100, 2}, {0x5115, 0x02}, {0x5116, 0x85}, {0x5117, 0x1F}, {0x5101, 1}, {0x5127, 3}}},
};
// clang-format on

TEST(CartStateDump, MatchesGoldenPerFamily) {
    // When CYC_UPDATE_GOLDEN is set to any value, each family's file is rewritten with the current
    // dump and the comparison is skipped.
    const bool update = std::getenv("CYC_UPDATE_GOLDEN") != nullptr;
    for (const dump_case& d : kDumps) {
        board_cart cart;
        cart.load(d.desc);
        for (auto w : d.writes) board_write(w.first, w.second);
        const std::string text = dump_text();
        // For example, CYC_SOURCE_DIR + "/tests/cart/golden/cart_dump_mmc3.txt" for the first
        // case.
        const std::string path = std::string(CYC_SOURCE_DIR) + "/tests/cart/golden/cart_dump_" + d.family + ".txt";
        if (update) {
            std::ofstream(path, std::ios::binary) << text;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable golden file stops the test here, and later families are not
        // checked.
        ASSERT_TRUE(in.good()) << path;
        std::stringstream golden;
        // Both files are read and written in binary mode, so line endings are compared byte for
        // byte.
        golden << in.rdbuf();
        EXPECT_EQ(text, golden.str()) << d.family;
    }
}

TEST(CartStateDump, Board4IsTheSharedLinesOnly) {
    board_cart cart;
    cart.load({4, 0, 0, 128, 128, 0, 8, 1});
    // Puts a known value in slot 3 so its rendering can be checked; the expected text below shows
    // it printed as eight hex digits.
    hw_cart.prg_off[3] = HW_PRG_WRAM | 0x1000;
    const std::string text = dump_text();
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    // Board 4 must dump exactly 43 newline-terminated lines, so any extra board-specific line
    // fails the test.
    EXPECT_EQ(lines, 43u);
    EXPECT_NE(text.find("cart.prg_off[3] 80001000\n"), std::string::npos);
    // "cart.latch 00\n" is 14 characters long, so finding it at size minus 14 means the dump ends
    // on that line.
    EXPECT_EQ(text.rfind("cart.latch 00\n"), text.size() - 14);
}

}  // namespace
