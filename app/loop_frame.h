// One frame of play in the main loop: the machine steps one frame, the
// picture is copied for the paused menu's thumbnail and for the window, the
// brightness and scanline pass runs over the window's copy, and the frame's
// sound goes to the wave output.
#pragma once
#include <cstdint>

enum { LOOP_NATIVE_W = 256, LOOP_WIDE_W = 426, LOOP_ROWS = 240 };

extern uint32_t active_framebuffer[LOOP_NATIVE_W * LOOP_ROWS];      // the last emulated frame
extern uint32_t presented_framebuffer[LOOP_WIDE_W * LOOP_ROWS];     // the picture to paint, filtered
extern int presented_width;                                         // 256 or 426

// Frames are stepped only in play mode (a started game, not paused), with
// a ROM accepted and the settings page closed.
bool loop_steps_frames(bool rom_ready, bool running, bool paused, bool settings_open);

// Steps one frame and hands out its picture and sound; the caller repaints.
void loop_frame();
