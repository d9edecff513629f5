// One test image, translated at build time with the profile of one
// interpreter run, runs its frames four times: compiled code off, on, on
// with its shortcuts (whole instructions as one step, counted loop passes)
// on their plain paths, and off with every tier on its plain path. Every
// frame's picture, machine records, memories, audio and (on every fourth
// frame, which runs traced) the trace of every instruction and bus cycle
// must hash the same, the verdicts must agree (and pass, where the image
// passes), and compiled code must really have run a share of the CPU cycles.
//
// Built once per image with EQ_SUITE (the test suite's name), EQ_ROM
// (path), EQ_FRAMES, EQ_MODE ("6000", "screen", "mapperel", "f8" or "f0"),
// EQ_EXPECT_PASS (0/1) and EQ_MIN_SHARE (per cent of CPU cycles in compiled
// code); with EQ_EVERY_TIMING the runs are made at every CPU/picture phase
// of both regions, else NTSC at phase 0. The runs themselves are compiled
// once for all images (equivalence_run.cpp).
#include <gtest/gtest.h>

#include "tests/generated/equivalence_run.h"

#ifndef EQ_EVERY_TIMING
#define EQ_EVERY_TIMING 0
#endif

const eq_image EQ_IMAGE = {EQ_ROM, EQ_FRAMES, EQ_MODE, EQ_EXPECT_PASS != 0, EQ_MIN_SHARE, EQ_EVERY_TIMING != 0};

TEST(EQ_SUITE, SameFramesVerdictAndCompiledShare) { eq_same_frames_verdict_and_share(); }

#ifdef EQ_BANK_IN_TWO_SLOTS
// The image runs one 4 KB bank in two CPU slots: the interpreter runs it in
// both, and with compiled code on, none of its instructions in either slot
// needs the interpreter (the bank is translated once for each slot).
TEST(EQ_SUITE, OneBankRunsCompiledInBothSlots) {
    eq_one_bank_runs_compiled_in_both_slots(EQ_BANK_IN_TWO_SLOTS, EQ_SLOT_A, EQ_SLOT_B);
}
#endif

#ifdef EQ_HOOK_SITES
// The image's sites, declared for its translation, fire at the same
// arrivals with compiled code as on the interpreter.
TEST(EQ_SUITE, CompiledCodeStopsAtHookSitesAsTheInterpreterDoes) { eq_compiled_code_stops_at_hook_sites(); }
#endif
