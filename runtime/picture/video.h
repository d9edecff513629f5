// Video width modes: the presentation width for native, 16:9, 21:9, 32:9 or
// a width fitted to the host's drawable; once the host's window is ready,
// changes wait until the host applies them between frames.
#pragma once

void cyc_video_set_mode(int mode);
void cyc_video_request_width(int width);
int cyc_video_mode();
int cyc_video_width();
int cyc_video_native_x0();
void cyc_video_window_ready();
void cyc_video_window_resized(int drawable_width, int drawable_height);
bool cyc_video_apply_pending();
