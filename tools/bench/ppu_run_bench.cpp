// Benchmark of the picture unit alone inside the whole machine: loads an
// image, runs it normally for a while, then times the same number of dots
// once through ppu_run and once as single dot and half-dot pairs, both from
// the same saved state. Prints numbers; asserts nothing.
// Usage: ppu_run_bench [frames] [image...]; without images it runs a raster
// demo, many sprites, an MMC3 game-like demo and a rendering-off image from
// the test ROM folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/file_read.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"

// NTSC dots per frame (rendering off; one fewer on odd rendered frames).
static const uint64_t dots_per_frame = 89342;

static bool load(const char *path) {
    std::vector<uint8_t> data;
    if (cyc_read_file_bounded(path, CYC_INES_MAX_IMAGE, &data) != CYC_READ_OK) return false;
    if (!cyc_load_ines(data.data(), data.size())) return false;
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    return true;
}

// Kept out of line so that a profiler can count the work of each way.
extern "C" __attribute__((noinline)) void bench_ppu_run(uint64_t n) {
    for (uint64_t left = n; left;) {
        const uint32_t k = left > 1000000 ? 1000000u : (uint32_t)left;
        ppu_run(k);
        left -= k;
    }
}

extern "C" __attribute__((noinline)) void bench_single_dots(uint64_t n) {
    for (uint64_t i = 0; i < n; i++) {
        ppu_dot();
        ppu_half_dot();
    }
}

static double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int main(int argc, char **argv) {
    int first = 1;
    int frames = 600;
    if (argc > 1 && std::atoi(argv[1]) > 0) {
        frames = std::atoi(argv[1]);
        first = 2;
    }
    std::vector<std::string> images(argv + first, argv + argc);
    if (images.empty()) {
        const std::string roms = std::string(CYC_TESTROMS) + "/nes-test-roms/";
        for (const char *rel : {"other/RasterDemo.NES", "spritecans-2011/spritecans.nes", "other/BladeBuster.nes",
                                "full_palette/full_palette.nes"})
            images.push_back(roms + rel);
    }
    for (const std::string &image : images) {
        const char *path = image.c_str();
        if (!load(path)) {
            std::printf("%s: cannot load\n", path);
            continue;
        }
        for (int f = 0; f < 120; f++) cyc_run_frame();
        static ppu_state saved_ppu;
        static hw_cart_state saved_cart;
        saved_ppu = ppu;
        std::memcpy(&saved_cart, &hw_cart, sizeof hw_cart);
        const uint64_t n = dots_per_frame * (uint64_t)frames;

        auto t0 = std::chrono::steady_clock::now();
        bench_ppu_run(n);
        const double run_s = seconds_since(t0);

        ppu = saved_ppu;
        std::memcpy(&hw_cart, &saved_cart, sizeof hw_cart);
        ppu_state_reloaded();
        t0 = std::chrono::steady_clock::now();
        bench_single_dots(n);
        const double dot_s = seconds_since(t0);

        const char *name = std::strrchr(path, '/');
        name = name ? name + 1 : path;
        std::printf("%-28s ppu_run %7.1f Mdots/s %7.1f frames/s | single dots %7.1f Mdots/s %7.1f frames/s\n",
                    name, (double)n / run_s / 1e6, frames / run_s, (double)n / dot_s / 1e6, frames / dot_s);
    }
    return 0;
}
