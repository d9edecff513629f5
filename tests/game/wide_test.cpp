// The 16:9 view's data side: the ROM check and table copy, the camera of
// the picture and the rebuilt terrain pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/wide.h"
#include "tests/cart/cart_test_util.h"
#include "tests/game/game_image.h"
#include "tests/game/wide_fixture.h"

namespace {

class WideLoad : public cyc_game_image_test {
protected:
    // Table i as the image holds it: bank byte, pointer's low 13 bits.
    std::vector<uint8_t> table(const std::vector<uint8_t> &img, int i) const {
        const size_t bank = img[OXLO_ROM_BANKS_AT + i];
        const size_t pointer = (img[OXLO_ROM_POINTERS_AT + 1 + 2 * i] & 0x1F) * 256u + img[OXLO_ROM_POINTERS_AT + 2 * i];
        const uint8_t *at = img.data() + 16 + bank * 8192 + pointer;
        return std::vector<uint8_t>(at, at + 1024);
    }
    void set_pointer(std::vector<uint8_t> &img, int i, uint16_t pointer) const {
        img[OXLO_ROM_POINTERS_AT + 2 * i] = (uint8_t)pointer;
        img[OXLO_ROM_POINTERS_AT + 1 + 2 * i] = (uint8_t)(pointer >> 8);
    }
};

}  // namespace

// The build's identity against values taken here from the image with this
// test's own CRC-32 and the file offset written out, none of the build's code.
TEST_F(WideLoad, BuildTakesTheIdentityFromTheImage) {
    uint64_t id = 0;
    for (int i = 7; i >= 0; i--) id = id << 8 | image[0x3DC16 + i];
    EXPECT_EQ(id, 0x29E40B90771EC35Aull) << "the bytes game.s places there";
    EXPECT_EQ(oxlo_rom_id, id);
    EXPECT_EQ(oxlo_rom_crc32, test_crc32(image.data() + 16, image.size() - 16));
}

TEST_F(WideLoad, CopiesTheFifteenTables) {
    std::memset(oxlo_wide.layouts, 0, sizeof oxlo_wide.layouts);
    ASSERT_TRUE(oxlo_wide_load(image.data(), image.size()));
    EXPECT_TRUE(oxlo_wide.tables_ok);
    for (int i = 0; i < OXLO_TILESETS; i++) {
        const std::vector<uint8_t> want = table(image, i);
        EXPECT_EQ(std::memcmp(oxlo_wide.layouts[i], want.data(), 1024), 0) << "table " << i;
    }
    // The pointer's bits 13-15 are not part of the place.
    std::vector<uint8_t> img = image;
    set_pointer(img, 14, 0xFC00);
    EXPECT_TRUE(oxlo_wide_load(img.data(), img.size()));
    EXPECT_EQ(std::memcmp(oxlo_wide.layouts[14], table(image, 14).data(), 1024), 0);
}

TEST_F(WideLoad, RefusesOtherImages) {
    struct mutation {
        const char *what;
        size_t size;      // image size to pass
        size_t at;        // byte to set (past the end: none)
        uint8_t value;
        bool accepted;
    };
    const size_t none = SIZE_MAX;
    const size_t ptr = OXLO_ROM_POINTERS_AT;
    const mutation cases[] = {
        {"one byte short", OXLO_ROM_SIZE - 1, none, 0, false},
        {"one byte long", OXLO_ROM_SIZE + 1, none, 0, false},
        {"first identification byte", OXLO_ROM_SIZE, OXLO_ROM_ID_AT, 0x00, false},
        {"last identification byte", OXLO_ROM_SIZE, OXLO_ROM_ID_AT + 7, 0xFF, false},
        {"bank 32 in the first table", OXLO_ROM_SIZE, OXLO_ROM_BANKS_AT, 32, false},
        {"bank 255 in the last table", OXLO_ROM_SIZE, OXLO_ROM_BANKS_AT + 14, 255, false},
        {"bank 31", OXLO_ROM_SIZE, OXLO_ROM_BANKS_AT + 3, 31, true},
        {"pointer $1C01", OXLO_ROM_SIZE, ptr + 2 * 5, 0x01, false},  // high byte set below
        {"pointer $1C00", OXLO_ROM_SIZE, ptr + 2 * 5, 0x00, true},
        {"pointer $1D00", OXLO_ROM_SIZE, ptr + 2 * 6 + 1, 0x1D, false},
    };
    for (const mutation &m : cases) {
        std::vector<uint8_t> img = image;
        img.resize(std::max(m.size, img.size()), 0);
        if (m.at != none) img[m.at] = m.value;
        if (m.at == ptr + 2 * 5) img[ptr + 2 * 5 + 1] = 0x1C;
        ASSERT_TRUE(oxlo_wide_load(image.data(), image.size()));
        EXPECT_EQ(oxlo_wide_load(img.data(), m.size), m.accepted) << m.what;
        EXPECT_EQ(oxlo_wide.tables_ok, m.accepted) << m.what;
    }
    EXPECT_FALSE(oxlo_wide_load(nullptr, OXLO_ROM_SIZE));

    // A refusal part-way leaves the tables copied so far.
    std::memset(oxlo_wide.layouts, 0, sizeof oxlo_wide.layouts);
    std::vector<uint8_t> img = image;
    img[OXLO_ROM_BANKS_AT + 10] = 40;
    EXPECT_FALSE(oxlo_wide_load(img.data(), img.size()));
    EXPECT_FALSE(oxlo_wide.tables_ok);
    EXPECT_EQ(std::memcmp(oxlo_wide.layouts[9], table(image, 9).data(), 1024), 0);
    const std::vector<uint8_t> zero(1024, 0);
    EXPECT_EQ(std::memcmp(oxlo_wide.layouts[10], zero.data(), 1024), 0);
}

TEST(WideCamera, CorrectedByTheScrollOfLine8) {
    struct {
        uint8_t x_hi, x_lo, y_hi, y_lo;
        int scroll_x, scroll_y;
        int x, y;
    } const cases[] = {
        {1, 0x10, 0, 0, 0x108, 8, 264, 0},        // the picture is 8 pixels behind the RAM
        {0, 0x00, 0, 0, 0x000, 8, 0, 0},
        {0, 0x00, 0, 0, 0x000, 0, 0, -8},         // a picture 8 lines higher
        {2, 0xFE, 0, 0, 0x102, 8, 770, 0},        // scroll ahead across a 256 boundary
        {0, 0x05, 0, 0, 0x1FD, 8, -3, 0},         // scroll behind across 0
        {3, 0x80, 0, 0, 0x180 + 127, 8, 0x380 + 127, 0},
        {3, 0x80, 0, 0, 0x180 - 128, 8, 0x380 - 128, 0},
        {0, 0, 1, 100, 0, 348, 0, 340},           // second nametable row
        {0, 0, 2, 0, 0, 8, 0, 480},               // the congruent line nearest the RAM camera
        {0, 0, 0, 230, 0, 8, 0, 0},
        {0, 0, 0, 10, 0, 478, 0, -10},
    };
    for (const auto &c : cases) {
        uint8_t ram[2048] = {};
        ram[OXLO_CAM_X_HI] = c.x_hi;
        ram[OXLO_CAM_X_LO] = c.x_lo;
        ram[OXLO_CAM_Y_HI] = c.y_hi;
        ram[OXLO_CAM_Y_LO] = c.y_lo;
        wide_set_line8(c.scroll_x, c.scroll_y);
        int x = 0, y = 0;
        oxlo_wide_frame_camera(ram, &x, &y);
        EXPECT_EQ(x, c.x) << int(c.x_hi) << ":" << int(c.x_lo) << " scroll " << c.scroll_x;
        EXPECT_EQ(y, c.y) << int(c.y_hi) << ":" << int(c.y_lo) << " scroll " << c.scroll_y;
    }
}

TEST(WideTerrain, PixelsOfTheCapturedLevel) {
    std::memset(&oxlo_wide, 0, sizeof oxlo_wide);
    for (int e = 0; e < 32; e++) oxlo_wide.colors[e] = wide_entry_colour(e);
    oxlo_wide.ram[OXLO_TILESET] = 2;
    // Block $C5 at screen 1, row 3, column 5: level x 336..351, y 48..63.
    oxlo_wide.blocks[432 + 3 * 16 + 5] = 0xC5;
    for (int q = 0; q < 4; q++) oxlo_wide.layouts[2][q * 256 + 0xC5] = (uint8_t)(10 + q);
    // Upper-left tile: row 2 holds values 0, 1, 2, 3 repeated; the other
    // quadrants are all 1, 2 and 3.
    oxlo_wide.chr[10 * 16 + 2] = 0x55;
    oxlo_wide.chr[10 * 16 + 2 + 8] = 0x33;
    for (int r = 0; r < 8; r++) {
        oxlo_wide.chr[11 * 16 + r] = 0xFF;
        oxlo_wide.chr[12 * 16 + r + 8] = 0xFF;
        oxlo_wide.chr[13 * 16 + r] = oxlo_wide.chr[13 * 16 + r + 8] = 0xFF;
    }
    struct {
        int x, y, entry;
    } const cases[] = {
        {336, 50, 0}, {337, 50, 13}, {338, 50, 14}, {339, 50, 15}, {343, 50, 15},  // upper-left, row 2
        {337, 51, 0},                                                          // row 3 is empty
        {336, 56, 13}, {344, 48, 14}, {351, 63, 15},                           // the other quadrants
        {352, 50, 0},                                                          // the next block is 0
        {0, 432, 0}, {-1, 0, 0}, {0, -1, 0}, {15 * 256 + 5, 50, 0},            // outside the map
    };
    for (const auto &c : cases)
        EXPECT_EQ(oxlo_wide_terrain_argb(c.x, c.y), wide_entry_colour(c.entry)) << c.x << "," << c.y;

    // Screen 14 still reads the map; a tileset beyond the 15 tables reads
    // nothing.
    oxlo_wide.blocks[14 * 432 + 5] = 0xC5;
    EXPECT_EQ(oxlo_wide_terrain_argb(14 * 256 + 80 + 3, 2), wide_entry_colour(15));
    oxlo_wide.ram[OXLO_TILESET] = 15;
    EXPECT_EQ(oxlo_wide_terrain_argb(14 * 256 + 80 + 3, 2), wide_entry_colour(0));
    oxlo_wide.ram[OXLO_TILESET] = 255;
    EXPECT_EQ(oxlo_wide_terrain_argb(339, 50), wide_entry_colour(0));
}
