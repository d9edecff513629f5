// Benchmark of the picture unit alone (fake clock and cartridge): dots per
// second with rendering on and off. Prints numbers; asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "runtime/picture/ppu.h"
#include "tests/picture/ppu_fakes.h"

static void run(uint8_t mask, int frames) {
    fake_power_on(0, false);
    for (int i = 0; i < 64; i++) {
        ppu.oam[i * 4] = (uint8_t)(i * 3);
        ppu.oam[i * 4 + 1] = (uint8_t)i;
        ppu.oam[i * 4 + 3] = (uint8_t)(i * 4);
    }
    for (int i = 0; i < 8192; i++) fake_chr[i] = (uint8_t)(i * 7);
    ppu_write(0x2001, mask);
    const long dots = 89342L * frames;
    auto t0 = std::chrono::steady_clock::now();
    fake_dots(dots);
    auto t1 = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    std::printf("$2001=%02X: %d frames in %.3f s, %.1f ns per dot, %.0f frames/s\n", mask, frames, s,
                s * 1e9 / (double)dots, frames / s);
}

int main(int argc, char **argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    run(0x1E, frames);  // background and sprites
    run(0x0A, frames);  // background only
    run(0x00, frames);  // blank: the fast path
    return 0;
}
