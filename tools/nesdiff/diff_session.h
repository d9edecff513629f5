// Differential runs: one image powered on twice or more under different
// paths of the machine (every fast path against its plain twin, compiled
// code against the interpreter), the whole machine compared frame by frame,
// and the first field that differs named.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/progen/progen.h"

// Changes a mod makes while the frames run, each at a moment the program's
// own activity picks: from the picture-memory write hook at some of its
// $2006/$2007 writes (where the picture unit may run behind the CPU), from
// the frame observer at one line of every frame, and on some frames from
// the RAM-read hook and the return hook, inside instructions. They set,
// change and clear ROM-read overrides and patch PRG ROM at the program's
// data reads, poke RAM where any value is harmless and poke CHR RAM: what
// the program reads changes, what it does not. Which change comes when
// follows from the seed, so every path of the machine meets the same ones.
struct diff_mods {
    bool on = false;
    std::vector<uint16_t> reads;         // ROM addresses the program reads as data
    std::vector<progen_range> ram;       // where a poke of any value is harmless
    int patch_from = 0;                  // the first frame of PRG patches (they end compiled code)
};

// The image and how it is powered on.
struct diff_program {
    std::vector<uint8_t> image;
    int region = 0;  // 0 NTSC, 1 PAL
    int phase = 0;   // CPU/picture phase at power-on
    uint64_t seed = 0;  // the controller byte of each frame follows from it
    diff_mods mods;
};

// A generated program as the runs take it; with mod changes when `mods`,
// PRG patches from the last quarter of `frames` on.
diff_program diff_generated(const progen_program &g, uint64_t seed, bool mods, int frames);
// The mod changes the last run made.
uint64_t diff_mod_changes();

// The runtime linked holds the translation of this image (as loaded: a run
// with PRG patches leaves another PRG behind).
bool diff_compiled_for(const diff_program &p);

// One way of running the machine.
struct diff_setup {
    uint16_t slow = 0;    // hw_slow_paths: the tiers on their plain paths
    bool native = false;  // compiled code on (the runtime linked holds the image's translation)
};

// Runs `frames` frames; one hash per frame of everything the machine holds:
// the CPU, the bus record with CPU RAM, the timing records, the picture and
// audio units' records with their memories, the cartridge with its work
// RAM, CHR RAM, board RAM and sound cores, the picture and the frame's
// audio samples. Empty when the image is refused.
std::vector<uint64_t> diff_hashes(const diff_program &p, const diff_setup &s, int frames);

// The same machine after frame `frame` (counted from 0) as text lines, one
// field (or 32 bytes of a memory) a line, "name value".
std::vector<std::string> diff_lines(const diff_program &p, const diff_setup &s, int frame);

struct diff_finding {
    int frame = -1;     // -1: no difference
    std::string field;  // the first line that differs, as "name: a | b"
};

// Compares two setups over `frames` frames: the first frame that differs and
// its first differing field.
diff_finding diff_compare(const diff_program &p, const diff_setup &a, const diff_setup &b, int frames);

// Compares a setup's hashes with reference hashes already made (same program,
// same frame count) and names the first differing field against the
// reference setup where they differ.
diff_finding diff_against(const diff_program &p, const diff_setup &reference, const std::vector<uint64_t> &ref,
                          const diff_setup &s);

// The tiers of hw_slow_paths, each with its name.
struct diff_tier {
    uint16_t bit;
    const char *name;
};
const std::vector<diff_tier> &diff_tiers();

// A setup's name: "fast", "plain", "plain but LOCKSTEP fast", "compiled", ...
std::string diff_setup_name(const diff_setup &s);
