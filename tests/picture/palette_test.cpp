#include "runtime/picture/palette.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

uint32_t crc32_le(const uint32_t* words, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t w = 0; w < count; w++) {
        for (int k = 0; k < 4; k++) {
            crc ^= (words[w] >> (8 * k)) & 0xFF;
            for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

class Palette : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hw_palette_init(); }
};

// The whole table, each entry stored little-endian: any difference in one
// rounding step on any target changes it.
TEST_F(Palette, TableCrcIsFixedOnEveryTarget) {
    EXPECT_EQ(crc32_le(hw_palette_argb, 512), 0x7ECC66A6u);
}

TEST_F(Palette, AnchorEntries) {
    struct Anchor {
        unsigned index;
        uint32_t argb;
    };
    static const Anchor anchors[] = {
        {0x00, 0xFF666666}, {0x10, 0xFFAEAEAE}, {0x20, 0xFFFFFFFF}, {0x30, 0xFFFFFFFF},
        {0x3D, 0xFFB6B6B6}, {0x01, 0xFF0020B9}, {0x12, 0xFF572BFF}, {0x16, 0xFFC63500},
        {0x1A, 0xFF00A600}, {0x21, 0xFF66A1FF}, {0x2C, 0xFF36C9FF},
        // With emphasis.
        {0x40, 0xFF6C442D}, {0x56, 0xFFC92500}, {0xA1, 0xFF249EFF}, {0x130, 0xFFD3BDFF},
        {0x1C0, 0xFF353535}, {0x1F0, 0xFFA7A7A7},
    };
    for (const Anchor& a : anchors)
        EXPECT_EQ(hw_palette_argb[a.index], a.argb) << "entry $" << std::hex << a.index;
}

TEST_F(Palette, EveryEntryIsOpaque) {
    for (unsigned i = 0; i < 512; i++) EXPECT_EQ(hw_palette_argb[i] >> 24, 0xFFu) << i;
}

// Without emphasis, hues 13-15 carry a constant level at or below black.
TEST_F(Palette, BlackColumnsWithoutEmphasis) {
    for (unsigned i = 0; i < 64; i++) {
        const unsigned hue = i & 15;
        if (hue == 14 || hue == 15 || i == 0x0D || i == 0x1D) {
            EXPECT_EQ(hw_palette_argb[i], 0xFF000000u) << "entry $" << std::hex << i;
        }
    }
}

static bool neutral(uint32_t argb) {
    return ((argb >> 16) & 0xFF) == ((argb >> 8) & 0xFF) && ((argb >> 8) & 0xFF) == (argb & 0xFF);
}

// Hue 0 and hue 13 have no subcarrier, so they decode to greys; the all-
// emphasis versions of hue 0 attenuate every sample alike and stay grey.
TEST_F(Palette, ConstantSignalColumnsAreGrey) {
    for (unsigned row = 0; row < 4; row++) {
        EXPECT_TRUE(neutral(hw_palette_argb[row << 4])) << row;
        EXPECT_TRUE(neutral(hw_palette_argb[(row << 4) | 0x0D])) << row;
        EXPECT_TRUE(neutral(hw_palette_argb[0x1C0 | (row << 4)])) << row;
        EXPECT_LT(hw_palette_argb[0x1C0 | (row << 4)] & 0xFF, hw_palette_argb[row << 4] & 0xFF)
            << row;
    }
    EXPECT_GT(hw_palette_argb[0x10] & 0xFF, hw_palette_argb[0x00] & 0xFF);
}

// A single emphasis bit dims the two channels it does not name: red
// emphasis on the grey $00 keeps red above green and blue.
TEST_F(Palette, SingleEmphasisTintsGrey) {
    const uint32_t red = hw_palette_argb[0x40], green = hw_palette_argb[0x80],
                   blue = hw_palette_argb[0x100];
    auto r = [](uint32_t c) { return (c >> 16) & 0xFF; };
    auto g = [](uint32_t c) { return (c >> 8) & 0xFF; };
    auto b = [](uint32_t c) { return c & 0xFF; };
    EXPECT_GT(r(red), g(red));
    EXPECT_GT(r(red), b(red));
    EXPECT_GT(g(green), r(green));
    EXPECT_GT(g(green), b(green));
    EXPECT_GT(b(blue), r(blue));
    EXPECT_GT(b(blue), g(blue));
}

TEST_F(Palette, InitIsRepeatable) {
    const uint32_t before = crc32_le(hw_palette_argb, 512);
    hw_palette_init();
    EXPECT_EQ(crc32_le(hw_palette_argb, 512), before);
}

}  // namespace
