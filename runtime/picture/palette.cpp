// NTSC palette generator. The composite signal of one pixel is sampled at
// the twelve phases of the colour subcarrier and decoded to YUV, then RGB.
// Every operation is written in a fixed order and built without fused
// multiply-add, so the table is bit-identical on every target.
#include "runtime/picture/palette.h"

uint32_t hw_palette_argb[512];

// Signal voltages by luminance row.
static const double level_low[4] = {0.350, 0.518, 0.962, 1.550};
static const double level_high[4] = {1.094, 1.506, 1.962, 1.962};

// Cosine and sine of the subcarrier at the twelve sampling phases,
// pi * (1 - 2p) / 12; fixed literals so no libm rounding enters the table.
static const double phase_cos[12] = {
    0.9659258262890683,   0.9659258262890683,  0.7071067811865476,  0.25881904510252074,
    -0.25881904510252063, -0.7071067811865475, -0.9659258262890682, -0.9659258262890683,
    -0.7071067811865479,  -0.25881904510252063, 0.2588190451025203,  0.7071067811865474,
};
static const double phase_sin[12] = {
    0.25881904510252074, -0.25881904510252074, -0.7071067811865476, -0.9659258262890683,
    -0.9659258262890683, -0.7071067811865476,  -0.258819045102521,  0.2588190451025208,
    0.7071067811865471,  0.9659258262890683,   0.9659258262890684,  0.7071067811865477,
};

static uint32_t channel(double x) {
    if (x <= 0.0) return 0;
    if (x >= 1.0) return 255;
    return (uint32_t)(x * 255.0 + 0.5);
}

static uint32_t palette_entry(unsigned i) {
    const unsigned c = i & 15;
    // Hues 14 and 15 are always the black of row 1.
    const unsigned row = c >= 14 ? 1 : (i >> 4) & 3;
    const double lo = c == 0 ? level_high[row] : level_low[row];
    const double hi = c < 13 ? level_high[row] : level_low[row];

    double y = 0.0, u = 0.0, v = 0.0;
    for (unsigned p = 0; p < 12; p++) {
        double s = (c + p) % 12 < 6 ? hi : lo;
        // Each emphasis bit attenuates the half of the subcarrier period
        // that belongs to its colour; overlapping bits attenuate once.
        const bool emph = ((i & 0x40) && p % 12 < 6) || ((i & 0x80) && (4 + p) % 12 < 6) ||
                          ((i & 0x100) && (8 + p) % 12 < 6);
        if (emph) s = s * 0.746;
        s = (s - 0.518) / 1.444;  // black 0, white 1
        y = y + s;
        u = u + s * phase_cos[p];
        v = v + s * phase_sin[p];
    }
    const double Y = y / 12.0;
    const double U = u * 0.16666666666666666;
    const double V = v * 0.16666666666666666;
    const double R = V * 1.14 + Y;
    const double G = V * -0.581 + (U * -0.395 + Y);
    const double B = U * 2.032 + Y;
    return 0xFF000000u | channel(R) << 16 | channel(G) << 8 | channel(B);
}

void hw_palette_init() {
    for (unsigned i = 0; i < 512; i++) hw_palette_argb[i] = palette_entry(i);
}
