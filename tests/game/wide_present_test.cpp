// The 426x240 presenter on captured scenes set up by the test: the centred
// fallback, the native picture's place, terrain around it, edge sprites
// with the console's limits and flips, the off-screen objects' layers and
// the centred status bar. Each scene is also pinned by a hash of the whole
// picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/enemies.h"
#include "game/wide.h"
#include "runtime/picture/ppu.h"
#include "tests/game/game_image.h"
#include "tests/game/wide_fixture.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
constexpr int W = OXLO_WIDE_W;

class WidePresent : public ::testing::Test {
protected:
    std::vector<uint32_t> frame = std::vector<uint32_t>(256 * 240);
    void SetUp() override { wide_fill_frame(frame.data()); }

    const uint32_t *present() { return oxlo_wide_present(frame.data()); }

    // Status bar rows: the native rows at columns 85..340, black around.
    void expect_status_bar(const uint32_t *p) {
        for (int row = 192; row < 240; row++)
            for (int c = 0; c < W; c++) {
                const bool native = c >= 85 && c < 341;
                ASSERT_EQ(p[row * W + c], native ? frame[row * 256 + c - 85] : BLACK) << row << "," << c;
            }
    }
    void expect_fallback(const uint32_t *p) {
        EXPECT_FALSE(oxlo_wide_active());
        EXPECT_EQ(oxlo_wide_origin(), 85);
        for (int row = 0; row < 192; row++)
            for (int c = 0; c < W; c++) {
                const bool native = c >= 85 && c < 341;
                ASSERT_EQ(p[row * W + c], native ? frame[row * 256 + c - 85] : BLACK) << row << "," << c;
            }
        expect_status_bar(p);
    }
    // The playfield with no sprite drawn: the native centre pasted at
    // origin + 16, the terrain of the level window everywhere else.
    void expect_playfield(const uint32_t *p, int origin, int left, int top) {
        EXPECT_TRUE(oxlo_wide_active());
        EXPECT_EQ(oxlo_wide_origin(), origin);
        for (int row = 0; row < 192; row++)
            for (int c = 0; c < W; c++) {
                const bool centre = c >= origin + 16 && c < origin + 240;
                const uint32_t want = centre ? frame[row * 256 + c - origin]
                                             : oxlo_wide_terrain_argb(left + c, top + row);
                ASSERT_EQ(p[row * W + c], want) << row << "," << c;
            }
        expect_status_bar(p);
    }
};

}  // namespace

TEST_F(WidePresent, FallsBackToTheCentredPicture) {
    struct {
        const char *what;
        void (*spoil)();
    } const cases[] = {
        {"not a level: width 0", [] { oxlo_wide.ram[OXLO_LEVEL_W] = 0; }},
        {"not a level: width 15", [] { oxlo_wide.ram[OXLO_LEVEL_W] = 15; }},
        {"not a level: tileset 7", [] { oxlo_wide.ram[OXLO_TILESET] = 7; }},
        {"not a level: $0100", [] { oxlo_wide.ram[0x0100] = 0; }},
        {"no tables", [] { oxlo_wide.tables_ok = false; }},
        {"no capture", [] { oxlo_wide.captured = false; }},
        {"line 8 without background", [] { hw_frame_lines[8].mask = 0x16; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wide_set_scene(1000, 10);
        c.spoil();
        const uint32_t *p = present();
        expect_fallback(p);
        EXPECT_EQ(cyc_wide_picture_hash(p), 0x014F670B3AC5B745ull);
    }
    // A reset forgets the capture until the next one.
    wide_set_scene(1000, 10);
    present();
    EXPECT_TRUE(oxlo_wide_active());
    oxlo_wide_reset();
    expect_fallback(present());
}

TEST_F(WidePresent, PlacesTheNativePictureInTheLevelWindow) {
    struct {
        int camera, screens;
        int scroll_y;
        int origin, left, top;  // origin -1: the fallback
        uint64_t hash;
    } const cases[] = {
        {0, 10, 8, 0, 0, 0, 0x413204DC9E2E4B5Aull},              // the level's start: the level to the right up to x 425
        {40, 10, 8, 40, 0, 0, 0x6148E6149ABB02D3ull},
        {100, 10, 8, 85, 15, 0, 0x494140FB3212C223ull},
        {2304, 10, 8, 85, 2219, 0, 0x442D9532E41CE52Eull},       // the last screen: 85 pixels beyond the level
        {2600, 10, 8, -1, 0, 0, 0x014F670B3AC5B745ull},          // left capped at 2390: origin 210
        {1000, 10, 0, 85, 915, -8, 0xB30B71DC56F880B3ull},       // a picture 8 lines higher: lines above the map
        {1100, 4, 8, -1, 0, 0, 0x014F670B3AC5B745ull},           // left capped at 854 in a 4-screen level: origin 246
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.camera);
        wide_set_scene(c.camera, c.screens);
        wide_set_line8(c.camera & 511, c.scroll_y);
        const uint32_t *p = present();
        if (c.origin < 0)
            expect_fallback(p);
        else
            expect_playfield(p, c.origin, c.left, c.top);
        EXPECT_EQ(cyc_wide_picture_hash(p), c.hash);
    }

    // A camera the scroll puts left of the level (origin -6).
    wide_set_scene(0, 10);
    wide_set_line8(0x1FA, 8);
    expect_fallback(present());

    // Lines below the map are the backdrop, opaque nowhere.
    wide_set_scene(1000, 10);
    oxlo_wide.ram[OXLO_CAM_Y_HI] = 1;
    oxlo_wide.ram[OXLO_CAM_Y_LO] = 100;
    wide_set_line8(1000 & 511, 348);
    const uint32_t *p = present();
    expect_playfield(p, 85, 915, 340);
    EXPECT_EQ(p[100 * W + 0], oxlo_wide.colors[0]);
}

namespace {

void sprite(uint8_t *oam, int n, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x) {
    oam[n * 4] = y;
    oam[n * 4 + 1] = tile;
    oam[n * 4 + 2] = attr;
    oam[n * 4 + 3] = x;
}

// 8x16 sprite tiles in the captured pattern bytes: $01 solid value 3; $03
// a diagonal of value 1 in its upper half and of value 2 in its lower half.
void set_sprite_tiles() {
    std::memset(oxlo_wide.chr + 0x1000, 0xFF, 32);
    std::memset(oxlo_wide.chr + 0x1020, 0, 32);
    for (int r = 0; r < 8; r++) {
        oxlo_wide.chr[0x1020 + r] = (uint8_t)(0x80 >> r);
        oxlo_wide.chr[0x1030 + 8 + r] = (uint8_t)(0x01 << r);
    }
}

// The pixel (row r, column j) of sprite tile $03 with the given flips.
int diagonal_value(int r, int j, uint8_t attr) {
    const int p = (attr & 0x80) ? 15 - r : r;
    const int col = (attr & 0x40) ? 7 - j : j;
    if (p < 8) return col == p ? 1 : 0;
    return col == 7 - (p - 8) ? 2 : 0;
}

}  // namespace

TEST_F(WidePresent, EdgeSprites) {
    wide_set_scene(1000, 10);  // origin 85, level window from 915
    const int o = 85, left = 915;
    set_sprite_tiles();
    uint8_t *oam = oxlo_wide.oam;
    const uint8_t flips[3] = {0x00, 0x40, 0x80};
    for (int k = 0; k < 3; k++) sprite(oam, k, (uint8_t)(19 + 20 * k), 0x03, flips[k], 240);
    sprite(oam, 3, 99, 0x01, 0, 100);    // in the native centre: never redrawn
    sprite(oam, 4, 99, 0x01, 1, 236);    // reaches native column 240 from 236
    sprite(oam, 5, 99, 0x03, 0xC2, 5);   // left edge, both flips
    for (int k = 6; k < 14; k++) sprite(oam, k, 129, 0x01, 0, 100);  // eight on lines 130..145
    sprite(oam, 14, 129, 0x01, 0, 248);  // the ninth: loses those lines
    sprite(oam, 15, 139, 0x01, 2, 8);    // tenth on 140..145, drawn below them
    sprite(oam, 16, 169, 0x01, 0x20, 244);  // behind the background
    sprite(oam, 17, 169, 0x01, 0x01, 244);  // under the one in front of it
    hw_frame_lines[188].mask = 0x0E;     // a line without sprites
    sprite(oam, 18, 175, 0x01, 3, 252);
    sprite(oam, 19, 191, 0x01, 3, 250);  // starts below the playfield
    const uint32_t *p = present();
    ASSERT_TRUE(oxlo_wide_active());
    auto at = [&](int line, int column) { return p[line * W + column]; };
    auto terrain = [&](int line, int column) { return oxlo_wide_terrain_argb(left + column, line); };
    auto colour = [&](int palette, int value) { return oxlo_wide.colors[16 + palette * 4 + value]; };

    for (int k = 0; k < 3; k++)
        for (int r = 0; r < 16; r++)
            for (int j = 0; j < 8; j++) {
                const int line = 20 + 20 * k + r, column = o + 240 + j;
                const int v = diagonal_value(r, j, flips[k]);
                EXPECT_EQ(at(line, column), v ? colour(0, v) : terrain(line, column)) << k << ":" << r << "," << j;
            }
    for (int j = 0; j < 8; j++) {
        EXPECT_EQ(at(100, o + 100 + j), frame[100 * 256 + 100 + j]);
        EXPECT_EQ(at(100, o + 236 + j), j < 4 ? frame[100 * 256 + 236 + j] : colour(1, 3)) << j;
    }
    for (int r = 0; r < 16; r++)
        for (int j = 0; j < 8; j++) {
            const int v = diagonal_value(r, j, 0xC0);
            EXPECT_EQ(at(100 + r, o + 5 + j), v ? colour(2, v) : terrain(100 + r, o + 5 + j)) << r << "," << j;
        }
    for (int line = 130; line < 160; line++) {
        EXPECT_EQ(at(line, o + 248), terrain(line, o + 248)) << line;
        EXPECT_EQ(at(line, o + 8), line >= 146 && line <= 155 ? colour(2, 3) : terrain(line, o + 8)) << line;
    }
    int hidden = 0;
    for (int line = 170; line < 186; line++)
        for (int j = 0; j < 8; j++) {
            const int column = o + 244 + j;
            const bool opaque = terrain(line, column) != oxlo_wide.colors[0];
            hidden += opaque;
            EXPECT_EQ(at(line, column), opaque ? terrain(line, column) : colour(0, 3)) << line << "," << j;
        }
    EXPECT_GT(hidden, 10);  // the scene really has terrain in front
    for (int line = 176; line < 192; line++)
        EXPECT_EQ(at(line, o + 252), line == 188 ? terrain(line, o + 252) : colour(3, 3)) << line;
    EXPECT_EQ(cyc_wide_picture_hash(p), 0xE5557076BDE611A5ull);
}

TEST_F(WidePresent, ObjectLayers) {
    wide_set_scene(0, 10);  // origin 0, level window from 0
    set_sprite_tiles();
    oxlo_enemies_layer *layers = oxlo_enemies_layers();
    auto colour = [&](int palette, int value) { return oxlo_wide.colors[16 + palette * 4 + value]; };
    auto terrain = [&](int line, int column) { return oxlo_wide_terrain_argb(column, line); };

    // Starting at line -7: only its last nine rows are drawn.
    layers[2].has_sprites = true;
    layers[2].camera_x = 300;
    layers[2].dx = 2;
    layers[2].dy = -8;
    std::memset(layers[2].sprites, 0xF8, 256);
    sprite(layers[2].sprites, 0, 0, 0x01, 0, 10);
    // A sprite in the native centre is not drawn; one beside it is.
    layers[5].has_sprites = true;
    layers[5].camera_x = 50;
    std::memset(layers[5].sprites, 0xF8, 256);
    sprite(layers[5].sprites, 0, 59, 0x01, 1, 50);
    sprite(layers[5].sprites, 1, 59, 0x01, 1, 200);
    // Two layers' sprite 0 at one place: the lower layer wins.
    for (int n : {3, 4}) {
        layers[n].has_sprites = true;
        layers[n].camera_x = 380;
        std::memset(layers[n].sprites, 0xF8, 256);
        sprite(layers[n].sprites, 0, 29, 0x01, (uint8_t)(n - 2), 0);
    }
    // Ten sprites on one line, no limit; the last ones leave the canvas.
    layers[6].has_sprites = true;
    layers[6].camera_x = 260;
    std::memset(layers[6].sprites, 0xF8, 256);
    for (int k = 0; k < 10; k++) sprite(layers[6].sprites, k, 99, 0x01, 3, (uint8_t)(k * 16));
    // A layer without sprites is ignored.
    layers[7].has_sprites = false;
    sprite(layers[7].sprites, 0, 99, 0x01, 0, 0);

    const uint32_t *p = present();
    ASSERT_TRUE(oxlo_wide_active());
    auto at = [&](int line, int column) { return p[line * W + column]; };
    for (int line = 0; line < 12; line++)
        EXPECT_EQ(at(line, 312), line <= 8 ? colour(0, 3) : terrain(line, 312)) << line;
    EXPECT_EQ(at(60, 100), frame[60 * 256 + 100]);
    EXPECT_EQ(at(60, 250), colour(1, 3));
    EXPECT_EQ(at(30, 380), colour(1, 3));
    for (int k = 0; k < 10; k++) {
        const int column = 260 + k * 16;
        if (column < W) {
            EXPECT_EQ(at(100, column), colour(3, 3)) << k;
        }
    }
    EXPECT_EQ(at(100, 0), terrain(100, 0));
    EXPECT_EQ(cyc_wide_picture_hash(p), 0x25329D875BBB3EA9ull);

    // An edge sprite claims its pixels before the layers.
    oxlo_wide.oam[0] = 29;
    oxlo_wide.oam[1] = 0x01;
    oxlo_wide.oam[2] = 0x02;
    oxlo_wide.oam[3] = 250;
    layers[3].camera_x = layers[4].camera_x = 250;
    p = present();
    EXPECT_EQ(p[30 * W + 250], colour(2, 3));
    std::memset(layers, 0, sizeof(oxlo_enemies_layer) * OXLO_ENEMY_SLOTS);
}
