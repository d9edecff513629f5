// The synthetic game image from power-on with the 16:9 capture installed as
// the run loop's observer at scanline 8: the map screen is shown centred,
// the level widened. Where the wide picture and the native picture both
// show a place (native columns 0-15 and 240-255 of the playfield, which are
// rebuilt from the level data and redrawn sprites) they agree pixel for
// pixel, and chosen frames match stored hashes.
#include <gtest/gtest.h>

#include <vector>

#include "game/enemies.h"
#include "game/wide.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/render.h"
#include "tests/game/game_image.h"
#include "tests/test_machine.h"

namespace {

int captures;

void counting_capture() {
    captures++;
    oxlo_wide_capture();
}

class WideRun : public cyc_game_image_test {
protected:
    void SetUp() override {
        cyc_game_image_test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(cyc_game_boot_wide(image, counting_capture));
        captures = 0;
    }
    void TearDown() override {
        cyc_run_observer = nullptr;
        hw_observe_line = -1;
        cyc_set_controller(0, 0);
    }
};

// Playfield pixels of the native frame that the wide picture rebuilds, and
// the status bar, compared; returns the number of differing pixels.
int rebuilt_differences(const uint32_t *wide, const uint32_t *frame, int origin) {
    int differ = 0;
    for (int row = 0; row < OXLO_PLAYFIELD_H; row++)
        for (int c = 0; c < 256; c++)
            if (c < 16 || c >= 240) differ += wide[row * OXLO_WIDE_W + origin + c] != frame[row * 256 + c];
    for (int row = OXLO_PLAYFIELD_H; row < 240; row++)
        for (int c = 0; c < 256; c++) differ += wide[row * OXLO_WIDE_W + 85 + c] != frame[row * 256 + c];
    return differ;
}

}  // namespace

TEST_F(WideRun, MapScreenThenAWidenedLevel) {
    struct shot {
        int frame;
        bool active;
        int origin;
        uint64_t hash;
    } const shots[] = {
        {30, false, 85, 0x8CEF7F2C5DB0F0C5ull},   // the map screen, centred
        {75, true, 3, 0xB5890ED8CC2B6A38ull},     // the level's start: the camera at 3
        {160, true, 85, 0xD8C2C2965BE23700ull},
        {320, true, 85, 0x4B6C36B995CC100Aull},
        {520, true, 85, 0x61C5795BA00C8460ull},   // back from the last screen: screen 6 beyond the level
    };
    size_t next = 0;
    int active_frames = 0, origins_below_85 = 0, at_end = 0;
    for (int f = 1; f <= 560; f++) {
        cyc_run_frame();
        const uint32_t *frame = cyc_frame_argb();
        const uint32_t *wide = oxlo_wide_present(frame);
        ASSERT_EQ(captures, f);
        const uint8_t *ram = cyc_cpu_ram();
        if (oxlo_wide_active()) {
            active_frames++;
            origins_below_85 += oxlo_wide_origin() < 85;
            at_end += ram[OXLO_CAM_X_HI] == ram[OXLO_LEVEL_W] - 1 && ram[OXLO_CAM_X_LO] == 0;
            ASSERT_EQ(rebuilt_differences(wide, frame, oxlo_wide_origin()), 0) << "frame " << f;
        } else {
            // Not a level, or a level while the game draws it with the
            // picture off.
            EXPECT_TRUE(!oxlo_enemies_scene(oxlo_wide.ram) || !(cyc_render_line_mask(8) & 0x08)) << "frame " << f;
        }
        if (next < std::size(shots) && shots[next].frame == f) {
            const shot &s = shots[next++];
            EXPECT_EQ(oxlo_wide_active(), s.active) << "frame " << f;
            EXPECT_EQ(oxlo_wide_origin(), s.origin) << "frame " << f;
            EXPECT_EQ(cyc_wide_picture_hash(wide), s.hash) << "frame " << f;
        }
    }
    EXPECT_GT(active_frames, 450);
    EXPECT_GT(origins_below_85, 10);
    EXPECT_GT(at_end, 0);
}

// Held Right moves the camera 5 pixels a frame: the level's last screen is
// reached sooner, and the pictures still agree.
TEST_F(WideRun, ControllerScrollsTheLevel) {
    for (int f = 1; f <= 80; f++) cyc_run_frame();
    cyc_set_controller(0, 0x01);
    for (int f = 81; f <= 340; f++) {
        cyc_run_frame();
        const uint32_t *frame = cyc_frame_argb();
        const uint32_t *wide = oxlo_wide_present(frame);
        ASSERT_TRUE(oxlo_wide_active()) << "frame " << f;
        ASSERT_EQ(rebuilt_differences(wide, frame, oxlo_wide_origin()), 0) << "frame " << f;
    }
    const uint8_t *ram = cyc_cpu_ram();
    EXPECT_EQ(ram[OXLO_CAM_X_HI], ram[OXLO_LEVEL_W] - 1);
    EXPECT_EQ(ram[OXLO_CAM_X_LO], 0);
}
