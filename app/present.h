// Where the picture goes in the window and the brightness and scanline pass
// over the presented copy: integer arithmetic shared by every paint.
#pragma once
#include <cstdint>

struct video_rect {
    int left, top, right, bottom;
};

// a x b / c in 64 bits, rounded to the nearest integer with halves away from
// zero (the layout scaling of the window, the menu and the settings page).
int scale_round(int64_t a, int64_t b, int64_t c);

// The 256x240 picture in a w x h client by aspect (0 4:3, 1 16:15, 2 16:9)
// and scale (0 fit, 1 integer, 2 crop and fill): destination and the source
// rectangle of the picture. A client without area gives an empty destination.
void video_destination(video_rect* dst, int w, int h, int aspect, int scale, video_rect* src);

// The 426x240 widened picture: fitted (integer steps with scale 1), always
// whole; crop and fill does not apply.
void video_destination_wide(video_rect* dst, int w, int h, int scale);

// Brightness in percent on every row, and on odd rows the scanline darkening
// (1 soft: 80 %, 2 marked: 55 %) scaled by the brightness; each channel is
// capped at 255 and alpha set opaque. Pixels are 0xAARRGGBB.
void picture_pass(uint32_t* pixels, int width, int rows, int brightness, int scanlines);
