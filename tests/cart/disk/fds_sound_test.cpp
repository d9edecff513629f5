// The disk system's wavetable sound: register vectors, the modulation
// arithmetic, the profiles' differences, the output level and its filter
// against a reference computed here, and a golden hash of the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "runtime/cart/disk/fds_internal.h"
#include "tests/cart/disk/disk_fixture.h"

using namespace disk_test;

namespace {

fds_sound_state& S() { return hw_cart.fds_sound; }

void boot_profile(uint32_t profile) {
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0)}), options(profile)));
}

void w(uint16_t addr, uint8_t v) { fds_cpu_write(addr, v); }

// A 64-step ramp in the wave table, volume full, master volume 0.
void ramp() {
    w(0x4089, 0x80);
    for (uint16_t i = 0; i < 64; i++) w(uint16_t(0x4040 + i), uint8_t(i));
    w(0x4089, 0x00);
    w(0x4080, 0x80 | 32);
}

TEST(DiskSound, PowerOnAndExport) {
    boot_profile(0);
    uint8_t out[171];
    EXPECT_EQ(cyc_fds_audio_state(out), 171u);
    EXPECT_EQ(out[10], 232);
    EXPECT_EQ(out[21], 232);
    w(0x4082, 0x34);
    w(0x4083, 0x02);
    cyc_fds_audio_state(out);
    EXPECT_EQ(out[4] | out[5] << 8, 0x234);
}

TEST(DiskSound, WaveWriteHoldsThePositionWithoutTheVariant) {
    boot_profile(0);
    ramp();
    w(0x4082, 0x00);
    w(0x4083, 0x08);  // frequency $800: a step every 32 cycles
    for (int i = 0; i < 100; i++) fds_audio_clock();
    const uint8_t pos = S().wave_pos;
    EXPECT_GT(pos, 0);
    w(0x4089, 0x80);
    for (int i = 0; i < 100; i++) fds_audio_clock();
    EXPECT_EQ(S().wave_pos, pos);
    EXPECT_EQ(S().wave_out, 32 * 36 * pos / 1152);
    // The variant (profile 1) holds the level instead and keeps stepping.
    boot_profile(1);
    ramp();
    w(0x4083, 0x08);
    for (int i = 0; i < 100; i++) fds_audio_clock();
    w(0x4089, 0x80);
    const uint8_t held = S().wave_out;
    const uint8_t pos1 = S().wave_pos;
    for (int i = 0; i < 100; i++) fds_audio_clock();
    EXPECT_NE(S().wave_pos, pos1);
    EXPECT_EQ(S().wave_out, held);
}

TEST(DiskSound, HaltResetsThePositionPerProfile) {
    for (uint32_t profile : {0u, 1u}) {
        SCOPED_TRACE(profile);
        boot_profile(profile);
        ramp();
        w(0x4083, 0x08);
        for (int i = 0; i < 200; i++) fds_audio_clock();
        ASSERT_NE(S().wave_pos, 0);
        w(0x4083, 0x88);
        EXPECT_EQ(S().wave_pos == 0, profile == 1);
        fds_audio_clock();
        EXPECT_EQ(S().wave_pos, 0);
    }
}

TEST(DiskSound, ModulationTableAndCounter) {
    boot_profile(0);
    // While the modulation runs, $4088 is ignored.
    w(0x4086, 0x10);
    w(0x4087, 0x00);
    w(0x4088, 0x05);
    EXPECT_EQ(S().mod_pos, 0);
    EXPECT_EQ(S().mod_table[0], 0);
    // Stopped: two entries filled, the position advanced by 2.
    w(0x4087, 0x80);
    w(0x4088, 0x02);
    EXPECT_EQ(S().mod_table[0], 2);
    EXPECT_EQ(S().mod_table[1], 2);
    EXPECT_EQ(S().mod_pos, 2);
    // Counter 63 stepped by +2 becomes -63.
    for (int i = 0; i < 31; i++) w(0x4088, 0x02);
    EXPECT_EQ(S().mod_pos, 0);
    w(0x4085, 63);
    EXPECT_EQ(S().mod_counter, 63);
    w(0x4087, 0x0F);  // running, frequency $F10
    w(0x4086, 0xFF);
    int guard = 0;
    while (S().mod_pos == 0 && guard++ < 100) fds_audio_clock();
    EXPECT_EQ(S().mod_counter, -63);
    // A 7-bit signed write.
    w(0x4085, 0x40);
    EXPECT_EQ(S().mod_counter, -64);
}

TEST(DiskSound, ModulationOutputVectors) {
    boot_profile(0);
    struct row {
        int8_t counter;
        uint8_t gain;
        uint16_t freq;
        int32_t out;
    } rows[] = {
        {0, 20, 0x400, 0},
        {10, 16, 0x100, 40},     // t = 10: 10 x 256 / 64
        {1, 1, 0x100, 8},        // t = 0, remainder 1: +2 -> 512 / 64
        {-1, 1, 0x100, -4},      // t = -1, remainder 15, bit 11 set: stays -1
        {-3, 5, 0x100, -4},      // -15: t = -1, r = 1, bit 11 set
        {63, 63, 0x040, -8},     // $F81: t = 248, bit 11 set, folded to -8
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.counter) << " " << int(r.gain) << " " << r.freq);
        w(0x4084, uint8_t(0x80 | r.gain));
        w(0x4082, uint8_t(r.freq));
        w(0x4083, uint8_t(r.freq >> 8));
        w(0x4085, uint8_t(r.counter & 0x7F));
        EXPECT_EQ(S().mod_out, r.out);
    }
}

TEST(DiskSound, GainAboveThirtyTwo) {
    boot_profile(0);
    ramp();
    w(0x4080, 0x80 | 40);
    fds_audio_clock();
    EXPECT_EQ(S().wave_out, 32 * 36 * S().wave[S().wave_pos] / 1152);
    // Up from 40: nothing; down: 39.
    w(0x4080, 0x40);  // envelope on, up, speed 0
    S().vol_gain = 40;
    S().vol_timer = 1;
    fds_audio_clock();
    EXPECT_EQ(S().vol_gain, 40);
    w(0x4080, 0x00);
    S().vol_timer = 1;
    fds_audio_clock();
    EXPECT_EQ(S().vol_gain, 39);
    EXPECT_EQ(S().vol_timer, 8u * 232u);
}

TEST(DiskSound, Reads) {
    boot_profile(0);
    w(0x4080, 0x80 | 0x15);
    w(0x4084, 0x80 | 0x2A);
    uint8_t v = 0xC0;
    EXPECT_TRUE(fds_cpu_read(0x4090, v));
    EXPECT_EQ(v, 0xC0 | 0x15);
    v = 0x40;
    EXPECT_TRUE(fds_cpu_read(0x4092, v));
    EXPECT_EQ(v, 0x40 | 0x2A);
    // The gate closed: nothing is driven and writes are dropped.
    fds_cpu_write(0x4023, 0x01);
    EXPECT_FALSE(fds_cpu_read(0x4090, v));
    w(0x4080, 0x80);
    EXPECT_EQ(S().vol_gain, 0x15);
}

// The wave unit and the output stage computed from their definitions: each
// cycle the level comes from the sample at the current position, min(gain,
// 32) x master volume x sample / 1152, and then the 16-bit phase
// accumulator adds the frequency and the position steps on its carry. The
// plain output is that level x 0.004; the filtered one (profile 2) is a
// one-pole low-pass with a 2 kHz cutoff at the NTSC CPU rate.
struct wave_reference {
    uint8_t wave[64];
    uint32_t freq;
    uint32_t gain;
    uint32_t master;  // the volume of $4089 bits 0-1: 36, 24, 17, 14
    uint32_t acc = 0;
    uint32_t pos = 0;

    uint32_t clock() {
        const uint32_t out = std::min(gain, 32u) * master * wave[pos] / 1152;
        acc += freq;
        if (acc > 0xFFFF) pos = (pos + 1) % 64;
        acc &= 0xFFFF;
        return out;
    }
};

constexpr double PI = 3.14159265358979323846;
constexpr double CPU_RATE = 21477272.0 / 12.0;
const double FILTER_COEF = 1.0 - std::exp(-2.0 * PI * 2000.0 / CPU_RATE);
constexpr double FILTER_SCALE = 0.00566917917977328;

// Loads a wave table, a fixed volume gain (envelope off) and the master
// volume; the modulation stays stopped.
void program(const uint8_t (&wave)[64], uint8_t gain, uint8_t master_vol, uint16_t freq) {
    w(0x4089, 0x80);
    for (uint16_t i = 0; i < 64; i++) w(uint16_t(0x4040 + i), wave[i]);
    w(0x4089, master_vol);
    w(0x4080, uint8_t(0x80 | gain));
    w(0x4087, 0x80);
    w(0x4082, uint8_t(freq));
    w(0x4083, uint8_t(freq >> 8));
}

TEST(DiskSound, OutputLevelFollowsTheWaveAndVolumeFormula) {
    static constexpr uint32_t MASTER[4] = {36, 24, 17, 14};
    uint8_t wave[64];
    for (int i = 0; i < 64; i++) wave[i] = uint8_t((i * 37 + 11) & 63);
    for (uint32_t profile : {0u, 1u, 2u}) {
        for (uint8_t master_vol = 0; master_vol < 4; master_vol++) {
            for (uint8_t gain : {uint8_t(20), uint8_t(45)}) {
                SCOPED_TRACE(testing::Message() << "profile " << profile << " master " << int(master_vol) << " gain "
                                                << int(gain));
                boot_profile(profile);
                ASSERT_EQ(S().wave_pos, 0);
                ASSERT_EQ(S().wave_acc, 0);
                program(wave, gain, master_vol, 0x3C5);
                wave_reference ref{{}, 0x3C5, gain, MASTER[master_vol]};
                std::memcpy(ref.wave, wave, 64);
                double y = 0.0;
                for (int i = 0; i < 5000; i++) {
                    fds_cpu_clock();
                    const double level = hw_cart_audio_level();
                    const uint32_t out = ref.clock();
                    if (profile == 2) {
                        y += (out * FILTER_SCALE - y) * FILTER_COEF;
                        ASSERT_NEAR(level, y, 1e-12) << "cycle " << i;
                    } else {
                        ASSERT_EQ(level, out * 0.004) << "cycle " << i;
                    }
                }
            }
        }
    }
}

// A step from silence to a constant level: the filtered output rises as
// 1 - exp(-2 pi 2000 t), reaching 1 - 1/e of the final value after one time
// constant (about 142 CPU cycles).
TEST(DiskSound, FilterStepResponseHasATwoKilohertzCutoff) {
    boot_profile(2);
    uint8_t wave[64];
    std::fill(std::begin(wave), std::end(wave), uint8_t(50));
    program(wave, 32, 0, 0);
    const double final_level = 32.0 * 36 * 50 / 1152 * FILTER_SCALE;
    for (int n = 1; n <= 30000; n++) {
        fds_cpu_clock();
        const double level = hw_cart_audio_level();
        const double want = final_level * (1.0 - std::exp(-2.0 * PI * 2000.0 * n / CPU_RATE));
        ASSERT_NEAR(level, want, 1e-12) << "cycle " << n;
    }
    EXPECT_NEAR(hw_cart_audio_level(), final_level, 1e-12);
}

uint64_t sample_hash(uint32_t profile) {
    boot_profile(profile);
    ramp();
    w(0x4080, 0x05);        // volume envelope down, speed 5
    w(0x4084, 0x80 | 12);   // modulation gain 12
    w(0x4087, 0x80);
    for (int i = 0; i < 32; i++) w(0x4088, uint8_t(i & 7));
    w(0x4086, 0x40);
    w(0x4087, 0x00);
    w(0x4082, 0x80);
    w(0x4083, 0x01);
    w(0x408A, 0x10);
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 29781; i++) {
        fds_cpu_clock();
        const double level = hw_cart_audio_level();
        uint64_t bits;
        std::memcpy(&bits, &level, sizeof bits);
        h = cyc_test_fnv(h, &bits, sizeof bits);
    }
    return h;
}

// The same on every target (the Windows build runs this under Wine).
TEST(DiskSound, GoldenSampleHash) {
    EXPECT_EQ(sample_hash(0), 0xd781cb4a8f5f82ceull);
    EXPECT_EQ(sample_hash(2), 0x5797ae9d72eb32b7ull);
}

}  // namespace
