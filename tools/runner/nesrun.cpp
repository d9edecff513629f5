// nesrun: runs an iNES image headless, reads the test-ROM verdict and writes
// the last picture, memories and audio on request.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "generated/native.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "tools/runner/runner_args.h"
#include "tools/runner/runner_png.h"
#include "tools/runner/runner_profile.h"
#include "tools/runner/runner_session.h"
#include "tools/runner/runner_verdict.h"
#include "tools/runner/runner_wav.h"

enum : int { EXIT_PASS = 0, EXIT_FAIL = 1, EXIT_USAGE = 2, EXIT_NONE = 3 };

static const char *base_name(const char *path) {
    const char *b = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

static bool write_bytes(const char *path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

static void print_text(const char *text) {
    if (!text[0]) return;
    std::printf("text:\n  ");
    for (const char *p = text; *p; p++) {
        std::putchar(*p);
        if (*p == '\n') std::printf("  ");
    }
    std::putchar('\n');
}

// A screen verdict counts once it has stayed the same for some frames: the
// ROM may still be drawing the lines after "Failed".
struct settle_state {
    runner_verdict last;
    int frames;
};

static bool settled(settle_state *s, const runner_verdict *v, int need) {
    if (v->kind == s->last.kind && v->code == s->last.code && std::strcmp(v->text, s->last.text) == 0) {
        s->frames++;
    } else {
        s->last = *v;
        s->frames = 1;
    }
    return v->kind != RUNNER_NONE && s->frames >= need;
}

int main(int argc, char **argv) {
#ifdef _WIN32
    // Identical bytes on both systems: no CR added to line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    static runner_options opt;
    char err[256];
    if (!runner_parse_args(argc, argv, &opt, err, sizeof err)) {
        std::fprintf(stderr, "nesrun: %s\n%s", err, runner_usage);
        return EXIT_USAGE;
    }
    if (opt.help) {
        std::fputs(runner_usage, stdout);
        return EXIT_PASS;
    }

    std::vector<uint8_t> image;
    if (!runner_read_file(opt.rom, &image)) {
        std::fprintf(stderr, "nesrun: cannot read %s\n", opt.rom);
        return EXIT_USAGE;
    }
    bool added = opt.wram_fix && runner_wram_fix(&image);
    runner_image_info info;
    if (!runner_load(image.data(), image.size(), &info)) {
        std::fprintf(stderr, "nesrun: image refused (not a loadable iNES image or unsupported board): %s\n",
                     opt.rom);
        return EXIT_USAGE;
    }
    std::vector<uint8_t>().swap(image);  // the loader keeps its own copies

    std::printf("image: %s\n", base_name(opt.rom));
    std::printf("board %d, PRG %u KiB, CHR %s %u KiB, work RAM %u KiB%s\n", info.mapper,
                unsigned(info.prg_rom / 1024), info.chr_rom ? "ROM" : "RAM",
                unsigned((info.chr_rom ? info.chr_rom : info.chr_ram) / 1024), unsigned(info.wram / 1024),
                added ? " (added for the $6000 protocol)" : "");

    // Compiled code is valid only for the image it was translated from.
    if (cyc_native_prg_hash != 0 && cyc_prg_hash() != cyc_native_prg_hash) {
        cyc_run_native = 0;
        std::printf("note: the compiled code was made from another image; all of this one runs on the interpreter\n");
    }
    runner_reset(opt.region, opt.audio ? opt.rate : 0, opt.phase);
    if (opt.profile) runner_profile_start();

    std::vector<int16_t> audio;
    std::vector<int16_t> *audio_out = opt.wav ? &audio : nullptr;
    runner_verdict verdict;
    std::memset(&verdict, 0, sizeof verdict);
    const char *source = "none";
    bool seen_6000 = false;
    static settle_state screen_settle;
    static runner_verdict screen;
    int frames_run = 0;
    bool done = false;
    auto t0 = std::chrono::steady_clock::now();

    for (int f = 0; f < opt.frames && !done; f++) {
        runner_frame(runner_buttons_at(&opt, f), audio_out);
        frames_run = f + 1;
        if (opt.hash) std::printf("frame %d %016" PRIx64 "\n", f, runner_frame_hash());

        if (opt.mode == RUNNER_MODE_AUTO || opt.mode == RUNNER_MODE_6000) {
            uint8_t head[4];
            if (runner_peek_6000(head, 4) && head[1] == 0xDE && head[2] == 0xB0 && head[3] == 0x61) {
                seen_6000 = true;
                if (head[0] != 0x80) {
                    static uint8_t mem[4096];
                    runner_peek_6000(mem, sizeof mem);
                    runner_read_6000(mem, sizeof mem, &verdict);
                    source = "$6000";
                    done = true;
                }
                continue;
            }
        }
        if ((opt.mode == RUNNER_MODE_AUTO && !seen_6000) || opt.mode == RUNNER_MODE_SCREEN ||
            opt.mode == RUNNER_MODE_MAPPEREL) {
            size_t size = 0;
            const uint8_t *ciram = cyc_ppu_ciram(&size);
            if (opt.mode == RUNNER_MODE_MAPPEREL) runner_read_mapperel(ciram, size, opt.codes, &screen);
            else runner_read_screen(ciram, size, &screen, opt.pass_text);
            if (settled(&screen_settle, &screen, opt.settle)) {
                verdict = screen;
                source = opt.mode == RUNNER_MODE_MAPPEREL ? "mapper test result" : "screen";
                done = true;
            }
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    if (!done) {
        if (opt.mode == RUNNER_MODE_F8 || opt.mode == RUNNER_MODE_F0) {
            uint16_t addr = opt.mode == RUNNER_MODE_F8 ? 0xF8 : 0xF0;
            runner_read_zp(addr, cyc_cpu_ram()[addr], &verdict);
            source = "zero page";
        } else if (seen_6000) {
            // Still running at the end: show what it has printed so far.
            static uint8_t mem[4096];
            runner_peek_6000(mem, sizeof mem);
            runner_read_6000(mem, sizeof mem, &verdict);
            verdict.kind = RUNNER_NONE;
            source = "$6000 (still running)";
        } else if (screen.kind != RUNNER_NONE) {
            verdict = screen;  // found but not yet steady when the frames ran out
            source = opt.mode == RUNNER_MODE_MAPPEREL ? "mapper test result" : "screen";
        } else if (opt.mode == RUNNER_MODE_AUTO || opt.mode == RUNNER_MODE_SCREEN ||
                   opt.mode == RUNNER_MODE_MAPPEREL) {
            // No verdict on screen: show what is there.
            size_t size = 0;
            const uint8_t *ciram = cyc_ppu_ciram(&size);
            for (size_t page = 0; page + 1024 <= size && !verdict.text[0]; page += 1024)
                runner_screen_text(ciram + page, verdict.text, RUNNER_TEXT_MAX, opt.mode == RUNNER_MODE_MAPPEREL);
        }
    }

    if (opt.png && !runner_png_write(opt.png, cyc_frame_argb(), 256, 240)) {
        std::fprintf(stderr, "nesrun: cannot write %s\n", opt.png);
        return EXIT_USAGE;
    }
    if (opt.ram && !write_bytes(opt.ram, cyc_cpu_ram(), 2048)) {
        std::fprintf(stderr, "nesrun: cannot write %s\n", opt.ram);
        return EXIT_USAGE;
    }
    if (opt.wram) {
        size_t size = 0;
        const uint8_t *w = cyc_cart_ram(&size);
        if (!write_bytes(opt.wram, w, size)) {
            std::fprintf(stderr, "nesrun: cannot write %s\n", opt.wram);
            return EXIT_USAGE;
        }
    }
    if (opt.profile && !runner_profile_write(opt.profile)) {
        std::fprintf(stderr, "nesrun: cannot write %s\n", opt.profile);
        return EXIT_USAGE;
    }
    if (opt.wav && !runner_wav_write(opt.wav, audio.data(), audio.size(), opt.rate)) {
        std::fprintf(stderr, "nesrun: cannot write %s\n", opt.wav);
        return EXIT_USAGE;
    }

    int code;
    if (opt.mode == RUNNER_MODE_NONE) {
        std::printf("ran %d frames\n", frames_run);
        code = EXIT_PASS;
    } else {
        std::printf("verdict: %s (%s, code %d, %d frames)\n", runner_verdict_name(verdict.kind), source,
                    verdict.code, frames_run);
        if (verdict.kind == RUNNER_RESET)
            std::printf("note: the ROM asks for a reset press; the runner has no soft-reset path\n");
        if (!opt.quiet) print_text(verdict.text);
        code = verdict.kind == RUNNER_PASS ? EXIT_PASS : verdict.kind == RUNNER_FAIL ? EXIT_FAIL : EXIT_NONE;
    }
    if (cyc_run_native_cycles)
        std::printf("compiled code: %.1f%% of %" PRIu64 " CPU cycles\n",
                    100.0 * (double)cyc_run_native_cycles / (double)(hw.cycles ? hw.cycles : 1), hw.cycles);
    if (opt.bench)
        std::printf("fps: %.1f (%d frames in %.3f s)\n", seconds > 0 ? frames_run / seconds : 0.0, frames_run,
                    seconds);
    if (opt.expect >= 0 && opt.mode != RUNNER_MODE_NONE) {
        if (verdict.kind == opt.expect) {
            std::printf("as expected: %s\n", runner_verdict_name(opt.expect));
            return EXIT_PASS;
        }
        std::printf("expected: %s\n", runner_verdict_name(opt.expect));
        return code == EXIT_PASS ? EXIT_FAIL : code;
    }
    return code;
}
