// The synthetic game image the build assembles (CYC_GAME_IMAGE), and the
// ROM-image facts the 16:9 view reads from it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/wide.h"

inline std::vector<uint8_t> cyc_game_image() {
    std::vector<uint8_t> data;
    FILE *f = fopen(CYC_GAME_IMAGE, "rb");
    if (!f) return data;
    for (int c; (c = fgetc(f)) != EOF;) data.push_back((uint8_t)c);
    fclose(f);
    return data;
}

// The identification value of an image, as the view reads it.
inline uint64_t cyc_game_image_id(const std::vector<uint8_t> &image) {
    uint64_t id = 0;
    for (int i = 7; i >= 0; i--) id = id << 8 | image[OXLO_ROM_ID_AT + i];
    return id;
}
