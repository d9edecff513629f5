// The synthetic game image the build assembles (CYC_GAME_IMAGE), and a test
// fixture that has it, skipping where the build checks another dump.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/wide.h"
#include "oxlo_identity.h"
#include "runtime/core/run.h"
#include "tests/test_file.h"
#include "tests/test_machine.h"

inline std::vector<uint8_t> cyc_game_image() { return cyc_test_read_file(CYC_GAME_IMAGE); }

// Whether the build checks this image's identity (no player's ROM was given),
// as the build configuration says: a test that compared the build's identity
// with the image would skip itself whenever the build took a wrong one.
constexpr bool cyc_game_image_is_the_dump = CYC_GAME_IMAGE_IS_THE_DUMP != 0;

// The image booted with the 16:9 view's tables and capture as the run loop's
// observer at scanline 8, the way the program runs it.
inline bool cyc_game_boot_wide(const std::vector<uint8_t> &image, cyc_run_observer_fn capture) {
    if (!oxlo_wide_load(image.data(), image.size()) || !cyc_test_boot(image)) return false;
    oxlo_wide_reset();
    hw_observe_line = 8;
    cyc_run_observer = capture;
    return true;
}

class cyc_game_image_test : public ::testing::Test {
protected:
    std::vector<uint8_t> image;
    void SetUp() override {
        image = cyc_game_image();
        ASSERT_EQ(image.size(), OXLO_ROM_SIZE) << CYC_GAME_IMAGE;
        if (!cyc_game_image_is_the_dump) GTEST_SKIP() << "this build checks another dump";
    }
};

// FNV-1a of a 426x240 picture.
inline uint64_t cyc_wide_picture_hash(const uint32_t *p) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < OXLO_WIDE_W * 240; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}
