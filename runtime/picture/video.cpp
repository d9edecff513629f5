// Video width modes and the deferred width change of a host window.
#include "runtime/picture/video.h"

#include <cmath>

#include "runtime/picture/render.h"
#include "runtime/services/ring.h"

// Modes 0-3 are fixed widths; mode 4 fits the drawable.
static int s_mode;
static int s_width = 256;
static int s_pending_width = 256;
static bool s_pending;
static int s_draw_w;
static int s_draw_h;
// Set by cyc_video_window_ready; after that, width changes wait for cyc_video_apply_pending.
static bool s_window;

// Width of a mode: twice the rounded half of aspect x 240, native below 257.
static int mode_width(int mode) {
    double aspect;
    switch (mode) {
    case 0: return 256;
    case 1: aspect = 16.0 / 9.0; break;
    case 2: aspect = 7.0 / 3.0; break;
    case 3: aspect = 32.0 / 9.0; break;
    default:
        if (s_draw_w <= 0 || s_draw_h <= 0) {
            aspect = 16.0 / 15.0;
        } else {
            aspect = (double)s_draw_w / (double)s_draw_h;
            if (aspect < 16.0 / 15.0) aspect = 16.0 / 15.0;
            if (aspect > 32.0 / 9.0) aspect = 32.0 / 9.0;
        }
        break;
    }
    // Rounds half the width so the result is even. 16:9 gives 426.67 / 2 = 213.33, which rounds to
    // 213, so 426; 32:9 gives 854; 7:3 gives 560.
    int width = 2 * (int)std::floor(aspect * 240.0 * 0.5 + 0.5);
    if (width < 257) width = 256;
    return width > CYC_RENDER_MAX_WIDTH ? CYC_RENDER_MAX_WIDTH : width;
}

// The width change event: new width, mode and, when fitting, the drawable width.
static void push_width_event() {
    // The drawable width is reported only in mode 4, else 0.
    const int drawable = s_mode == 4 && s_draw_w > 0 ? s_draw_w : 0;
    cyc_ring_push_len(CYC_RING_VIDEO, (uint16_t)s_width, (uint32_t)s_mode, (uint32_t)drawable);
}

static void apply_width(int width) {
    if (s_window) {
        s_pending_width = width;
        // A later change back to the current width clears the pending flag.
        s_pending = width != s_width;
        return;
    }
    // Without a window the width applies at once, with an event only on a real change.
    if (width != s_width) {
        s_width = width;
        push_width_event();
    }
    s_pending = false;
}

void cyc_video_set_mode(int mode) {
    if (mode < 0 || mode > 4) return;
    s_mode = mode;
    apply_width(mode_width(mode));
}

void cyc_video_request_width(int width) {
    // An explicit width reports mode 0, even when it is wider than 256.
    s_mode = 0;
    if (width < 256) width = 256;
    if (width > CYC_RENDER_MAX_WIDTH) width = CYC_RENDER_MAX_WIDTH;
    // Clamped, then rounded down to even: 427 becomes 426.
    apply_width(width & 0x3FE);
}

int cyc_video_mode() { return s_mode; }

int cyc_video_width() { return s_width; }

int cyc_video_native_x0() { return (s_width - 256) / 2; }

void cyc_video_window_ready() { s_window = true; }

void cyc_video_window_resized(int drawable_width, int drawable_height) {
    s_draw_w = drawable_width;
    s_draw_h = drawable_height;
    // Only mode 4 depends on the drawable size.
    if (s_mode == 4) apply_width(mode_width(4));
}

bool cyc_video_apply_pending() {
    if (!s_pending) return false;
    s_pending = false;
    // Returns true only when the width really changed and an event was pushed.
    if (s_pending_width == s_width) return false;
    s_width = s_pending_width;
    push_width_event();
    return true;
}
