// The image of one equivalence test program, from the build's definitions:
// EQ_SUITE (the test suite's name), EQ_ROM (path), EQ_FRAMES, EQ_MODE
// ("6000", "screen", "mapperel", "f8" or "f0"), EQ_EXPECT_PASS (0/1) and
// EQ_MIN_SHARE (per cent of CPU cycles in compiled code); EQ_EVERY_TIMING
// runs at every CPU/picture phase of both regions, else NTSC at phase 0;
// EQ_BANK_IN_TWO_SLOTS with EQ_SLOT_A and EQ_SLOT_B names a bank the image
// runs in two CPU slots; EQ_HOOK_SITES, that its translation declares hook
// sites. The tests themselves (equivalence_test.cpp) are compiled once.
#include "tests/generated/equivalence_run.h"

#ifndef EQ_EVERY_TIMING
#define EQ_EVERY_TIMING 0
#endif
#ifndef EQ_BANK_IN_TWO_SLOTS
#define EQ_BANK_IN_TWO_SLOTS -1
#define EQ_SLOT_A -1
#define EQ_SLOT_B -1
#endif
#ifndef EQ_HOOK_SITES
#define EQ_HOOK_SITES 0
#endif

#define EQ_STRING2(x) #x
#define EQ_STRING(x) EQ_STRING2(x)

const eq_image EQ_IMAGE = {EQ_STRING(EQ_SUITE), EQ_ROM, EQ_FRAMES, EQ_MODE, EQ_EXPECT_PASS != 0, EQ_MIN_SHARE,
                           EQ_EVERY_TIMING != 0, EQ_BANK_IN_TWO_SLOTS, EQ_SLOT_A, EQ_SLOT_B, EQ_HOOK_SITES != 0};
