// Background-only capture: a second 256x240 picture that the picture unit
// fills with the background layer alone, in step with the real picture.
#pragma once
#include <cstdint>

// The capture is on; the picture unit tests it every dot.
extern bool cyc_background_enabled;
// Delay line of 6-bit colours, shifted with the picture unit's colour pipe.
extern uint8_t cyc_background_pipe[4];

void cyc_render_capture_background(bool on);
// Stores pipe entry 3 (greyscale-reduced) plus emphasis * 64 at the pixel.
void cyc_render_background_output(uint32_t pixel, uint8_t emphasis, bool greyscale);
bool cyc_render_background(uint32_t *out);
