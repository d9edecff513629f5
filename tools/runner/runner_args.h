// Command line of the headless runner.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
    RUNNER_MODE_AUTO = 0,      // $6000 protocol, else screen text
    RUNNER_MODE_6000 = 1,
    RUNNER_MODE_F8 = 2,        // $F8 read after the last frame
    RUNNER_MODE_F0 = 6,        // $F0 read after the last frame
    RUNNER_MODE_SCREEN = 3,
    RUNNER_MODE_MAPPEREL = 4,  // "DETAILED TEST RESULT: wxyz"
    RUNNER_MODE_NONE = 5,      // just run the frames
};

struct runner_hold {
    uint8_t buttons;  // cyc_buttons bits
    int first;        // first frame held (0 = the first frame run)
    int last;         // last frame held, inclusive
};

enum { RUNNER_MAX_HOLDS = 16, RUNNER_MAX_FRAMES = 100000000 };

struct runner_options {
    const char *rom;
    int frames;          // frames to run at most
    int mode;            // RUNNER_MODE_*
    int expect;          // expected verdict kind, -1 when not given
    const char *codes;   // passing result codes of the mapper test
    const char *pass_text;  // screen text that also means pass
    const char *png;     // last frame
    const char *ram;     // 2 KB CPU RAM at the end
    const char *wram;    // work RAM at the end
    const char *wav;     // audio stream
    const char *profile; // interpreted PRG ROM addresses
    const char *capture_log;  // RAM code run on the interpreter, merged into the file
    int rate;            // audio output rate
    int settle;          // frames a screen verdict must stay unchanged
    int region;          // 0 NTSC (--ntsc), 1 PAL (--pal), -1 the image's (runner_settle_region)
    const char *region_why;  // how the region was chosen, once settled
    int phase;           // CPU/picture phase at power-on
    bool audio;          // audio output enabled
    bool hash;           // print a hash of every frame
    bool bench;          // print frames per second
    bool wram_fix;       // give board-0/discrete iNES images 8 KB of work RAM
    bool quiet;          // no text of the ROM, only the verdict line
    bool help;
    runner_hold holds[RUNNER_MAX_HOLDS];
    int hold_count;
};

extern const char runner_usage[];

void runner_default_options(runner_options *o);
// False with a message in err on a usage error.
bool runner_parse_args(int argc, const char *const *argv, runner_options *o, char *err, size_t cap);
// The region the run takes: --pal or --ntsc when given, else the image's
// (image_region 0 NTSC, 1 PAL, as image_why says: "from the header",
// "default"); the phase must be one that region has. False with a message.
bool runner_settle_region(runner_options *o, int image_region, const char *image_why, char *err, size_t cap);

// A whole decimal number from lo to hi, nothing before or after it: the one
// rule for the tools' numeric options.
bool runner_parse_int(const char *s, int lo, int hi, int *out);
// "start", "a+b", "select+up": names joined by '+'.
bool runner_parse_buttons(const char *text, uint8_t *buttons);
// The controller byte for a frame: every hold covering it, or-ed.
uint8_t runner_buttons_at(const runner_options *o, int frame);
int runner_parse_verdict_name(const char *text);
