// Differential runs: one image powered on twice or more under different
// paths of the machine (every fast path against its plain twin, compiled
// code against the interpreter), the whole machine compared frame by frame,
// and the first field that differs named.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The image and how it is powered on.
struct diff_program {
    std::vector<uint8_t> image;
    int region = 0;  // 0 NTSC, 1 PAL
    int phase = 0;   // CPU/picture phase at power-on
    uint64_t seed = 0;  // the controller byte of each frame follows from it
};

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
