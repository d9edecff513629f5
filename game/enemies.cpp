// Off-screen objects.
#include "game/enemies.h"

#include "runtime/core/machine.h"

static oxlo_enemies_layer layers[OXLO_ENEMY_SLOTS];

// A byte as the game reads it, 0 where nothing is readable.
static uint8_t peek(uint16_t addr) {
    uint8_t v = 0;
    return cyc_debug_peek(addr, &v) ? v : 0;
}

bool oxlo_enemies_scene(const uint8_t *ram) {
    const uint8_t tileset = ram[0x070A], width = ram[0x0372];
    return tileset >= 1 && tileset <= 14 && tileset != 7 && ram[0x03EF] == 0 && width >= 1 && width <= 14 &&
           ram[0x0100] == 0xC0 && ram[0x0101] == 0 && ram[0x0561] != 0 && ram[0x055F] == 0 && ram[0x03DE] == 0 &&
           ram[0x0559] == 0 && ram[0x0014] == 0 && peek(0x7974) == 0;
}

oxlo_enemies_layer *oxlo_enemies_layers() { return layers; }

void oxlo_enemies_capture() {
    // The re-runs of objects outside the native view plug in here.
}
