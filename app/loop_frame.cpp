// One frame of play.
#include "app/loop_frame.h"

#include <cstring>

#include "app/glue.h"
#include "app/present.h"
#include "app/settings.h"
#include "app/wave_out.h"

uint32_t active_framebuffer[LOOP_NATIVE_W * LOOP_ROWS];
uint32_t presented_framebuffer[LOOP_WIDE_W * LOOP_ROWS];
int presented_width = LOOP_NATIVE_W;

bool loop_steps_frames(bool rom_ready, bool running, bool paused, bool settings_open) {
    return rom_ready && running && !paused && !settings_open;
}

void loop_frame() {
    glue_step_frame();
    if (const uint32_t *frame = glue_get_framebuffer()) {
        std::memcpy(active_framebuffer, frame, sizeof active_framebuffer);
        int width = LOOP_NATIVE_W, height = LOOP_ROWS;
        if (const uint32_t *picture = glue_get_present_framebuffer(&width, &height)) {
            // The copy never runs past the buffer, whatever width is reported.
            presented_width = width < 1 ? LOOP_NATIVE_W : width > LOOP_WIDE_W ? LOOP_WIDE_W : width;
            std::memcpy(presented_framebuffer, picture, sizeof(uint32_t) * presented_width * LOOP_ROWS);
            picture_pass(presented_framebuffer, presented_width, LOOP_ROWS, cfg.brightness, cfg.scanlines);
        }
    }
    // Play mode: the game is not paused.
    audio_frame(glue_get_audio_samples, false);
}
