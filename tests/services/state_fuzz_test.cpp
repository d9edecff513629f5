// Bounded mutation of save-state images from a fixed seed, in the
// sanitizer build: no crash, no read or write outside a buffer, no undefined
// behaviour, and every refused image leaves the machine as it was.
#include <gtest/gtest.h>

#include "tests/services/services_machine.h"
#include "tests/services/state_fuzz.h"
#include "tests/test_rng.h"

namespace {

TEST(StateFuzz, MutatedImagesNeverHurtTheMachine) {
    std::vector<state_fuzz_machine> machines = {
        {services_test_image(), false, 0, 0},
        {services_test_image(true), false, 2, 0},
        {services_rom("holy-mapperel/M4_P128K_CR8K.nes"), true, 0, 0},
        {services_rom("holy-mapperel/M1_P128K_C32K_W8K.nes"), false, 1, 30},
        {services_dma_image(true), true, 0, 0},
    };
    std::vector<std::vector<uint8_t>> images;
    for (const state_fuzz_machine &m : machines) {
        ASSERT_FALSE(m.rom.empty());
        state_fuzz_boot(m);
        for (int f = 0; f < 12; f++) cyc_run_frame();
        images.push_back(state_save_image());
    }
    cyc_test_rng rng{0x2545F4914F6CDD1Dull};
    int refused = 0, accepted = 0;
    for (int iter = 0; iter < 1000; iter++) {
        std::vector<uint8_t> input(1 + rng.below(48));
        for (uint8_t &b : input) b = uint8_t(rng.next());
        const state_fuzz_result r = state_fuzz_one(machines, images, input.data(), input.size());
        ASSERT_NE(r, state_fuzz_result::broken) << "input " << iter;
        (r == state_fuzz_result::accepted ? accepted : refused) += 1;
    }
    // Both outcomes are exercised.
    EXPECT_GT(refused, 250);
    EXPECT_GT(accepted, 100);
    cyc_set_region(0);
}

}  // namespace
