// nesrun: runs an iNES image headless, reads the test-ROM verdict and writes
// the last picture, memories and audio on request.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "generated/native.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/file_read.h"
#include "runtime/core/machine.h"
#include "runtime/core/ramview.h"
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

// The output files, opened before the first frame and kept under temporary
// names until every one of them (and the standard output) is written.
enum { OUTPUTS = 6, OUT_WAV = 4, OUT_CAPTURE = 5 };
struct runner_outputs {
    runner_output png, ram, wram, profile;
    runner_wav wav;
    runner_output capture;
    runner_output *all[OUTPUTS] = {&png, &ram, &wram, &profile, &wav.out, &capture};
    const char *names[OUTPUTS] = {};
    std::vector<uint8_t> old_log;  // the capture log found at the start, merged at the end
};

static const char *const OUTPUT_OPTIONS[OUTPUTS] = {"--png", "--ram", "--wram", "--profile", "--wav", "--capture-log"};

static void output_paths(const runner_options &opt, const char *paths[OUTPUTS]) {
    const char *p[OUTPUTS] = {opt.png, opt.ram, opt.wram, opt.profile, opt.wav, opt.capture_log};
    for (int i = 0; i < OUTPUTS; i++) paths[i] = p[i];
}

// No output may replace the image or share a file with another. False with
// a message.
static bool names_apart(const runner_options &opt) {
    const char *paths[OUTPUTS];
    output_paths(opt, paths);
    runner_named_file outputs[OUTPUTS];
    for (int i = 0; i < OUTPUTS; i++) outputs[i] = {OUTPUT_OPTIONS[i], paths[i]};
    const runner_named_file image = {"the image", opt.rom};
    char err[2 * 4096 + 128];
    if (runner_files_apart(&image, 1, outputs, OUTPUTS, err, sizeof err)) return true;
    std::fprintf(stderr, "nesrun: %s\n", err);
    return false;
}

static void discard_all(runner_outputs *o) {
    for (runner_output *out : o->all) runner_output_discard(out);
}

// Reports the first failed output, by the name it was given, and removes
// every temporary file.
static int output_failure(runner_outputs *o) {
    for (int i = 0; i < OUTPUTS; i++) {
        if (o->names[i] && !o->all[i]->error.empty()) {
            std::fprintf(stderr, "nesrun: cannot write %s: %s\n", o->names[i], o->all[i]->error.c_str());
            break;
        }
    }
    discard_all(o);
    return EXIT_USAGE;
}

static bool open_outputs(runner_outputs *o, const runner_options &opt) {
    output_paths(opt, o->names);
    for (int i = 0; i < OUTPUTS; i++) {
        if (!o->names[i]) continue;
        bool ok = i == OUT_WAV ? runner_wav_open(&o->wav, o->names[i], opt.rate)
                               : runner_output_open(o->all[i], o->names[i]);
        if (!ok) return false;
    }
    return true;
}

// The capture log already there, read whole now so that a file that cannot
// be merged, or is no capture log at all, stops the run before its first
// frame and stays as it is; none there, or an empty file, starts a new log.
// False with a message.
static bool read_old_log(runner_outputs *o, const char *path) {
    const uint64_t bound = cyc_ramview_capture_log_bound();
    const int read = cyc_read_file_bounded(path, bound, &o->old_log);
    if (read == CYC_READ_CANNOT_OPEN && errno == ENOENT) return true;
    char why[160];
    if (read != CYC_READ_OK) {
        std::fprintf(stderr, "nesrun: cannot read the capture log %s: %s\n", path,
                     cyc_read_result_text(read, bound, "a capture log", why, sizeof why));
        return false;
    }
    if (runner_capture_log_check(o->old_log.data(), o->old_log.size(), why, sizeof why)) return true;
    std::fprintf(stderr, "nesrun: --capture-log %s is not a capture log (%s); it is left as it is\n", path, why);
    return false;
}

// Writes the memories, the picture and the capture log, and closes every
// file; false when any of it failed.
static bool write_outputs(runner_outputs *o) {
    if (o->names[0]) {
        std::vector<uint8_t> png;
        runner_png_encode(cyc_frame_argb(), 256, 240, &png);
        runner_output_write(&o->png, png.data(), png.size());
    }
    if (o->names[1]) runner_output_write(&o->ram, cyc_cpu_ram(), 2048);
    if (o->names[2]) {
        size_t size = 0;
        const uint8_t *w = cyc_cart_ram(&size);
        runner_output_write(&o->wram, w, size);
    }
    if (o->names[3]) runner_profile_write(&o->profile);
    if (o->names[OUT_CAPTURE]) {
        // Merged with the log found at the start, as the runtime's own
        // writer merges the log it finds.
        cyc_ramview_capture_merge(reinterpret_cast<const char *>(o->old_log.data()), o->old_log.size());
        std::string text;
        cyc_ramview_capture_text("nesrun", &text);
        runner_output_write(&o->capture, text.data(), text.size());
    }
    bool ok = true;
    for (int i = 0; i < OUTPUTS; i++)
        if (o->names[i]) ok &= i == OUT_WAV ? runner_wav_close(&o->wav) : runner_output_close(o->all[i]);
    return ok;
}

// Moves every written file into place.
static bool commit_outputs(runner_outputs *o) {
    bool ok = true;
    for (int i = 0; i < OUTPUTS && ok; i++)
        if (o->names[i]) ok = runner_output_commit(o->all[i]);
    return ok;
}

// Everything printed has reached the standard output; false with a message
// when any of it was lost (a full disk, a closed descriptor).
static bool stdout_written() {
    errno = 0;
    const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok) std::fprintf(stderr, "nesrun: cannot write the standard output: %s\n", std::strerror(errno ? errno : EIO));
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

// A bad option, whether the command line alone or the image's region shows
// it: what is wrong, then the usage.
static int usage_error(const char *err) {
    std::fprintf(stderr, "nesrun: %s\n%s", err, runner_usage);
    return EXIT_USAGE;
}

int main(int argc, char **argv) {
#ifdef _WIN32
    // Identical bytes on both systems: no CR added to line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    static runner_options opt;
    char err[256];
    if (!runner_parse_args(argc, argv, &opt, err, sizeof err)) return usage_error(err);
    if (opt.help) {
        std::fputs(runner_usage, stdout);
        return stdout_written() ? EXIT_PASS : EXIT_USAGE;
    }
    if (!names_apart(opt)) return EXIT_USAGE;
    runner_output_remove_on_signal();

    std::vector<uint8_t> image;
    char why[256];
    if (int status = runner_read_image(opt.rom, &image, why, sizeof why)) {
        std::fprintf(stderr, "nesrun: %s %s: %s\n", status == RUNNER_IMAGE_UNREADABLE ? "cannot read" : "image refused:",
                     opt.rom, why);
        return EXIT_USAGE;
    }
    bool added = opt.wram_fix && runner_wram_fix(&image);
    runner_image_info info;
    if (!runner_load(image.data(), image.size(), &info, why, sizeof why)) {
        std::fprintf(stderr, "nesrun: image refused: %s: %s\n", opt.rom, why);
        return EXIT_USAGE;
    }
    std::vector<uint8_t>().swap(image);  // the loader keeps its own copies
    if (opt.wram && info.wram == 0) {
        std::fprintf(stderr, "nesrun: --wram: %s has no work RAM\n", opt.rom);
        return EXIT_USAGE;
    }
    const char *image_why = nullptr;
    const int image_region = runner_image_region(&image_why);
    if (!runner_settle_region(&opt, image_region, image_why, err, sizeof err)) return usage_error(err);
    static runner_outputs outputs;
    if (opt.capture_log && !read_old_log(&outputs, opt.capture_log)) return EXIT_USAGE;

    // --quiet: the verdict line alone (and what --hash and --bench ask for).
    const bool report = !opt.quiet;
    if (report) {
        std::printf("region: %s (%s)\n", opt.region ? "PAL" : "NTSC", opt.region_why);
        std::printf("image: %s\n", base_name(opt.rom));
        std::printf("board %d, PRG %u KiB, CHR %s %u KiB, work RAM %u KiB%s\n", info.mapper,
                    unsigned(info.prg_rom / 1024), info.chr_rom ? "ROM" : "RAM",
                    unsigned((info.chr_rom ? info.chr_rom : info.chr_ram) / 1024), unsigned(info.wram / 1024),
                    added ? " (added for the $6000 protocol)" : "");
    }

    // Compiled code is valid only for the image it was translated from.
    if (cyc_native_prg_hash != 0 && cyc_prg_hash() != cyc_native_prg_hash) {
        cyc_run_native = 0;
        if (report)
            std::printf(
                "note: the compiled code was made from another image; all of this one runs on the interpreter\n");
    }
    runner_reset(opt.region, opt.audio ? opt.rate : 0, opt.phase);
    if (opt.wav) {
        const uint64_t bound = runner_wav_samples_bound(uint64_t(opt.frames), opt.rate, cyc_frame_seconds());
        if (bound > RUNNER_WAV_MAX_SAMPLES) {
            std::fprintf(stderr,
                         "nesrun: --wav: %d frames at %d Hz can make up to %llu samples, more than the %llu a WAV "
                         "file holds\n",
                         opt.frames, opt.rate, (unsigned long long)bound, (unsigned long long)RUNNER_WAV_MAX_SAMPLES);
            return EXIT_USAGE;
        }
    }
    if (!open_outputs(&outputs, opt)) return output_failure(&outputs);
    if (opt.profile) runner_profile_start();
    if (opt.capture_log) cyc_ramview_capture_start();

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
        if (audio_out) {
            // Streamed: the file holds the samples, memory only this frame's.
            if (!runner_wav_append(&outputs.wav, audio.data(), audio.size())) return output_failure(&outputs);
            audio.clear();
        }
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

    if (!write_outputs(&outputs)) return output_failure(&outputs);

    int code;
    if (opt.mode == RUNNER_MODE_NONE) {
        std::printf("ran %d frames\n", frames_run);
        code = EXIT_PASS;
    } else {
        std::printf("verdict: %s (%s, code %d, %d frames)\n", runner_verdict_name(verdict.kind), source,
                    verdict.code, frames_run);
        if (verdict.kind == RUNNER_RESET && report)
            std::printf("note: the ROM asks for a reset press; the runner has no soft-reset path\n");
        if (report) print_text(verdict.text);
        code = verdict.kind == RUNNER_PASS ? EXIT_PASS : verdict.kind == RUNNER_FAIL ? EXIT_FAIL : EXIT_NONE;
    }
    if (cyc_run_native_cycles && report)
        std::printf("compiled code: %.1f%% of %" PRIu64 " CPU cycles\n",
                    100.0 * (double)cyc_run_native_cycles / (double)(hw.cycles ? hw.cycles : 1), hw.cycles);
    if (opt.bench)
        std::printf("fps: %.1f (%d frames in %.3f s)\n", seconds > 0 ? frames_run / seconds : 0.0, frames_run,
                    seconds);
    if (opt.expect >= 0 && opt.mode != RUNNER_MODE_NONE) {
        if (verdict.kind == opt.expect) {
            if (report) std::printf("as expected: %s\n", runner_verdict_name(opt.expect));
            code = EXIT_PASS;
        } else {
            if (report) std::printf("expected: %s\n", runner_verdict_name(opt.expect));
            code = code == EXIT_PASS ? EXIT_FAIL : code;
        }
    }
    // The report is an output too: lost, it takes the files with it.
    if (!stdout_written()) {
        discard_all(&outputs);
        return EXIT_USAGE;
    }
    if (!commit_outputs(&outputs)) return output_failure(&outputs);
    return code;
}
