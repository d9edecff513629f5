// Audio output: measured pitch and level of a scripted pulse, silence, the
// sample rate, the ring's full and wrap cases and the console model.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "tests/core/apu_fake_bus.h"

namespace {

const double kPi = 3.14159265358979323846;

// Reads in chunks of 1024 until a read returns 0, so the ring is empty afterwards and the result
// holds every queued sample in order.
std::vector<int16_t> drain() {
    std::vector<int16_t> out;
    int16_t buf[1024];
    size_t n;
    while ((n = apu_audio_read(buf, 1024)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
}

// Runs one emulated second, draining the ring as a host would each frame.
std::vector<int16_t> run_second() {
    std::vector<int16_t> all;
    // The CPU clock rate of the current region, rounded to whole cycles; NTSC gives 1789773.
    long long total = (long long)std::llround(hw_region_timing.pal ? 1662607.03125 : 1789772.6666666667);
    while (total > 0) {
        // Runs at most 29780 cycles per chunk, about one NTSC frame, and drains after each one, so
        // the ring, which holds at most 32767 samples, never fills during a one-second run.
        long long n = total < 29780 ? total : 29780;
        fake_run((uint64_t)n);
        total -= n;
        std::vector<int16_t> s = drain();
        all.insert(all.end(), s.begin(), s.end());
    }
    return all;
}

// Amplitude of the component at frequency f (Hz) over the samples.
double tone_amplitude(const std::vector<int16_t> &x, size_t from, double f, double rate) {
    // Correlates the samples with a cosine and a sine at f, from index from onward; twice the
    // magnitude over the count is the sinusoid's amplitude. from must be below x.size(), or n is
    // 0.
    double re = 0, im = 0;
    size_t n = x.size() - from;
    for (size_t i = from; i < x.size(); i++) {
        double w = 2 * kPi * f * (double)(i - from) / rate;
        re += x[i] * std::cos(w);
        im -= x[i] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / (double)n;
}

// Each case starts powered on, with console 0 and output at 48000 Hz, an empty ring and filters at
// rest.
class AudioOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_power_on();
        apu_set_console(0);
        apu_audio_enable(true, 48000);
        drain();
        // Filter memory survives re-enabling; start each case from rest.
        audio.hp1_x = audio.hp1_y = audio.hp2_x = audio.hp2_y = 0.0;
        audio.lp = audio.fc_x = audio.fc_y = 0.0;
    }
    void TearDown() override { apu_audio_enable(false, 0); }
};

TEST_F(AudioOutTest, SamplesPerEmulatedSecond) {
    struct Case {
        bool pal;
        int rate;
    } cases[] = {{false, 48000}, {false, 44100}, {false, 96000}, {true, 48000}, {true, 44100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pal " << c.pal << " rate " << c.rate);
        fake_power_on(c.pal);
        // Enabling after power-on sets the rate for this case; the drain drops whatever power-on
        // queued.
        ASSERT_TRUE(apu_audio_enable(true, c.rate));
        drain();
        std::vector<int16_t> s = run_second();
        EXPECT_NEAR((double)s.size(), (double)c.rate, 1.0);
    }
}

TEST_F(AudioOutTest, PulseFrequencyAndLevel) {
    struct Case {
        int period;
        uint8_t duty_vol;  // $4000
    } cases[] = {{55, 0xBF}, {111, 0xB8}, {253, 0xBC}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period);
        fake_power_on();
        apu_audio_enable(true, 48000);
        drain();
        fake_write(0x4015, 0x01);
        fake_write(0x4000, c.duty_vol);  // 50% duty, halted length, constant volume
        fake_write(0x4002, (uint8_t)(c.period & 0xFF));
        fake_write(0x4003, (uint8_t)(c.period >> 8));
        std::vector<int16_t> s = run_second();
        ASSERT_GT(s.size(), 40000u);
        // The pulse's pitch on the NTSC clock: period 111 gives 1789772.67 / 1792, about 998.8 Hz.
        const double f = 1789772.6666666667 / (16.0 * (c.period + 1));
        // Upward zero crossings after the filters settled.
        size_t from = 4800;
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = from + 1; i < s.size(); i++) {
            if (s[i - 1] < 0 && s[i] >= 0) {
                if (!crossings) first = i;
                last = i;
                crossings++;
            }
        }
        ASSERT_GT(crossings, 10);
        // The first and last crossings span crossings-1 full periods, so the pitch is that count
        // divided by the time between them.
        double measured = (crossings - 1) * 48000.0 / (double)(last - first);
        EXPECT_NEAR(measured, f, f * 0.002);
        // The square's fundamental, 4/pi times half the step, through the
        // box average and the digital high-passes and low-pass.
        int vol = c.duty_vol & 15;
        // The height of the pulse's step in output units: volume 15 gives 95.52 / (541.87 + 100) *
        // 30000, about 4465.
        double step = 95.52 / (8128.0 / vol + 100.0) * 30000.0;
        const double dt = 1.0 / 48000.0, w = 2 * kPi * f * dt;
        // Averaging over one sample period scales a tone by sinc(pi f dt).
        double gain = std::sin(kPi * f * dt) / (kPi * f * dt);
        // Two first-order high-passes with the given time constants; a(1 - z^-1) / (1 - a z^-1) is
        // evaluated at z = e^{jw}.
        for (double rc : {0.0017683882565766166, 0.0003617157797543079}) {
            double a = rc / (dt + rc);
            gain *= a * std::abs(1.0 - std::polar(1.0, -w)) / std::abs(1.0 - a * std::polar(1.0, -w));
        }
        // One-pole low-pass b / (1 - (1 - b) z^-1), evaluated at the same frequency.
        double b = dt / (1.1368210220849678e-05 + dt);
        gain *= b / std::abs(1.0 - (1.0 - b) * std::polar(1.0, -w));
        double expected = 4.0 / kPi * step / 2.0 * gain;
        EXPECT_NEAR(tone_amplitude(s, from, f, 48000.0), expected, expected * 0.02);
    }
}

// A constant sample-channel level is a DC offset, which the high-passes remove, so the last 1000
// samples must stay within 1 of zero for each model.
TEST_F(AudioOutTest, SilenceSettlesToZero) {
    struct Case {
        uint8_t dmc_level;
        int model;
    } cases[] = {{0x00, 1}, {0x40, 1}, {0x7F, 1}, {0x7F, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << (int)c.dmc_level << " model " << c.model);
        fake_power_on();
        apu_set_console(c.model);
        apu_audio_enable(true, 48000);
        fake_write(0x4011, c.dmc_level);
        std::vector<int16_t> s = run_second();
        ASSERT_GT(s.size(), 1000u);
        for (size_t i = s.size() - 1000; i < s.size(); i++) ASSERT_LE(std::abs(s[i]), 1) << i;
    }
    apu_set_console(0);
}

TEST_F(AudioOutTest, RingFullKeepsTheNewest) {
    // Reference: the same values, drained as they come.
    static apu_audio_state saved;
    saved = audio;
    std::vector<int16_t> ref;
    for (int i = 0; i < 40000; i++) {
        apu_debug_emit(0.05 * std::sin(i * 0.01) + (i % 7) * 0.001);
        std::vector<int16_t> s = drain();
        ref.insert(ref.end(), s.begin(), s.end());
    }
    ASSERT_EQ(ref.size(), 40000u);
    audio = saved;
    for (int i = 0; i < 40000; i++) apu_debug_emit(0.05 * std::sin(i * 0.01) + (i % 7) * 0.001);
    // The ring holds at most 32767 samples; once full, each new sample drops the oldest one.
    EXPECT_EQ(apu_audio_queued(), 32767u);
    std::vector<int16_t> got = drain();
    ASSERT_EQ(got.size(), 32767u);
    // The kept samples are the last 32767 pushed, so got[0] is ref[7233].
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], ref[40000 - 32767 + i]) << i;
}

TEST_F(AudioOutTest, RingReadAndWrap) {
    for (int i = 0; i < 100; i++) apu_debug_emit(0.0);
    int16_t buf[200];
    // A zero count or a null buffer reads nothing, and a count above what is queued returns only
    // what is left.
    EXPECT_EQ(apu_audio_read(buf, 0), 0u);
    EXPECT_EQ(apu_audio_read(nullptr, 10), 0u);
    EXPECT_EQ(apu_audio_read(buf, 60), 60u);
    EXPECT_EQ(apu_audio_read(buf, 200), 40u);
    EXPECT_EQ(apu_audio_read(buf, 200), 0u);
    // Exactly 32,768 pushes after a partial drain, across the index wrap.
    for (int i = 0; i < 32768; i++) apu_debug_emit(0.0);
    EXPECT_EQ(apu_audio_queued(), 32767u);
    for (int i = 0; i < 5; i++) apu_debug_emit(0.0);
    EXPECT_EQ(apu_audio_queued(), 32767u);
    drain();
    EXPECT_EQ(apu_audio_queued(), 0u);
}

// 100.0 and -200.0 scaled by 30000 overflow 16 bits and come out as the extremes.
TEST_F(AudioOutTest, ClampsToSixteenBits) {
    apu_set_console(1);
    apu_audio_enable(true, 48000);
    drain();
    apu_debug_emit(100.0);
    apu_debug_emit(-200.0);
    std::vector<int16_t> s = drain();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[1], -32768);
    apu_set_console(0);
}

TEST_F(AudioOutTest, ConsoleModelSwitchesAtTheNextSample) {
    // Console 0, selected in SetUp, reports 1 and runs model 1.
    EXPECT_EQ(apu_console(), 1);
    EXPECT_EQ(audio.model, 1);
    apu_set_console(2);
    EXPECT_EQ(apu_console(), 2);
    EXPECT_EQ(audio.model, 2);
    apu_debug_emit(0.5);
    std::vector<int16_t> s = drain();
    ASSERT_EQ(s.size(), 1u);
    // Model 2 outputs the fc stage scaled by 30000, while model 1 below outputs the low-pass lp.
    EXPECT_EQ(s[0], (int16_t)(audio.fc_y * 30000.0));
    apu_set_console(1);
    apu_debug_emit(0.5);
    s = drain();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], (int16_t)(audio.lp * 30000.0));
    apu_set_console(0);
    EXPECT_EQ(audio.model, 1);
}

TEST_F(AudioOutTest, EnableRefusesBadRatesAndKeepsTheQueue) {
    for (int i = 0; i < 10; i++) apu_debug_emit(0.0);
    struct Case {
        bool on;
        int rate;
        bool result;
    } cases[] = {{true, 0, false},     {true, -44100, false}, {false, 48000, false},
                 {true, 2000000, false}, {true, 1789772, true}, {true, 44100, true}};
    for (const Case &c : cases) {
        // Rates of zero or below, and above 1789772, are refused, as is any call with on false; a
        // refused call leaves output disabled.
        EXPECT_EQ(apu_audio_enable(c.on, c.rate), c.result) << c.rate;
        EXPECT_EQ(audio.enabled != 0, c.result) << c.rate;
    }
    EXPECT_EQ(apu_audio_queued(), 10u);
    // Refused calls keep the queue, and the last accepted rate sets about 40.58 cycles per sample.
    EXPECT_NEAR(audio.cycles_per_sample, 1789772.6666666667 / 44100.0, 1e-9);
    // Off: no samples, no channel timers.
    apu_audio_enable(false, 0);
    drain();
    uint16_t lfsr = apu_noise_lfsr();
    // With output off neither samples nor channel timers advance, so the noise shift register
    // stays the same.
    fake_run(5000);
    EXPECT_EQ(apu_audio_queued(), 0u);
    EXPECT_EQ(apu_noise_lfsr(), lfsr);
}

TEST_F(AudioOutTest, ExpansionLevelIsMixedIn) {
    apu_set_console(1);
    apu_audio_enable(true, 48000);
    run_second();  // settle on the constant triangle level
    fake_cart_level = 0.5;
    // 370 cycles is about 10 samples at 48000 Hz, which is about 37.3 cycles per sample.
    fake_run(37 * 10);
    std::vector<int16_t> s = drain();
    ASSERT_GE(s.size(), 5u);
    // A step of 0.5 through the high-passes starts near 0.5 * 30000.
    EXPECT_GT(s[1], 10000);
    fake_cart_level = 0.0;
    apu_set_console(0);
}

}  // namespace
