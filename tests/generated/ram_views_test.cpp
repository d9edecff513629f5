// The RAM-code program with the views its capture log gave the translator:
// after every frame the machine and the cycle count equal those of the
// interpreter alone, and the views ran a real share of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/ramview.h"
#include "tests/test_file.h"
#include "tests/test_machine.h"

namespace {

struct run {
    std::vector<std::pair<uint64_t, uint64_t>> frames;  // machine hash, CPU cycles
    uint64_t view_cycles;
    uint64_t invalidated;
};

run run_frames(bool views, int frames) {
    run r;
    const std::vector<uint8_t> rom = cyc_test_read_file(RAM_CODE_ROM);
    EXPECT_TRUE(cyc_test_boot(rom));
    cyc_run_native = views ? 1 : 0;
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        r.frames.push_back({cyc_test_machine_hash(), hw.cycles});
    }
    r.view_cycles = cyc_ramview_stats[0];
    r.invalidated = cyc_ramview_stats[4];
    cyc_run_native = 1;
    return r;
}

TEST(RamViewsCompiled, SameMachineEveryFrameAndTheViewsRan) {
    const run interp = run_frames(false, 180);
    const run views = run_frames(true, 180);
    EXPECT_GE(cyc_ramview_count(), 3u);  // both versions of the patched routine, the block copy
    ASSERT_EQ(interp.frames.size(), views.frames.size());
    for (size_t f = 0; f < interp.frames.size(); f++)
        ASSERT_EQ(views.frames[f], interp.frames[f]) << "frame " << f;
    EXPECT_EQ(interp.view_cycles, 0u);
    // The routines are most of the program's work.
    EXPECT_GT(views.view_cycles * 2, views.frames.back().second);
    // The patches invalidated views that then ran again.
    EXPECT_GT(views.invalidated, 10u);
}

// The translator left out the routine that counts in its own operand: a
// view of it would run code its own store had changed.
TEST(RamViewsCompiled, NoViewStoresIntoItsOwnCode) {
    ASSERT_TRUE(cyc_test_boot(cyc_test_read_file(RAM_CODE_ROM)));
    char buf[4096] = {};
    FILE *f = fmemopen(buf, sizeof buf - 1, "w");
    cyc_ramview_list(f);
    fclose(f);
    const std::string list = buf;
    EXPECT_NE(list.find(" 0300-030E "), std::string::npos) << list;
    EXPECT_NE(list.find(" 0400-0409 "), std::string::npos) << list;
    EXPECT_EQ(list.find(" 0500-"), std::string::npos) << list;
}

}  // namespace
