// Picture placement by aspect and scale, the widened picture, and the
// brightness and scanline pass.
#include <gtest/gtest.h>
#include <vector>
#include "app/present.h"

namespace {

TEST(Present, ScaleRoundsHalvesAwayFromZero)
{
    struct { int64_t a, b, c; int want; } cases[] = {
        {1, 1, 2, 1}, {3, 1, 2, 2}, {-1, 1, 2, -1}, {-3, 1, 2, -2}, {1, 1, 3, 0}, {2, 1, 3, 1},
        {1000, 15, 16, 938}, {700, 16, 15, 747}, {1280, 240, 426, 721}, {5, -1, 2, -3},
        {2000000000, 1100, 1100, 2000000000}};
    for (auto c : cases)
        EXPECT_EQ(scale_round(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Present, VideoDestinationTable)
{
    struct {
        int w, h, aspect, scale;
        video_rect dst, src;
    } cases[] = {
        // 4:3 fit in 1280x720: the whole picture in a 960-wide box.
        {1280, 720, 0, 0, {160, 0, 1120, 720}, {0, 0, 256, 240}},
        // Crop and fill: rows 24 to 216 of the picture.
        {1280, 720, 0, 2, {160, 0, 1120, 720}, {0, 24, 256, 216}},
        // 16:15 with integer scale: fitted 747x700 at (126, 0), k = 2.
        {1000, 700, 1, 1, {243, 110, 755, 590}, {0, 0, 256, 240}},
        // Integer scale on a box smaller than the picture keeps the fitted size.
        {200, 150, 0, 1, {0, 0, 200, 150}, {0, 0, 256, 240}},
        {300, 200, 1, 1, {43, 0, 256, 200}, {0, 0, 256, 240}},
        // A tall client: the box is still wider than the picture, rows are cut.
        {400, 1000, 0, 2, {0, 350, 400, 650}, {0, 24, 256, 216}},
        {400, 1000, 2, 2, {0, 387, 400, 612}, {0, 48, 256, 192}},
        // 16:15 has the picture's own shape: crop and fill keeps every column.
        {400, 1000, 1, 2, {0, 312, 400, 687}, {0, 0, 256, 240}},
        // 16:9 of the 256-wide picture fills a 16:9 client.
        {1280, 720, 2, 0, {0, 0, 1280, 720}, {0, 0, 256, 240}},
        // No area: an empty destination, the whole source.
        {0, 720, 0, 0, {0, 0, 0, 0}, {0, 0, 256, 240}},
        {1280, -5, 1, 2, {0, 0, 0, 0}, {0, 0, 256, 240}},
    };
    for (auto& c : cases) {
        video_rect d, s;
        video_destination(&d, c.w, c.h, c.aspect, c.scale, &s);
        EXPECT_EQ((std::vector<int>{d.left, d.top, d.right, d.bottom}),
                  (std::vector<int>{c.dst.left, c.dst.top, c.dst.right, c.dst.bottom}))
            << c.w << "x" << c.h << " aspect " << c.aspect << " scale " << c.scale;
        EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}),
                  (std::vector<int>{c.src.left, c.src.top, c.src.right, c.src.bottom}))
            << c.w << "x" << c.h << " aspect " << c.aspect << " scale " << c.scale;
    }
}

TEST(Present, WidePictureTable)
{
    struct { int w, h, scale; video_rect dst; } cases[] = {
        {1280, 720, 0, {1, 0, 1279, 720}},      // h = 721 exceeds 720: fitted by height
        {1280, 720, 2, {1, 0, 1279, 720}},      // crop and fill does not apply
        {1280, 720, 1, {1, 0, 1279, 720}},      // k = 3 gives the same 1278x720
        {1000, 700, 1, {74, 110, 926, 590}},    // k = 2: 852x480
        {1920, 1080, 1, {108, 60, 1812, 1020}}, // k = 4: 1704x960
        {400, 200, 1, {22, 0, 377, 200}},       // k = 0: the fitted 355x200 stays
    };
    for (auto& c : cases) {
        video_rect d;
        video_destination_wide(&d, c.w, c.h, c.scale);
        EXPECT_EQ((std::vector<int>{d.left, d.top, d.right, d.bottom}),
                  (std::vector<int>{c.dst.left, c.dst.top, c.dst.right, c.dst.bottom}))
            << c.w << "x" << c.h << " scale " << c.scale;
    }
}

TEST(Present, PicturePassRowsAndCaps)
{
    struct { int brightness, scanlines; uint32_t even, odd; } cases[] = {
        // 0x64 = 100 per channel, 0xC8 = 200.
        {100, 0, 0xFF64C800, 0xFF64C800},
        {100, 1, 0xFF64C800, 0xFF50A000},  // odd rows at 80 %
        {100, 2, 0xFF64C800, 0xFF376E00},  // 55 %
        {150, 2, 0xFF96FF00, 0xFF52A400},  // 150 % capped; odd rows at 82 %
        {50, 0, 0xFF326400, 0xFF326400},
        {125, 1, 0xFF7DFA00, 0xFF64C800},  // odd rows at 100 % (80 x 125 / 100)
    };
    for (auto& c : cases) {
        std::vector<uint32_t> px(3 * 4, 0x0064C800);  // alpha 0 in: opaque out
        picture_pass(px.data(), 3, 4, c.brightness, c.scanlines);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++)
                EXPECT_EQ(px[size_t(y * 3 + x)], y % 2 ? c.odd : c.even)
                    << "brightness " << c.brightness << " scanlines " << c.scanlines << " row " << y;
    }
}

}  // namespace
