// nesdiff: generated programs run on every path of the machine and compared
// frame by frame. Each program comes from a seed (tools/progen); a
// difference prints the seed, the two setups, the frame and the first field
// that differs.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "generated/native.h"
#include "runtime/core/clock.h"
#include "runtime/core/run.h"
#include "tools/nesdiff/diff_session.h"
#include "tools/progen/progen.h"
#include "tools/runner/runner_session.h"

namespace {

// Printed to stderr whenever `parse` fails, and main then exits with 2. Besides a bad option or
// value, `parse` also rejects --compiled or --image combined with --minutes or with any --count
// other than 1.
const char USAGE[] =
    "usage: nesdiff [options]\n"
    "  --seed S            the first seed (decimal or 0x hex; default 1)\n"
    "  --count N           programs from the first seed on (default 1)\n"
    "  --minutes M         programs from the first seed on for M minutes (in place of --count)\n"
    "  --frames N          frames per program, 1-100000 (default 300)\n"
    "  --tiers             also each tier's fast path alone against all plain paths\n"
    "                      (without it, only when fast and plain differ, to name the tier)\n"
    "  --board N           programs for this board only\n"
    "  --region ntsc|pal   programs for this region only\n"
    "  --phase N           programs with this CPU/picture phase only: 0-3, or 0-4\n"
    "                      under PAL timing\n"
    "  --compiled          compiled code against the interpreter: the runner holds the\n"
    "                      translation of the one program of --seed\n"
    "  --mods odd|all|none which programs run with mod changes made inside the frames\n"
    "                      (overrides, PRG, RAM and CHR pokes; default odd: those of odd seeds)\n"
    "  --slow MASK         compare only this hw_slow_paths mask against all plain paths\n"
    "  --image FILE        run this image (a program written by --write) in place of the\n"
    "                      generated one, in the region its NES 2.0 header states (else\n"
    "                      NTSC) unless --region says otherwise; --phase gives the\n"
    "                      power-on phase, --seed the controller bytes\n"
    "  --write DIR         write the image and listing of every program that differs\n"
    "  --verbose           a line for every program, differing or not\n"
    "exit: 0 no difference, 1 a difference, 2 usage\n";

// The defaults here are what runs when no option is given. `gen` carries the board, region and
// phase filters to progen_make, and --image reads its region and phase from there as well.
struct options {
    uint64_t seed = 1, count = 1;
    double minutes = 0;
    int frames = 300;
    bool tiers = false, compiled = false, verbose = false;
    // Stays -1 unless --slow gives a mask from 0 to 0xFFFF; `check` then compares that one mask
    // only.
    int slow = -1;  // --slow
    progen_options gen;
    const char *write_dir = nullptr;
    const char *image = nullptr;  // --image
    std::string mods = "odd";     // --mods
};

// Base 0 accepts decimal, 0x hex and leading-zero octal. The call fails on an empty string,
// trailing characters (as in "12a") or a value that overflows 64 bits (errno is set).
bool parse_u64(const char *s, uint64_t *out) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 0);
    if (errno || end == s || *end) return false;
    *out = v;
    return true;
}

// Each value option consumes the next argument via ++i. An argument in last place that is not one
// of the three flags fails at `has_value`, even if it is not a known option at all.
bool parse(int argc, char **argv, options *o) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        uint64_t v = 0;
        if (a == "--tiers") {
            o->tiers = true;
        } else if (a == "--compiled") {
            o->compiled = true;
        } else if (a == "--verbose") {
            o->verbose = true;
        } else if (!has_value) {
            return false;
        } else if (a == "--seed") {
            if (!parse_u64(argv[++i], &o->seed)) return false;
        } else if (a == "--count") {
            if (!parse_u64(argv[++i], &o->count) || o->count == 0) return false;
        } else if (a == "--minutes") {
            // atof gives 0 for text that is not a number, so junk is refused; the negated test
            // also refuses NaN.
            o->minutes = std::atof(argv[++i]);
            if (!(o->minutes > 0)) return false;
        } else if (a == "--frames") {
            if (!parse_u64(argv[++i], &v) || v < 1 || v > 100000) return false;
            o->frames = (int)v;
        } else if (a == "--board") {
            if (!parse_u64(argv[++i], &v) || v > 255) return false;
            o->gen.board = (int)v;
        } else if (a == "--region") {
            const std::string r = argv[++i];
            if (r != "ntsc" && r != "pal") return false;
            o->gen.region = r == "pal" ? 1 : 0;
        } else if (a == "--phase") {
            // Phases up to 4 are accepted here. Whether the phase fits the region is checked
            // later: by main for generated programs, by `given_image` for --image.
            if (!parse_u64(argv[++i], &v) || v > 4) return false;
            o->gen.phase = (int)v;
        } else if (a == "--slow") {
            if (!parse_u64(argv[++i], &v) || v > 0xFFFF) return false;
            o->slow = (int)v;
        } else if (a == "--write") {
            o->write_dir = argv[++i];
        } else if (a == "--image") {
            o->image = argv[++i];
        } else if (a == "--mods") {
            o->mods = argv[++i];
            if (o->mods != "odd" && o->mods != "all" && o->mods != "none") return false;
        } else {
            return false;
        }
    }
    // A translated runner and a given image each hold one program.
    return !((o->compiled || o->image) && (o->count != 1 || o->minutes > 0));
}

// A phase the region has: NTSC has the alignments 0-3, PAL 0-4. False with a
// message.
bool phase_in_region(int phase, int region) {
    // Example: phase 4 fails for NTSC (0-3) and passes for PAL (0-4).
    if (phase <= (region ? 4 : 3)) return true;
    std::fprintf(stderr, "nesdiff: --phase %d: %s has the CPU/picture phases 0-%d\n", phase, region ? "PAL" : "NTSC",
                 region ? 4 : 3);
    return false;
}

// The image of --image and how it powers on: the region of --region, else
// the one its header states; the first line printed says which and why.
bool given_image(const options &o, progen_program *g) {
    // The image is loaded as well as read, so that a refused image stops the run here.
    // `region_why` stays "--region" when that option chose the region; otherwise its address goes
    // to runner_image_region, and the printed line shows whatever it holds after that call.
    char why[256];
    if (runner_read_image(o.image, &g->image, why, sizeof why) != RUNNER_IMAGE_OK) {
        std::fprintf(stderr, "nesdiff: cannot run %s: %s\n", o.image, why);
        return false;
    }
    runner_image_info info;
    if (!runner_load(g->image.data(), g->image.size(), &info, why, sizeof why)) {
        std::fprintf(stderr, "nesdiff: image refused: %s: %s\n", o.image, why);
        return false;
    }
    const char *region_why = "--region";
    g->region = o.gen.region >= 0 ? o.gen.region : runner_image_region(&region_why);
    // Any phase not above 0 powers on at phase 0.
    g->phase = o.gen.phase > 0 ? o.gen.phase : 0;
    if (!phase_in_region(g->phase, g->region)) return false;
    std::printf("region: %s (%s)\n", g->region ? "PAL" : "NTSC", region_why);
    // The summary is what the verbose line and the "differs" line print for this program.
    g->summary = std::string(o.image) + (g->region ? " PAL" : " NTSC") + " phase " + std::to_string(g->phase);
    return true;
}

// Files are named from the seed in 16 hex digits, one .nes image and one .txt with the summary, a
// blank line and the listing. A file that cannot be opened is skipped without a message.
void write_program(const char *dir, uint64_t seed, const progen_program &g) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/seed_%016" PRIX64 ".nes", dir, seed);
    if (FILE *f = std::fopen(path, "wb")) {
        std::fwrite(g.image.data(), 1, g.image.size(), f);
        std::fclose(f);
    }
    std::snprintf(path, sizeof path, "%s/seed_%016" PRIX64 ".txt", dir, seed);
    if (FILE *f = std::fopen(path, "w")) {
        std::fprintf(f, "%s\n\n%s", g.summary.c_str(), g.listing.c_str());
        std::fclose(f);
    }
}

// The tested setup is printed first and the reference second, both by their names from
// diff_setup_name.
void report(uint64_t seed, const diff_setup &ref, const diff_setup &s, const diff_finding &d) {
    std::printf("DIFFERENT seed 0x%016" PRIX64 ": %s against %s at frame %d: %s\n", seed, diff_setup_name(s).c_str(),
                diff_setup_name(ref).c_str(), d.frame, d.field.c_str());
    std::fflush(stdout);
}

// The setups a program runs on: every tier plain as the reference, then
// every fast path; each tier's fast path alone when asked for or when the
// two differ. With compiled code: the interpreter, compiled code, and
// compiled code with its own shortcuts plain, all against the reference.
int check(const options &o, uint64_t seed, const progen_program &g) {
    // A given image has no list of what a mod may change.
    const bool mods = !o.image && (o.mods == "all" || (o.mods == "odd" && (seed & 1)));
    const diff_program p = diff_generated(g, seed, mods, o.frames);
    // Every tier on its plain path, without compiled code, is the reference for every comparison
    // below. Its hashes are computed once; each later comparison runs only the tested setup, plus
    // reruns of both setups when a field has to be named.
    const diff_setup plain{HW_SLOW_ALL, false};
    const std::vector<uint64_t> ref = diff_hashes(p, plain, o.frames);
    // An empty hash list means the loader refused the image; it is counted as a difference.
    if (ref.empty()) {
        std::printf("REFUSED seed 0x%016" PRIX64 ": the loader refuses the image\n", seed);
        return 1;
    }
    int differences = 0;
    // A negative share is never printed; only the compiled branch sets it.
    double share = -1;
    // Returns true and reports when the setup differs from the reference at any frame, and adds to
    // the count of differences.
    auto against = [&](const diff_setup &s) {
        const diff_finding d = diff_against(p, plain, ref, s);
        if (d.frame < 0) return false;
        report(seed, plain, s, d);
        differences++;
        return true;
    };
    if (o.compiled) {
        if (!diff_compiled_for(p)) {
            std::printf("NOT COMPILED seed 0x%016" PRIX64 ": the runner's compiled code is of another image\n", seed);
            return 1;
        }
        against(diff_setup{0, false});
        // The counter accumulates across runs, so the interpreter run is finished before it is
        // sampled. The division falls back to 1 when `hw.cycles` is zero.
        const uint64_t n0 = cyc_run_native_cycles;
        against(diff_setup{0, true});
        // The share of the compiled run's CPU cycles that compiled code ran.
        share = 100.0 * (double)(cyc_run_native_cycles - n0) / (double)(hw.cycles ? hw.cycles : 1);
        // The compiled run again, with the compiled code's own shortcut tiers on their plain
        // paths.
        against(diff_setup{HW_SLOW_COMPILED_STEPS | HW_SLOW_COMPILED_LOOPS, true});
        // `n0` was taken before both compiled runs; an unchanged counter means that neither of
        // them ran compiled code.
        if (cyc_run_native_cycles == n0) {
            std::printf("NOT COMPILED seed 0x%016" PRIX64 ": compiled code never ran\n", seed);
            differences++;
        }
    } else if (o.slow >= 0) {
        against(diff_setup{(uint16_t)o.slow, false});
    } else {
        const bool fast_differs = against(diff_setup{0, false});
        int alone = 0;
        // Each tier's fast path alone: the mask has all bits set except one. The two compiled-code
        // tiers are skipped, since these runs use the interpreter. `alone` counts how many of them
        // differ.
        if (fast_differs || o.tiers)
            for (const diff_tier &t : diff_tiers())
                if (!(t.bit & (HW_SLOW_COMPILED_LOOPS | HW_SLOW_COMPILED_STEPS)))
                    alone += against(diff_setup{(uint16_t)(HW_SLOW_ALL & ~t.bit), false}) ? 1 : 0;
        // No fast path differs alone: name those whose plain path alone
        // takes the difference away.
        if (fast_differs && alone == 0) {
            // Each tier is tried with only its own plain path (mask `t.bit`); a tier whose run
            // matches the reference is named.
            std::string names;
            for (const diff_tier &t : diff_tiers()) {
                const diff_setup s{t.bit, false};
                if (diff_against(p, plain, ref, s).frame < 0) names += std::string(" ") + t.name;
            }
            std::printf("TIERS seed 0x%016" PRIX64 ": no fast path differs alone; the difference goes with%s plain\n",
                        seed, names.empty() ? " no single tier" : names.c_str());
        }
    }
    if (differences && o.write_dir) write_program(o.write_dir, seed, g);
    if (o.verbose || differences) {
        std::printf("%s seed 0x%016" PRIX64 ": %s", differences ? "differs" : "same", seed, g.summary.c_str());
        // The count comes from the last run made, which is the last setup compared, or its rerun
        // when a field had to be named.
        if (mods) std::printf("; %" PRIu64 " mod changes", diff_mod_changes());
        if (share >= 0) std::printf("; compiled code ran %.1f%% of the CPU cycles", share);
        std::printf("\n");
    }
    std::fflush(stdout);
    // Non-zero means this program differs; REFUSED and NOT COMPILED also return 1.
    return differences;
}

}  // namespace

// Exits with 2 on a usage or option error, 1 when any program differs, and 0 otherwise.
int main(int argc, char **argv) {
    options o;
    if (!parse(argc, argv, &o)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // A zero hash means this runner was built without compiled code for any image.
    if (o.compiled && cyc_native_prg_hash == 0) {
        std::fputs("nesdiff: --compiled: this runner holds no compiled code\n", stderr);
        return 2;
    }
    // Generated programs: a phase only PAL has needs the region said.
    if (!o.image && o.gen.phase > 3 && o.gen.region != 1) {
        // With NTSC given, phase_in_region prints the allowed range; with no region given, the
        // message asks for --region pal.
        if (o.gen.region == 0) phase_in_region(o.gen.phase, 0);
        else std::fprintf(stderr, "nesdiff: --phase %d is a PAL phase: give --region pal with it\n", o.gen.phase);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    uint64_t programs = 0, differing = 0;
    // With --minutes, time is checked before each program starts, so a program that begins just
    // under the limit still runs to the end. Otherwise the loop stops after `count` programs, with
    // consecutive seeds from --seed.
    for (uint64_t seed = o.seed;; seed++) {
        if (o.minutes > 0) {
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (spent >= o.minutes * 60) break;
        } else if (programs == o.count) {
            break;
        }
        progen_program g;
        if (o.image) {
            if (!given_image(o, &g)) return 2;
        } else {
            try {
                // progen_make throws invalid_argument for option combinations no program can
                // satisfy; that is reported as a usage error, exit 2.
                g = progen_make(seed, o.gen);
            } catch (const std::invalid_argument &e) {  // an option no program can have
                std::fprintf(stderr, "nesdiff: %s\n", e.what());
                return 2;
            }
        }
        programs++;
        // A program counts once however many of its setups differ.
        if (check(o, seed, g)) differing++;
    }
    std::printf("programs: %" PRIu64 ", differing: %" PRIu64 "\n", programs, differing);
    return differing ? 1 : 0;
}
