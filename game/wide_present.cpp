// The 426x240 picture of the 16:9 view: the playfield rebuilt from the
// level data captured at scanline 8 around the native picture, the sprites
// the native picture cut off at its edges and the off-screen objects'
// layers drawn into the widened area, the status bar centred below.
#include <algorithm>
#include <cstring>

#include "game/enemies.h"
#include "game/wide.h"
#include "runtime/picture/render.h"

static constexpr uint32_t BLACK = 0xFF000000u;
// Native columns 16..239 are pasted; the rest of the playfield is rebuilt.
static constexpr int PASTE_FROM = 16;
static constexpr int PASTE_TO = 240;

static uint32_t canvas[OXLO_WIDE_W * 240];
static uint8_t opaque[OXLO_WIDE_W * OXLO_PLAYFIELD_H];
static uint8_t sprite_claimed[OXLO_WIDE_W * OXLO_PLAYFIELD_H];

// Frame rows from..to - 1, all 256 columns, into canvas columns 85..340.
static void paste_centred(const uint32_t *frame, int from, int to) {
    for (int row = from; row < to; row++)
        std::memcpy(canvas + row * OXLO_WIDE_W + OXLO_WIDE_ORIGIN, frame + row * 256, 256 * sizeof(uint32_t));
}

static void rebuild_terrain(int left, int top) {
    for (int r = 0; r < OXLO_PLAYFIELD_H; r++) {
        uint32_t *out = canvas + r * OXLO_WIDE_W;
        uint8_t *op = opaque + r * OXLO_WIDE_W;
        const int ly = top + r;
        if (ly >= OXLO_MAP_HEIGHT) {
            std::fill(out, out + OXLO_WIDE_W, oxlo_wide.colors[0]);
            std::memset(op, 0, OXLO_WIDE_W);
            continue;
        }
        for (int c = 0; c < OXLO_WIDE_W; c++) {
            const int entry = oxlo_wide_terrain_entry(left + c, ly);
            out[c] = oxlo_wide.colors[entry];
            op[c] = entry != 0;
        }
    }
}

// One 8x16 sprite (OAM bytes y, tile, attributes) drawn with its top line
// at top and its first pixel at canvas column column, outside the native
// centre, on lines whose mask shows sprites. A pixel decided here claims
// its place even when it stays hidden behind opaque terrain. skip_line
// tells lines this sprite loses (the eight-per-line limit).
template <typename SkipLine>
static void draw_sprite(const uint8_t *sprite, int top, int column, int origin, SkipLine skip_line) {
    const uint8_t tile = sprite[1], attr = sprite[2];
    for (int r = 0; r < 16; r++) {
        const int line = top + r;
        if (line < 0) continue;
        if (line >= OXLO_PLAYFIELD_H) break;
        if (!(cyc_render_line_mask(line) & 0x10) || skip_line(line)) continue;
        const int p = (attr & 0x80) ? 15 - r : r;
        const int addr = (tile & 1) * 0x1000 + (tile & 0xFE) * 16 + (p >= 8 ? 16 : 0) + (p & 7);
        const uint8_t lo = oxlo_wide.chr[addr], hi = oxlo_wide.chr[addr + 8];
        for (int j = 0; j < 8; j++) {
            const int c = column + j;
            if (c < 0 || c >= OXLO_WIDE_W) continue;
            if (c >= origin + PASTE_FROM && c < origin + PASTE_TO) continue;
            const int bit = (attr & 0x40) ? j : 7 - j;
            const int value = ((lo >> bit) & 1) | (((hi >> bit) & 1) << 1);
            if (!value) continue;
            const int at = line * OXLO_WIDE_W + c;
            if (sprite_claimed[at]) continue;
            sprite_claimed[at] = 1;
            if ((attr & 0x20) && opaque[at]) continue;
            canvas[at] = oxlo_wide.colors[16 + (attr & 3) * 4 + value];
        }
    }
}

// Sprites of the captured sprite memory that reach into the native columns
// that are not pasted (0..15, 240..255), with the console's limit of eight
// sprites per line in sprite-memory order.
static void draw_edge_sprites(int origin) {
    uint8_t covering[OXLO_PLAYFIELD_H] = {};
    for (int s = 0; s < 64; s++) {
        const uint8_t *sprite = oxlo_wide.oam + s * 4;
        const int y = sprite[0], x = sprite[3];
        if (y < 191 && (x < 16 || x > 232))
            draw_sprite(sprite, y + 1, origin + x, origin, [&](int line) { return covering[line] >= 8; });
        for (int line = y + 1; line <= y + 16 && line < OXLO_PLAYFIELD_H; line++) covering[line]++;
    }
}

// The sprite pages of the off-screen objects, at their level places.
static void draw_layer_sprites(int origin, int left) {
    const oxlo_enemies_layer *layers = oxlo_enemies_layers();
    for (int s = 0; s < 64; s++) {
        for (int n = 0; n < OXLO_ENEMY_SLOTS; n++) {
            const oxlo_enemies_layer &layer = layers[n];
            if (!layer.has_sprites) continue;
            const uint8_t *sprite = layer.sprites + s * 4;
            const int top = layer.dy + sprite[0] + 1;
            if (top >= OXLO_PLAYFIELD_H) continue;
            draw_sprite(sprite, top, layer.camera_x - left + sprite[3] + layer.dx, origin,
                        [](int) { return false; });
        }
    }
}

// The wide playfield, when the captured scene qualifies and the native
// picture's place lies inside the canvas.
static bool compose(const uint32_t *frame) {
    const uint8_t *ram = oxlo_wide.ram;
    if (!oxlo_wide.tables_ok || !oxlo_wide.captured || !oxlo_enemies_scene(ram) ||
        !(cyc_render_line_mask(8) & 0x08))
        return false;
    int x, y;
    oxlo_wide_frame_camera(ram, &x, &y);
    const int left = std::min(std::max(x, OXLO_WIDE_ORIGIN) - OXLO_WIDE_ORIGIN, ram[OXLO_LEVEL_W] * 256 - 170);
    const int origin = x - left;
    if (origin < 0 || origin > OXLO_WIDE_W - 256) return false;
    oxlo_wide.origin = origin;
    oxlo_wide.active = true;

    rebuild_terrain(left, y);
    for (int row = 0; row < OXLO_PLAYFIELD_H; row++)
        std::memcpy(canvas + row * OXLO_WIDE_W + origin + PASTE_FROM, frame + row * 256 + PASTE_FROM,
                    (PASTE_TO - PASTE_FROM) * sizeof(uint32_t));
    std::memset(sprite_claimed, 0, sizeof sprite_claimed);
    draw_edge_sprites(origin);
    draw_layer_sprites(origin, left);
    return true;
}

const uint32_t *oxlo_wide_present(const uint32_t *frame) {
    std::fill(canvas, canvas + OXLO_WIDE_W * 240, BLACK);
    oxlo_wide.active = false;
    oxlo_wide.origin = OXLO_WIDE_ORIGIN;
    if (!compose(frame)) paste_centred(frame, 0, OXLO_PLAYFIELD_H);
    paste_centred(frame, OXLO_PLAYFIELD_H, 240);
    return canvas;
}
