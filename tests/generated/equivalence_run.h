// The runs behind the equivalence tests: one test image, translated at build
// time, run with compiled code off and on and with every shortcut on its
// plain path (equivalence_test.cpp). Compiled once for every translated
// image; each test program names its image in EQ_IMAGE
// (equivalence_image.cpp).
#pragma once

struct eq_image {
    const char *suite;    // the test suite's name
    const char *rom;      // path of the image
    int frames;           // frames each run makes
    const char *mode;     // the verdict's source: "6000", "screen", "mapperel", "f8" or "f0"
    bool expect_pass;     // the image passes its own test
    double min_share;     // least per cent of CPU cycles in compiled code
    bool every_timing;    // runs at every CPU/picture phase of both regions, else NTSC phase 0
    int bank_in_two_slots;  // a 4 KB bank the image runs in two CPU slots, or -1
    int slot_a, slot_b;     // those two slots
    bool hook_sites;        // the image's translation declares hook sites
};

// Defined by each test program: the image its runtime was translated from.
extern const eq_image EQ_IMAGE;

// Every frame's picture, records, memories, audio and trace hash the same
// with compiled code off, on, on with its shortcuts plain, and off with
// every tier plain; the verdicts agree and compiled code ran its share.
void eq_same_frames_verdict_and_share();

// One 4 KB bank that the image runs in two CPU slots runs compiled in both.
void eq_one_bank_runs_compiled_in_both_slots(int bank, int slot_a, int slot_b);

// The image's hook sites fire at the same arrivals, in the same machine
// state, with compiled code as on the interpreter.
void eq_compiled_code_stops_at_hook_sites();
