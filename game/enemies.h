// Off-screen objects: the game's objects in the widened area of the 16:9
// view. Objects of the level's list inside the wide window are spawned
// early, two camera reads of the object code see the window's edges, and
// each object outside the native view is re-run at scanline 8 in an
// isolated scope and kept as one of eight sprite layers.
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

// The game's object layout: one byte per slot in each table.
constexpr uint16_t OXLO_OBJ_STATE = 0x0661;   // 0 free, 1 just spawned, 2+ active
constexpr uint16_t OXLO_OBJ_XLO = 0x0091;
constexpr uint16_t OXLO_OBJ_XHI = 0x0076;
constexpr uint16_t OXLO_OBJ_YLO = 0x00A3;
constexpr uint16_t OXLO_OBJ_YHI = 0x0088;
constexpr uint16_t OXLO_OBJ_TYPE = 0x0671;
constexpr uint16_t OXLO_OBJ_LIST_INDEX = 0x0659;
// The level's object list in work RAM (type, column, row; $FF ends) and
// one spawned flag per entry (bit 7).
constexpr uint16_t OXLO_OBJ_LIST = 0x7B41;
constexpr uint16_t OXLO_OBJ_SPAWNED = 0x7B10;
// The object routine, its guarded first bytes, and the sprite routine.
constexpr uint16_t OXLO_OBJECT_ROUTINE = 0xCA46;
constexpr uint16_t OXLO_SPRITE_ROUTINE = 0xFFD1;
// The object code's two camera reads.
constexpr uint16_t OXLO_CAMERA_LO_READ = 0xD40F;
constexpr uint16_t OXLO_CAMERA_HI_READ = 0xD41A;

// The scene test on a RAM copy (2 KB): a level being played.
bool oxlo_enemies_scene(const uint8_t *ram);
// The wide window's left level x, from a RAM copy.
int oxlo_enemies_camera(const uint8_t *ram);
// Follows the 16:9 setting: installs or removes the camera-read filter;
// off also clears the layers.
void oxlo_enemies_enable(bool on);
void oxlo_enemies_reset();
oxlo_enemies_layer *oxlo_enemies_layers();
// Before each frame: spawns listed objects inside the wide window.
void oxlo_enemies_tick();
// At scanline 8: the layers of the objects outside the native view.
void oxlo_enemies_capture();
