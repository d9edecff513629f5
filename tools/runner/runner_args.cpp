/*
 * Turns the headless runner's command line into a runner_options record and answers, frame by
 * frame, which buttons the options hold. runner_parse_args starts from runner_default_options,
 * walks argv once, and lets each option that takes a value consume the next argument. Every number
 * goes through runner_parse_int, and each --hold is parsed into the next slot of a fixed array.
 * The --phase value is only checked after the loop, and runner_settle_region checks it again once
 * the image's region is known. String options keep pointers into argv rather than copies.
 */
#include "tools/runner/runner_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/runner/runner_verdict.h"

// The ranges and defaults listed here are the ones runner_parse_args and runner_default_options
// apply, e.g. 1 to RUNNER_MAX_FRAMES frames and a default settle of 10.
const char runner_usage[] =
    "usage: nesrun [options] image.nes\n"
    "  --frames N          run at most N frames, 1-100000000 (default 600)\n"
    "  --verdict MODE      auto, 6000, f8, f0, screen, mapperel or none (default auto)\n"
    "  --expect VERDICT    pass, fail, reset or none: exit 0 when the verdict is this one\n"
    "  --codes LIST        mapper-test result codes that pass: four hex digits each\n"
    "                      (x = any digit), joined by commas (default 0000)\n"
    "  --pass-text TEXT    screen text that also counts as passed (a printed checksum)\n"
    "  --hold BTN@A-B      hold buttons (a, b, select, start, up, down, left, right,\n"
    "                      joined by +) from frame A to frame B inclusive\n"
    "  --settle N          frames a screen verdict must stay unchanged, 1-100000\n"
    "                      (default 10)\n"
    "  --png FILE          write the last frame as PNG\n"
    "  --hash              print a hash of every frame's index picture\n"
    "  --ram FILE          write the 2 KB CPU RAM at the end\n"
    "  --wram FILE         write the work RAM at the end\n"
    "  --wav FILE          write the audio stream as WAV\n"
    "  --profile FILE      write where the interpreter ran in PRG ROM (bank, slot,\n"
    "                      address), the translator's input\n"
    "  --capture-log FILE  merge the RAM code the interpreter ran into this log\n"
    "                      (the translator's input for RAM views)\n"
    "  --rate N            audio output rate, 8000-384000 (default 48000)\n"
    "  --no-audio          run with audio output off\n"
    "  --pal, --ntsc       PAL or NTSC timing (default: the one an NES 2.0 header\n"
    "                      states, else NTSC)\n"
    "  --phase N           CPU/picture phase at power-on, 0-3 (PAL 0-4; default 0)\n"
    "  --no-wram-fix       keep the header's work RAM (by default an iNES image of a\n"
    "                      discrete board without work RAM gets 8 KB at $6000)\n"
    "  --bench             print frames per second\n"
    "  --quiet             print only the verdict line (and what --hash and --bench\n"
    "                      ask for)\n"
    "exit: 0 pass, 1 fail, 2 usage/IO/refused image, 3 no verdict or timeout\n";

// memset leaves every pointer null, every count zero and every flag false, so only the non-zero
// defaults follow. -1 in expect means "not given"; -1 in region means "take the image's".
void runner_default_options(runner_options *o) {
    std::memset(o, 0, sizeof *o);
    o->frames = 600;
    o->mode = RUNNER_MODE_AUTO;
    o->expect = -1;
    o->codes = "0000";
    o->region = -1;
    o->rate = 48000;
    o->settle = 10;
    o->audio = true;
    o->wram_fix = true;
}

// Only an optional sign followed by a digit may start the text. strtoll must then use up the whole
// string without setting errno. " 5", "12x" and an overflowing "99999999999999999999" all fail. A
// null s fails too, so callers can pass a missing next argument straight in. *out is written only
// on success.
bool runner_parse_int(const char *s, int lo, int hi, int *out) {
    // strtoll alone would take leading blanks and read past the range as
    // its largest number; neither is a number as written.
    if (!s || !((*s >= '0' && *s <= '9') || ((*s == '-' || *s == '+') && s[1] >= '0' && s[1] <= '9'))) return false;
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

// A region of -1 (not yet settled) gets the NTSC message, which points to --pal for phase 4.
static const char *phase_range(int region) {
    return region == 1 ? "--phase needs a phase from 0 to 4 under PAL timing"
                       : "--phase needs a phase from 0 to 3 (0 to 4 with --pal)";
}

// Splits on '+' with strcspn, and each piece must match a name in both length and bytes, so "st"
// and "starts" fail. An empty text, an empty piece ("a++b") or a trailing '+' fails. A repeated
// name just sets the same bit again. "select+up" gives 0x20|0x08 = 0x28, and *buttons is written
// only on success.
bool runner_parse_buttons(const char *text, uint8_t *buttons) {
    static const struct {
        const char *name;
        uint8_t bit;
    } names[] = {
        {"a", 0x80}, {"b", 0x40}, {"select", 0x20}, {"start", 0x10},
        {"up", 0x08}, {"down", 0x04}, {"left", 0x02}, {"right", 0x01},
    };
    uint8_t mask = 0;
    const char *p = text;
    if (!*p) return false;
    while (*p) {
        size_t len = std::strcspn(p, "+");
        bool found = false;
        for (const auto &n : names) {
            if (std::strlen(n.name) == len && std::strncmp(n.name, p, len) == 0) {
                mask |= n.bit;
                found = true;
            }
        }
        if (!found) return false;
        p += len;
        if (*p == '+') {
            p++;
            if (!*p) return false;
        }
    }
    *buttons = mask;
    return true;
}

// The button names (under 64 bytes) and the first frame (under 15 digits) are copied out so each
// can be parsed on its own. The last frame is everything after the first '-' that follows '@'.
// "start@10-20" gives buttons 0x10, first 10, last 20. "a@-5-9" fails because the first frame is
// empty. On failure h may be partly written, but hold_count is not advanced, so the slot is
// reused.
static bool parse_hold(const char *text, runner_hold *h) {
    const char *at = std::strchr(text, '@');
    if (!at) return false;
    char names[64];
    size_t len = size_t(at - text);
    if (len == 0 || len >= sizeof names) return false;
    std::memcpy(names, text, len);
    names[len] = 0;
    if (!runner_parse_buttons(names, &h->buttons)) return false;
    const char *dash = std::strchr(at + 1, '-');
    if (!dash) return false;
    char first[16];
    size_t fl = size_t(dash - (at + 1));
    if (fl == 0 || fl >= sizeof first) return false;
    std::memcpy(first, at + 1, fl);
    first[fl] = 0;
    return runner_parse_int(first, 0, RUNNER_MAX_FRAMES, &h->first) &&
           runner_parse_int(dash + 1, 0, RUNNER_MAX_FRAMES, &h->last) && h->first <= h->last;
}

// Compares the text against runner_verdict_name of each of the four kinds and returns the matching
// kind, or -1 when none matches.
int runner_parse_verdict_name(const char *text) {
    static const int kinds[] = {RUNNER_NONE, RUNNER_PASS, RUNNER_FAIL, RUNNER_RESET};
    for (int k : kinds)
        if (std::strcmp(text, runner_verdict_name(k)) == 0) return k;
    return -1;
}

// Each call restarts from the defaults. A repeated option overwrites the earlier value, so
// "--frames 5 --frames 9" runs 9 frames. err stays empty on success.
bool runner_parse_args(int argc, const char *const *argv, runner_options *o, char *err, size_t cap) {
    runner_default_options(o);
    err[0] = 0;
    const char *phase = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // The next argument, or null at the end. Options that take a value skip it through takes
        // even though they validate it themselves.
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool takes = true;
        if (std::strcmp(a, "--frames") == 0) {
            if (!runner_parse_int(v, 1, RUNNER_MAX_FRAMES, &o->frames)) {
                std::snprintf(err, cap, "--frames needs a number of frames from 1 to %d", RUNNER_MAX_FRAMES);
                return false;
            }
        } else if (std::strcmp(a, "--verdict") == 0) {
            // The index of each name equals its RUNNER_MODE_* value, which is why "f0" sits last
            // at 6.
            static const char *const modes[] = {"auto", "6000", "f8", "screen", "mapperel", "none", "f0"};
            int m = -1;
            for (int k = 0; k < 7; k++)
                if (v && std::strcmp(v, modes[k]) == 0) m = k;
            if (m < 0) {
                std::snprintf(err, cap, "--verdict needs auto, 6000, f8, f0, screen, mapperel or none");
                return false;
            }
            o->mode = m;
        } else if (std::strcmp(a, "--expect") == 0) {
            // A missing value becomes -1 and is then reported like an unknown name.
            o->expect = v ? runner_parse_verdict_name(v) : -1;
            if (o->expect < 0) {
                std::snprintf(err, cap, "--expect needs pass, fail, reset or none");
                return false;
            }
        } else if (std::strcmp(a, "--codes") == 0) {
            char bad[64];
            if (!v) {
                std::snprintf(err, cap, "--codes needs a list of result codes");
                return false;
            }
            if (!runner_codes_valid(v, bad, sizeof bad)) {
                // An empty bad is reported as an empty entry; anything else is quoted as the code
                // that failed.
                if (!bad[0])
                    std::snprintf(err, cap, "--codes %s: an empty entry (codes are joined by single commas)", v);
                else
                    std::snprintf(err, cap, "--codes %s: \"%s\" is not a result code (four hex digits, x for any)", v,
                                  bad);
                return false;
            }
            o->codes = v;
        } else if (std::strcmp(a, "--pass-text") == 0) {
            if (!v || !*v) {
                std::snprintf(err, cap, "--pass-text needs a text");
                return false;
            }
            o->pass_text = v;
        } else if (std::strcmp(a, "--hold") == 0) {
            // Checked before parsing, so holds[hold_count] always exists when parse_hold writes to
            // it.
            if (o->hold_count == RUNNER_MAX_HOLDS) {
                std::snprintf(err, cap, "at most %d --hold options", RUNNER_MAX_HOLDS);
                return false;
            }
            if (!v || !parse_hold(v, &o->holds[o->hold_count])) {
                std::snprintf(err, cap, "--hold needs BUTTONS@FIRST-LAST with frames from 0 to %d, e.g. start@10-20",
                              RUNNER_MAX_FRAMES);
                return false;
            }
            o->hold_count++;
        } else if (std::strcmp(a, "--settle") == 0) {
            if (!runner_parse_int(v, 1, 100000, &o->settle)) {
                std::snprintf(err, cap, "--settle needs a number of frames from 1 to 100000");
                return false;
            }
        } else if (std::strcmp(a, "--phase") == 0) {
            // A missing value is kept as "" so the check after the loop still runs and reports it.
            phase = v ? v : "";  // its range depends on --pal, which may follow
        } else if (std::strcmp(a, "--rate") == 0) {
            if (!runner_parse_int(v, 8000, 384000, &o->rate)) {
                std::snprintf(err, cap, "--rate needs a rate from 8000 to 384000");
                return false;
            }
        } else if (const char **file = std::strcmp(a, "--png") == 0    ? &o->png
                                       : std::strcmp(a, "--ram") == 0  ? &o->ram
                                       : std::strcmp(a, "--wram") == 0 ? &o->wram
                                       : std::strcmp(a, "--wav") == 0  ? &o->wav
                                       : std::strcmp(a, "--profile") == 0 ? &o->profile
                                       : std::strcmp(a, "--capture-log") == 0 ? &o->capture_log
                                                                       : nullptr) {
            // Reached only when the chain above matched one of the six file options. file points
            // at the field that receives the name.
            if (!v) {
                std::snprintf(err, cap, "%s needs a file name", a);
                return false;
            }
            *file = v;
        } else {
            // Flags and the image name take no value, so i is not advanced. A lone "-" does not
            // count as an option and is taken as the image name. A second name is refused.
            takes = false;
            if (std::strcmp(a, "--hash") == 0) o->hash = true;
            else if (std::strcmp(a, "--bench") == 0) o->bench = true;
            else if (std::strcmp(a, "--no-audio") == 0) o->audio = false;
            else if (std::strcmp(a, "--pal") == 0) o->region = 1;
            else if (std::strcmp(a, "--ntsc") == 0) o->region = 0;
            else if (std::strcmp(a, "--no-wram-fix") == 0) o->wram_fix = false;
            else if (std::strcmp(a, "--quiet") == 0) o->quiet = true;
            else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) o->help = true;
            else if (a[0] == '-' && a[1] != 0) {
                std::snprintf(err, cap, "unknown option %s", a);
                return false;
            } else if (o->rom) {
                std::snprintf(err, cap, "only one image can be run");
                return false;
            } else {
                o->rom = a;
            }
        }
        // Step past the value this option consumed.
        if (takes) i++;
    }
    // Without --pal or --ntsc the image's header may still make it PAL:
    // runner_settle_region checks the phase against the region it takes.
    if (phase && !runner_parse_int(phase, 0, o->region == 0 ? 3 : 4, &o->phase)) {
        std::snprintf(err, cap, "%s", phase_range(o->region));
        return false;
    }
    // When neither flag was given, region_why stays null until runner_settle_region copies the
    // image's reason.
    if (o->region >= 0) o->region_why = o->region ? "--pal" : "--ntsc";
    // --help alone needs no image.
    if (!o->rom && !o->help) {
        std::snprintf(err, cap, "no image given");
        return false;
    }
    // Checked after the loop, so the order of --wav and --no-audio does not matter.
    if (o->wav && !o->audio) {
        std::snprintf(err, cap, "--wav needs audio output (drop --no-audio)");
        return false;
    }
    return true;
}

// Must follow runner_parse_args once the image's region is known; an explicit --pal or --ntsc
// always wins. The phase is checked against the final region: phase 4 with an NTSC image fails,
// while phase 4 with PAL passes.
bool runner_settle_region(runner_options *o, int image_region, const char *image_why, char *err, size_t cap) {
    if (o->region < 0) {
        o->region = image_region;
        o->region_why = image_why;
    }
    if (o->phase > (o->region ? 4 : 3)) {
        std::snprintf(err, cap, "%s", phase_range(o->region));
        return false;
    }
    return true;
}

// Both ends of each hold count, and overlapping holds combine. With a@0-5 and start@3-9, frame 4
// gives 0x80|0x10 = 0x90 and frame 6 gives 0x10.
uint8_t runner_buttons_at(const runner_options *o, int frame) {
    uint8_t b = 0;
    for (int i = 0; i < o->hold_count; i++)
        if (frame >= o->holds[i].first && frame <= o->holds[i].last) b |= o->holds[i].buttons;
    return b;
}
