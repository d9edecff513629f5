// The 16:9 view's data side: the ROM table load, the capture at scanline 8,
// the camera of the picture and the terrain pixel.
#include "game/wide.h"

#include <cstring>

#include "game/enemies.h"
#include "oxlo_identity.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/core/machine.h"
#include "runtime/picture/render.h"

oxlo_wide_state oxlo_wide = {false, false, false, OXLO_WIDE_ORIGIN, {}, {}, {}, {}, {}, {}};

bool oxlo_wide_table_place(const uint8_t *image, int table, uint32_t *bank, uint32_t *pointer) {
    *bank = image[OXLO_ROM_BANKS_AT + table];
    *pointer = (image[OXLO_ROM_POINTERS_AT + 1 + 2 * table] & 0x1Fu) * 256u + image[OXLO_ROM_POINTERS_AT + 2 * table];
    // 32 banks of 8 KB make the 256 KB PRG ROM; a table starting above
    // $1C00 would run past the end of its bank.
    return *bank <= 31 && *pointer <= 0x1C00;
}

bool oxlo_wide_load(const uint8_t *image, size_t size) {
    oxlo_wide.tables_ok = false;
    if (!image || size != OXLO_ROM_SIZE) return false;
    uint64_t id = 0;
    for (int i = 7; i >= 0; i--) id = id << 8 | image[OXLO_ROM_ID_AT + i];
    if (id != oxlo_rom_id) return false;
    for (int i = 0; i < OXLO_TILESETS; i++) {
        uint32_t bank, pointer;
        if (!oxlo_wide_table_place(image, i, &bank, &pointer)) return false;
        std::memcpy(oxlo_wide.layouts[i], image + 16 + bank * 8192 + pointer, 1024);
    }
    oxlo_wide.tables_ok = true;
    return true;
}

void oxlo_wide_reset() {
    oxlo_wide.captured = false;
    oxlo_wide.active = false;
    oxlo_wide.origin = OXLO_WIDE_ORIGIN;
}

void oxlo_wide_capture() {
    std::memcpy(oxlo_wide.ram, cyc_cpu_ram(), sizeof oxlo_wide.ram);
    size_t size = 0;
    const uint8_t *wram = cyc_cart_ram(&size);
    if (!wram || size < sizeof oxlo_wide.blocks) {
        oxlo_wide.captured = false;
        return;
    }
    std::memcpy(oxlo_wide.blocks, wram, sizeof oxlo_wide.blocks);
    for (uint16_t a = 0; a < sizeof oxlo_wide.chr; a++) oxlo_wide.chr[a] = cyc_render_chr(a);
    for (int e = 0; e < 32; e++) oxlo_wide.colors[e] = cyc_render_color(e);
    std::memcpy(oxlo_wide.oam, cyc_render_oam(), sizeof oxlo_wide.oam);
    oxlo_wide.captured = true;
    oxlo_enemies_capture();
}

void oxlo_wide_frame_camera(const uint8_t *ram, int *x, int *y) {
    // The scroll scanline 8 really used corrects the RAM camera, which the
    // game may already have moved on for the next frame.
    const int d = (int8_t)(uint8_t)(cyc_render_line_scroll_x(8) - ram[OXLO_CAM_X_LO]);
    *x = ram[OXLO_CAM_X_HI] * 256 + ram[OXLO_CAM_X_LO] + d;
    const int f = ram[OXLO_CAM_Y_HI] * 240 + ram[OXLO_CAM_Y_LO];
    const int top = (cyc_render_line_scroll_y(8) + 472) % 480;
    *y = f + (((top - f % 480 + 720) % 480) - 240);
}

uint32_t oxlo_wide_terrain_argb(int x, int y) { return oxlo_wide.colors[oxlo_wide_terrain_entry(x, y)]; }

bool oxlo_wide_active() { return oxlo_wide.active; }

int oxlo_wide_origin() { return oxlo_wide.origin; }
