// Off-screen objects.
#include "game/enemies.h"

#include <algorithm>
#include <cstring>

#include "game/wide.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/picture/render.h"
#include "runtime/services/mod.h"
#include "runtime/services/snapshot.h"

static oxlo_enemies_layer layers[OXLO_ENEMY_SLOTS];
static bool enabled;

// Written only inside the isolated re-runs.
static constexpr uint16_t OBJ_PASS = 0x00CE;   // 1: the routine draws
static constexpr uint16_t OBJ_SLOT = 0x00CD;
static constexpr uint16_t SPR_NEXT = 0x071F;   // next free byte of the sprite page
static constexpr uint16_t OAM_PAGE = 0x0200;
// The list holds at most 48 entries before its $FF.
static constexpr int LIST_MAX = 48;
// The object is drawn 64 pixels right of the re-run's camera, so sprites
// of objects close to the left of the window stay on the page.
static constexpr int RERUN_MARGIN = 64;
// Objects from this far right of the camera on are re-run, although the
// native picture may still show part of them.
static constexpr int NATIVE_SPAN = 192;
// Early spawning reaches this far right of the window's left edge.
static constexpr int SPAWN_REACH = 442;

bool oxlo_enemies_scene(const uint8_t *ram) {
    const uint8_t tileset = ram[OXLO_TILESET], width = ram[OXLO_LEVEL_W];
    return tileset >= 1 && tileset <= 14 && tileset != 7 && ram[0x03EF] == 0 && width >= 1 && width <= 14 &&
           ram[0x0100] == 0xC0 && ram[0x0101] == 0 && ram[0x0561] != 0 && ram[0x055F] == 0 && ram[0x03DE] == 0 &&
           ram[0x0559] == 0 && ram[0x0014] == 0 && cyc_mod_peek(0x7974) == 0;
}

int oxlo_enemies_camera(const uint8_t *ram) {
    const int camera = ram[OXLO_CAM_X_HI] * 256 + ram[OXLO_CAM_X_LO];
    return std::min(std::max(camera - OXLO_WIDE_ORIGIN, 0), ram[OXLO_LEVEL_W] * 256 - 2 * OXLO_WIDE_ORIGIN);
}

// The object routine still starts with the instruction the re-run relies on.
static bool object_routine_guard() {
    return cyc_mod_peek(OXLO_OBJECT_ROUTINE) == 0xBD && cyc_mod_peek(OXLO_OBJECT_ROUTINE + 1) == 0x61 &&
           cyc_mod_peek(OXLO_OBJECT_ROUTINE + 2) == 0x06;
}

static void clear_layers() { std::memset(layers, 0, sizeof layers); }

// The two camera reads of the object code see the wide window's edges: its
// left edge for the left-edge test (Y odd), for the right-edge test (Y even)
// the camera whose screen ends at the window's right edge.
static uint8_t read_policy(uint16_t pc, uint16_t index, uint8_t value) {
    if (pc != OXLO_CAMERA_LO_READ && pc != OXLO_CAMERA_HI_READ) return value;
    if (!enabled || cyc_mod_isolated()) return value;
    const uint8_t *ram = cyc_cpu_ram();
    if (!oxlo_enemies_scene(ram) || !object_routine_guard()) return value;
    const int left = oxlo_enemies_camera(ram);
    const int edge = (cpu.y & 1) ? left : left + 2 * OXLO_WIDE_ORIGIN;
    if (pc == OXLO_CAMERA_LO_READ && index == OXLO_CAM_X_LO) return (uint8_t)(edge & 0xFF);
    if (pc == OXLO_CAMERA_HI_READ && index == OXLO_CAM_X_HI) return (uint8_t)(edge >> 8);
    return value;
}

void oxlo_enemies_enable(bool on) {
    enabled = on;
    cyc_mod_set_ram_read_hook(on ? read_policy : nullptr);
    if (!on) clear_layers();
}

void oxlo_enemies_reset() { clear_layers(); }

oxlo_enemies_layer *oxlo_enemies_layers() { return layers; }

// The first free slot of 4, 3, 2, 1, 0, or -1.
static int free_slot() {
    for (int slot = 4; slot >= 0; slot--)
        if (cyc_mod_peek(OXLO_OBJ_STATE + slot) == 0) return slot;
    return -1;
}

void oxlo_enemies_tick() {
    const uint8_t *ram = cyc_cpu_ram();
    if (!enabled || !oxlo_enemies_scene(ram)) return;
    const int left = oxlo_enemies_camera(ram);
    int count = -1;
    for (int i = 0; i < LIST_MAX && count < 0; i++)
        if (cyc_mod_peek(OXLO_OBJ_LIST + 3 * i) == 0xFF) count = i;
    for (int j = 0; j < count; j++) {
        const uint16_t entry = OXLO_OBJ_LIST + 3 * j;
        const uint8_t type = cyc_mod_peek(entry);
        if (type >= 0xB4 || type == 0x41) continue;
        const uint8_t flag = cyc_mod_peek(OXLO_OBJ_SPAWNED + j);
        if (flag & 0x80) continue;
        const int x = cyc_mod_peek(entry + 1) * 16;
        const int row = cyc_mod_peek(entry + 2);
        if (x < left - RERUN_MARGIN || x > left + SPAWN_REACH) continue;
        const int slot = free_slot();
        if (slot < 0) return;
        cyc_mod_poke(OXLO_OBJ_XLO + slot, (uint8_t)(x & 0xFF));
        cyc_mod_poke(OXLO_OBJ_XHI + slot, (uint8_t)(x >> 8));
        cyc_mod_poke(OXLO_OBJ_YLO + slot, (uint8_t)((row * 16) & 0xFF));
        cyc_mod_poke(OXLO_OBJ_YHI + slot, (uint8_t)(row >> 4));
        cyc_mod_poke(OXLO_OBJ_TYPE + slot, type);
        cyc_mod_poke(OXLO_OBJ_LIST_INDEX + slot, (uint8_t)j);
        cyc_mod_poke(OXLO_OBJ_SPAWNED + j, flag | 0x80);
        cyc_mod_poke(OXLO_OBJ_STATE + slot, 1);
    }
}

// Re-runs the drawing of the object in slot inside an open scope, with the
// camera at o; true when the sprite page was drawn.
static bool rerun_object(int slot, int o) {
    cyc_mod_poke(OXLO_CAM_X_LO, (uint8_t)(o & 0xFF));
    cyc_mod_poke(OXLO_CAM_X_HI, (uint8_t)(o >> 8));
    cyc_mod_poke(OBJ_PASS, 1);
    cyc_mod_poke(OBJ_SLOT, (uint8_t)slot);
    for (int s = 0; s < 64; s++) cyc_mod_poke(OAM_PAGE + 4 * s, 0xF8);
    cyc_mod_cpu_regs regs;
    cyc_mod_regs(&regs);
    cyc_mod_poke(SPR_NEXT, 0);
    if (!cyc_mod_call(OXLO_SPRITE_ROUTINE, &regs)) return false;
    // A routine that is not the expected one is never run.
    if (!object_routine_guard()) return false;
    regs.x = (uint8_t)slot;
    return cyc_mod_call(OXLO_OBJECT_ROUTINE, &regs);
}

// Whether sprite j of the live sprite memory and of the layer can show the
// same thing: both on screen, same tile and attributes.
static bool comparable(const uint8_t *live, const uint8_t *layer) {
    return live[0] <= 190 && layer[0] <= 190 && live[1] == layer[1] && live[2] == layer[2];
}

// The offset that most sprite pairs agree on moves the layer onto the live
// sprites; the earliest pair wins a tie.
static void align(oxlo_enemies_layer &layer, const uint8_t *oam, int cam) {
    int best_votes = 0, best_dx = 0, best_dy = 0;
    auto offset = [&](int j, int *dx, int *dy) {
        const uint8_t *live = oam + 4 * j, *mine = layer.sprites + 4 * j;
        if (!comparable(live, mine)) return false;
        *dx = (cam + live[3]) - (layer.camera_x + mine[3]);
        *dy = live[0] - mine[0];
        return *dx >= -8 && *dx <= 8 && *dy >= -8 && *dy <= 8;
    };
    for (int j = 0; j < 64; j++) {
        int dx, dy;
        if (!offset(j, &dx, &dy)) continue;
        int votes = 0;
        for (int k = 0; k < 64; k++) {
            int kx, ky;
            if (offset(k, &kx, &ky) && kx == dx && ky == dy) votes++;
        }
        if (votes > best_votes) {
            best_votes = votes;
            best_dx = dx;
            best_dy = dy;
        }
    }
    layer.dx = best_dx;
    layer.dy = best_dy;
}

void oxlo_enemies_capture() {
    clear_layers();
    const uint8_t *ram = cyc_cpu_ram();
    if (!enabled || !oxlo_enemies_scene(ram)) return;
    int cam, cam_y;
    oxlo_wide_frame_camera(ram, &cam, &cam_y);
    const int left = oxlo_enemies_camera(ram);
    for (int i = 0; i < OXLO_ENEMY_SLOTS; i++) {
        // The RAM pointer stays valid: a scope restores the same record.
        if (ram[OXLO_OBJ_STATE + i] < 2) continue;
        const int x = ram[OXLO_OBJ_XHI + i] * 256 + ram[OXLO_OBJ_XLO + i];
        if (x < left - RERUN_MARGIN || x >= left + OXLO_WIDE_W) continue;
        if (x >= cam && x < cam + NATIVE_SPAN) continue;
        if (!cyc_mod_isolate_begin()) continue;
        const int o = std::max(x - RERUN_MARGIN, 0);
        oxlo_enemies_layer &layer = layers[i];
        if (rerun_object(i, o)) {
            for (int b = 0; b < 256; b++) layer.sprites[b] = cyc_mod_peek((uint16_t)(OAM_PAGE + b));
            layer.camera_x = o;
            layer.has_sprites = true;
        }
        cyc_mod_isolate_end();
        if (layer.has_sprites) align(layer, cyc_render_oam(), cam);
    }
}
