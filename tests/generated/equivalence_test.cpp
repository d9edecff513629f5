// One test image, translated at build time with the profile of one
// interpreter run, runs its frames four times: compiled code off, on, on
// with its shortcuts (whole instructions as one step, counted loop passes)
// on their plain paths, and off with every tier on its plain path. Every
// frame's picture, machine records, memories, audio and (on every fourth
// frame, which runs traced) the trace of every instruction and bus cycle
// must hash the same, the verdicts must agree (and pass, where the image
// passes), and compiled code must really have run a share of the CPU cycles.
//
// Compiled once for all images: each test program names its image in
// EQ_IMAGE (equivalence_image.cpp), whose suite the tests are registered
// under. The runs themselves are in equivalence_run.cpp.
#include <gtest/gtest.h>

#include <functional>

#include "tests/generated/equivalence_run.h"

namespace {

class EquivalenceTest : public testing::Test {
public:
    explicit EquivalenceTest(std::function<void()> body) : body_(std::move(body)) {}
    void TestBody() override { body_(); }

private:
    std::function<void()> body_;
};

void add(const char *name, std::function<void()> body) {
    testing::RegisterTest(EQ_IMAGE.suite, name, nullptr, nullptr, __FILE__, __LINE__,
                          [body]() -> testing::Test * { return new EquivalenceTest(body); });
}

const bool registered = [] {
    add("SameFramesVerdictAndCompiledShare", eq_same_frames_verdict_and_share);
    // The image runs one 4 KB bank in two CPU slots: the interpreter runs it
    // in both, and with compiled code on, none of its instructions in either
    // slot needs the interpreter (the bank is translated once for each slot).
    if (EQ_IMAGE.bank_in_two_slots >= 0)
        add("OneBankRunsCompiledInBothSlots", [] {
            eq_one_bank_runs_compiled_in_both_slots(EQ_IMAGE.bank_in_two_slots, EQ_IMAGE.slot_a, EQ_IMAGE.slot_b);
        });
    // The image's sites, declared for its translation, fire at the same
    // arrivals with compiled code as on the interpreter.
    if (EQ_IMAGE.hook_sites) add("CompiledCodeStopsAtHookSitesAsTheInterpreterDoes", eq_compiled_code_stops_at_hook_sites);
    return true;
}();

}  // namespace
