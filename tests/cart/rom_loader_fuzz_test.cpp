// Bounded mutation fuzz over iNES and NES 2.0 headers and truncated images:
// no crash, no out-of-bounds access (sanitizer build), and every refused
// image leaves the loaded cartridge byte for byte as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_cpu.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/cart/cart_ppu.h"
#include "runtime/cart/rom_loader.h"
#include "tests/cart/cart_fakes.h"
#include "tests/cart/cart_test_util.h"
#include "tests/test_rng.h"

namespace {

using rng = cyc_test_rng;

// Touches everything a loaded cartridge exposes.
void exercise() {
    // An odd stride samples every bank window, but the loop stops at $FFF8, so $FFFF is read on
    // its own.
    for (uint32_t a = 0x8000; a <= 0xFFFF; a += 0x111) (void)hw_cart_prg_byte(uint16_t(a), 0);
    (void)hw_cart_prg_byte(0xFFFF, 0);
    // This stride ends at $1FFE, so the last pattern byte is read separately.
    for (uint32_t a = 0; a < 0x2000; a += 0x3F) (void)hw_cart_chr_read(uint16_t(a));
    (void)hw_cart_chr_read(0x1FFF);
    // Every nametable index must stay inside the 4 KiB of nametable memory, whatever the header
    // chose.
    for (uint32_t a = 0x2000; a < 0x3000; a += 0x155) EXPECT_LT(hw_cart_nt_index(uint16_t(a)), 0x1000u);
    uint8_t v = 0;
    (void)hw_cart_cpu_read(0x6000, v);
    (void)hw_cart_cpu_read(0x7FFF, v);
    // These writes reach work RAM and the mapper register decode at $8000.
    hw_cart_cpu_write(0x7FFF, 0x12);
    hw_cart_cpu_write(0x8000, 0xFF);
    (void)hw_prg_is_rom(0xFFFC);
    (void)hw_prg_is_stable();
    (void)cyc_prg_hash();
    for (unsigned image = 0; image < 3; image++) {
        // One spare byte means data() has storage even when the image size is 0.
        std::vector<uint8_t> buf(cyc_nvram_size(image) + 1);
        EXPECT_TRUE(cyc_nvram_export(image, buf.data(), buf.size() - 1));
        EXPECT_TRUE(cyc_nvram_import(image, buf.data(), buf.size() - 1));
    }
    size_t n = 0;
    // Flipping the last byte checks that the reported size matches the buffer behind it.
    if (uint8_t* ram = cyc_chr_ram(&n)) ram[n - 1] ^= 1;
    if (uint8_t* wram = cyc_cart_ram(&n)) {
        if (n) wram[n - 1] ^= 1;
    }
}

TEST(RomLoaderFuzz, MutatedHeadersAndTruncatedImages) {
    // Seeds: small images of several kinds, sized to their headers.
    const std::vector<std::vector<uint8_t>> seeds = {
        make_ines({{4, 2}, {5, 1}, {6, 0x01}}, 40 * K),
        make_ines({{4, 2}, {5, 2}, {6, 0x42}}, 48 * K),
        make_ines({{4, 2}, {6, 0x14}}, 512 + 32 * K),
        make_ines({{4, 3}, {5, 1}, {7, 0x08}, {10, 0x77}, {11, 0x00}}, 56 * K),
        make_ines({{4, 2}, {6, 0x20}, {7, 0x08}, {8, 0x20}, {11, 0x97}}, 32 * K),
        make_ines({{4, 0x3C}, {5, 0x35}, {7, 0x08}, {9, 0xFF}}, 56 * K),
        make_ines({{4, 4}, {5, 2}, {6, 0x70}, {7, 0x70}}, 80 * K),
        make_ines({{4, 2}, {6, 0xD2}, {7, 0x90}}, 32 * K),
    };
    // Each iteration reloads this known-good image as the state that a refused load must preserve.
    const std::vector<uint8_t> base = make_ines({{4, 2}, {5, 1}, {6, 0x42}}, 40 * K);

    // A fixed seed makes any failing iteration repeat exactly.
    rng r{0x9E3779B97F4A7C15ull};
    int loaded = 0, refused = 0;
    for (int iter = 0; iter < 4000; iter++) {
        ASSERT_TRUE(cyc_load_ines(base.data(), base.size()));
        // A work RAM byte that changes each iteration, so a refused load that clears or reloads
        // RAM would show in the snapshot.
        hw_cart.wram[3] = uint8_t(iter);
        fake_reset();
        const std::vector<uint8_t> before = cart_bytes();

        std::vector<uint8_t> img = seeds[r.below(uint32_t(seeds.size()))];
        const uint32_t edits = 1 + r.below(4);
        for (uint32_t e = 0; e < edits; e++) {
            // Three edits in four hit header bytes 4-12, and the rest hit any of the 16 header
            // bytes.
            const uint32_t at = r.below(4) == 0 ? r.below(16) : 4 + r.below(9);
            switch (r.below(3)) {
            case 0: img[at] = uint8_t(r.next()); break;
            case 1: img[at] ^= uint8_t(1u << r.below(8)); break;
            default: img[at] = uint8_t(r.below(2) ? 0xFF : 0x00); break;
            }
        }
        // One image in three is cut to a random length between 0 and its full size.
        if (r.below(3) == 0) img.resize(r.below(uint32_t(img.size()) + 1));

        const bool ok = cyc_load_ines(img.data(), img.size());
        if (ok) {
            loaded++;
            const uint32_t pp = hw_cart.prg_pages, cp = hw_cart.chr_pages;
            // Page counts must be nonzero powers of two: 4 & 3 is 0, while 6 & 5 is not.
            EXPECT_TRUE(pp && (pp & (pp - 1)) == 0);
            EXPECT_TRUE(cp && (cp & (cp - 1)) == 0);
            EXPECT_LE(hw_cart.wram_size, 0x20000u);
            exercise();
            // Power-on must keep the same bounds, so everything is touched again afterwards.
            hw_cart_power_on();
            exercise();
        } else {
            refused++;
            // A refused image must leave every cartridge byte exactly as it was before the
            // attempt.
            ASSERT_TRUE(before == cart_bytes()) << "iteration " << iter;
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
