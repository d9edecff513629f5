// The runner's machine side: the work-RAM addition for the $6000 shells,
// loading, and the side-effect-free view of $6000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/runner/runner_session.h"

// Builds a bare 16-byte iNES header with two 16 KiB PRG units and one CHR unit; bytes 9 to 15 stay
// zero.
static std::vector<uint8_t> header(uint8_t b6, uint8_t b7, uint8_t b8) {
    std::vector<uint8_t> d(16, 0);
    d[0] = 'N';
    d[1] = 'E';
    d[2] = 'S';
    d[3] = 0x1A;
    d[4] = 2;
    d[5] = 1;
    d[6] = b6;
    d[7] = b7;
    d[8] = b8;
    return d;
}

// The board number comes from the high nibble of byte 6 (low digit) and of byte 7 (high digit), so
// 0x21 and 0x40 give 0x42, board 66. A 0x08 in byte 7 marks NES 2.0.
TEST(RunnerSession, WorkRamAddedOnlyForDiscreteINesBoards) {
    struct Case {
        uint8_t b6, b7, b8;
        bool changed;
        const char *what;
    } cases[] = {
        {0x01, 0x00, 0, true, "board 0"},
        {0x31, 0x00, 0, true, "board 3"},
        {0x21, 0x40, 0, true, "board 66"},
        {0x01, 0x00, 2, false, "byte 8 already set"},
        {0x11, 0x00, 0, false, "board 1 has its own default"},
        {0x41, 0x00, 0, false, "board 4 has its own default"},
        {0x21, 0x20, 0, false, "board 34 has registers at $7FFD"},
        {0x01, 0x08, 0, false, "NES 2.0 states its RAM"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> d = header(c.b6, c.b7, c.b8);
        EXPECT_EQ(runner_wram_fix(&d), c.changed) << c.what;
        // A changed header gets 1 in byte 8; an unchanged one keeps its own value.
        EXPECT_EQ(d[8], c.changed ? 1 : c.b8) << c.what;
    }
    // Three bytes are shorter than a header, so nothing is changed.
    std::vector<uint8_t> junk = {'N', 'E', 'S'};
    EXPECT_FALSE(runner_wram_fix(&junk));
}

TEST(RunnerSession, FixedImageHasWorkRamAtSixThousand) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(runner_read_file(
        (std::string(CYC_TESTROMS) + "/nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes").c_str(), &image));
    runner_image_info info;
    ASSERT_TRUE(runner_load(image.data(), image.size(), &info));
    EXPECT_EQ(info.mapper, 0);
    EXPECT_EQ(info.wram, 0u);
    uint8_t head[4];
    runner_reset(0, 0);
    // Without the added work RAM there is nothing at $6000 to view.
    EXPECT_FALSE(runner_peek_6000(head, 4));

    ASSERT_TRUE(runner_wram_fix(&image));
    ASSERT_TRUE(runner_load(image.data(), image.size(), &info));
    EXPECT_EQ(info.wram, 8192u);
    runner_reset(0, 0);
    // The shell writes its signature within the first frames.
    bool signed_in = false;
    // Allows up to 30 frames; only bytes 1 to 3 are compared, and byte 0 is left free.
    for (int f = 0; f < 30 && !signed_in; f++) {
        runner_frame(0, nullptr);
        ASSERT_TRUE(runner_peek_6000(head, 4));
        signed_in = head[1] == 0xDE && head[2] == 0xB0 && head[3] == 0x61;
    }
    EXPECT_TRUE(signed_in);
}

TEST(RunnerSession, ReadAndLoadFailures) {
    std::vector<uint8_t> image;
    EXPECT_FALSE(runner_read_file((std::string(CYC_TESTROMS) + "/no_such_image.nes").c_str(), &image));
    runner_image_info info;
    const uint8_t text[] = "not an image";
    // The text lacks the header's leading bytes, so loading fails.
    EXPECT_FALSE(runner_load(text, sizeof text, &info));
}
