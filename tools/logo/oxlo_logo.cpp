// oxlo_logo: draws the program's logo and writes it as a PNG file.
//   oxlo_logo OUT.png
// 660 x 225 pixels, the size of the menu screen's logo rectangle at its
// design scale: a night sky over a row of blocks, the title in block
// letters with a red shadow, the subtitle below. Every part is a flat
// colour, so the picture is the same wherever it is drawn.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/runner/runner_png.h"

static constexpr int W = 660, H = 225;
static uint32_t pixels[W * H];

// The menu screen's own colours.
static constexpr uint32_t SKY = 0xFF0C182Bu;      // RGB(12, 24, 43), the left panel
static constexpr uint32_t CREAM = 0xFFFFF5E6u;    // RGB(255, 245, 230), the title
static constexpr uint32_t RED = 0xFFB9242Au;      // RGB(185, 36, 42), the highlight
static constexpr uint32_t CYAN = 0xFF00B5F4u;     // RGB(0, 181, 244), the subtitle
static constexpr uint32_t GOLD = 0xFFFCD800u;     // RGB(252, 216, 0), the outlines
static constexpr uint32_t BLUE = 0xFF00A5EBu;     // RGB(0, 165, 235), the accent stripe
static constexpr uint32_t NAVY = 0xFF1C3457u;     // block faces
static constexpr uint32_t EDGE = 0xFF06101Eu;     // block seams

static void fill(int x, int y, int w, int h, uint32_t c) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (i >= 0 && i < W && j >= 0 && j < H) pixels[j * W + i] = c;
}

// 5 x 7 block letters, one row per byte, bit 4 the leftmost column.
struct glyph {
    char c;
    uint8_t rows[7];
};
static const glyph FONT[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

static const uint8_t *rows_of(char c) {
    for (const glyph &g : FONT)
        if (g.c == c) return g.rows;
    return nullptr;
}

// The text with each font pixel a cell of `cell` pixels, centred on the
// picture's width and moved by dx, its top at y; letters one cell apart.
static void text(const char *s, int dx, int y, int cell, uint32_t colour) {
    const int n = int(std::strlen(s));
    const int width = (n * 6 - 1) * cell;
    int x = (W - width) / 2 + dx;
    for (const char *p = s; *p; p++, x += 6 * cell) {
        const uint8_t *rows = rows_of(*p);
        if (!rows) continue;
        for (int r = 0; r < 7; r++)
            for (int b = 0; b < 5; b++)
                if (rows[r] >> (4 - b) & 1) fill(x + b * cell, y + r * cell, cell, cell, colour);
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: oxlo_logo OUT.png\n");
        return 2;
    }
    fill(0, 0, W, H, SKY);
    // A few stars.
    static const int STARS[][2] = {{40, 22}, {70, 150}, {205, 14}, {470, 30}, {560, 70}, {618, 18}, {300, 8}, {20, 110}};
    for (const auto &s : STARS) fill(s[0], s[1], 4, 4, GOLD);
    // The accent stripe and a row of blocks along the bottom.
    fill(0, 181, W, 4, BLUE);
    for (int x = 0; x < W; x += 40) {
        fill(x, 185, 40, 40, EDGE);
        fill(x + 2, 187, 36, 36, NAVY);
        fill(x + 6, 191, 8, 8, CYAN);
    }
    // The title with its shadow, then the subtitle.
    text("QUILLORN", 5, 28 + 5, 10, RED);
    text("QUILLORN", 0, 28, 10, CREAM);
    text("VUDAZIVEZO", 0, 124, 6, CYAN);

    std::vector<uint8_t> png;
    runner_png_encode(pixels, W, H, &png);
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "oxlo_logo: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "oxlo_logo: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
