// Presentation interface: per-line facts, memories read through the
// cartridge's slots, tile and sprite drawing, and the presenter of wide
// canvases, on records set up by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/core/machine.h"
#include "runtime/picture/palette.h"
#include "runtime/picture/ppu.h"
#include "runtime/picture/render.h"
#include "runtime/picture/video.h"
#include "runtime/services/ring.h"
#include "tests/cart/boards_fixture.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;

void set_line(int line, uint16_t v, uint8_t fine_x, uint8_t ctrl, uint8_t mask) {
    hw_frame_lines[line] = {v, fine_x, ctrl, mask, 0};
}

void set_all_lines(uint8_t ctrl, uint8_t mask) {
    for (int l = 0; l < 240; l++) set_line(l, 0, 0, ctrl, mask);
}

// A palette where entry e holds colour e + 1 (entry 0 colour $0F).
void set_palette() {
    hw_palette_init();
    for (int e = 0; e < 32; e++) ppu.palette[e] = (uint8_t)(e == 0 ? 0x0F : e + 1);
}

uint32_t argb(uint8_t colour, int emphasis = 0) { return hw_palette_argb[emphasis * 64 + colour]; }

}  // namespace

TEST(RenderLines, ScrollAndControlFacts) {
    struct {
        uint16_t v;
        uint8_t fine_x;
        int scroll_x, scroll_y;
    } const cases[] = {
        {0x0000, 0, 496, 0},           // two tiles fetched ahead of coarse X 0
        {0x0002, 0, 0, 0},             // coarse X 2
        {0x0402, 5, 256 + 5, 0},       // right nametable, fine X
        {0x001F, 7, 29 * 8 + 7, 0},
        {0x0401, 3, 33 * 8 - 16 + 3, 0},
        {0x7BA0, 0, 496, 240 + 29 * 8 + 7},         // bottom nametable, coarse Y 29, fine Y 7
        {0x3060, 0, 496, 3 * 8 + 3},
    };
    for (const auto &c : cases) {
        set_line(100, c.v, c.fine_x, 0, 0);
        EXPECT_EQ(cyc_render_line_scroll_x(100), c.scroll_x) << std::hex << c.v;
        EXPECT_EQ(cyc_render_line_scroll_y(100), c.scroll_y) << std::hex << c.v;
    }

    set_line(0, 0x0002, 1, 0x08, 0x1E);
    set_line(239, 0x0004, 2, 0x30, 0xE8);
    // Lines outside 0..239 take the nearest visible line's facts.
    EXPECT_EQ(cyc_render_line_scroll_x(-5), 1);
    EXPECT_EQ(cyc_render_line_sprite_table(-5), 0x1000);
    EXPECT_EQ(cyc_render_line_bg_table(-5), 0);
    EXPECT_FALSE(cyc_render_line_sprite16(-5));
    EXPECT_EQ(cyc_render_line_mask(-5), 0x1E);
    EXPECT_EQ(cyc_render_line_scroll_x(300), 4 * 8 - 16 + 2);
    EXPECT_EQ(cyc_render_line_sprite_table(300), 0);
    EXPECT_EQ(cyc_render_line_bg_table(300), 0x1000);
    EXPECT_TRUE(cyc_render_line_sprite16(300));
    EXPECT_EQ(cyc_render_line_mask(300), 0xE8);
}

// Pattern bytes come from where the picture unit reads them for each kind
// of slot. The fixture's CHR ROM holds its 1 KB page number in every byte.
TEST(RenderMemories, PatternBytesFollowTheSlots) {
    board_cart cart;

    // CHR ROM through the slot map; addresses wrap at $2000.
    cart.load({4, 0, 0, 32, 64, 0, 8, 0});
    board_write(0x8000, 0x02);  // R2 (1 KB at $1000) = page 9
    board_write(0x8001, 9);
    EXPECT_EQ(cyc_render_chr(0x1000), 9);
    EXPECT_EQ(cyc_render_chr(0x3000), 9);

    // A slot that maps nametable RAM reads it.
    ppu.ciram[0x400 | 0x123] = 0xA7;
    hw_cart.chr_ciram_mask = 1u << 5;
    hw_cart.chr_off[5] = 0x400;
    EXPECT_EQ(cyc_render_chr(0x1523), 0xA7);
    hw_cart.chr_ciram_mask = 0;

    // CHR ROM read past its size (a restored bank map) gives 0.
    hw_cart.chr_off[0] = 70 * 1024;
    EXPECT_EQ(cyc_render_chr(0x0010), 0);

    // Board 119: bank bit 6 maps the 8 KB CHR RAM beside the CHR ROM.
    cart.load({119, 0, 0, 32, 64, 8, 8, 0});
    size_t ram_size = 0;
    uint8_t *ram = cyc_chr_ram(&ram_size);
    ASSERT_EQ(ram_size, 8192u);
    for (size_t i = 0; i < ram_size; i++) ram[i] = (uint8_t)(0x80 | (i >> 10));
    board_write(0x8000, 0x00);  // R0 (2 KB at $0000) = RAM page 2
    board_write(0x8001, 0x42);
    board_write(0x8000, 0x05);  // R5 (1 KB at $1C00) = ROM page 7
    board_write(0x8001, 0x07);
    EXPECT_EQ(cyc_render_chr(0x0000), 0x82);
    EXPECT_EQ(cyc_render_chr(0x07FF), 0x83);
    EXPECT_EQ(cyc_render_chr(0x1C00), 7);

    // Board 77: 2 KB of CHR ROM at $0000, CHR RAM at $0800-$1FFF.
    cart.load({77, 0, 0, 128, 32, 8, 0, 0});
    ram = cyc_chr_ram(&ram_size);
    ASSERT_EQ(ram_size, 8192u);
    ram[0] = 0x5C;
    ram[0x17FF] = 0x6D;
    EXPECT_EQ(cyc_render_chr(0x0000), 0);
    EXPECT_EQ(cyc_render_chr(0x0800), 0x5C);
    EXPECT_EQ(cyc_render_chr(0x1FFF), 0x6D);

    // CHR RAM alone wraps at its size.
    cart.load({0, 0, 0, 32, 0, 8, 0, 0});
    ram = cyc_chr_ram(&ram_size);
    ram[0x0123] = 0x3E;
    hw_cart.chr_off[0] = 0x2000;
    EXPECT_EQ(cyc_render_chr(0x0123), 0x3E);

    // Board 185 with its CHR switched off reads what the bus floats.
    cart.load({185, 0, 1, 32, 8, 0, 0, 0});
    hw_cart.header.submapper = 4;
    hw_cart.latch = 1;
    EXPECT_EQ(cyc_render_chr(0x0456), 0x57);
    hw_cart.latch = 0;
    EXPECT_EQ(cyc_render_chr(0x0456), 1);

    // A read is not a fetch: the latch boards see nothing.
    cart.load({9, 0, 0, 128, 128, 0, 0, 0});
    cyc_render_chr(0x0FD8);
    EXPECT_EQ(hw_cart.pattern_pending, 0);

    // No CHR buffer: 0.
    std::memset(&hw_cart, 0, sizeof hw_cart);
    EXPECT_EQ(cyc_render_chr(0x0456), 0);
}

TEST(RenderMemories, NametablesPaletteAndColours) {
    board_cart cart;
    cart.load({0, 0, 0, 32, 8, 0, 0, 0});
    for (int i = 0; i < 4096; i++) ppu.ciram[i] = (uint8_t)(i >> 10);
    struct {
        uint8_t mirroring, four_screen;
        uint8_t page[4];  // CIRAM page of $2000, $2400, $2800, $2C00
    } const cases[] = {
        {0, 0, {0, 0, 1, 1}}, {1, 0, {0, 1, 0, 1}}, {2, 0, {0, 0, 0, 0}}, {3, 0, {1, 1, 1, 1}}, {1, 1, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        hw_cart.mirroring = c.mirroring;
        hw_cart.header.four_screen = c.four_screen;
        for (int n = 0; n < 4; n++) {
            EXPECT_EQ(cyc_render_nametable((uint16_t)(0x2000 + n * 0x400 + 0x3FF)), c.page[n])
                << int(c.mirroring) << " " << n;
            EXPECT_EQ(cyc_render_nametable((uint16_t)(0x3000 + n * 0x400)), c.page[n]);  // the $3000 mirror
        }
    }

    set_palette();
    ppu.palette[5] = 0xFF;
    EXPECT_EQ(cyc_render_palette(5), 0x3F);
    EXPECT_EQ(cyc_render_palette(5 + 32), 0x3F);
    EXPECT_EQ(cyc_render_palette(17), 18);
    // Entries 16, 20, 24 and 28 are the mirrors of 0, 4, 8 and 12.
    ppu.palette[16] = 0x2A;
    EXPECT_EQ(cyc_render_palette(16), 0x0F);
    EXPECT_EQ(cyc_render_palette(28), 13);
    // Every colour takes the emphasis of line 239.
    set_all_lines(0, 0);
    set_line(239, 0, 0, 0, 0xA0);
    EXPECT_EQ(cyc_render_color(3), argb(4, 5));
    EXPECT_EQ(cyc_render_color(0), argb(0x0F, 5));
}

namespace {

// A cartridge whose CHR RAM holds test patterns: tile t's low plane row r
// is lo[t][r], high plane hi[t][r].
struct pattern_cart {
    board_cart cart;
    uint8_t *chr = nullptr;
    pattern_cart() {
        cart.load({0, 0, 0, 32, 0, 8, 0, 0});
        size_t size = 0;
        chr = cyc_chr_ram(&size);
        std::memset(chr, 0, size);
    }
    // Tile t: pixel (row r, column c) has value values[r][c] ('0'-'3').
    void tile(int t, const char *const rows[8]) {
        for (int r = 0; r < 8; r++) {
            uint8_t lo = 0, hi = 0;
            for (int c = 0; c < 8; c++) {
                const int v = rows[r][c] - '0';
                lo |= (uint8_t)((v & 1) << (7 - c));
                hi |= (uint8_t)(((v >> 1) & 1) << (7 - c));
            }
            chr[t * 16 + r] = lo;
            chr[t * 16 + r + 8] = hi;
        }
    }
};

const char *const ARROW[8] = {"12300000", "01230000", "00123000", "00012300",
                              "00001230", "00000123", "00000012", "00000001"};

}  // namespace

TEST(RenderDrawing, TileClipsFlipsAndMasks) {
    pattern_cart pc;
    pc.tile(1, ARROW);
    set_palette();
    set_all_lines(0, 0);
    const int w = 16, h = 16;
    std::vector<uint32_t> canvas(w * h, 0);

    // At x = -3 only pattern columns 3..7 reach the canvas.
    cyc_render_tile(canvas.data(), w, h, -3, 0, 16, 1, 0, nullptr, nullptr);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < w; c++) {
            const int pc_col = c + 3;
            const int value = pc_col < 8 ? ARROW[r][pc_col] - '0' : 0;
            EXPECT_EQ(canvas[r * w + c], value ? cyc_render_color(4 + value) : 0u) << r << "," << c;
        }

    // Both flips; rows below the canvas are skipped; the mask and claimed
    // maps.
    std::fill(canvas.begin(), canvas.end(), 0);
    std::vector<uint8_t> mask(w * h, 0), claimed(w * h, 0);
    mask[(10 + 2) * w + 2 + 2] = 1;  // hides an opaque pixel
    cyc_render_tile(canvas.data(), w, h, 2, 10, 16, 2, 3 | 4, mask.data(), claimed.data());
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            const int y = 10 + r, x = 2 + c;
            if (y >= h) continue;
            const int value = ARROW[7 - r][7 - c] - '0';
            const bool hidden = mask[y * w + x] != 0;
            EXPECT_EQ(canvas[y * w + x], value && !hidden ? cyc_render_color(8 + value) : 0u) << r << "," << c;
            EXPECT_EQ(claimed[y * w + x], value && !hidden ? 1 : 0);
        }
}

TEST(RenderDrawing, SpritesAsDisplayed) {
    pattern_cart pc;
    pc.tile(1, ARROW);
    const char *const solid[8] = {"33333333", "33333333", "33333333", "33333333",
                                  "33333333", "33333333", "33333333", "33333333"};
    pc.tile(0x101, solid);  // 8x8 sprite tile 1 of the $1000 table
    set_palette();
    set_all_lines(0x08, 0x18);  // sprites from $1000, left 8 pixels hidden
    uint8_t *oam = cyc_render_oam();
    ASSERT_EQ(oam, ppu.oam);
    std::memset(oam, 0xFF, 256);
    const int w = 40, h = 240;
    std::vector<uint32_t> canvas(w * h, 0);
    auto clear = [&] { std::fill(canvas.begin(), canvas.end(), 0); };
    auto sprite = [&](int n, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x) {
        oam[n * 4] = y;
        oam[n * 4 + 1] = tile;
        oam[n * 4 + 2] = attr;
        oam[n * 4 + 3] = x;
    };
    const uint32_t red = cyc_render_color(16 + 4 + 3);  // sub-palette 1, value 3

    // y = 239 is never shown; y = 238 shows its first row on line 239.
    sprite(0, 239, 1, 1, 20);
    sprite(1, 238, 1, 1, 30);
    cyc_render_sprites(canvas.data(), w, h, 0, nullptr, nullptr, nullptr);
    for (int c = 20; c < 28; c++) EXPECT_EQ(canvas[239 * w + c], 0u);
    EXPECT_EQ(canvas[239 * w + 30], red);
    EXPECT_EQ(canvas[238 * w + 30], 0u);

    // x = 4 on lines hiding the left 8 pixels loses columns 0..3 (canvas
    // columns 10..13 at offset 10) unless a filter moved it.
    std::memset(oam, 0xFF, 256);
    clear();
    sprite(0, 9, 1, 1, 4);
    cyc_render_sprites(canvas.data(), w, h, 10, nullptr, nullptr, nullptr);
    for (int c = 10; c < 22; c++) EXPECT_EQ(canvas[10 * w + c] != 0, c >= 18 && c < 22) << c;
    clear();
    auto move_right = [](int, int, int, int *column, void *user) {
        *column += *static_cast<int *>(user);
        return 1;
    };
    int by = 1;
    cyc_render_sprites(canvas.data(), w, h, 10, nullptr, move_right, &by);
    for (int c = 10; c < 24; c++) EXPECT_EQ(canvas[10 * w + c] != 0, c >= 15 && c < 23) << c;
    clear();
    auto skip = [](int, int, int, int *, void *) { return 0; };
    cyc_render_sprites(canvas.data(), w, h, 10, nullptr, skip, nullptr);
    for (uint32_t p : canvas) EXPECT_EQ(p, 0u);

    // Flips, behind-background pixels under a background mask, and sprite
    // 0 drawn last over sprite 1. Sprites are hidden on lines whose mask
    // lacks the sprite bit.
    pc.tile(2, solid);
    set_all_lines(0x00, 0x1E);
    std::memset(oam, 0xFF, 256);
    clear();
    sprite(0, 49, 1, 0xC2, 8);   // both flips, sub-palette 2
    sprite(1, 49, 2, 0x01, 12);
    sprite(2, 99, 1, 0x23, 8);   // behind the background
    std::vector<uint8_t> bg(w * h, 0);
    bg[100 * w + 8] = 1;
    set_line(150, 0, 0, 0x00, 0x0E);
    sprite(3, 149, 1, 0, 8);
    cyc_render_sprites(canvas.data(), w, h, 0, bg.data(), nullptr, nullptr);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            const int flipped = ARROW[7 - r][7 - c] - '0';
            const uint32_t s0 = flipped ? cyc_render_color(16 + 8 + flipped) : 0;
            const uint32_t s1 = c >= 4 ? red : 0;  // sprite 1's solid tile from column 12 on
            EXPECT_EQ(canvas[(50 + r) * w + 8 + c], s0 ? s0 : s1) << r << "," << c;
            const int v2 = ARROW[r][c] - '0';
            const bool hidden = r == 0 && c == 0;
            EXPECT_EQ(canvas[(100 + r) * w + 8 + c], v2 && !hidden ? cyc_render_color(16 + 12 + v2) : 0u);
        }
    EXPECT_EQ(canvas[150 * w + 8], 0u);

    // 8x16: the tile's bit 0 picks the table, rows 8-15 the next tile.
    pc.tile(0x102, ARROW);
    pc.tile(0x103, solid);
    set_all_lines(0x20, 0x1E);
    std::memset(oam, 0xFF, 256);
    clear();
    sprite(0, 19, 0x03, 0x01, 16);
    cyc_render_sprites(canvas.data(), w, h, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(canvas[20 * w + 16], cyc_render_color(16 + 4 + 1));
    EXPECT_EQ(canvas[20 * w + 17], cyc_render_color(16 + 4 + 2));
    EXPECT_EQ(canvas[20 * w + 19], 0u);
    EXPECT_EQ(canvas[28 * w + 17], red);
    EXPECT_EQ(canvas[35 * w + 17], red);
    EXPECT_EQ(canvas[36 * w + 17], 0u);
}

namespace {

struct compositor_log {
    int calls = 0;
    int result = 1;
    int report = -1000;  // column to report, or none
    int width = 0, x0 = 0;
};

int compositor(uint32_t *canvas, int width, int height, int native_x0, const uint32_t *frame, void *user) {
    auto *log = static_cast<compositor_log *>(user);
    log->calls++;
    log->width = width;
    log->x0 = native_x0;
    EXPECT_EQ(height, 240);
    EXPECT_EQ(canvas[0], BLACK);
    // Paint everything grey with the frame's first pixel at column 0.
    for (int i = 0; i < width * height; i++) canvas[i] = 0xFF808080u;
    canvas[0] = frame[0];
    if (log->report != -1000) cyc_render_set_native_origin(log->report);
    return log->result;
}

// Rows of the canvas equal in the given column range to `value`.
bool columns_are(const uint32_t *canvas, int width, int from, int to, uint32_t value) {
    for (int row = 0; row < 240; row++)
        for (int c = from; c < to; c++)
            if (canvas[row * width + c] != value) return false;
    return true;
}

}  // namespace

TEST(RenderPresent, CentredComposedAndCached) {
    hw_palette_init();
    for (int i = 0; i < 256 * 240; i++) hw_frame_index[i] = (uint16_t)(i % 64);
    cyc_video_set_mode(0);
    int w = 0, h = 0;
    cyc_render_stats_record before{}, after{};

    // Native width: the converted frame itself, counted once per generation.
    cyc_render_stats(&before);
    const uint32_t *p = cyc_render_present(&w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(p[5], hw_palette_argb[5]);
    cyc_render_present(&w, &h);
    cyc_render_stats(&after);
    EXPECT_EQ(after.native, before.native + 1);
    EXPECT_EQ(cyc_render_native_origin(256), 0);

    // Width 426 without a compositor: the frame at columns 85..340.
    cyc_video_set_mode(1);
    ASSERT_EQ(cyc_video_width(), 426);
    EXPECT_FALSE(cyc_render_has_compositor());
    cyc_render_stats(&before);
    p = cyc_render_present(&w, &h);
    EXPECT_EQ(w, 426);
    EXPECT_TRUE(columns_are(p, 426, 0, 85, BLACK));
    EXPECT_TRUE(columns_are(p, 426, 341, 426, BLACK));
    for (int row = 0; row < 240; row += 37)
        for (int c = 0; c < 256; c++) ASSERT_EQ(p[row * 426 + 85 + c], hw_palette_argb[(row * 256 + c) % 64]);
    cyc_render_present(&w, &h);
    cyc_render_frame_done();
    cyc_render_present(&w, &h);
    cyc_render_stats(&after);
    EXPECT_EQ(after.centred, before.centred + 2);
    EXPECT_EQ(cyc_render_native_origin(426), 85);
    EXPECT_EQ(cyc_render_native_origin(560), 152);

    // A compositor is called once per generation; its picture stays.
    compositor_log log;
    cyc_render_set_compositor(compositor, &log);
    EXPECT_TRUE(cyc_render_has_compositor());
    p = cyc_render_present(&w, &h);
    const uint32_t *again = cyc_render_present(&w, &h);
    EXPECT_EQ(again, p);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.width, 426);
    EXPECT_EQ(log.x0, 85);
    EXPECT_EQ(p[0], hw_palette_argb[0]);
    EXPECT_EQ(p[200], 0xFF808080u);

    // Margins of 16 blacken columns 0..68 and 357..425; equal margins set
    // again change nothing; (-1, -1) keeps everything.
    const uint64_t gen = cyc_render_generation();
    cyc_render_set_margins(16, 16);
    EXPECT_GT(cyc_render_generation(), gen);
    const uint64_t gen2 = cyc_render_generation();
    cyc_render_set_margins(16, 16);
    EXPECT_EQ(cyc_render_generation(), gen2);
    p = cyc_render_present(&w, &h);
    EXPECT_TRUE(columns_are(p, 426, 0, 69, BLACK));
    EXPECT_TRUE(columns_are(p, 426, 69, 357, 0xFF808080u));
    EXPECT_TRUE(columns_are(p, 426, 357, 426, BLACK));
    cyc_render_set_margins(-1, -1);
    p = cyc_render_present(&w, &h);
    EXPECT_EQ(p[100 * 426 + 0], 0xFF808080u);
    EXPECT_EQ(p[100 * 426 + 425], 0xFF808080u);

    // A reported column replaces the native column; one outside the canvas
    // is clamped before the margins are blanked.
    cyc_render_set_margins(4, 4);
    struct {
        int report, origin;
    } const reports[] = {{10, 10}, {-50, 0}, {5000, 170}, {170, 170}};
    for (const auto &r : reports) {
        log.report = r.report;
        cyc_render_frame_done();
        p = cyc_render_present(&w, &h);
        EXPECT_EQ(cyc_render_native_origin(426), r.origin) << r.report;
        const int left_black = r.origin > 4 ? r.origin - 4 : 0;
        EXPECT_TRUE(columns_are(p, 426, 0, left_black, BLACK)) << r.report;
        EXPECT_EQ(p[100 * 426 + left_black], 0xFF808080u) << r.report;
        const int right_black = r.origin + 260 < 426 ? r.origin + 260 : 426;
        EXPECT_TRUE(columns_are(p, 426, right_black, 426, BLACK)) << r.report;
        EXPECT_EQ(p[100 * 426 + right_black - 1], 0xFF808080u) << r.report;
    }
    // A report outside a compositor call has no effect.
    log.report = -1000;
    cyc_render_set_native_origin(3);
    cyc_render_frame_done();
    cyc_render_present(&w, &h);
    EXPECT_EQ(cyc_render_native_origin(426), 85);

    // A compositor that declines: the native picture is centred over what
    // it drew.
    cyc_render_set_margins(-1, -1);
    log.result = 0;
    cyc_render_stats(&before);
    p = cyc_render_present(&w, &h);
    cyc_render_stats(&after);
    EXPECT_EQ(after.composed, before.composed);
    EXPECT_EQ(after.centred, before.centred + 1);
    EXPECT_EQ(p[100 * 426 + 10], 0xFF808080u);
    EXPECT_EQ(p[100 * 426 + 85 + 7], hw_palette_argb[(100 * 256 + 7) % 64]);
    cyc_render_set_compositor(nullptr, nullptr);
    cyc_video_set_mode(0);
}

TEST(VideoWidths, ModesRequestsAndEvents) {
    struct {
        int draw_w, draw_h, width;
    } const fits[] = {{1280, 1024, 300}, {640, 480, 320}, {2560, 1080, 568}, {0, 0, 256},
                      {100, 1000, 256}, {10000, 100, 854}, {-5, 100, 256}};
    cyc_video_set_mode(4);
    for (const auto &f : fits) {
        cyc_video_window_resized(f.draw_w, f.draw_h);
        EXPECT_EQ(cyc_video_width(), f.width) << f.draw_w << "x" << f.draw_h;
    }
    struct {
        int mode, width;
    } const modes[] = {{1, 426}, {2, 560}, {3, 854}, {0, 256}};
    for (const auto &m : modes) {
        cyc_video_set_mode(m.mode);
        EXPECT_EQ(cyc_video_mode(), m.mode);
        EXPECT_EQ(cyc_video_width(), m.width);
        EXPECT_EQ(cyc_video_native_x0(), (m.width - 256) / 2);
    }
    // Modes above 4 and negative modes are refused.
    cyc_video_set_mode(2);
    cyc_video_set_mode(5);
    cyc_video_set_mode(-1);
    EXPECT_EQ(cyc_video_mode(), 2);
    EXPECT_EQ(cyc_video_width(), 560);

    struct {
        int request, width;
    } const requests[] = {{301, 300}, {100, 256}, {1000, 864}, {427, 426}};
    for (const auto &r : requests) {
        cyc_video_request_width(r.request);
        EXPECT_EQ(cyc_video_width(), r.width) << r.request;
        EXPECT_EQ(cyc_video_mode(), 0);
    }

    // Every change pushes (width, mode, drawable width in mode 4).
    const uint64_t first = cyc_ring_total();
    cyc_video_set_mode(4);
    cyc_video_window_resized(1280, 1024);
    cyc_video_window_resized(1280, 1024);  // no change, no event
    cyc_video_set_mode(1);
    cyc_video_request_width(600);
    struct {
        uint16_t width;
        uint32_t mode, drawable;
    } const expected[] = {{256, 4, 0}, {300, 4, 1280}, {426, 1, 0}, {600, 0, 0}};
    ASSERT_EQ(cyc_ring_total(), first + 4);
    for (size_t i = 0; i < 4; i++) {
        cyc_ring_event e{};
        ASSERT_TRUE(cyc_ring_get(first + i, &e));
        EXPECT_EQ(e.kind, CYC_RING_VIDEO);
        EXPECT_EQ(e.a, expected[i].width) << i;
        EXPECT_EQ(e.b, expected[i].mode) << i;
        EXPECT_EQ(e.extra, expected[i].drawable) << i;
    }
}

// Last in this file: once the window is ready (for the rest of the
// process), width changes wait for the host.
TEST(VideoWidths, WindowReadyDefersChanges) {
    cyc_video_set_mode(0);
    cyc_video_window_ready();
    cyc_video_set_mode(1);
    EXPECT_EQ(cyc_video_width(), 256);
    const uint64_t before = cyc_ring_total();
    EXPECT_TRUE(cyc_video_apply_pending());
    EXPECT_EQ(cyc_video_width(), 426);
    EXPECT_FALSE(cyc_video_apply_pending());
    EXPECT_EQ(cyc_ring_total(), before + 1);
    // Asking for the current width cancels a pending change.
    cyc_video_set_mode(3);
    cyc_video_request_width(426);
    EXPECT_FALSE(cyc_video_apply_pending());
    EXPECT_EQ(cyc_video_width(), 426);
    cyc_video_set_mode(4);
    cyc_video_window_resized(640, 480);
    EXPECT_EQ(cyc_video_width(), 426);
    EXPECT_TRUE(cyc_video_apply_pending());
    EXPECT_EQ(cyc_video_width(), 320);
}
