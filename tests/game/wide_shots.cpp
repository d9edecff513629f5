// Writes the native and the 16:9 pictures of the synthetic game image at
// chosen frames as PNG files, for looking at them (not a test):
//   wide_shots OUT_DIR [--objects] [--right FROM] FRAME...
// With --objects the off-screen objects are on; with --right the controller
// holds Right from frame FROM on. Prints, per
// chosen frame, the view's state and where the rebuilt native columns
// differ from the native picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/enemies.h"
#include "game/wide.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "tests/test_machine.h"
#include "tests/test_file.h"
#include "tools/runner/runner_png.h"

static void write_png(const std::string &path, const uint32_t *argb, int width) {
    std::vector<uint8_t> png;
    runner_png_encode(argb, width, 240, &png);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wide_shots OUT_DIR [--objects] [--right FROM] FRAME...\n");
        return 2;
    }
    const std::string out = argv[1];
    int right_from = -1, arg = 2;
    const bool objects = std::strcmp(argv[arg], "--objects") == 0;
    if (objects) arg++;
    if (std::strcmp(argv[arg], "--right") == 0 && argc > arg + 1) {
        right_from = std::atoi(argv[arg + 1]);
        arg += 2;
    }
    std::vector<int> frames;
    for (; arg < argc; arg++) frames.push_back(std::atoi(argv[arg]));
    const std::vector<uint8_t> image = cyc_test_read_file(CYC_GAME_IMAGE);
    if (!oxlo_wide_load(image.data(), image.size()) || !cyc_test_boot(image)) {
        std::fprintf(stderr, "image refused\n");
        return 1;
    }
    oxlo_wide_reset();
    hw_observe_line = 8;
    cyc_run_observer = oxlo_wide_capture;
    oxlo_enemies_enable(objects);
    int last = 0;
    for (int f : frames) last = f > last ? f : last;
    for (int f = 1; f <= last; f++) {
        if (f == right_from) cyc_set_controller(0, 0x01);
        oxlo_enemies_tick();
        cyc_run_frame();
        bool chosen = false;
        for (int c : frames) chosen = chosen || c == f;
        if (!chosen) continue;
        const uint32_t *frame = cyc_frame_argb();
        std::vector<uint32_t> native(frame, frame + 256 * 240);
        const uint32_t *wide = oxlo_wide_present(native.data());
        const uint8_t *ram = cyc_cpu_ram();
        std::printf("frame %d: camera %d active %d origin %d\n", f, ram[0x12] * 256 + ram[0xFD], oxlo_wide_active(),
                    oxlo_wide_origin());
        if (oxlo_wide_active()) {
            const int o = oxlo_wide_origin();
            for (int row = 0; row < OXLO_PLAYFIELD_H; row++)
                for (int c = 0; c < 256; c++)
                    if ((c < 16 || c >= 240) && wide[row * OXLO_WIDE_W + o + c] != native[row * 256 + c])
                        std::printf("  differs at row %d column %d: wide %08X native %08X\n", row, c,
                                    wide[row * OXLO_WIDE_W + o + c], native[row * 256 + c]);
        }
        write_png(out + "/native" + std::to_string(f) + ".png", native.data(), 256);
        write_png(out + "/wide" + std::to_string(f) + ".png", wide, OXLO_WIDE_W);
    }
    return 0;
}
