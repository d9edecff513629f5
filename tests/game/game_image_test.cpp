// What the synthetic game image offers the off-screen objects: the two
// camera reads of its object code, which decide when an object leaves, and
// the object and sprite routines, which draw one object's sprites relative
// to a poked camera when called at scanline 8. And what it gives the
// program's end-to-end run to hear: its tune, and a jump on A.
#include <gtest/gtest.h>

#include <vector>

#include "game/wide.h"
#include "runtime/core/apu.h"
#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "tests/game/game_image.h"
#include "tests/test_machine.h"

namespace {

constexpr uint16_t OBJECT_ROUTINE = 0xCA46;
constexpr uint16_t SPRITE_ROUTINE = 0xFFD1;
constexpr uint16_t CAMERA_LOW_READ = 0xD40F;
constexpr uint16_t CAMERA_HIGH_READ = 0xD41A;
constexpr uint16_t OBJ_STATE = 0x0661, OBJ_XLO = 0x0091, OBJ_XHI = 0x0076, OBJ_YLO = 0x00A3, OBJ_TYPE = 0x0671;

class GameImage : public ::testing::Test {
protected:
    uint8_t *ram = nullptr;
    void SetUp() override {
        const std::vector<uint8_t> image = cyc_game_image();
        ASSERT_EQ(image.size(), OXLO_ROM_SIZE) << CYC_GAME_IMAGE;
        ASSERT_TRUE(cyc_test_boot(image, 0, 120));  // well into the level
        ram = cyc_cpu_ram();
    }
    void TearDown() override {
        cyc_cpu_ram_read_policy = nullptr;
        cyc_run_observer = nullptr;
        hw_observe_line = -1;
    }
    int camera() const { return ram[OXLO_CAM_X_HI] * 256 + ram[OXLO_CAM_X_LO]; }
    int first_active_slot() const {
        for (int i = 0; i < 8; i++)
            if (ram[OBJ_STATE + i] >= 2) return i;
        return -1;
    }
};

// The camera reads, seen through the read filter.
struct camera_read {
    uint16_t pc, index;
    uint8_t y;
};
std::vector<camera_read> reads;
int far_right;  // nonzero: the right-edge camera read returns this value

uint8_t watch_reads(uint16_t pc, uint16_t index, uint8_t value) {
    if (pc == CAMERA_LOW_READ || pc == CAMERA_HIGH_READ) {
        reads.push_back({pc, index, cpu.y});
        if (far_right && !(cpu.y & 1)) return (uint8_t)(pc == CAMERA_LOW_READ ? far_right : far_right >> 8);
    }
    return value;
}

// Calls a routine from the observer and runs it to its return (the stop
// that called the observer is lifted meanwhile).
int call(uint16_t addr) {
    const uint8_t s0 = cpu.s;
    hw_frame_done = 0;
    uint8_t *ram = cyc_cpu_ram();
    ram[0x100 + cpu.s--] = 0xFF;  // returns to $0000, where the run stops
    ram[0x100 + cpu.s--] = 0xFF;
    cpu.pc = addr;
    const int outcome = cyc_run_isolated(0x0000, s0);
    hw_frame_done = 1;
    return outcome;
}

int rerun_slot = -1;
uint8_t rerun_page[256];
int rerun_outcome[2];

// Part of the off-screen objects' capture: the camera poked 64 pixels left
// of the object, the sprite page emptied, then the sprite routine and the
// object routine for the slot.
void rerun_at_line8() {
    const cpu_state saved = cpu;
    uint8_t *ram = cyc_cpu_ram();
    const int x = ram[OBJ_XHI + rerun_slot] * 256 + ram[OBJ_XLO + rerun_slot];
    const int o = x - 64 > 0 ? x - 64 : 0;
    ram[OXLO_CAM_X_LO] = (uint8_t)o;
    ram[OXLO_CAM_X_HI] = (uint8_t)(o >> 8);
    ram[0x00CE] = 1;
    ram[0x00CD] = (uint8_t)rerun_slot;
    for (int k = 0; k < 64; k++) ram[0x200 + k * 4] = 0xF8;
    ram[0x071F] = 0;
    rerun_outcome[0] = call(SPRITE_ROUTINE);
    cpu.x = (uint8_t)rerun_slot;
    rerun_outcome[1] = call(OBJECT_ROUTINE);
    for (int k = 0; k < 256; k++) rerun_page[k] = ram[0x200 + k];
    cpu = saved;
    cyc_run_observer = nullptr;
}

}  // namespace

TEST_F(GameImage, ObjectCodeReadsTheCameraAtTheWatchedInstructions) {
    uint8_t code[3] = {};
    for (int k = 0; k < 3; k++) ASSERT_TRUE(cyc_debug_peek((uint16_t)(OBJECT_ROUTINE + k), &code[k]));
    EXPECT_EQ(code[0], 0xBD);
    EXPECT_EQ(code[1], 0x61);
    EXPECT_EQ(code[2], 0x06);

    reads.clear();
    far_right = 0;
    cyc_cpu_ram_read_policy = watch_reads;
    cyc_run_frame();
    ASSERT_FALSE(reads.empty());
    bool even = false, odd = false;
    for (const camera_read &r : reads) {
        EXPECT_EQ(r.index, r.pc == CAMERA_LOW_READ ? 0x00FD : 0x0012);
        even = even || !(r.y & 1);
        odd = odd || (r.y & 1);
    }
    EXPECT_TRUE(even && odd);  // both edges are checked

    // An object 340 pixels right of the camera leaves at once; with the
    // right edge read as 1000 pixels further on it stays.
    for (int far : {0, 1}) {
        ASSERT_TRUE(cyc_test_boot(cyc_game_image(), 0, 120));
        const int slot = first_active_slot();
        ASSERT_GE(slot, 0);
        const int x = camera() + 340;
        ram[OBJ_XLO + slot] = (uint8_t)x;
        ram[OBJ_XHI + slot] = (uint8_t)(x >> 8);
        far_right = far ? camera() + 1000 : 0;
        cyc_run_frame();
        EXPECT_EQ(ram[OBJ_STATE + slot] != 0, far == 1) << "far " << far;
    }
    far_right = 0;
}

TEST_F(GameImage, ObjectRoutineDrawsRelativeToThePokedCamera) {
    rerun_slot = first_active_slot();
    ASSERT_GE(rerun_slot, 0);
    // Move the object away from the view, as for an object in the widened
    // area.
    const int x = camera() + 300;
    ram[OBJ_XLO + rerun_slot] = (uint8_t)x;
    ram[OBJ_XHI + rerun_slot] = (uint8_t)(x >> 8);
    const uint8_t y = ram[OBJ_YLO + rerun_slot];
    hw_observe_line = 8;
    cyc_run_observer = rerun_at_line8;
    cyc_run_frame();
    EXPECT_EQ(rerun_outcome[0], CYC_RUN_REACHED);
    EXPECT_EQ(rerun_outcome[1], CYC_RUN_REACHED);
    // Two 8x16 sprites at 64 and 72, one line above the object's y.
    EXPECT_EQ(rerun_page[0], y - 1);
    EXPECT_EQ(rerun_page[4], y - 1);
    EXPECT_EQ(rerun_page[3] + rerun_page[7], 64 + 72);
    EXPECT_EQ(rerun_page[1] & 1, 1);  // tiles of the $1000 table
    EXPECT_EQ(rerun_page[5] & 1, 1);
    for (int k = 2; k < 64; k++) EXPECT_EQ(rerun_page[k * 4], 0xF8) << k;
}

// Ten seconds of play: no quarter second without the tune. A lifts the
// player's two sprites (sprite memory's page at $0200) along the jump for
// 24 frames and sounds the second pulse, counted down by its length counter.
TEST_F(GameImage, PlaysATuneAndJumpsOnA) {
    ASSERT_TRUE(cyc_audio_enable(48000));
    std::vector<int16_t> sound;
    int16_t block[4096];
    int top = 111;
    bool pulse2_sounded = false;
    for (int f = 0; f < 601; f++) {
        cyc_set_controller(0, f == 300 ? 0x80 : 0);
        cyc_run_frame();
        if (f > 300 && f < 330) {
            EXPECT_EQ(ram[0x200], ram[0x204]) << "frame " << f;
            top = ram[0x200] < top ? ram[0x200] : top;
            pulse2_sounded = pulse2_sounded || apu.len[1].counter > 0;
        }
        for (size_t n; (n = cyc_audio_read(block, 4096)) > 0;) sound.insert(sound.end(), block, block + n);
    }
    EXPECT_EQ(ram[0x200], 111) << "back on the ground";
    EXPECT_EQ(top, 111 - 30);
    EXPECT_TRUE(pulse2_sounded);
    const size_t quarter = 12000;
    ASSERT_GE(sound.size(), 40 * quarter);
    for (size_t w = 0; w < 40; w++) {
        size_t loud = 0;
        for (size_t i = w * quarter; i < (w + 1) * quarter; i++) loud += sound[i] > 200 || sound[i] < -200;
        EXPECT_GT(loud, quarter / 2) << "quarter second " << w;
    }
    cyc_audio_enable(0);
}
