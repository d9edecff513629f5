/*
 * Computes where the picture goes in the client with integer scaling through scale_round, and
 * applies brightness and scanlines to presented pixels in place. Both placement functions fit a
 * box to the client and center it; picture_pass is independent of them.
 */
#include "app/present.h"

int scale_round(int64_t a, int64_t b, int64_t c)
{
    int64_t p = a * b;
    bool negative = (p < 0) != (c < 0);
    uint64_t n = uint64_t(p < 0 ? -p : p), d = uint64_t(c < 0 ? -c : c);
    // Rounds the magnitudes half up, then applies the sign: 7/2 gives (14+2)/4 = 4, and -7/2 gives
    // -4.
    int64_t q = int64_t((2 * n + d) / (2 * d));
    return int(negative ? -q : q);
}

void video_destination(video_rect* dst, int w, int h, int aspect, int scale, video_rect* src)
{
    *dst = {0, 0, 0, 0};
    *src = {0, 0, 256, 240};
    if (w <= 0 || h <= 0)
        return;
    // num/den is height per width: for 4:3 a 1280 x 720 client first gives height 960, too tall,
    // so the box becomes 960 x 720.
    int num = aspect == 1 ? 15 : aspect == 2 ? 9 : 3;
    int den = aspect == 1 || aspect == 2 ? 16 : 4;
    int bw = w, bh = scale_round(w, num, den);
    if (bh > h) {
        bw = scale_round(h, den, num);
        bh = h;
    }
    int dx = (w - bw) / 2, dy = (h - bh) / 2;
    if (scale == 2) {
        // Crop and fill: a box wider than 256:240 keeps the destination and cuts source rows; a
        // 1280 x 720 box shows 144 rows, 48 to 192.
        if (int64_t(bw) * 240 > int64_t(bh) * 256) {
            int e = scale_round(256, bh, bw);  // visible rows
            src->top = (240 - e) / 2;
            src->bottom = src->top + e;
        } else {
            int e = scale_round(240, bw, bh);  // visible columns
            src->left = (256 - e) / 2;
            src->right = src->left + e;
        }
    } else if (scale == 1 && bh >= 240 && bw >= 256) {
        // Integer scale: the largest whole factor that fits the box, picture centered inside it; a
        // 960 x 720 box gives 3, 768 x 720, shifted 96 right. Boxes smaller than 256 x 240 stay
        // fitted.
        int k = bw / 256 < bh / 240 ? bw / 256 : bh / 240;
        dx += (bw - 256 * k) / 2;
        dy += (bh - 240 * k) / 2;
        bw = 256 * k;
        bh = 240 * k;
    }
    *dst = {dx, dy, dx + bw, dy + bh};
}

void video_destination_wide(video_rect* dst, int w, int h, int scale)
{
    int bw = w, bh = scale_round(w, 240, 426);
    if (bh > h) {
        bw = scale_round(h, 426, 240);
        bh = h;
    }
    if (scale == 1) {
        // The factor comes from the client, not the box; a 1920 x 1080 client gives 4 and 1704 x
        // 960, and a client below one step stays fitted.
        int k = h / 240 < w / 426 ? h / 240 : w / 426;
        if (k >= 1) {
            bw = 426 * k;
            bh = 240 * k;
        }
    }
    *dst = {(w - bw) / 2, (h - bh) / 2, (w + bw) / 2, (h + bh) / 2};
}

void picture_pass(uint32_t* pixels, int width, int rows, int brightness, int scanlines)
{
    // Odd rows take the scanline share of the brightness: brightness 120 with soft scanlines gives
    // 96 percent.
    int odd = scanlines == 1 ? 80 * brightness / 100 : scanlines == 2 ? 55 * brightness / 100 : brightness;
    for (int y = 0; y < rows; y++) {
        int f = (y & 1) ? odd : brightness;
        uint32_t* row = pixels + int64_t(y) * width;
        for (int x = 0; x < width; x++) {
            uint32_t p = row[x];
            // With brightness up to 150 a channel can exceed 255, hence the cap below.
            uint32_t r = (p >> 16 & 0xFF) * f / 100, g = (p >> 8 & 0xFF) * f / 100, b = (p & 0xFF) * f / 100;
            row[x] = 0xFF000000u | (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b);
        }
    }
}
