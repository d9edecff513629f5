// RAM views from capture-log text: one view per run of adjoining
// instructions at the recorded PCs, none for a routine that provably stores
// into itself, instructions that leave RAM or touch the stack page left out,
// and unreadable snapshots skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/translator/ram_views.h"

namespace {

// A snapshot line pair of the chunk at base with the given bytes at offsets.
std::string snapshot(const char *base, const char *pcs, std::vector<std::pair<int, uint8_t>> bytes) {
    std::vector<uint8_t> data(TRANS_RAM_SNAP, 0);
    for (const auto &b : bytes) data[b.first] = b.second;
    std::string out = std::string("code ") + base + " 00000000 1 " + pcs + "\ndata ";
    char hex[3];
    for (uint8_t b : data) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    return out + "\n";
}

TEST(TranslatorRamViews, OneViewPerRoutine) {
    // $0300: LDA #1; RTS. $0310: INX; RTS. $0320: STA $0321; RTS (stores into itself).
    const std::string log = "# a log\ninsn 0300 A901 1\n" +
                            snapshot("0000", "0300,0302,0310,0311,0320,0323",
                                     {{0x300, 0xA9}, {0x301, 0x01}, {0x302, 0x60}, {0x310, 0xE8}, {0x311, 0x60},
                                      {0x320, 0x8D}, {0x321, 0x21}, {0x322, 0x03}, {0x323, 0x60}});
    trans_ram_report r;
    const std::vector<trans_ram_view> views = trans_ram_views(log, &r);
    EXPECT_EQ(r.snapshots, 1);
    EXPECT_EQ(r.self_storing, 1);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].entries, (std::vector<uint16_t>{0x300, 0x302}));
    EXPECT_EQ(views[0].segments, (std::vector<std::pair<uint16_t, uint16_t>>{{0x300, 3}}));
    EXPECT_EQ(views[0].expected, (std::vector<uint8_t>{0xA9, 0x01, 0x60}));
    EXPECT_EQ(views[1].entries, (std::vector<uint16_t>{0x310, 0x311}));
    EXPECT_EQ(views[1].segments, (std::vector<std::pair<uint16_t, uint16_t>>{{0x310, 2}}));
    EXPECT_EQ(views[0].image, views[1].image);  // one snapshot, one code image
    EXPECT_NE(views[0].hash, views[1].hash);
    // Only a view's own instructions are its entries.
    EXPECT_EQ(views[0].entry[0x310], 0);

    const std::string source = trans_ram_views_source(views, 0x8000);
    EXPECT_NE(source.find("const uint32_t cyc_native_ram_view_count = 2;"), std::string::npos);
    EXPECT_NE(source.find("cpu_begin_ram(0x0310)"), std::string::npos);
    EXPECT_EQ(source.find("0x0320"), std::string::npos);
}

TEST(TranslatorRamViews, InstructionsLeavingRamOrTouchingTheStackAreLeftOut) {
    struct row {
        std::string log;
        size_t views;
        int left_out;
        int bad;
    } rows[] = {
        // JMP at $07FF runs past CPU RAM into $0800.
        {snapshot("0400", "07FF", {{0x3FF, 0x4C}}), 0, 1, 0},
        // LDA abs at $00FE reaches $0100.
        {snapshot("0000", "00FE", {{0xFE, 0xAD}}), 0, 1, 0},
        // The disk system's RAM is RAM too.
        {snapshot("6000", "6000", {{0, 0x60}}), 1, 0, 0},
        // Not a chunk start, no data line, a short data line.
        {snapshot("0001", "0001", {}), 0, 0, 1},
        {"code 0000 00000000 1 0000\ninsn 0300 EA 1\n", 0, 0, 1},
        {"code 0000 00000000 1 0000\ndata 00\n", 0, 0, 1},
        // PCs outside the chunk are ignored.
        {snapshot("0400", "0300,0800", {}), 0, 0, 0},
    };
    for (const row &r : rows) {
        trans_ram_report report;
        EXPECT_EQ(trans_ram_views(r.log, &report).size(), r.views) << r.log.substr(0, 40);
        EXPECT_EQ(report.left_out, r.left_out) << r.log.substr(0, 40);
        EXPECT_EQ(report.bad_lines, r.bad) << r.log.substr(0, 40);
    }
    trans_ram_report none;
    EXPECT_NE(trans_ram_views_source(trans_ram_views("", &none), 0x8000).find("cyc_native_ram_view_count = 0;"),
              std::string::npos);
}

}  // namespace
