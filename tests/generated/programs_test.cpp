// A generated program (tools/progen), translated at build time (with the
// profile of one interpreter run, or from its vectors alone), runs on the
// interpreter with every tier on its plain path, on the interpreter with
// every fast path, on compiled code, and on compiled code with its own
// shortcuts on their plain paths: the whole machine must agree frame by
// frame, and compiled code must have run.
//
// Built once per program with GP_SUITE, GP_SEED, GP_BOARD, GP_REGION,
// GP_PHASE, GP_FRAMES and GP_IMAGE (the image the build translated).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "generated/native.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/run.h"
#include "tools/nesdiff/diff_session.h"
#include "tools/progen/progen.h"

namespace {

diff_program program() {
    progen_options opt;
    opt.board = GP_BOARD;
    opt.region = GP_REGION;
    opt.phase = GP_PHASE;
    const progen_program g = progen_make(GP_SEED, opt);
    diff_program p;
    p.image = g.image;
    p.region = g.region;
    p.phase = g.phase;
    p.seed = GP_SEED;
    return p;
}

TEST(GP_SUITE, CompiledAndInterpretedAgreeWithThePlainPaths) {
    ASSERT_NE(cyc_native_prg_hash, 0u) << "built without translated code";
    const diff_program p = program();
    std::ifstream in(GP_IMAGE, std::ios::binary);
    const std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(built, p.image) << "the build translated another program than the generator makes now";

    const diff_setup plain{HW_SLOW_ALL, false};
    const std::vector<uint64_t> ref = diff_hashes(p, plain, GP_FRAMES);
    ASSERT_EQ(ref.size(), (size_t)GP_FRAMES) << "the loader refused the image";
    ASSERT_EQ(cyc_prg_hash(), cyc_native_prg_hash);
    const diff_setup setups[] = {
        {0, false},
        {0, true},
        {HW_SLOW_COMPILED_STEPS | HW_SLOW_COMPILED_LOOPS, true},
    };
    for (const diff_setup &s : setups) {
        const uint64_t n0 = cyc_run_native_cycles;
        const diff_finding d = diff_against(p, plain, ref, s);
        EXPECT_LT(d.frame, 0) << diff_setup_name(s) << " against " << diff_setup_name(plain) << " at frame "
                              << d.frame << ": " << d.field;
        if (s.native) {
            EXPECT_GT(cyc_run_native_cycles, n0) << "compiled code never ran";
        }
    }
}

}  // namespace
