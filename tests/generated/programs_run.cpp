// The runs behind the generated-program tests (programs_run.h).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "generated/native.h"
#include "runtime/core/clock.h"
#include "runtime/core/run.h"
#include "tools/nesdiff/diff_session.h"
#include "tools/progen/progen.h"
#include "tests/generated/programs_run.h"

namespace {

// Seeds the generator with the program's seed and its board, region and phase, then hands the same
// seed, the mods flag and the frame count to diff_generated, so each call for one gp_program
// rebuilds the same program.
diff_program program(const gp_program &gp) {
    progen_options opt;
    opt.board = gp.board;
    opt.region = gp.region;
    opt.phase = gp.phase;
    return diff_generated(progen_make(gp.seed, opt), gp.seed, gp.mods, gp.frames);
}

}  // namespace

// The order of checks matters: first that translated code was built in at all, then that today's
// generator still makes the bytes of the image the build translated, and only then that the
// runtime holds that image's translation. Every later difference is thus a real disagreement, not
// a stale build.
void gp_compiled_and_interpreted_agree(const gp_program &gp) {
    ASSERT_NE(cyc_native_prg_hash, 0u) << "built without translated code";
    const diff_program p = program(gp);
    std::ifstream in(gp.image, std::ios::binary);
    const std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(built, p.image) << "the build translated another program than the generator makes now";

    ASSERT_TRUE(diff_compiled_for(p)) << "the runtime holds the translation of another image";
    // The reference run is the interpreter with every tier on its plain path; every setup below is
    // judged against its per-frame hashes.
    const diff_setup plain{HW_SLOW_ALL, false};
    const std::vector<uint64_t> ref = diff_hashes(p, plain, gp.frames);
    ASSERT_EQ(ref.size(), (size_t)gp.frames) << "the loader refused the image";
    if (gp.mods) {
        EXPECT_GT(diff_mod_changes(), 0u) << "no mod change took";
    }
    const diff_setup setups[] = {
        {0, false},
        {0, true},
        {HW_SLOW_COMPILED_STEPS | HW_SLOW_COMPILED_LOOPS, true},
    };
    for (const diff_setup &s : setups) {
        // The native cycle counter is cumulative across runs, so each setup is checked by its
        // growth from this snapshot.
        const uint64_t n0 = cyc_run_native_cycles;
        const diff_finding d = diff_against(p, plain, ref, s);
        // A negative frame means no frame differed; otherwise the frame and field of the first
        // difference are reported.
        EXPECT_LT(d.frame, 0) << diff_setup_name(s) << " against " << diff_setup_name(plain) << " at frame "
                              << d.frame << ": " << d.field;
        if (s.native) {
            EXPECT_GT(cyc_run_native_cycles, n0) << "compiled code never ran";
        }
    }
}
