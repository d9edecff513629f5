// Generated programs (tools/progen) with every fast path against every tier
// on its plain path, frame by frame over the whole machine. The seeds are
// fixed: two programs a board, one NTSC and one PAL, at phases that move
// from board to board (every NTSC and every PAL alignment). Every program's
// fast run is compared; nine programs on boards that let the picture unit
// fall behind the CPU, one at each NTSC and each PAL alignment, also run
// each tier's fast path alone over their first frames, so that a fast path
// which the others hide still shows, and a difference names its tier. The
// NTSC program of every second board and one PAL program in five run with
// mod changes made inside their frames (diff_mods), on every path alike.
// scripts/difftest.sh runs fresh seeds the same way.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "runtime/core/clock.h"
#include "tools/nesdiff/diff_session.h"
#include "tools/progen/progen.h"

namespace {

constexpr int FRAMES = 240;
// Each tier's fast path alone runs the first TIER_FRAMES of them (PAL: the
// CPU cycles of about as many NTSC frames): a tier run costs nearly a plain
// run, and twelve of them make the test's bulk. scripts/difftest.sh --tiers
// runs each tier alone over whole programs.
constexpr int TIER_FRAMES = 120, TIER_FRAMES_PAL = 100;

struct program_case {
    std::string name;
    uint64_t seed;
    progen_options opt;
    bool tiers;  // each tier's fast path alone too
    bool mods;   // with mod changes inside the frames
};

// The boards (by their place in progen_boards) of the programs whose tiers
// also run alone, in the order of their phases: NTSC 0-3, PAL 0-4.
const int TIER_BOARDS_NTSC[4] = {4, 1, 6, 7}, TIER_BOARDS_PAL[5] = {0, 6, 12, 3, 4};

std::vector<program_case> cases() {
    std::vector<program_case> out;
    int n = 0, b = 0;
    for (int board : progen_boards()) {
        for (int region : {0, 1}) {
            program_case c;
            c.seed = 0x5EED0000u + (uint64_t)n;
            c.opt.board = board;
            c.opt.region = region;
            c.opt.phase = b % (region ? 5 : 4);
            c.tiers = (region ? TIER_BOARDS_PAL : TIER_BOARDS_NTSC)[c.opt.phase] == b;
            c.mods = n % 4 == 0 || n % 10 == 7;
            c.name = "board" + std::to_string(board) + (region ? "_pal" : "_ntsc") + "_phase" +
                     std::to_string(c.opt.phase) + "_seed" + std::to_string(c.seed) + (c.mods ? "_mods" : "");
            out.push_back(c);
            n++;
        }
        b++;
    }
    return out;
}

void PrintTo(const program_case &c, std::ostream *os) { *os << c.name; }

class Programs : public testing::TestWithParam<program_case> {};

TEST_P(Programs, FastPathsMatchThePlainPaths) {
    const program_case &c = GetParam();
    const progen_program g = progen_make(c.seed, c.opt);
    SCOPED_TRACE(g.summary);
    const diff_program p = diff_generated(g, c.seed, c.mods, FRAMES);
    const diff_setup plain{HW_SLOW_ALL, false};
    const std::vector<uint64_t> ref = diff_hashes(p, plain, FRAMES);
    ASSERT_EQ(ref.size(), (size_t)FRAMES) << "the loader refused the image";
    if (c.mods) {
        EXPECT_GT(diff_mod_changes(), 0u) << "no mod change took";
    }
    std::vector<diff_setup> setups = {{0, false}};
    if (c.tiers)
        for (const diff_tier &t : diff_tiers())
            if (!(t.bit & (HW_SLOW_COMPILED_LOOPS | HW_SLOW_COMPILED_STEPS)))
                setups.push_back({(uint16_t)(HW_SLOW_ALL & ~t.bit), false});
    const std::vector<uint64_t> tier_ref(ref.begin(), ref.begin() + (c.opt.region ? TIER_FRAMES_PAL : TIER_FRAMES));
    for (const diff_setup &s : setups) {
        const diff_finding d = diff_against(p, plain, s.slow ? tier_ref : ref, s);
        EXPECT_LT(d.frame, 0) << diff_setup_name(s) << " against " << diff_setup_name(plain) << " at frame "
                              << d.frame << ": " << d.field;
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, Programs, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<program_case> &i) { return i.param.name; });

// Programs in which scripts/difftest.sh found a difference, with the tiers
// on their fast paths that showed it, over the frames up to it.
TEST(ProgramsFoundOffline, FastPathsMatchThePlainPaths) {
    const struct {
        uint64_t seed;
        int region;
        int frames;
        uint16_t fast;  // the tiers on their fast paths
        const char *what;
    } found[] = {
        // MMC3 with its pattern tables split, PAL: a refresh line's run over
        // dots 257-320 showed the board the sprite fetch's address (A12 up)
        // at dot 256, so the counter's filter timed the low phase before it
        // from one dot early.
        {0xB76CFC416BF8u, 1, 30, HW_SLOW_FULL_DOTS | HW_SLOW_LOCKSTEP | HW_SLOW_BG_GROUPS,
         "refresh line's dots 257-320 seen by the board at their first dot"},
    };
    for (const auto &f : found) {
        SCOPED_TRACE(f.what);
        progen_options opt;
        opt.region = f.region;
        const progen_program g = progen_make(f.seed, opt);
        SCOPED_TRACE(g.summary);
        const diff_program p = diff_generated(g, f.seed, false, f.frames);
        const diff_setup plain{HW_SLOW_ALL, false};
        const std::vector<uint64_t> ref = diff_hashes(p, plain, f.frames);
        ASSERT_EQ(ref.size(), (size_t)f.frames) << "the loader refused the image";
        const diff_setup fast{(uint16_t)(HW_SLOW_ALL & ~f.fast), false};
        const diff_finding d = diff_against(p, plain, ref, fast);
        EXPECT_LT(d.frame, 0) << diff_setup_name(fast) << " at frame " << d.frame << ": " << d.field;
    }
}

}  // namespace
