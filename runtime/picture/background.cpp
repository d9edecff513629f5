// Background-only capture: the picture the background layer alone puts on
// screen, and its savestate section "cyc.background".
#include "runtime/picture/background.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/picture/palette.h"
#include "runtime/services/registry.h"

bool cyc_background_enabled;
// Four-stage colour delay line; the capture stores only entry 3, so the frame takes each colour
// three shifts after it enters at entry 0.
uint8_t cyc_background_pipe[4];

static constexpr size_t PIXELS = 256 * 240;
// Tag, the four pipe bytes, then every frame value as two bytes, low first.
static constexpr size_t SECTION_SIZE = 8 + PIXELS * 2;
static_assert(SECTION_SIZE == 122888, "background section layout");

// Each entry holds colour (bits 0-5) | emphasis << 6, so it is in 0-511 and can index
// hw_palette_argb directly.
static uint16_t background_frame[PIXELS];
static bool background_registered;

static size_t save_background(uint8_t *dst, size_t capacity) {
    if (!cyc_background_enabled) return 0;
    // A missing or short buffer gives 0xFFFFFFFF, distinct from both the 0 of a disabled capture
    // and the full section size.
    if (!dst || capacity < SECTION_SIZE) return 0xFFFFFFFFu;
    std::memcpy(dst, "BG01", 4);
    std::memcpy(dst + 4, cyc_background_pipe, 4);
    for (size_t i = 0; i < PIXELS; i++) {
        dst[8 + i * 2] = uint8_t(background_frame[i]);
        dst[9 + i * 2] = uint8_t(background_frame[i] >> 8);
    }
    return SECTION_SIZE;
}

// Reads pixel i little-endian from offset 8 + 2i; for example, bytes 0x56, 0x01 give 0x156.
static uint16_t stored_value(const uint8_t *data, size_t i) { return uint16_t(data[8 + i * 2] | data[9 + i * 2] << 8); }

static bool valid_payload(const uint8_t *data, size_t length) {
    if (!data || length != SECTION_SIZE || std::memcmp(data, "BG01", 4) != 0) return false;
    for (int i = 0; i < 4; i++)
        if (data[4 + i] > 63) return false;
    for (size_t i = 0; i < PIXELS; i++)
        if (stored_value(data, i) > 511) return false;
    return true;
}

// With the capture off only an empty section belongs to it.
static int validate_background(const uint8_t *data, size_t length) {
    return cyc_background_enabled ? valid_payload(data, length) : length == 0;
}

static int load_background(const uint8_t *data, size_t length) {
    // An empty section with the capture off passes validation and loads nothing.
    if (!validate_background(data, length)) return 0;
    if (!cyc_background_enabled) return 1;
    std::memcpy(cyc_background_pipe, data + 4, 4);
    for (size_t i = 0; i < PIXELS; i++) background_frame[i] = stored_value(data, i);
    return 1;
}

void cyc_render_capture_background(bool on) {
    if (on && !background_registered) {
        // The hooks are registered once, on the first switch-on; registration failure aborts the
        // process.
        if (!nes_mod_register_savestate_hook("cyc.background", save_background, load_background) ||
            !nes_mod_register_savestate_validator("cyc.background", validate_background)) {
            std::fputs("[cyc presentation] cannot register background state\n", stderr);
            std::abort();
        }
        background_registered = true;
    }
    cyc_background_enabled = on;
    // Every call, on or off, clears the pipe and the frame, so a capture always starts from colour
    // 0.
    std::memset(cyc_background_pipe, 0, sizeof cyc_background_pipe);
    std::memset(background_frame, 0, sizeof background_frame);
}

void cyc_render_background_output(uint32_t pixel, uint8_t emphasis, bool greyscale) {
    if (pixel >= PIXELS) return;
    uint8_t c = cyc_background_pipe[3];
    // Greyscale keeps only the luminance row bits 4-5; for example, 0x2A becomes 0x20.
    if (greyscale) c &= 0x30;
    // For example, c = 0x16 with emphasis 5 stores 0x16 | 0x140 = 0x156.
    background_frame[pixel] = (uint16_t)(c | (emphasis & 7) << 6);
}

bool cyc_render_background(uint32_t *out) {
    if (!out || !cyc_background_enabled) return false;
    // The & 0x1FF keeps the index inside the 512-entry palette.
    for (size_t i = 0; i < PIXELS; i++) out[i] = hw_palette_argb[background_frame[i] & 0x1FF];
    return true;
}
