// Off-screen objects: the game's objects in the widened area of the 16:9
// view, re-run at scanline 8 and kept as eight sprite layers.
#pragma once
#include <cstdint>

// The sprite page of one object slot's re-run.
struct oxlo_enemies_layer {
    bool has_sprites;
    int32_t camera_x;   // level x used as the camera for the re-run
    int32_t dx, dy;     // offset aligning the layer with the live sprites
    uint8_t sprites[256];
};

constexpr int OXLO_ENEMY_SLOTS = 8;

// The scene test on a RAM copy (2 KB): a level being played.
bool oxlo_enemies_scene(const uint8_t *ram);
oxlo_enemies_layer *oxlo_enemies_layers();
void oxlo_enemies_capture();
