// Writes the native and the 16:9 pictures of the synthetic game image at
// chosen frames as PNG files, for looking at them (not a test):
//   wide_shots OUT_DIR [--objects] [--right FROM] FRAME...
// With --objects the off-screen objects are on; with --right the controller
// holds Right from frame FROM on. Frames are whole numbers from 1. Prints,
// per chosen frame, the view's state and where the rebuilt native columns
// differ from the native picture. Exits 2 with the usage line on a bad
// argument, 1 when a picture cannot be written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/enemies.h"
#include "game/wide.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "tests/test_machine.h"
#include "tests/test_file.h"
#include "tools/runner/runner_args.h"
#include "tools/runner/runner_output.h"
#include "tools/runner/runner_png.h"

static const char USAGE[] = "usage: wide_shots OUT_DIR [--objects] [--right FROM] FRAME...\n";

// A frame the run reaches: a whole number from 1 on (frame 0 is never run).
static bool parse_frame(const char *text, int *frame) {
    return runner_parse_int(text, 1, RUNNER_MAX_FRAMES, frame);
}

static int usage_error(const char *what, const char *text) {
    if (what) std::fprintf(stderr, "wide_shots: %s: %s\n", what, text ? text : "(missing)");
    std::fputs(USAGE, stderr);
    return 2;
}

// The file is written whole under a temporary name and moved into place, or
// the failure is reported with the system's reason.
static bool write_png(const std::string &path, const uint32_t *argb, int width) {
    std::vector<uint8_t> png;
    runner_png_encode(argb, width, 240, &png);
    runner_output o;
    if (runner_output_open(&o, path.c_str()) && runner_output_write(&o, png.data(), png.size()) &&
        runner_output_close(&o) && runner_output_commit(&o))
        return true;
    runner_output_discard(&o);
    std::fprintf(stderr, "wide_shots: cannot write %s: %s\n", path.c_str(), o.error.c_str());
    return false;
}

int main(int argc, char **argv) {
    if (argc < 3) return usage_error(nullptr, nullptr);
    const std::string out = argv[1];
    int right_from = -1, arg = 2;
    const bool objects = std::strcmp(argv[arg], "--objects") == 0;
    if (objects) arg++;
    if (arg < argc && std::strcmp(argv[arg], "--right") == 0) {
        if (!parse_frame(argv[arg + 1], &right_from)) return usage_error("--right needs a frame number", argv[arg + 1]);
        arg += 2;
    }
    if (arg >= argc) return usage_error("no frame given", nullptr);
    std::vector<int> frames;
    for (; arg < argc; arg++) {
        int f = 0;
        if (!parse_frame(argv[arg], &f)) return usage_error("not a frame number", argv[arg]);
        frames.push_back(f);
    }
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
        if (!write_png(out + "/native" + std::to_string(f) + ".png", native.data(), 256) ||
            !write_png(out + "/wide" + std::to_string(f) + ".png", wide, OXLO_WIDE_W))
            return 1;
    }
    return 0;
}
