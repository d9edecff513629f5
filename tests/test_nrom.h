// A small NROM test image: 16 KB of PRG (seen at $8000 and $C000) that
// starts with `code`, every vector at $8000, and CHR RAM with 8 KB of work
// RAM unless `chr_rom`.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> cyc_test_nrom(const std::vector<uint8_t> &code, bool chr_rom = false) {
    std::vector<uint8_t> img(16 + 16384 + (chr_rom ? 8192 : 0), 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, uint8_t(chr_rom ? 1 : 0), 0, 0, uint8_t(chr_rom ? 0 : 1)};
    std::copy(header, header + 16, img.begin());
    uint8_t *prg = img.data() + 16;
    std::copy(code.begin(), code.end(), prg);
    for (int v = 0x3FFA; v < 0x4000; v += 2) {
        prg[v] = 0x00;
        prg[v + 1] = 0x80;
    }
    return img;
}
