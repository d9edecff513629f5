// Two runs of the same image from a fresh load give the same picture hash on
// every frame, and a reset without reloading gives them again: power-on
// leaves nothing of the earlier run behind. Audio output on or off does not
// change what the machine does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/runner/runner_session.h"

static std::vector<uint64_t> run_hashes(int frames, int rate = 48000) {
    std::vector<uint64_t> hashes;
    runner_reset(0, rate);
    for (int f = 0; f < frames; f++) {
        // Press Start for a while so input takes part in the run.
        runner_frame(f >= 20 && f < 30 ? 0x10 : 0x00, nullptr);
        hashes.push_back(runner_frame_hash());
    }
    return hashes;
}

TEST(Determinism, SameHashesOnEveryRun) {
    const char *roms[] = {"nes-test-roms/spritecans-2011/spritecans.nes",
                          "nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes"};
    for (const char *rom : roms) {
        std::vector<uint8_t> image;
        ASSERT_TRUE(runner_read_file((std::string(CYC_TESTROMS) + "/" + rom).c_str(), &image)) << rom;
        runner_image_info info;
        ASSERT_TRUE(runner_load(image.data(), image.size(), &info)) << rom;
        std::vector<uint64_t> first = run_hashes(90);
        std::vector<uint64_t> again = run_hashes(90);  // reset only
        ASSERT_TRUE(runner_load(image.data(), image.size(), &info));
        std::vector<uint64_t> reloaded = run_hashes(90);
        std::vector<uint64_t> silent = run_hashes(90, 0);
        EXPECT_EQ(first, again) << rom;
        EXPECT_EQ(first, reloaded) << rom;
        EXPECT_EQ(first, silent) << rom;
        // The picture changes during the run, so the hashes do see it.
        bool changes = false;
        for (size_t i = 1; i < first.size(); i++) changes |= first[i] != first[0];
        EXPECT_TRUE(changes) << rom;
    }
}
