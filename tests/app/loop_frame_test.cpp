// One frame of play on the synthetic game image: the pictures handed to the
// window and to the paused menu, the picture pass, and the sound drained
// every frame whether or not it is heard.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/glue.h"
#include "app/loop_frame.h"
#include "app/present.h"
#include "app/settings.h"
#include "app/wave_out.h"
#include "tests/game/game_image.h"

namespace {

// Five rows: only the first has a ROM ready, running, not paused and settings closed, and each
// other row breaks at least one of those conditions, so only the first expects frames to step.
TEST(LoopFrame, StepsOnlyInPlayMode) {
    struct {
        bool rom_ready, running, paused, settings_open, steps;
    } const cases[] = {
        {true, true, false, false, true},   {false, false, false, false, false}, {true, false, false, false, false},
        {true, true, true, false, false},   {true, true, false, true, false},
    };
    // The four flags are streamed as digits to name a failing row, for example "1110" for the
    // paused row.
    for (const auto &c : cases)
        EXPECT_EQ(loop_steps_frames(c.rom_ready, c.running, c.paused, c.settings_open), c.steps)
            << c.rom_ready << c.running << c.paused << c.settings_open;
}

// Saves the global cfg before loading the game image and restores it in TearDown, with widescreen
// switched off, so later tests start from the same settings.
class LoopFrameGame : public cyc_game_image_test {
protected:
    cfg_state saved;
    void SetUp() override {
        cyc_game_image_test::SetUp();
        // A skipped image or a fatal failure in the base setup returns before cfg is saved or a
        // ROM is loaded.
        if (IsSkipped() || HasFatalFailure()) return;
        saved = cfg;
        ASSERT_TRUE(glue_load_rom(CYC_GAME_IMAGE));
    }
    void TearDown() override {
        cfg = saved;
        glue_set_widescreen(false);
    }
};

TEST_F(LoopFrameGame, HandsOutThePicturesAndDrainsTheSound) {
    // With no device open, a drained sample buffer after the frames can only come from loop_frame
    // taking the samples itself.
    ASSERT_FALSE(audio_device_open) << "no device: the samples are taken and dropped";
    struct {
        bool wide;
        int brightness, scanlines, width;
    } const cases[] = {{true, 150, 2, 426}, {false, 100, 1, 256}, {true, 60, 0, 426}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        cfg.brightness = c.brightness;
        cfg.scanlines = c.scanlines;
        glue_set_widescreen(c.wide);
        const uint64_t count = glue_frame_count();
        // Each call must step exactly one frame, so the count grows by 90.
        for (int f = 0; f < 90; f++) loop_frame();
        EXPECT_EQ(glue_frame_count(), count + 90);
        EXPECT_EQ(std::memcmp(active_framebuffer, glue_get_framebuffer(), sizeof active_framebuffer), 0);
        ASSERT_EQ(presented_width, c.width);
        int w = 0, h = 0;
        const uint32_t *picture = glue_get_present_framebuffer(&w, &h);
        // A copy of the unprocessed present picture, run through the same pass with the case's
        // brightness and scanlines, must match what loop_frame presented.
        std::vector<uint32_t> expected(picture, picture + w * h);
        picture_pass(expected.data(), w, h, c.brightness, c.scanlines);
        EXPECT_EQ(std::memcmp(presented_framebuffer, expected.data(), expected.size() * 4), 0);
        EXPECT_NE(std::memcmp(presented_framebuffer, picture, expected.size() * 4), 0) << "the pass ran";
        int16_t rest[16];
        // Asking for 16 samples returns 0 because no audio is left over after the frames.
        EXPECT_EQ(glue_get_audio_samples(rest, 16), 0);
    }
}

}  // namespace
