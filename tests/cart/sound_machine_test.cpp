// Expansion sound in the whole machine: a program writes the sound
// registers, and a save state taken in the middle of the note (or a
// snapshot, for the FM core) gives the same samples after it is loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/sound.h"
#include "runtime/core/audio_out.h"
#include "runtime/services/snapshot.h"
#include "runtime/services/state.h"
#include "tests/test_machine.h"

namespace {

// 32 KB PRG and 8 KB CHR ROM on board `board`; the program sits in the last
// 8 KB (fixed at $E000 on these boards) and every vector points at $E000.
// The program stores each (address, value) pair with LDA #/STA and loops.
std::vector<uint8_t> sound_image(uint16_t board, const std::vector<std::pair<uint16_t, uint8_t>>& stores) {
    const size_t prg = 32 * 1024;
    std::vector<uint8_t> img(16 + prg + 8192, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t((board & 15) << 4), uint8_t(board & 0xF0)};
    std::memcpy(img.data(), header, 16);
    uint8_t* last = img.data() + 16 + prg - 8192;
    size_t pc = 0;
    for (const auto& s : stores) {
        const uint8_t op[5] = {0xA9, s.second, 0x8D, uint8_t(s.first), uint8_t(s.first >> 8)};
        std::memcpy(last + pc, op, 5);
        pc += 5;
    }
    const uint16_t loop = uint16_t(0xE000 + pc);
    const uint8_t jmp[3] = {0x4C, uint8_t(loop), uint8_t(loop >> 8)};
    std::memcpy(last + pc, jmp, 3);
    for (int v = 0x1FFA; v < 0x2000; v += 2) {
        last[v] = 0x00;
        last[v + 1] = 0xE0;
    }
    return img;
}

std::vector<int16_t> drain() {
    std::vector<int16_t> out(AUDIO_RING_SLOTS);
    out.resize(cyc_audio_read(out.data(), out.size()));
    return out;
}

std::vector<int16_t> frames_of_samples(int frames) {
    std::vector<int16_t> all;
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        const std::vector<int16_t> s = drain();
        all.insert(all.end(), s.begin(), s.end());
    }
    return all;
}

int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(int(v)));
    return p;
}

struct machine_case {
    const char* name;
    uint16_t board;
    std::vector<std::pair<uint16_t, uint8_t>> stores;
};

std::vector<machine_case> machine_cases() {
    return {
        {"vrc6", 24, {{0x9000, 0x3F}, {0x9001, 0x80}, {0x9002, 0x81}, {0xB000, 0x0A}, {0xB001, 0x40}, {0xB002, 0x81}}},
        {"s5b",
         69,
         {{0xC000, 0}, {0xE000, 0x80}, {0xC000, 1}, {0xE000, 0x01}, {0xC000, 7}, {0xE000, 0x3E}, {0xC000, 8},
          {0xE000, 0x10}, {0xC000, 11}, {0xE000, 0x40}, {0xC000, 12}, {0xE000, 0x00}, {0xC000, 13}, {0xE000, 0x0E}}},
        {"n163",
         19,
         {{0xF800, 0x80}, {0x4800, 0x10}, {0x4800, 0x32}, {0x4800, 0x54}, {0x4800, 0x76}, {0x4800, 0x98},
          {0x4800, 0xBA}, {0x4800, 0xDC}, {0x4800, 0xFE}, {0xF800, 0xF8}, {0x4800, 0x00}, {0x4800, 0x00},
          {0x4800, 0x30}, {0x4800, 0x00}, {0x4800, 0xF0}, {0x4800, 0x00}, {0x4800, 0x00}, {0x4800, 0x0F}}},
        {"vrc7", 85, {{0x9010, 0x30}, {0x9030, 0x30}, {0x9010, 0x10}, {0x9030, 0xAC}, {0x9010, 0x20}, {0x9030, 0x1A}}},
        {"mmc5", 5, {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x08}, {0x5011, 0x80}}},
    };
}

void boot_case(const machine_case& mc) {
    const std::vector<uint8_t> img = sound_image(mc.board, mc.stores);
    ASSERT_TRUE(cyc_test_boot(img));
    ASSERT_EQ(hw_cart.mapper, mc.board);
    ASSERT_TRUE(cyc_audio_enable(48000));
    frames_of_samples(3);  // the program has written its registers; the note sounds
}

class SoundMachine : public ::testing::TestWithParam<machine_case> {};

TEST_P(SoundMachine, StateLoadedMidNoteGivesTheSameSamples) {
    const machine_case& mc = GetParam();
    boot_case(mc);
    uint8_t* image = nullptr;
    size_t size = 0;
    char err[256];
    ASSERT_TRUE(cyc_state_save(&image, &size, err, sizeof err)) << err;
    // The filters and the ring are the host's, not the machine's: they are
    // put back by hand so only the machine decides the samples.
    const apu_audio_state out = audio;
    const std::vector<int16_t> first = frames_of_samples(4);
    EXPECT_GT(peak(first), 1000);
    ASSERT_TRUE(cyc_state_load(image, size, err, sizeof err)) << err;
    audio = out;
    const std::vector<int16_t> again = frames_of_samples(4);
    if (mc.board != 85) {
        EXPECT_EQ(again, first);
    } else {
        // A save file holds only the FM core's register shadow: the core is
        // rebuilt and the note keyed on afresh, the same way on every load.
        EXPECT_GT(peak(again), 1000);
        ASSERT_TRUE(cyc_state_load(image, size, err, sizeof err)) << err;
        audio = out;
        EXPECT_EQ(frames_of_samples(4), again);
    }
    std::free(image);
}

TEST_P(SoundMachine, SnapshotRestoresTheSoundExactly) {
    const machine_case& mc = GetParam();
    boot_case(mc);
    cyc_snapshot* snap = cyc_snapshot_new();
    ASSERT_NE(snap, nullptr);
    ASSERT_TRUE(cyc_snapshot_take(snap));
    const apu_audio_state out = audio;
    const std::vector<int16_t> first = frames_of_samples(3);
    ASSERT_TRUE(cyc_snapshot_restore(snap));
    audio = out;
    EXPECT_EQ(frames_of_samples(3), first);
    cyc_snapshot_free(snap);
}

INSTANTIATE_TEST_SUITE_P(Boards, SoundMachine, ::testing::ValuesIn(machine_cases()),
                         [](const ::testing::TestParamInfo<machine_case>& i) { return std::string(i.param.name); });

}  // namespace
