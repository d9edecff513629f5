// The 16:9 view: the game's block-layout tables copied out of the ROM, the
// per-frame capture at scanline 8, the camera of the picture being drawn,
// the rebuilt colour of any level pixel, and the 426x240 presenter.
#pragma once
#include <cstddef>
#include <cstdint>

// The game's memory layout read by the view.
constexpr uint16_t OXLO_CAM_X_HI = 0x0012;   // horizontal camera: screen
constexpr uint16_t OXLO_CAM_X_LO = 0x00FD;   // and pixel
constexpr uint16_t OXLO_CAM_Y_HI = 0x0013;   // vertical camera: units of 240 lines
constexpr uint16_t OXLO_CAM_Y_LO = 0x00FC;   // and line
constexpr uint16_t OXLO_TILESET = 0x070A;    // block-layout table of the level
constexpr uint16_t OXLO_LEVEL_W = 0x0372;    // level width in screens
// The level map in work RAM: per screen 27 rows of 16 block bytes.
constexpr int OXLO_MAP_SCREEN = 432;
constexpr int OXLO_MAP_BYTES = 15 * OXLO_MAP_SCREEN;
constexpr int OXLO_MAP_HEIGHT = 432;         // level lines
constexpr int OXLO_TILESETS = 15;

// The game's image: a 16-byte iNES header, 256 KB PRG ROM, 128 KB CHR ROM.
constexpr size_t OXLO_ROM_PRG = 262144;
constexpr size_t OXLO_ROM_CHR = 131072;
constexpr size_t OXLO_ROM_SIZE = 16 + OXLO_ROM_PRG + OXLO_ROM_CHR;  // 393232
// ROM image places (file offsets, after the 16-byte header).
constexpr size_t OXLO_ROM_ID_AT = 0x3DC16;
constexpr size_t OXLO_ROM_BANKS_AT = 0x3DAB7;
constexpr size_t OXLO_ROM_POINTERS_AT = 0x3DA07;

// Picture layout.
constexpr int OXLO_WIDE_W = 426;
constexpr int OXLO_WIDE_ORIGIN = (OXLO_WIDE_W - 256) / 2;  // 85
constexpr int OXLO_PLAYFIELD_H = 192;

// What the view keeps between the table load, the capture and the
// presenter.
struct oxlo_wide_state {
    bool tables_ok;                         // the 15 tables were copied
    bool captured;                          // this frame's capture was taken
    bool active;                            // the last present composed the wide picture
    int origin;                             // canvas column of the native picture
    uint8_t layouts[OXLO_TILESETS][1024];   // quadrant tables: upper-left, lower-left, upper-right, lower-right
    uint8_t ram[2048];                      // CPU RAM at scanline 8
    uint8_t blocks[8192];                   // first 8 KB of work RAM at scanline 8
    uint8_t chr[8192];                      // pattern space as banked at scanline 8
    uint32_t colors[32];                    // palette entries as ARGB at scanline 8
    uint8_t oam[256];                       // sprite memory at scanline 8
};
extern oxlo_wide_state oxlo_wide;

bool oxlo_wide_load(const uint8_t *image, size_t size);
// Where block-layout table 0..14 of an image of OXLO_ROM_SIZE bytes lies:
// its bank byte and 13-bit pointer; false when that is outside the PRG ROM,
// which refuses the image.
bool oxlo_wide_table_place(const uint8_t *image, int table, uint32_t *bank, uint32_t *pointer);
void oxlo_wide_reset();
void oxlo_wide_capture();
void oxlo_wide_frame_camera(const uint8_t *ram, int *x, int *y);
uint32_t oxlo_wide_terrain_argb(int x, int y);
bool oxlo_wide_active();
int oxlo_wide_origin();
const uint32_t *oxlo_wide_present(const uint32_t *frame);

// The rebuilt level pixel at (x, y): its palette entry in colors (0 for a
// transparent pixel and outside the map).
inline int oxlo_wide_terrain_entry(int x, int y) {
    if (x < 0 || y < 0 || y >= OXLO_MAP_HEIGHT) return 0;
    const int row = (x / 256) * OXLO_MAP_SCREEN + (y & ~15);
    if (row >= OXLO_MAP_BYTES) return 0;
    const uint8_t block = oxlo_wide.blocks[row + ((x / 16) & 15)];
    const int quadrant = 2 * ((x / 8) & 1) + ((y / 8) & 1);
    // The tileset byte comes from game RAM: only 15 tables exist.
    const uint8_t tileset = oxlo_wide.ram[OXLO_TILESET];
    if (tileset >= OXLO_TILESETS) return 0;
    const int tile = oxlo_wide.layouts[tileset][quadrant * 256 + block];
    const uint8_t lo = oxlo_wide.chr[tile * 16 + (y & 7)];
    const uint8_t hi = oxlo_wide.chr[tile * 16 + (y & 7) + 8];
    const int bit = 7 - (x & 7);
    const int value = ((lo >> bit) & 1) | (((hi >> bit) & 1) << 1);
    return value ? (block >> 6) * 4 + value : 0;
}
