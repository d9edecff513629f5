// The runs behind the generated-program tests (programs_test.cpp), compiled
// once, with the tests, for every program's test.
#pragma once

#include <cstdint>

struct gp_program {
    const char *suite;         // the test suite's name
    uint64_t seed;
    int board, region, phase;  // as the generator was told
    int frames;
    const char *image;         // the image the build translated
    bool mods;                 // with mod changes inside the frames (diff_mods)
};

// The program runs on the interpreter with every tier on its plain path, on
// the interpreter with every fast path, on compiled code, and on compiled
// code with its own shortcuts on their plain paths: the whole machine
// agrees frame by frame, and compiled code ran. With mods, every run makes
// the same mod changes inside the frames.
void gp_compiled_and_interpreted_agree(const gp_program &g);

// Defined by each test program: the program its runtime was translated
// from (programs_image.cpp).
extern const gp_program GP_PROGRAM;
