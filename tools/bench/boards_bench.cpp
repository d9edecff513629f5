// Benchmark (not a test): cost of the picture-side address watch per dot for
// MMC3 (the A12 counter) and MMC1 (remaps on every A12 change), fed with the
// address pattern of a rendered scanline.
#include <chrono>
#include <cstdio>

#include "runtime/cart/cart_ppu.h"
#include "tests/cart/boards_fixture.h"

// Addresses of one rendered line: background fetches from $0xxx with
// nametable fetches between them, then eight sprite fetches from $1xxx.
static void line_pattern(uint16_t* addr) {
    for (int dot = 0; dot < 341; dot++) {
        const int phase = (dot >> 1) & 3;
        if (dot >= 257 && dot < 321) {
            addr[dot] = phase < 2 ? 0x2000 : 0x1FF0;
        } else {
            addr[dot] = phase < 2 ? 0x2000 : 0x0FF0;
        }
    }
}

static void run(const char* name, const board_cart_desc& desc) {
    board_cart cart;
    cart.load(desc);
    uint16_t addr[341];
    line_pattern(addr);
    const int lines = 262 * 2000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int l = 0; l < lines; l++) {
        for (int d = 0; d < 341; d++) {
            if ((d & 1) == 0) hw.cycles++;
            hw_cart_ppu_addr_watched(addr[d]);
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
    std::printf("%-6s %.2f ns per dot, %.1f frames per second of watch work\n", name, ns / (double(lines) * 341),
                2000.0 / (ns * 1e-9));
}

int main() {
    run("mmc3", {4, 0, 0, 256, 128, 0, 8, 0});
    run("mmc1", {1, 0, 0, 256, 128, 0, 8, 0});
    return 0;
}
