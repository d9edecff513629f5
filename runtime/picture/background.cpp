// Background-only capture (minimal form: the picture and its pipe; the
// savestate section is not registered yet).
#include "runtime/picture/background.h"

#include <cstring>

#include "runtime/picture/palette.h"

bool cyc_background_enabled;
uint8_t cyc_background_pipe[4];
static uint16_t background_frame[256 * 240];

void cyc_render_capture_background(bool on) {
    cyc_background_enabled = on;
    memset(cyc_background_pipe, 0, sizeof cyc_background_pipe);
    memset(background_frame, 0, sizeof background_frame);
}

void cyc_render_background_output(uint32_t pixel, uint8_t emphasis, bool greyscale) {
    if (pixel >= 256 * 240) return;
    uint8_t c = cyc_background_pipe[3];
    if (greyscale) c &= 0x30;
    background_frame[pixel] = (uint16_t)(c | (emphasis & 7) << 6);
}

bool cyc_render_background(uint32_t *out) {
    if (!out || !cyc_background_enabled) return false;
    for (int i = 0; i < 256 * 240; i++) out[i] = hw_palette_argb[background_frame[i] & 0x1FF];
    return true;
}
