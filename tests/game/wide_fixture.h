// Helpers for the 16:9 view's tests: line-8 scroll records, a captured
// scene of chosen content.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>

#include "game/enemies.h"
#include "game/wide.h"
#include "runtime/picture/ppu.h"

// The line record of scanline 8 for a picture scrolled to (scroll_x,
// scroll_y), as the picture unit samples it two tiles ahead.
inline void wide_set_line8(int scroll_x, int scroll_y) {
    const int coarse = (((scroll_x & ~7) + 16) / 8) & 63;
    const int nt_y = scroll_y >= 240 ? 1 : 0;
    const int rest = scroll_y - 240 * nt_y;
    hw_frame_line &r = hw_frame_lines[8];
    r.v = (uint16_t)((coarse & 31) | ((coarse >> 5) << 10) | ((rest / 8) << 5) | (nt_y << 11) | ((rest & 7) << 12));
    r.fine_x = (uint8_t)(scroll_x & 7);
}

// A distinct opaque colour for palette entry e.
inline uint32_t wide_entry_colour(int e) { return 0xFF000000u | (uint32_t)(e * 0x050A0F + 0x102030); }

// A captured level scene: tileset 1, level width `screens`, every frame
// line showing background and sprites, varied level map, layouts and
// pattern bytes, and the camera at level x `camera` with the picture's
// scroll agreeing.
inline void wide_set_scene(int camera, int screens) {
    std::mt19937 rng(99);
    oxlo_wide.tables_ok = true;
    oxlo_wide.captured = true;
    std::memset(oxlo_wide.ram, 0, sizeof oxlo_wide.ram);
    oxlo_wide.ram[OXLO_TILESET] = 1;
    oxlo_wide.ram[OXLO_LEVEL_W] = (uint8_t)screens;
    oxlo_wide.ram[0x0100] = 0xC0;
    oxlo_wide.ram[0x0561] = 1;
    oxlo_wide.ram[OXLO_CAM_X_HI] = (uint8_t)(camera >> 8);
    oxlo_wide.ram[OXLO_CAM_X_LO] = (uint8_t)camera;
    for (int i = 0; i < 8192; i++) oxlo_wide.blocks[i] = (uint8_t)rng();
    for (int t = 0; t < OXLO_TILESETS; t++)
        for (int i = 0; i < 1024; i++) oxlo_wide.layouts[t][i] = (uint8_t)rng();
    for (int i = 0; i < 8192; i++) oxlo_wide.chr[i] = (uint8_t)(rng() & rng());
    for (int e = 0; e < 32; e++) oxlo_wide.colors[e] = wide_entry_colour(e);
    std::memset(oxlo_wide.oam, 0xF8, sizeof oxlo_wide.oam);
    for (int l = 0; l < 240; l++) hw_frame_lines[l] = {0, 0, 0x20, 0x1E, 0};
    wide_set_line8(camera & 511, 8);
    std::memset(oxlo_enemies_layers(), 0, sizeof(oxlo_enemies_layer) * OXLO_ENEMY_SLOTS);
}

// A native frame whose every pixel differs from its neighbours.
inline void wide_fill_frame(uint32_t *frame) {
    for (uint32_t i = 0; i < 256 * 240; i++) frame[i] = 0xFF000000u | ((i * 2654435761u) >> 8);
}
