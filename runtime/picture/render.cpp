// Presentation interface: per-line facts, memories, tile and sprite drawing
// and the presenter of wide canvases.
#include "runtime/picture/render.h"

#include <algorithm>
#include <cstring>

#include "runtime/cart/cart_ppu.h"
#include "runtime/core/machine.h"
#include "runtime/picture/palette.h"
#include "runtime/picture/ppu.h"
#include "runtime/picture/ppu_unit.h"
#include "runtime/picture/video.h"

// Opaque black in ARGB: the canvas prefill and the colour of the margins.
static constexpr uint32_t BLACK = 0xFF000000u;

static cyc_render_compositor_fn s_fn;
static void *s_user;
// Starts at 1 while s_composed_generation starts at 0, so the first wide present always composes.
static uint64_t s_generation = 1;
// A negative margin means that side is left as the compositor drew it.
static int s_margin_left = -1;
static int s_margin_right = -1;
static int s_origin_request;
static bool s_origin_requested;
// s_composed_width and s_composed_generation together decide whether s_canvas can be returned
// again without composing.
static int s_composed_width;
static uint64_t s_composed_generation;
// The native picture's column on the last canvas; cyc_render_native_origin reports it for that
// width.
static int s_origin;
static cyc_render_stats_record s_stats;
static uint32_t s_canvas[CYC_RENDER_MAX_WIDTH * 240];

// ---- Per-line facts ----

static const hw_frame_line &line_record(int line) { return hw_frame_lines[std::clamp(line, 0, 239)]; }

int cyc_render_line_scroll_x(int line) {
    const hw_frame_line &r = line_record(line);
    // The record is sampled after the two tiles fetched ahead of the line.
    const int coarse = (r.v & 0x1F) + ((r.v >> 10) & 1) * 32;
    // Coarse X plus the horizontal nametable bit gives a tile column 0-63. Example: column 0, fine
    // 3 gives (0 - 16) & 511 = 496, plus 3 = 499, so the line starts in the previous nametable's
    // last two tiles.
    return ((coarse * 8 - 16) & 511) + (r.fine_x & 7);
}

int cyc_render_line_scroll_y(int line) {
    const hw_frame_line &r = line_record(line);
    // Vertical nametable bit, then coarse Y, then fine Y. Example: bit 1, coarse Y 3, fine 5 gives
    // 240 + 24 + 5 = 269.
    return ((r.v >> 11) & 1) * 240 + ((r.v >> 5) & 31) * 8 + ((r.v >> 12) & 7);
}

int cyc_render_line_bg_table(int line) { return (line_record(line).ctrl & 0x10) ? 0x1000 : 0; }

int cyc_render_line_sprite_table(int line) { return (line_record(line).ctrl & 0x08) ? 0x1000 : 0; }

bool cyc_render_line_sprite16(int line) { return (line_record(line).ctrl & 0x20) != 0; }

int cyc_render_line_mask(int line) { return line_record(line).mask; }

// ---- Memories ----

uint8_t *cyc_render_oam() { return ppu.oam; }

// Addresses are wrapped into the 8 KiB pattern space before the cartridge is asked.
uint8_t cyc_render_chr(uint16_t addr) { return hw_cart_chr_peek(addr & 0x1FFF); }

uint8_t cyc_render_nametable(uint16_t addr) {
    // The address is forced into $2000-$2FFF so the cartridge's mirroring picks the CIRAM index.
    return ppu.ciram[hw_cart_nt_index((uint16_t)((addr & 0xFFF) | 0x2000)) & 0xFFF];
}

uint8_t cyc_render_palette(int entry) {
    // Entries 16, 20, 24 and 28 are the picture unit's mirrors of 0, 4, 8, 12.
    return ppu.palette[ppu_palette_index((uint16_t)(0x3F00 | (entry & 31)))] & 0x3F;
}

// Every colour takes the emphasis of the last visible line.
uint32_t cyc_render_color(int entry) {
    // Mask bits 5-7 select one of eight 64-colour blocks; for example, mask $20 reads from entries
    // 64-127.
    return hw_palette_argb[(cyc_render_line_mask(239) >> 5) * 64 + cyc_render_palette(entry)];
}

// ---- Drawing ----

// The 2-bit value of pixel column c (0..7) of a pattern row, read as
// cyc_render_chr reads it; flipped horizontally with hflip.
static inline int pattern_value(uint8_t lo, uint8_t hi, int c, bool hflip) {
    // Bit 7 holds the leftmost column, so a horizontal flip reads from bit 0 upward.
    const int bit = hflip ? c : 7 - c;
    return ((lo >> bit) & 1) | (((hi >> bit) & 1) << 1);
}

void cyc_render_tile(uint32_t *canvas, int width, int height, int x, int y, uint16_t addr, int subpalette,
                     int flags, const uint8_t *mask, uint8_t *claimed) {
    // The mask is honoured only when flag bit 2 is set and a mask is given.
    const bool hflip = flags & 1, vflip = flags & 2, masked = (flags & 4) && mask;
    for (int r = 0; r < 8; r++) {
        const int cy = y + r;
        // Rows and columns off the canvas are clipped one pixel at a time, so tiles may hang over
        // any edge.
        if (cy < 0 || cy >= height) continue;
        const int row = vflip ? 7 - r : r;
        const uint8_t lo = cyc_render_chr((uint16_t)((addr + row) & 0x1FFF));
        const uint8_t hi = cyc_render_chr((uint16_t)((addr + row + 8) & 0x1FFF));
        for (int c = 0; c < 8; c++) {
            const int cx = x + c;
            if (cx < 0 || cx >= width) continue;
            const int value = pattern_value(lo, hi, c, hflip);
            // Value 0 is transparent: neither the canvas nor the claimed map is touched.
            if (!value) continue;
            const long at = (long)cy * width + cx;
            if (masked && mask[at]) continue;
            // Subpalettes 0-3 are background groups and 4-7 sprite groups. Example: subpalette 5,
            // value 2 gives entry 22.
            canvas[at] = cyc_render_color((subpalette & 7) * 4 + value);
            if (claimed) claimed[at] = 1;
        }
    }
}

void cyc_render_sprites(uint32_t *canvas, int width, int height, int x_offset, const uint8_t *bg_mask,
                        cyc_render_sprite_filter_fn filter, void *user) {
    const uint8_t *oam = ppu.oam;
    // Sprites are drawn from 63 down to 0, so where they overlap the lower index is painted last
    // and shows.
    for (int n = 63; n >= 0; n--) {
        const uint8_t y = oam[n * 4], tile = oam[n * 4 + 1], attr = oam[n * 4 + 2], x = oam[n * 4 + 3];
        // The top line is Y + 1, so Y above 238 puts the sprite below the picture.
        if (y > 238) continue;
        const int top = y + 1;
        // A sprite is kept or skipped whole, by the sprite-enable bit of its top line.
        if (!(cyc_render_line_mask(top) & 0x10)) continue;
        int column = x_offset + x;
        if (filter && !filter(n, x, top, &column, user)) continue;
        // A sprite moved by the filter is exempt from left-column clipping.
        const bool moved = column != x_offset + x;
        const int h = cyc_render_line_sprite16(top) ? 16 : 8;
        const int table = cyc_render_line_sprite_table(top);
        for (int r = 0; r < h; r++) {
            const int line = top + r;
            if (line >= 240 || line >= height) break;
            const int row = (attr & 0x80) ? h - 1 - r : r;
            // Tall sprites take their table from tile bit 0 and use the even tile for rows 0-7 and
            // the next one for rows 8-15. Example: tile $23, row 10 gives $22 | 1 = $23, times 16
            // is $230, plus $1000 plus 2 = $1232.
            const int addr = h == 16 ? ((row > 7) | (tile & 0xFE)) * 16 + (tile & 1) * 0x1000 + (row & 7)
                                     : tile * 16 + table + row;
            const uint8_t lo = cyc_render_chr((uint16_t)(addr & 0x1FFF));
            const uint8_t hi = cyc_render_chr((uint16_t)((addr + 8) & 0x1FFF));
            // Each line's own mask bit 2 decides clipping; the test below uses the OAM X, not the
            // canvas column.
            const bool left_shown = (cyc_render_line_mask(line) & 0x04) || moved;
            for (int c = 0; c < 8; c++) {
                const int cx = column + c;
                if (cx < 0 || cx >= width) continue;
                if (x + c < 8 && !left_shown) continue;
                const int value = pattern_value(lo, hi, c, attr & 0x40);
                if (!value) continue;
                const long at = (long)line * width + cx;
                // Attribute bit 5 puts the sprite behind the background: it is skipped wherever
                // bg_mask is set.
                if ((attr & 0x20) && bg_mask && bg_mask[at]) continue;
                canvas[at] = cyc_render_color(16 + (attr & 3) * 4 + value);
            }
        }
    }
}

// ---- Composition ----

void cyc_render_set_compositor(cyc_render_compositor_fn fn, void *user) {
    s_fn = fn;
    s_user = user;
    // Each generation bump makes the next present compose again.
    s_generation++;
}

bool cyc_render_has_compositor() { return s_fn != nullptr; }

void cyc_render_set_margins(int left, int right) {
    // Unchanged margins keep the cached canvas valid.
    if (left == s_margin_left && right == s_margin_right) return;
    s_margin_left = left;
    s_margin_right = right;
    s_generation++;
}

void cyc_render_set_native_origin(int column) {
    s_origin_request = column;
    // Only a request made while the compositor runs inside cyc_render_present is taken.
    s_origin_requested = true;
}

int cyc_render_native_origin(int width) {
    if (width <= 256) return 0;
    // The recorded origin applies only at the last composed width; any other width assumes
    // centring.
    if (width == s_composed_width) return s_origin;
    return (width - 256) / 2;
}

void cyc_render_frame_done() { s_generation++; }

uint64_t cyc_render_generation() { return s_generation; }

void cyc_render_stats(cyc_render_stats_record *out) { *out = s_stats; }

// Columns from..to - 1 of every canvas row become black.
static void blacken_columns(int width, int from, int to) {
    // Rows are laid out with a stride of width.
    for (int row = 0; row < 240; row++) std::fill(s_canvas + row * width + from, s_canvas + row * width + to, BLACK);
}

// The margins around the native picture at origin, unless both are negative.
static void apply_margins(int width, int origin) {
    // s_margin_left columns of the compositor's picture stay left of the origin. Example: origin
    // 86, margin 32 blackens columns 0-53.
    if (s_margin_left >= 0 && s_margin_left < origin) blacken_columns(width, 0, origin - s_margin_left);
    if (s_margin_right >= 0 && origin + 256 + s_margin_right < width)
        blacken_columns(width, origin + 256 + s_margin_right, width);
}

const uint32_t *cyc_render_present(int *width_out, int *height_out) {
    const int width = cyc_video_width();
    *height_out = 240;
    if (width <= 256) {
        *width_out = 256;
        // At native width the unit's frame is returned as it is; the count rises once per
        // generation or width change.
        if (s_composed_generation != s_generation || s_composed_width != 256) {
            s_stats.native++;
            s_composed_generation = s_generation;
            s_composed_width = 256;
        }
        return cyc_frame_argb();
    }
    *width_out = width;
    // Same generation and width: the previous canvas is still current.
    if (s_composed_generation == s_generation && s_composed_width == width) return s_canvas;

    const uint32_t *frame = cyc_frame_argb();
    std::fill(s_canvas, s_canvas + width * 240, BLACK);
    int origin = (width - 256) / 2;
    // Cleared so that an older request cannot move this canvas.
    s_origin_requested = false;
    bool composed = false;
    if (s_fn) {
        // A native-origin query made during the call, at the width already recorded, sees the
        // centred default.
        s_origin = origin;
        composed = s_fn(s_canvas, width, 240, origin, frame, s_user) != 0;
        if (composed) {
            s_stats.composed++;
            // A reported column keeps the whole native picture on the canvas.
            if (s_origin_requested) origin = std::clamp(s_origin_request, 0, width - 256);
            s_origin = origin;
            apply_margins(width, origin);
        }
    }
    // Without a compositor, or when it returns 0, the frame is copied centred; columns outside it
    // keep whatever the canvas holds.
    if (!composed) {
        s_origin = origin;
        for (int row = 0; row < 240; row++)
            std::memcpy(s_canvas + row * width + origin, frame + row * 256, 256 * sizeof(uint32_t));
        s_stats.centred++;
    }
    // Records the cache key that the check at the top of the wide path tests.
    s_composed_generation = s_generation;
    s_composed_width = width;
    return s_canvas;
}
