// A generated program (tools/progen), translated at build time (with the
// profile of one interpreter run, or from its vectors alone), runs on the
// interpreter with every tier on its plain path, on the interpreter with
// every fast path, on compiled code, and on compiled code with its own
// shortcuts on their plain paths: the whole machine must agree frame by
// frame, and compiled code must have run.
//
// Built once per program with GP_SUITE, GP_SEED, GP_BOARD, GP_REGION,
// GP_PHASE, GP_FRAMES, GP_MODS and GP_IMAGE (the image the build translated); the
// runs are compiled once for all programs (programs_run.cpp).
#include <gtest/gtest.h>

#include "tests/generated/programs_run.h"

TEST(GP_SUITE, CompiledAndInterpretedAgreeWithThePlainPaths) {
    gp_compiled_and_interpreted_agree({GP_SEED, GP_BOARD, GP_REGION, GP_PHASE, GP_FRAMES, GP_IMAGE, GP_MODS != 0});
}
