// Presentation interface: the picture unit's per-line facts and memories for
// hosts that draw pictures wider than 256 pixels, two drawing operations and
// a presenter that builds a canvas of the configured video width, through a
// host's compositor or by centring the native picture between black bars.
#pragma once
#include <cstdint>

// Composes the canvas (width x height ARGB, prefilled with $FF000000) from
// the 256x240 frame; native_x0 = (width - 256) / 2. Nonzero: composed.
typedef int (*cyc_render_compositor_fn)(uint32_t *canvas, int width, int height, int native_x0,
                                        const uint32_t *frame, void *user);
// Called per sprite with its index, OAM x, top scanline and the canvas column
// it will be drawn at (which it may change); 0 skips the sprite.
typedef int (*cyc_render_sprite_filter_fn)(int index, int oam_x, int top_line, int *column, void *user);

struct cyc_render_stats_record {
    uint64_t composed;  // compositions the compositor reported as done
    uint64_t centred;   // canvases filled by centring the native picture
    uint64_t native;    // native-width presents after a generation or width change
};

// The widest canvas a video width can ask for.
constexpr int CYC_RENDER_MAX_WIDTH = 864;

// Per-line facts as the picture unit sampled them at the start of the
// line's visible dots; lines outside 0..239 are clamped.
int cyc_render_line_scroll_x(int line);
int cyc_render_line_scroll_y(int line);
int cyc_render_line_bg_table(int line);
int cyc_render_line_sprite_table(int line);
bool cyc_render_line_sprite16(int line);
int cyc_render_line_mask(int line);

// Memories.
uint8_t *cyc_render_oam();
uint8_t cyc_render_chr(uint16_t addr);
uint8_t cyc_render_nametable(uint16_t addr);
uint8_t cyc_render_palette(int entry);
uint32_t cyc_render_color(int entry);

// Drawing. Mask and claimed maps are width x height bytes (null: none).
void cyc_render_tile(uint32_t *canvas, int width, int height, int x, int y, uint16_t addr, int subpalette,
                     int flags, const uint8_t *mask, uint8_t *claimed);
void cyc_render_sprites(uint32_t *canvas, int width, int height, int x_offset, const uint8_t *bg_mask,
                        cyc_render_sprite_filter_fn filter, void *user);

// Composition.
void cyc_render_set_compositor(cyc_render_compositor_fn fn, void *user);
bool cyc_render_has_compositor();
void cyc_render_set_margins(int left, int right);
void cyc_render_set_native_origin(int column);
int cyc_render_native_origin(int width);
void cyc_render_frame_done();
uint64_t cyc_render_generation();
void cyc_render_stats(cyc_render_stats_record *out);
const uint32_t *cyc_render_present(int *width, int *height);
