// Benchmark: whole frames of an interpreted NROM loop on the real units, and
// bare CPU cycles through the clock (idle cycles, RAM reads, RAM writes).
// Prints rates; asserts nothing.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"

static std::vector<uint8_t> nrom_loop() {
    std::vector<uint8_t> img(16 + 16384 + 8192, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0};
    for (int i = 0; i < 16; ++i) img[i] = header[i];
    uint8_t *prg = img.data() + 16;
    // loop: LDA $00; STA $01; INX; JMP loop
    const uint8_t code[] = {0xA5, 0x00, 0x85, 0x01, 0xE8, 0x4C, 0x00, 0x80};
    // The loop sits at PRG offset 0, which is $8000 for a 16 KB NROM bank.
    for (int i = 0; i < 8; ++i) prg[i] = code[i];
    // The vector bytes at offsets $3FFA-$3FFF of the single 16 KB bank appear at $FFFA-$FFFF, and
    // each little-endian pair points at $8000.
    for (int v = 0x3FFA; v < 0x4000; v += 2) {
        prg[v] = 0x00;
        prg[v + 1] = 0x80;
    }
    return img;
}

int main(int argc, char **argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    std::vector<uint8_t> img = nrom_loop();
    if (!cyc_load_ines(img.data(), img.size())) {
        std::printf("load failed\n");
        return 1;
    }
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    // One frame runs before the clock starts, so power-on work stays outside the timed span.
    cyc_run_frame();

    auto t0 = std::chrono::steady_clock::now();
    uint64_t c0 = hw.cycles;
    for (int i = 0; i < frames; ++i) cyc_run_frame();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Emulated cycles come from the difference in hw.cycles, so the MHz figure is CPU cycles per
    // wall-clock second.
    uint64_t cycles = hw.cycles - c0;
    std::printf("frames: %d in %.3f s, %.1f frames/s, %.2f emulated MHz\n", frames, s, frames / s,
                (double)cycles / s / 1e6);

    const uint64_t n = 20000000;
    t0 = std::chrono::steady_clock::now();
    // Masking with 0x7FF keeps every address inside the 2 KB of CPU RAM, wrapping every 2048
    // iterations.
    for (uint64_t i = 0; i < n; ++i) {
        hw_cycle_start((uint16_t)(i & 0x7FF), HW_READ);
        hw_read((uint16_t)(i & 0x7FF));
        hw_cycle_finish(false);
    }
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("RAM read cycles: %" PRIu64 " in %.3f s, %.1f ns per cycle\n", n, s, s * 1e9 / (double)n);
    return 0;
}
