// Background-only capture on the whole machine: it equals the real frame
// drawn with sprites off, it survives a save state byte for byte, and its
// section is refused whole when malformed. The savestate hook stays
// registered for the process, so this is a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/cart/cart_memory.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/palette.h"
#include "runtime/picture/render.h"
#include "runtime/services/registry.h"
#include "runtime/services/state.h"
#include "tests/test_file.h"
#include "tests/test_machine.h"

namespace {

constexpr size_t PIXELS = 256 * 240;
constexpr size_t SECTION = 122888;

// The sprite scene with random patterns, palette and sprites and the given
// $2000/$2001; the nametables hold tile 0, so the background is one random
// tile repeated.
void boot_scene(uint8_t ctrl, uint8_t mask, uint32_t seed) {
    const std::vector<uint8_t> rom = cyc_test_read_file(CYC_SPRITE_SCENE);
    ASSERT_FALSE(rom.empty()) << CYC_SPRITE_SCENE;
    ASSERT_TRUE(cyc_test_boot(rom));
    std::mt19937 rng(seed);
    size_t chr_size = 0;
    uint8_t *chr = cyc_chr_ram(&chr_size);
    for (size_t i = 0; i < chr_size; i++) chr[i] = (uint8_t)rng();
    uint8_t *ram = cyc_cpu_ram();
    for (int i = 0; i < 256; i++) ram[0x200 + i] = (uint8_t)rng();
    for (int e = 0; e < 32; e++) ram[0x300 + e] = (uint8_t)(rng() % 64);
    ram[0x320] = ctrl;
    ram[0x321] = mask;
}

std::vector<uint32_t> capture() {
    std::vector<uint32_t> out(PIXELS);
    EXPECT_TRUE(cyc_render_background(out.data()));
    return out;
}

std::vector<uint32_t> real_frame() { return std::vector<uint32_t>(cyc_frame_argb(), cyc_frame_argb() + PIXELS); }

TEST(BackgroundCapture, EqualsTheFrameWithSpritesOff) {
    const struct {
        const char *name;
        uint8_t ctrl, mask;
    } scenes[] = {
        {"plain", 0x00, 0x1E},
        {"left columns hidden, 8x16", 0x20, 0x18},
        {"greyscale and emphasis", 0x08, 0x7F},
    };
    uint32_t seed = 7;
    for (const auto &sc : scenes) {
        boot_scene(sc.ctrl, sc.mask, seed++);
        cyc_render_capture_background(true);
        for (int f = 0; f < 5; f++) cyc_run_frame();
        const std::vector<uint32_t> background = capture();
        const std::vector<uint32_t> with_sprites = real_frame();
        // The same scene with the sprite layer switched off.
        cyc_cpu_ram()[0x321] = uint8_t(sc.mask & ~0x10);
        for (int f = 0; f < 2; f++) cyc_run_frame();
        const std::vector<uint32_t> without = real_frame();
        int differ = 0, sprite_pixels = 0;
        for (size_t i = 0; i < PIXELS; i++) {
            differ += background[i] != without[i];
            sprite_pixels += with_sprites[i] != without[i];
        }
        EXPECT_EQ(differ, 0) << sc.name;
        EXPECT_GT(sprite_pixels, 300) << sc.name;  // the sprites really were on screen
        EXPECT_EQ(capture(), without) << sc.name;
        cyc_render_capture_background(false);
    }
}

TEST(BackgroundCapture, GreyscaleKeepsTheColumnAndAddsEmphasis) {
    boot_scene(0x00, 0x1E, 1);
    cyc_render_capture_background(true);
    cyc_background_pipe[3] = 0x2C;
    cyc_render_background_output(5, 5, true);
    cyc_render_background_output(6, 2, false);
    const std::vector<uint32_t> out = capture();
    EXPECT_EQ(out[5], hw_palette_argb[0x20 + 5 * 64]);
    EXPECT_EQ(out[6], hw_palette_argb[0x2C + 2 * 64]);
    // Switching off and on again starts from a black frame.
    cyc_render_capture_background(false);
    cyc_render_capture_background(true);
    EXPECT_EQ(capture()[5], hw_palette_argb[0]);
    cyc_render_capture_background(false);
}

// The registry's entry for the capture's section.
int hook_index() {
    for (int i = 0; i < nes_mod_savestate_hook_count(); i++)
        if (std::string(nes_mod_savestate_hook_id_at(i)) == "cyc.background") return i;
    return -1;
}

std::vector<uint8_t> save_image() {
    uint8_t *image = nullptr;
    size_t size = 0;
    char err[128] = "";
    EXPECT_TRUE(cyc_state_save(&image, &size, err, sizeof err)) << err;
    std::vector<uint8_t> v(image, image + size);
    std::free(image);
    return v;
}

bool load_image(const std::vector<uint8_t> &image) {
    char err[128] = "";
    return cyc_state_load(image.data(), image.size(), err, sizeof err);
}

TEST(BackgroundCapture, OffMeansNoPictureAndAnEmptySection) {
    boot_scene(0x00, 0x1E, 3);
    cyc_render_capture_background(true);  // registers the section
    cyc_render_capture_background(false);
    std::vector<uint32_t> out(PIXELS, 0x12345678u);
    EXPECT_FALSE(cyc_render_background(out.data()));
    EXPECT_EQ(out[0], 0x12345678u);
    EXPECT_FALSE(cyc_render_background(nullptr));
    const int i = hook_index();
    ASSERT_GE(i, 0);
    uint8_t probe[8];
    EXPECT_EQ(nes_mod_savestate_hook_get_at(i)(probe, sizeof probe), 0u);
    // Off, only an empty section is taken.
    const uint8_t one = 0;
    EXPECT_TRUE(nes_mod_savestate_hook_validate_at(i)(nullptr, 0));
    EXPECT_FALSE(nes_mod_savestate_hook_validate_at(i)(&one, 1));
    EXPECT_TRUE(nes_mod_savestate_hook_find_set("cyc.background")(nullptr, 0));
}

TEST(BackgroundCapture, StateRoundTripsByteForByte) {
    boot_scene(0x00, 0x1E, 11);
    cyc_render_capture_background(true);
    for (int f = 0; f < 4; f++) cyc_run_frame();
    const std::vector<uint8_t> a = save_image();
    const std::vector<uint32_t> at_save = capture();
    for (int f = 0; f < 3; f++) cyc_run_frame();
    cyc_cpu_ram()[0x321] = 0x08;  // the picture changes after the save
    cyc_run_frame();
    cyc_run_frame();
    ASSERT_NE(capture(), at_save);
    ASSERT_TRUE(load_image(a));
    EXPECT_EQ(capture(), at_save);
    EXPECT_EQ(save_image(), a);
    // A section that does not fit is not written.
    uint8_t small[16];
    EXPECT_EQ(nes_mod_savestate_hook_get_at(hook_index())(small, SECTION - 1), 0xFFFFFFFFu);
    cyc_render_capture_background(false);
}

TEST(BackgroundCapture, MalformedSectionsAreRefused) {
    boot_scene(0x00, 0x1E, 5);
    cyc_render_capture_background(true);
    cyc_run_frame();
    cyc_run_frame();
    const int i = hook_index();
    ASSERT_GE(i, 0);
    std::vector<uint8_t> good(SECTION);
    ASSERT_EQ(nes_mod_savestate_hook_get_at(i)(good.data(), good.size()), SECTION);
    const auto validate = nes_mod_savestate_hook_validate_at(i);
    const auto set = nes_mod_savestate_hook_find_set("cyc.background");
    EXPECT_TRUE(validate(good.data(), good.size()));

    struct damage {
        const char *name;
        void (*apply)(std::vector<uint8_t> &);
    };
    const damage cases[] = {
        {"one byte short", [](std::vector<uint8_t> &s) { s.pop_back(); }},
        {"one byte long", [](std::vector<uint8_t> &s) { s.push_back(0); }},
        {"empty", [](std::vector<uint8_t> &s) { s.clear(); }},
        {"tag", [](std::vector<uint8_t> &s) { s[3] = '2'; }},
        {"pipe byte 64", [](std::vector<uint8_t> &s) { s[6] = 64; }},
        {"frame value 512", [](std::vector<uint8_t> &s) { s[8 + 2 * 1000 + 1] = 2; }},
        {"last frame value above 511", [](std::vector<uint8_t> &s) { s[SECTION - 1] = 0xFF; }},
    };
    const std::vector<uint32_t> before = capture();
    for (const damage &d : cases) {
        std::vector<uint8_t> bad = good;
        d.apply(bad);
        EXPECT_FALSE(validate(bad.data(), bad.size())) << d.name;
        EXPECT_FALSE(set(bad.data(), bad.size())) << d.name;
        EXPECT_EQ(capture(), before) << d.name;
    }
    EXPECT_FALSE(validate(nullptr, SECTION));
    // In a whole image, a refused section stops the load before anything is
    // applied.
    const std::vector<uint8_t> image = save_image();
    std::vector<uint8_t> broken = image;
    const uint8_t tag[4] = {'B', 'G', '0', '1'};
    size_t at = 0;
    for (size_t k = 0; k + 4 <= broken.size(); k++) {
        if (std::memcmp(&broken[k], tag, 4) == 0) at = k;
    }
    ASSERT_NE(at, 0u);
    broken[at + 4] = 200;  // a pipe byte out of range
    cyc_run_frame();
    const uint64_t machine = cyc_test_machine_hash();
    EXPECT_FALSE(load_image(broken));
    EXPECT_EQ(cyc_test_machine_hash(), machine);
    cyc_render_capture_background(false);
}

}  // namespace
