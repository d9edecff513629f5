// The program of one generated-program test, from the build's definitions:
// GP_SUITE (the test suite's name), GP_SEED, GP_BOARD, GP_REGION, GP_PHASE,
// GP_FRAMES, GP_MODS and GP_IMAGE (the image the build translated). The
// test itself (programs_test.cpp) is compiled once.
#include "tests/generated/programs_run.h"

#define GP_STRING2(x) #x
#define GP_STRING(x) GP_STRING2(x)

const gp_program GP_PROGRAM = {GP_STRING(GP_SUITE), GP_SEED, GP_BOARD, GP_REGION, GP_PHASE, GP_FRAMES, GP_IMAGE,
                               GP_MODS != 0};
