// Redrawn sprites against the real picture: on frames with the background
// off and at most eight sprites per line, cyc_render_sprites over the
// backdrop gives exactly the frame the picture unit produced.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/cart/cart_memory.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/render.h"
#include "tests/test_machine.h"
#include "tests/test_file.h"

namespace {

struct scene {
    const char *name;
    uint8_t ctrl;  // $2000: sprite table, 8x16
    uint8_t mask;  // $2001: sprites, left column, emphasis
};

// Random sprites, none making a line hold more than eight.
void random_sprites(std::mt19937 &rng, int height, uint8_t *oam) {
    int per_line[256] = {};
    for (int n = 0; n < 64; n++) {
        uint8_t *s = oam + n * 4;
        s[0] = (uint8_t)(rng() % 240);
        s[1] = (uint8_t)rng();
        s[2] = (uint8_t)rng();
        s[3] = (uint8_t)rng();
        bool fits = true;
        for (int l = s[0] + 1; l <= s[0] + height && l < 256; l++) fits = fits && per_line[l] < 8;
        if (!fits) {
            s[0] = 0xF8;
            continue;
        }
        for (int l = s[0] + 1; l <= s[0] + height && l < 256; l++) per_line[l]++;
    }
}

}  // namespace

TEST(RenderScene, SpritesEqualTheRealFrame) {
    const std::vector<uint8_t> rom = cyc_test_read_file(CYC_SPRITE_SCENE);
    ASSERT_FALSE(rom.empty()) << CYC_SPRITE_SCENE;
    const scene scenes[] = {
        {"8x8 low table, left column shown", 0x00, 0x14},
        {"8x8 high table, left column hidden", 0x08, 0x10},
        {"8x16 with emphasis", 0x20, 0xB4},
    };
    std::mt19937 rng(1234);
    for (const scene &sc : scenes) {
        ASSERT_TRUE(cyc_test_boot(rom));
        size_t chr_size = 0;
        uint8_t *chr = cyc_chr_ram(&chr_size);
        ASSERT_EQ(chr_size, 8192u);
        for (size_t i = 0; i < chr_size; i++) chr[i] = (uint8_t)rng();
        uint8_t *ram = cyc_cpu_ram();
        random_sprites(rng, (sc.ctrl & 0x20) ? 16 : 8, ram + 0x200);
        for (int e = 0; e < 32; e++) ram[0x300 + e] = (uint8_t)(rng() % 64);
        ram[0x320] = sc.ctrl;
        ram[0x321] = sc.mask;
        for (int f = 0; f < 6; f++) cyc_run_frame();

        const uint32_t backdrop = cyc_render_color(0);
        std::vector<uint32_t> canvas(256 * 240, backdrop);
        cyc_render_sprites(canvas.data(), 256, 240, 0, nullptr, nullptr, nullptr);
        const uint32_t *frame = cyc_frame_argb();
        int differ = 0, drawn = 0;
        for (int i = 0; i < 256 * 240; i++) {
            differ += canvas[i] != frame[i];
            drawn += frame[i] != backdrop;
        }
        EXPECT_EQ(differ, 0) << sc.name;
        EXPECT_GT(drawn, 2000) << sc.name;  // the scene really shows sprites
    }
}
