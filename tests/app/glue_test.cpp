// The glue on the synthetic game image: ROM acceptance and refusals, the
// frame step with the 16:9 view and the off-screen objects, audio, input,
// and state files. The first test runs before any ROM was accepted (the
// Windows build runs all tests of this file in one process, in order).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/glue.h"
#include "game/enemies.h"
#include "game/wide.h"
#include "oxlo_identity.h"
#include "runtime/core/checksum.h"
#include "runtime/core/interp.h"
#include "runtime/core/run.h"
#include "runtime/services/state_hash.h"
#include "tests/game/game_image.h"
#include "tests/services/state_image.h"
#include "tests/test_file.h"
#include "tests/test_machine.h"

namespace fs = std::filesystem;

namespace {

uint64_t machine_hash() { return cyc_test_machine_hash() ^ cyc_mem_state_hash(); }

// A folder of its own for each test.
fs::path test_dir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / (std::string("cyc_glue_") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void write_file(const fs::path &path, const std::vector<uint8_t> &data) {
    FILE *f = quillorn_wfopen(path.u16string().c_str(), u"wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) {
        ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    }
    std::fclose(f);
}

std::vector<uint8_t> read_file(const fs::path &path) {
    std::vector<uint8_t> data;
    if (FILE *f = quillorn_wfopen(path.u16string().c_str(), u"rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) data.push_back((uint8_t)c);
        std::fclose(f);
    }
    return data;
}

// The register before byte b of a CRC-32 computation, given the register
// after it.
uint32_t crc_unstep(uint32_t after, uint8_t b) {
    for (uint32_t i = 0; i < 256; i++)
        if ((HW_CRC32_TABLE[i] >> 24) == (after >> 24)) return ((after ^ HW_CRC32_TABLE[i]) << 8) | (i ^ b);
    return 0;
}

// Sets the four bytes of data at `at` so that the CRC-32 of data[from..]
// is target again.
void force_crc(std::vector<uint8_t> &data, size_t from, size_t at, uint32_t target) {
    const uint32_t before = ~hw_crc32(0, data.data() + from, at - from);
    uint32_t r = ~target;
    for (size_t i = data.size(); i-- > at + 4;) r = crc_unstep(r, data[i]);
    for (int i = 0; i < 4; i++) r = crc_unstep(r, 0);
    const uint32_t bytes = before ^ r;
    for (int i = 0; i < 4; i++) data[at + i] = (uint8_t)(bytes >> (8 * i));
}

class Glue : public cyc_game_image_test {
protected:
    fs::path dir;
    fs::path rom;
    void SetUp() override {
        cyc_game_image_test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dir = test_dir();
        rom = dir / "game.nes";
        write_file(rom, image);
        glue_set_widescreen(false);
        glue_set_audio_sample_rate(48000);
        ASSERT_TRUE(glue_load_rom_wide(rom.u16string().c_str()));
    }
    void TearDown() override {
        glue_set_widescreen(false);
        glue_set_pad1(0);
        if (!dir.empty()) fs::remove_all(dir);
    }
    void steps(int n) {
        for (int i = 0; i < n; i++) glue_step_frame();
    }
    // The machine, the frame count and the presented picture.
    uint64_t everything() {
        int w = 0, h = 0;
        const uint32_t *p = glue_get_present_framebuffer(&w, &h);
        return cyc_test_fnv(machine_hash() ^ glue_frame_count(), p, (size_t)w * h * 4);
    }
};

// Before the first accepted ROM nothing touches the machine; a rate set then
// is used by the reset that follows the acceptance.
TEST(GlueBeforeRom, NothingRunsUntilARomIsAccepted) {
    ASSERT_FALSE(glue_is_rom_loaded());
    const uint64_t before = machine_hash();
    glue_step_frame();
    glue_reset();
    int16_t out[64];
    EXPECT_EQ(glue_get_audio_samples(out, 64), 0);
    EXPECT_FALSE(glue_save_state_utf8("never.sav"));
    EXPECT_FALSE(glue_load_state_utf8("never.sav"));
    EXPECT_EQ(glue_frame_count(), 0u);
    EXPECT_EQ(glue_get_rom_crc32(), 0u);
    EXPECT_EQ(machine_hash(), before);
    // These act at once.
    glue_set_pad1(0x81);
    EXPECT_EQ(glue_get_pad1(), 0x81);
    glue_set_audio_sample_rate(22050);
    EXPECT_EQ(glue_audio_sample_rate(), 48000);
    glue_set_audio_sample_rate(96000);
    EXPECT_EQ(glue_audio_sample_rate(), 96000);

    if (!cyc_game_image_is_the_dump) GTEST_SKIP() << "this build checks another dump";
    ASSERT_TRUE(glue_load_rom(CYC_GAME_IMAGE));
    EXPECT_TRUE(glue_is_rom_loaded());
    EXPECT_EQ(glue_get_rom_crc32(), oxlo_rom_crc32);
    EXPECT_EQ(glue_get_pad1(), 0) << "the reset clears the controller byte";
    // The first frame after power-on is a short one.
    glue_step_frame();
    int16_t drain[4096];
    while (glue_get_audio_samples(drain, 4096) > 0) {
    }
    glue_step_frame();
    int total = 0;
    for (int n; (n = glue_get_audio_samples(drain, 4096)) > 0;) total += n / 2;
    EXPECT_NEAR(total, 96000 / 60.0988, 4) << "one frame at 96000 samples per second";
    glue_set_audio_sample_rate(48000);
}

TEST_F(Glue, RefusedFilesLeaveTheRunningGameAsItWas) {
    steps(30);
    const uint64_t before = machine_hash();
    const std::vector<uint8_t> body_size_only(image.begin(), image.end() - 1);
    struct refusal {
        const char *what;
        std::vector<uint8_t> file;
    };
    std::vector<refusal> cases;
    cases.push_back({"one byte short", body_size_only});
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    cases.push_back({"one byte long", longer});
    std::vector<uint8_t> crc = image;
    crc[OXLO_ROM_SIZE - 100] ^= 1;
    cases.push_back({"another CRC-32", crc});
    // The same CRC-32 with other identification or table bytes: the last
    // four CHR bytes make up for the change.
    const struct {
        const char *what;
        size_t at;
        uint8_t value;
    } forged[] = {
        {"identification", OXLO_ROM_ID_AT + 3, 0x00},
        {"bank 32", OXLO_ROM_BANKS_AT + 4, 32},
        {"pointer $1D00", OXLO_ROM_POINTERS_AT + 2 * 6 + 1, 0x1D},
    };
    for (const auto &f : forged) {
        std::vector<uint8_t> file = image;
        file[f.at] = f.value;
        force_crc(file, 16, OXLO_ROM_SIZE - 4, oxlo_rom_crc32);
        ASSERT_EQ(hw_crc32(0, file.data() + 16, OXLO_ROM_SIZE - 16), oxlo_rom_crc32);
        cases.push_back({f.what, file});
    }
    for (const refusal &c : cases) {
        const fs::path path = dir / "other.nes";
        write_file(path, c.file);
        EXPECT_FALSE(glue_load_rom_wide(path.u16string().c_str())) << c.what;
        EXPECT_EQ(glue_frame_count(), 30u) << c.what;
        EXPECT_EQ(machine_hash(), before) << c.what;
    }
    EXPECT_FALSE(glue_load_rom_wide((dir / "missing.nes").u16string().c_str()));
    EXPECT_FALSE(glue_load_rom_wide(nullptr));
    EXPECT_FALSE(glue_load_rom(nullptr));
    EXPECT_EQ(machine_hash(), before);
    steps(1);
    EXPECT_EQ(glue_frame_count(), 31u);
}

// 600 frames through the frame step with 16:9 and the off-screen objects:
// the re-runs at scanline 8 leave nothing behind, objects are drawn beyond
// the native picture's edges, and chosen pictures match stored hashes.
uint64_t around_capture_differs;
int frames_with_layers, layers_drawn;

void checked_capture() {
    const uint64_t before = machine_hash();
    oxlo_wide_capture();
    around_capture_differs += machine_hash() != before;
    int n = 0;
    for (int i = 0; i < OXLO_ENEMY_SLOTS; i++) n += oxlo_enemies_layers()[i].has_sprites;
    frames_with_layers += n > 0;
    layers_drawn += n;
}

TEST_F(Glue, SixHundredFramesWithTheWideViewAndObjects) {
    glue_set_widescreen(true);
    ASSERT_EQ(cyc_run_observer, oxlo_wide_capture);
    cyc_run_observer = checked_capture;
    around_capture_differs = 0;
    frames_with_layers = layers_drawn = 0;
    const struct {
        int frame;
        uint64_t hash;
    } shots[] = {
        {120, 0x2BDD31D6C3710348ull},  // an object beyond the right edge
        {250, 0x768E792CBA2A6F83ull},  // one beyond the left edge
        {440, 0x510998C2E0D18CBDull},  // walking back left from the level's end
        {600, 0xDBBAB8D11D4140EBull},  // objects beyond both edges
    };
    size_t next = 0;
    for (int f = 1; f <= 600; f++) {
        if (f == 300) glue_set_pad1(0x01);  // Right: the camera runs to the level's end
        if (f == 420) glue_set_pad1(0x02);  // then back
        glue_step_frame();
        int w = 0, h = 0;
        const uint32_t *p = glue_get_present_framebuffer(&w, &h);
        ASSERT_EQ(w, OXLO_WIDE_W);
        ASSERT_EQ(h, 240);
        if (next < std::size(shots) && shots[next].frame == f) {
            EXPECT_EQ(cyc_wide_picture_hash(p), shots[next].hash) << "frame " << f;
            next++;
        }
    }
    cyc_run_observer = oxlo_wide_capture;
    EXPECT_EQ(glue_frame_count(), 600u);
    EXPECT_EQ(around_capture_differs, 0u);
    EXPECT_GT(frames_with_layers, 300);
    EXPECT_GT(layers_drawn, 600);
}

TEST_F(Glue, PictureIsWideOnlyWith16To9) {
    steps(2);
    int w = 0, h = 0;
    EXPECT_EQ(glue_get_present_framebuffer(&w, &h), glue_get_framebuffer());
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    glue_set_widescreen(true);
    EXPECT_NE(glue_get_present_framebuffer(&w, &h), nullptr);
    EXPECT_EQ(w, OXLO_WIDE_W);
    EXPECT_EQ(h, 240);
    EXPECT_NE(cyc_cpu_ram_read_policy, nullptr) << "the objects' read filter follows the setting";
    glue_set_widescreen(false);
    EXPECT_EQ(cyc_cpu_ram_read_policy, nullptr);
}

TEST_F(Glue, AudioIsTheMonoStreamDoubled) {
    steps(1);  // the short first frame after power-on
    int16_t out[4096];
    while (glue_get_audio_samples(out, 4096) > 0) {
    }
    steps(5);  // about 4,000 samples
    EXPECT_EQ(glue_get_audio_samples(out, 1), 0);
    EXPECT_EQ(glue_get_audio_samples(out, 0), 0);
    EXPECT_EQ(glue_get_audio_samples(out, -4), 0);
    EXPECT_EQ(glue_get_audio_samples(nullptr, 4096), 0);
    EXPECT_EQ(glue_get_audio_samples(out, 5), 4) << "whole stereo frames only";
    EXPECT_EQ(glue_get_audio_samples(out, 4096), 4096);
    for (int i = 0; i < 4096; i += 2) ASSERT_EQ(out[i], out[i + 1]) << i;
    int rest = 0;
    for (int n; (n = glue_get_audio_samples(out, 4096)) > 0;) rest += n;
    EXPECT_NEAR(2 + 2048 + rest / 2, 5 * 48000 / 60.0988, 8);
}

TEST_F(Glue, PadsReachTheControllerPorts) {
    glue_set_pad1(0x10);
    EXPECT_EQ(glue_get_pad1(), 0x10);
    glue_set_pad2(0x20);
    EXPECT_EQ(glue_get_pad1(), 0x10);
    glue_reset();
    EXPECT_EQ(glue_get_pad1(), 0);
    EXPECT_NEAR(glue_frame_rate(), 60.0988, 0.001);
}

// Save at frame N, run M frames, load, run the same M frames: the same
// machine, count and pictures.
TEST_F(Glue, StateRoundTrip) {
    glue_set_widescreen(true);
    steps(150);
    const fs::path slot = dir / "slot1.sav";
    ASSERT_TRUE(glue_save_state(slot.u16string().c_str()));
    EXPECT_FALSE(fs::exists(dir / "slot1.sav.tmp"));
    std::vector<uint64_t> first;
    for (int f = 0; f < 60; f++) {
        glue_set_pad1(f >= 20 ? 0x01 : 0);
        glue_step_frame();
        first.push_back(everything());
    }
    ASSERT_TRUE(glue_load_state(slot.u16string().c_str()));
    EXPECT_EQ(glue_frame_count(), 150u);
    EXPECT_FALSE(oxlo_wide_active());
    for (int f = 0; f < 60; f++) {
        glue_set_pad1(f >= 20 ? 0x01 : 0);
        glue_step_frame();
        ASSERT_EQ(everything(), first[f]) << "frame " << f;
    }
}

TEST_F(Glue, RefusedStateFilesChangeNothing) {
    steps(40);
    const fs::path slot = dir / "slot.sav";
    ASSERT_TRUE(glue_save_state(slot.u16string().c_str()));
    const std::vector<uint8_t> saved = read_file(slot);
    steps(7);
    const uint64_t before = everything();

    state_parts long_host = state_split(saved);
    ASSERT_NE(long_host.find("HOST"), nullptr);
    long_host.find("HOST")->data.push_back(0);
    state_parts short_host = state_split(saved);
    short_host.find("HOST")->data.pop_back();
    state_parts no_host = state_split(saved);
    no_host.erase("HOST");
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + (long)saved.size() / 2);
    const struct {
        const char *what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"host section of 9 bytes", state_join(long_host)},
        {"host section of 7 bytes", state_join(short_host)},
        {"no host section", state_join(no_host)},
        {"cut short", cut},
        {"not a state", std::vector<uint8_t>(1000, 0x5A)},
    };
    for (const auto &c : cases) {
        const fs::path path = dir / "bad.sav";
        write_file(path, c.file);
        EXPECT_FALSE(glue_load_state(path.u16string().c_str())) << c.what;
        EXPECT_EQ(everything(), before) << c.what;
    }
    // Above 64 MiB the file is not read at all.
    const fs::path huge = dir / "huge.sav";
    write_file(huge, saved);
    fs::resize_file(huge, 64ull * 1024 * 1024 + 1);
    EXPECT_FALSE(glue_load_state(huge.u16string().c_str()));
    EXPECT_FALSE(glue_load_state((dir / "missing.sav").u16string().c_str()));
    EXPECT_FALSE(glue_load_state(nullptr));
    EXPECT_FALSE(load_state_file(nullptr));
    EXPECT_EQ(everything(), before);
    ASSERT_TRUE(glue_load_state(slot.u16string().c_str()));
    EXPECT_EQ(glue_frame_count(), 40u);
}

// A save that cannot be written leaves the previous slot file as it was; a
// save that can replaces it.
TEST_F(Glue, FailedSaveKeepsThePreviousFile) {
    steps(20);
    const fs::path slot = dir / "slot2.sav";
    const std::u16string path = slot.u16string();
    ASSERT_TRUE(glue_save_state(path.c_str()));
    const std::vector<uint8_t> first = read_file(slot);
    steps(5);
    fs::create_directories(dir / "slot2.sav.tmp");  // the temporary file cannot be made
    EXPECT_FALSE(glue_save_state(path.c_str()));
    EXPECT_EQ(read_file(slot), first);
    fs::remove(dir / "slot2.sav.tmp");
    ASSERT_TRUE(glue_save_state(path.c_str()));
    EXPECT_NE(read_file(slot), first);
    EXPECT_FALSE(fs::exists(dir / "slot2.sav.tmp"));
    EXPECT_FALSE(glue_save_state(nullptr));
    EXPECT_FALSE(save_state_path(nullptr, nullptr));
    EXPECT_FALSE(glue_save_state((dir / "no folder" / "slot.sav").u16string().c_str()));
    ASSERT_TRUE(glue_load_state(path.c_str()));
    EXPECT_EQ(glue_frame_count(), 25u);
}

TEST_F(Glue, HostSectionIsTheFrameCount) {
    steps(3);
    uint8_t bytes[9] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(save_host(nullptr, 0), 8u);
    EXPECT_EQ(save_host(bytes, 7), 8u);
    EXPECT_EQ(bytes[0], 0xEE) << "too small: nothing written";
    EXPECT_EQ(save_host(bytes, 9), 8u);
    const uint8_t three[9] = {3, 0, 0, 0, 0, 0, 0, 0, 0xEE};
    EXPECT_EQ(std::memcmp(bytes, three, 9), 0);
    const uint8_t big[8] = {1, 2, 3, 4, 5, 6, 7, 0x80};
    EXPECT_TRUE(load_host(big, 8, false));
    EXPECT_EQ(glue_frame_count(), 3u);
    EXPECT_FALSE(load_host(big, 7, true));
    EXPECT_FALSE(load_host(big, 9, true));
    EXPECT_EQ(glue_frame_count(), 3u);
    EXPECT_TRUE(load_host(big, 8, true));
    EXPECT_EQ(glue_frame_count(), 0x8007060504030201ull);
}

// UTF-8 paths: invalid text opens nothing; a name outside ASCII saves by
// its UTF-8 form and loads by its UTF-16 form.
TEST_F(Glue, Utf8PathsAreCheckedAndConverted) {
    const std::string base = (dir / "x").string();
    const char *invalid[] = {
        "\x80",          "\xC0\xAF",     "\xC3",         "\xE0\x80\xAF", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xC3\x28",
    };
    for (const char *bad : invalid) {
        const std::string path = base + bad;
        EXPECT_EQ(quillorn_fopen_utf8(path.c_str(), "wb"), nullptr) << path;
        EXPECT_FALSE(glue_save_state_utf8(path.c_str())) << path;
    }
    EXPECT_EQ(quillorn_fopen_utf8(nullptr, "rb"), nullptr);
    EXPECT_EQ(quillorn_fopen_utf8(base.c_str(), nullptr), nullptr);
    EXPECT_EQ(quillorn_wfopen(nullptr, u"rb"), nullptr);
    EXPECT_EQ(quillorn_wfopen(u"x", nullptr), nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the ROM";

    steps(12);
    const std::string name = "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x8E\xAE.sav";  // "ação € 🎮.sav"
    ASSERT_TRUE(glue_save_state_utf8((dir.string() + "/" + name).c_str()));
    steps(3);
    const fs::path wide = dir / fs::path(u"a\u00E7\u00E3o \u20AC \U0001F3AE.sav");
    ASSERT_TRUE(fs::exists(wide));
    ASSERT_TRUE(glue_load_state(wide.u16string().c_str()));
    EXPECT_EQ(glue_frame_count(), 12u);
    ASSERT_TRUE(glue_load_state_utf8((dir.string() + "/" + name).c_str()));
}

}  // namespace
