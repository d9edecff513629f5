// Expansion sound units driven through the board decoders (MMC5's unit
// directly): hand-computed register and output sequences, and golden
// hashes of the mixed 16-bit samples of a scripted register sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/cart_hash.h"
#include "runtime/cart/mmc5.h"
#include "runtime/cart/opll.h"
#include "runtime/cart/sound.h"
#include "runtime/core/audio_out.h"
#include "tests/cart/boards_fixture.h"
#include "tests/test_machine.h"

namespace {

// ---- VRC6 ----

TEST(Vrc6Sound, SawAccumulatorAddsOnOddStepsAndClearsAtFourteen) {
    board_cart cart;
    cart.load({24, 0, 0, 128, 128, 0, 8, 1});
    board_write(0xB000, 10);    // rate 10
    board_write(0xB001, 0);
    board_write(0xB002, 0x80);  // enabled, period 0: a step every cycle
    const uint8_t expect[16] = {0, 10, 10, 20, 20, 30, 30, 40, 40, 50, 50, 60, 60, 0, 0, 10};
    for (int i = 0; i < 16; i++) {
        board_clock();
        EXPECT_EQ(hw_cart.vrc6_accumulator, expect[i]) << "cycle " << i + 1;
        EXPECT_DOUBLE_EQ(hw_cart_audio_level(), (expect[i] >> 3) * -0.00992);
    }
    // Turning the channel off clears the accumulator and the step.
    board_clock(3);
    board_write(0xB002, 0x00);
    EXPECT_EQ(hw_cart.vrc6_accumulator, 0);
    EXPECT_EQ(hw_cart.vrc6_step[2], 0);
}

TEST(Vrc6Sound, PulseDutyHaltAndFrequencyShift) {
    board_cart cart;
    cart.load({26, 0, 0, 128, 128, 0, 8, 1});
    // VRC6b swaps A0 and A1: $9001 is register 2, $9002 register 1.
    board_write(0x9000, 0x3F);  // duty 3, volume 15
    board_write(0x9002, 0x03);  // period low 3
    board_write(0x9001, 0x80);  // enabled
    int high = 0;
    for (int i = 0; i < 16 * 4; i++) {
        board_clock();
        if (hw_cart_audio_level() == 0.0) continue;
        high++;
        EXPECT_DOUBLE_EQ(hw_cart_audio_level(), 15 * -0.00992);
    }
    EXPECT_EQ(high, 16);  // steps 0-3 of 16, four cycles each

    // Halt stops the timer; bit 2 shifts the period right by 8.
    const uint16_t timer = hw_cart.vrc6_timer[0];
    board_write(0x9003, 1);
    board_clock(10);
    EXPECT_EQ(hw_cart.vrc6_timer[0], timer);
    board_write(0x9003, 4);
    board_write(0x9002, 0xFF);
    board_write(0x9001, 0x80);
    board_clock(8);
    EXPECT_EQ(hw_cart.vrc6_timer[0], 0);  // $0FF >> 8 = 0: every cycle reloads 0
    // Digitized mode sounds on every step; a disabled pulse restarts at 15.
    board_write(0x9000, 0x85);
    board_clock(5);
    EXPECT_DOUBLE_EQ(hw_cart_audio_level(), 5 * -0.00992);
    board_write(0x9001, 0x00);
    EXPECT_EQ(hw_cart.vrc6_step[0], 15);
    EXPECT_EQ(hw_cart_audio_level(), 0.0);
}

// ---- Sunsoft 5B ----

void s5b(uint8_t reg, uint8_t value) { board_port_write(0xC000, 0xE000, reg, value); }

TEST(S5bSound, EnvelopeShapes) {
    board_cart cart;
    cart.load({69, 0, 0, 128, 128, 0, 8, 1});
    s5b(11, 1);
    s5b(12, 0);  // a level step every 16 cycles
    struct shape_case {
        uint8_t shape;
        uint8_t levels[36];  // level after each of the first 36 steps
    };
    auto ramp = [](bool up, int from, uint8_t* out, int n) {
        for (int i = 0; i < n; i++) out[i] = uint8_t(up ? from + i : from - i);
    };
    shape_case cases[4] = {};
    // $08: down, repeating from 31.
    cases[0].shape = 0x08;
    ramp(false, 30, cases[0].levels, 31);
    ramp(false, 31, cases[0].levels + 31, 5);
    // $0A: down then up (the end value stays for one step while the
    // direction turns).
    cases[1].shape = 0x0A;
    ramp(false, 30, cases[1].levels, 31);
    ramp(true, 0, cases[1].levels + 31, 5);
    // $0D: up to 31 and hold there.
    cases[2].shape = 0x0D;
    ramp(true, 1, cases[2].levels, 31);
    for (int i = 31; i < 36; i++) cases[2].levels[i] = 31;
    // $00 (no continue): down, then 0 and hold.
    cases[3].shape = 0x00;
    ramp(false, 30, cases[3].levels, 31);
    for (int i = 31; i < 36; i++) cases[3].levels[i] = 0;
    for (const shape_case& sc : cases) {
        s5b(13, sc.shape);
        EXPECT_EQ(hw_cart.s5b.env, (sc.shape & 4) ? 0 : 31);
        // Align to the prescaler: the next step comes after 16 - prescaler cycles.
        for (int i = 0; i < 36; i++) {
            board_clock(16 - hw_cart.s5b.prescaler);
            EXPECT_EQ(hw_cart.s5b.env, sc.levels[i]) << "shape " << int(sc.shape) << " step " << i + 1;
        }
    }
}

TEST(S5bSound, NoiseShiftRegisterAndChannelLevels) {
    board_cart cart;
    cart.load({69, 0, 0, 128, 128, 0, 8, 1});
    s5b(6, 1);  // noise period 1: a shift every second 16-cycle step
    const uint32_t expect[17] = {0x10000, 0x8000, 0x4000, 0x2000, 0x1000, 0x800, 0x400, 0x200, 0x100,
                                 0x80,    0x40,   0x20,   0x10,   0x8,    0x10004, 0x8002, 0x4001};
    for (uint32_t e : expect) {
        board_clock(32);
        EXPECT_EQ(hw_cart.s5b.lfsr_lo | uint32_t(hw_cart.s5b.lfsr_hi) << 16, e);
    }
    // Tone and noise disabled: the channel sounds at its volume; 15 is
    // amplitude 1.0, 0 is silent.
    s5b(7, 0x3F);
    s5b(8, 15);
    EXPECT_DOUBLE_EQ(hw_cart_audio_level(), 0.1488);
    s5b(8, 0);
    EXPECT_EQ(hw_cart_audio_level(), 0.0);
    // Noise enabled on A: it follows LFSR bit 0 ($4001 has it set).
    s5b(7, 0x37);
    s5b(8, 1);  // level 3
    EXPECT_DOUBLE_EQ(hw_cart_audio_level(), 0.007943282347242814 * 0.1488);
}

// ---- Namco 163 ----

void n163_ram(uint8_t addr, std::initializer_list<uint8_t> bytes) {
    board_write(0xF800, uint8_t(0x80 | addr));  // auto-increment
    for (uint8_t b : bytes) board_write(0x4800, b);
}

TEST(N163Sound, EightChannelsInTurnAndPhaseInSoundRam) {
    board_cart cart;
    cart.load({19, 0, 0, 128, 128, 0, 8, 1});
    // Wave: nibbles 0,1,...,15 in the first 8 bytes (low nibble first).
    n163_ram(0, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE});
    for (int ch = 0; ch < 8; ch++) {
        // Frequency $10000 + ch: one sample per update; length 16; volume ch + 1.
        n163_ram(uint8_t(0x40 + 8 * ch), {uint8_t(ch), 0, 0, 0, uint8_t(0xF0 | 1), 0, 0, uint8_t(ch + 1)});
    }
    n163_ram(0x7F, {0x7F});  // eight channels, channel 7's volume 15
    hw_cart.n163_tick = 0;
    hw_cart.n163_channel = 7;
    for (int turn = 0; turn < 2; turn++) {
        for (int ch = 7; ch >= 0; ch--) {
            board_clock(14);
            EXPECT_EQ(hw_cart.n163_channel, ch) << "no update before 15 cycles";
            board_clock(1);
            const uint8_t* r = &hw_cart.internal_ram[0x40 + 8 * ch];
            const uint32_t phase = r[1] | r[3] << 8 | r[5] << 16;
            EXPECT_EQ(phase, uint32_t(turn + 1) << 16 | uint32_t(ch) * (turn + 1)) << "channel " << ch;
            const int vol = ch == 7 ? 15 : ch + 1;
            EXPECT_EQ(hw_cart.n163_output, vol * ((turn + 1) - 8));  // sample = position
            EXPECT_EQ(hw_cart.n163_channel, ch == 0 ? 7 : ch - 1);
        }
    }
    // One channel ($7F high nibble 0): channel 7 again and again.
    n163_ram(0x7F, {0x0F});
    for (int i = 0; i < 3; i++) {
        board_clock(15);
        EXPECT_EQ(hw_cart.n163_channel, 7);
    }
    // The level carries the 12 dB gain of submapper 0; sound off is silent.
    EXPECT_DOUBLE_EQ(hw_cart_audio_level(), hw_cart.n163_output * 3.9810717055349722 * 0.1488 / 225);
    board_write(0xE000, 0x40);
    EXPECT_EQ(hw_cart_audio_level(), 0.0);
    const uint8_t tick = hw_cart.n163_tick;
    board_clock(40);
    EXPECT_EQ(hw_cart.n163_tick, tick);
}

// ---- MMC5 ----

TEST(Mmc5Sound, PulseLengthEnvelopeAndLevel) {
    board_cart cart;
    cart.load({0, 0, 0, 32, 8, 0, 0, 1});
    mmc5_sound_reset();
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0xFF);
    mmc5_sound_write(0x5011, 0x00);  // nothing written yet at level 0:
    mmc5_sound_write(0x5011, 0x00);
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0xFF);
    // Length only loads while the pulse is enabled.
    mmc5_sound_write(0x5003, 0x08);
    EXPECT_EQ(hw_cart.mmc5_pulse_length[0], 0);
    mmc5_sound_write(0x5015, 0x03);
    mmc5_sound_write(0x5000, 0x8F);  // duty 2 ($1E), envelope period 15
    mmc5_sound_write(0x5002, 0x02);
    mmc5_sound_write(0x5003, 0x08);  // length index 1: 254, period 2
    EXPECT_EQ(hw_cart.mmc5_pulse_length[0], 254);
    uint8_t v = 0;
    ASSERT_TRUE(mmc5_sound_read(0x5015, v));
    EXPECT_EQ(v, 1);
    // Timer: reload 2 x 2 + 1 = 5 at 0, a step every 6 cycles.
    hw_cart.mmc5_pcm_level = 0;
    int steps = 0;
    uint8_t last = hw_cart.mmc5_pulse_step[0];
    for (int i = 0; i < 60; i++) {
        mmc5_sound_clock();
        if (hw_cart.mmc5_pulse_step[0] != last) steps++;
        last = hw_cart.mmc5_pulse_step[0];
    }
    EXPECT_EQ(steps, 10);
    // The first frame clock starts the envelope at 15.
    while (hw_cart.mmc5_frame_counter != 0) mmc5_sound_clock();
    EXPECT_EQ(hw_cart.mmc5_pulse_decay[0], 15);
    EXPECT_EQ(hw_cart.mmc5_pulse_length[0], 253);
    // Duty $1E sounds on steps 1-4 at the decay level; the level is negative.
    while (hw_cart.mmc5_pulse_step[0] != 2) mmc5_sound_clock();
    EXPECT_DOUBLE_EQ(mmc5_sound_level(), -(15 * 0.00992));
    while (hw_cart.mmc5_pulse_step[0] != 6) mmc5_sound_clock();
    EXPECT_DOUBLE_EQ(mmc5_sound_level(), -0.0);
    // Clearing the enable bit zeroes the length.
    mmc5_sound_write(0x5015, 0x02);
    EXPECT_EQ(hw_cart.mmc5_pulse_length[0], 0);
    ASSERT_TRUE(mmc5_sound_read(0x5015, v));
    EXPECT_EQ(v, 0);
}

TEST(Mmc5Sound, PcmWriteAndReadModesWithIrq) {
    board_cart cart;
    cart.load({0, 0, 0, 32, 8, 0, 0, 1});
    mmc5_sound_reset();
    mmc5_sound_write(0x5011, 0x40);
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0x40);
    EXPECT_DOUBLE_EQ(mmc5_sound_level(), -(0x40 * 0.004420049150665695));
    // A 0 keeps the level and raises the flag; the line needs bit 7.
    mmc5_sound_write(0x5011, 0x00);
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0x40);
    EXPECT_EQ(hw_cart.mmc5_pcm_irq, 1);
    EXPECT_FALSE(mmc5_sound_irq());
    mmc5_sound_write(0x5010, 0x80);
    EXPECT_TRUE(mmc5_sound_irq());
    uint8_t v = 0;
    ASSERT_TRUE(mmc5_sound_read(0x5010, v));
    EXPECT_EQ(v, 0x81);
    EXPECT_FALSE(mmc5_sound_irq());  // the read acknowledges
    ASSERT_TRUE(mmc5_sound_read(0x5010, v));
    EXPECT_EQ(v, 0x01);
    // Read mode: program reads of $8000-$BFFF feed the level; writes do not.
    mmc5_sound_write(0x5010, 0x81);
    mmc5_sound_write(0x5011, 0x22);
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0x40);
    mmc5_sound_snoop(0xC000, 0x33);
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0x40);
    mmc5_sound_snoop(0x9234, 0x33);
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0x33);
    EXPECT_FALSE(mmc5_sound_irq());
    mmc5_sound_snoop(0xBFFF, 0x00);
    EXPECT_EQ(hw_cart.mmc5_pcm_level, 0x33);
    EXPECT_TRUE(mmc5_sound_irq());
    mmc5_sound_snoop(0x8000, 0x01);
    EXPECT_FALSE(mmc5_sound_irq());
}

// ---- VRC7 on the board ----

void vrc7(uint8_t reg, uint8_t value) { board_port_write(0x9010, 0x9030, reg, value); }

TEST(Vrc7Sound, CoreLivesWithBoard85AndMuteResetsIt) {
    board_cart cart;
    cart.load({24, 0, 0, 128, 128, 0, 8, 1});
    EXPECT_EQ(vrc7_sound_core(), nullptr);
    EXPECT_EQ(hw_cart_sound_snapshot_size(), 0u);
    cart.load({85, 0, 0, 128, 128, 0, 8, 1});
    ASSERT_NE(vrc7_sound_core(), nullptr);
    EXPECT_EQ(hw_cart_sound_snapshot_size(), sizeof(OPLL));

    vrc7(0x30, 0x30);
    vrc7(0x10, 0xAC);
    vrc7(0x20, 0x1A);  // key on, block 5
    int nonzero = 0;
    for (int i = 0; i < 36 * 200; i++) {
        board_clock();
        if (hw_cart.vrc7.output) nonzero++;
    }
    EXPECT_GT(nonzero, 100);
    EXPECT_EQ(hw_cart.vrc7.reg[0x20], 0x1A);

    // Setting the mute bit silences, clears the shadow and ignores the ports.
    board_write(0xE000, 0x40);
    EXPECT_EQ(hw_cart.vrc7.reg[0x20], 0);
    vrc7(0x20, 0x1A);
    EXPECT_EQ(hw_cart.vrc7.reg[0x20], 0);
    board_clock(36 * 50);
    EXPECT_EQ(hw_cart.vrc7.output, 0);
    EXPECT_EQ(hw_cart_audio_level(), 0.0);
    // Unmuted, the core starts from silence: keyed off, nothing sounds.
    board_write(0xE000, 0x00);
    board_clock(36 * 50);
    EXPECT_EQ(hw_cart.vrc7.output, 0);
    // Test register bit 2 forces the output to 0 too.
    vrc7(0x30, 0x30);
    vrc7(0x0F, 0x04);
    vrc7(0x20, 0x1A);
    board_clock(36 * 200);
    EXPECT_EQ(hw_cart.vrc7.output, 0);
    vrc7(0x0F, 0x00);
    nonzero = 0;
    for (int i = 0; i < 36 * 200; i++) {
        board_clock();
        if (hw_cart.vrc7.output) nonzero++;
    }
    EXPECT_GT(nonzero, 100);
}

// A power-on of a board-85 cartridge keeps the FM core it has, put back in
// the state a new core starts in: it needs no allocation (here none can be
// had), and the state hash covers the core after it as before.
TEST(Vrc7Sound, PowerOnStartsTheSameCoreAfresh) {
    board_cart cart;
    cart.load({85, 0, 0, 128, 128, 0, 8, 1});
    const OPLL* const core = vrc7_sound_core();
    ASSERT_NE(core, nullptr);
    const uint64_t fresh_hash = hw_cart_state_hash(0);
    std::vector<uint8_t> fresh(sizeof(OPLL));
    hw_cart_sound_snapshot(fresh.data());

    vrc7(0x30, 0x30);
    vrc7(0x10, 0xAC);
    vrc7(0x20, 0x1A);  // key on: envelopes, phases and the vibrato move
    board_clock(36 * 2000);
    ASSERT_NE(hw_cart_state_hash(0), fresh_hash);

    OPLL* (*const make_core)(uint32_t, uint32_t) = vrc7_core_new;
    vrc7_core_new = [](uint32_t, uint32_t) -> OPLL* { return nullptr; };
    testing::internal::CaptureStderr();
    hw_cart_power_on();
    const std::string report = testing::internal::GetCapturedStderr();
    vrc7_core_new = make_core;

    EXPECT_EQ(report, "");
    EXPECT_EQ(vrc7_sound_core(), core);
    ASSERT_EQ(hw_cart_sound_snapshot_size(), sizeof(OPLL));
    std::vector<uint8_t> after(sizeof(OPLL));
    hw_cart_sound_snapshot(after.data());
    EXPECT_TRUE(after == fresh);
    EXPECT_EQ(hw_cart_state_hash(0), fresh_hash);
}

// ---- Golden hashes of the mixed output ----

// A scripted register write at a CPU cycle.
struct sound_write {
    uint32_t cycle;
    uint16_t addr;
    uint8_t value;
};

// Runs the board for `cycles` CPU cycles with the writes at their cycles,
// mixing the expansion level (the console's channels silent) at 48 kHz,
// and returns the FNV-1a hash of the 16-bit samples; `peak` gets the
// largest sample magnitude.
uint64_t mixed_hash(const std::vector<sound_write>& script, uint32_t cycles, bool mmc5, int& peak) {
    std::memset(&audio, 0, sizeof audio);
    EXPECT_TRUE(apu_audio_enable(true, 48000));
    size_t next = 0;
    uint64_t h = 0xCBF29CE484222325ull;
    std::vector<int16_t> buf(4096);
    peak = 0;
    auto take = [&] {
        const size_t n = apu_audio_read(buf.data(), buf.size());
        for (size_t i = 0; i < n; i++) peak = std::max(peak, std::abs(int(buf[i])));
        h = cyc_test_fnv(h, buf.data(), n * sizeof(int16_t));
    };
    for (uint32_t t = 0; t < cycles; t++) {
        while (next < script.size() && script[next].cycle == t) {
            if (mmc5) {
                mmc5_sound_write(script[next].addr, script[next].value);
            } else {
                hw_cart_cpu_write(script[next].addr, script[next].value);
            }
            next++;
        }
        hw.cycles++;
        if (mmc5) {
            mmc5_sound_clock();
        } else {
            hw_cart_cpu_clock();
        }
        apu_audio_mix(0, 0);
        if ((t & 1023) == 1023) take();
    }
    take();
    apu_audio_enable(false, 0);
    return h;
}

// A write list from (addr, value) pairs, `gap` cycles apart from `start`.
std::vector<sound_write> spaced(uint32_t start, uint32_t gap, std::initializer_list<std::pair<uint16_t, uint8_t>> w) {
    std::vector<sound_write> out;
    for (const auto& p : w) {
        out.push_back({start, p.first, p.second});
        start += gap;
    }
    return out;
}

void append(std::vector<sound_write>& a, const std::vector<sound_write>& b) { a.insert(a.end(), b.begin(), b.end()); }

struct golden_case {
    const char* name;
    uint16_t board;
    uint64_t hash;
};

std::vector<sound_write> golden_script(uint16_t board) {
    std::vector<sound_write> s;
    switch (board) {
    case 24:  // two pulses and the saw, then a pitch change and the halt
        s = spaced(0, 8, {{0x9000, 0x3F}, {0x9001, 0x80}, {0x9002, 0x81}, {0xA000, 0x1A}, {0xA001, 0x20},
                          {0xA002, 0x82}, {0xB000, 0x0A}, {0xB001, 0x40}, {0xB002, 0x81}});
        append(s, spaced(60000, 8, {{0x9001, 0x40}, {0xB000, 0x2A}, {0x9003, 0x02}}));
        append(s, spaced(120000, 8, {{0x9003, 0x01}}));
        break;
    case 69:  // two tones, envelope on B, noise on C
        s = spaced(0, 8, {{0xC000, 0}, {0xE000, 0x80}, {0xC000, 1}, {0xE000, 0x01}, {0xC000, 2}, {0xE000, 0x40},
                          {0xC000, 6}, {0xE000, 0x05}, {0xC000, 7}, {0xE000, 0x1C}, {0xC000, 8}, {0xE000, 0x0F},
                          {0xC000, 9}, {0xE000, 0x10}, {0xC000, 10}, {0xE000, 0x0C}, {0xC000, 11}, {0xE000, 0x00},
                          {0xC000, 12}, {0xE000, 0x02}, {0xC000, 13}, {0xE000, 0x0E}});
        append(s, spaced(80000, 8, {{0xC000, 13}, {0xE000, 0x09}, {0xC000, 0}, {0xE000, 0x50}}));
        break;
    case 19:  // a 32-sample triangle on channel 7, a square on channel 6
        s = spaced(0, 8, {{0xF800, 0x80}, {0x4800, 0x10}, {0x4800, 0x32}, {0x4800, 0x54}, {0x4800, 0x76},
                          {0x4800, 0x98}, {0x4800, 0xBA}, {0x4800, 0xDC}, {0x4800, 0xFE}, {0x4800, 0xEF},
                          {0x4800, 0xCD}, {0x4800, 0xAB}, {0x4800, 0x89}, {0x4800, 0x67}, {0x4800, 0x45},
                          {0x4800, 0x23}, {0x4800, 0x01}, {0x4800, 0xFF}, {0x4800, 0x00}});
        append(s, spaced(400, 8, {{0xF800, 0xF0}, {0x4800, 0x00}, {0x4800, 0x00}, {0x4800, 0x20}, {0x4800, 0x00},
                                  {0x4800, 0xFC}, {0x4800, 0x00}, {0x4800, 0x20}, {0x4800, 0x0C},
                                  {0x4800, 0x00}, {0x4800, 0x00}, {0x4800, 0x10}, {0x4800, 0x00},
                                  {0x4800, 0xE0}, {0x4800, 0x00}, {0x4800, 0x00}, {0x4800, 0x1F}}));
        append(s, spaced(90000, 8, {{0xF800, 0xF7}, {0x4800, 0x10}}));
        break;
    case 85:  // two FM channels, a note change and a key off
        s = spaced(0, 8, {{0x9010, 0x30}, {0x9030, 0x30}, {0x9010, 0x10}, {0x9030, 0xAC}, {0x9010, 0x20},
                          {0x9030, 0x1A}, {0x9010, 0x31}, {0x9030, 0x72}, {0x9010, 0x11}, {0x9030, 0x58},
                          {0x9010, 0x21}, {0x9030, 0x17}});
        append(s, spaced(50000, 8, {{0x9010, 0x00}, {0x9030, 0x21}, {0x9010, 0x01}, {0x9030, 0x21},
                                    {0x9010, 0x02}, {0x9030, 0x1C}, {0x9010, 0x03}, {0x9030, 0x07},
                                    {0x9010, 0x04}, {0x9030, 0xF0}, {0x9010, 0x05}, {0x9030, 0xF4},
                                    {0x9010, 0x06}, {0x9030, 0x22}, {0x9010, 0x07}, {0x9030, 0x15},
                                    {0x9010, 0x32}, {0x9030, 0x02}, {0x9010, 0x12}, {0x9030, 0xC0},
                                    {0x9010, 0x22}, {0x9030, 0x3C}}));
        append(s, spaced(110000, 8, {{0x9010, 0x20}, {0x9030, 0x0A}}));
        break;
    default:  // 5: MMC5 pulses and PCM
        s = spaced(0, 8, {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x08}, {0x5004, 0x4C},
                          {0x5006, 0x7E}, {0x5007, 0x10}, {0x5011, 0x80}});
        append(s, spaced(70000, 8, {{0x5011, 0x20}, {0x5000, 0x5F}, {0x5003, 0x09}}));
        break;
    }
    return s;
}

class SoundGolden : public ::testing::TestWithParam<golden_case> {};

TEST_P(SoundGolden, MixedSamplesHash) {
    const golden_case& g = GetParam();
    board_cart cart;
    cart.load({g.board, 0, 0, 128, 128, 0, 8, 1});
    if (g.board == 5) mmc5_sound_reset();
    int peak = 0;
    const uint64_t h = mixed_hash(golden_script(g.board), 150000, g.board == 5, peak);
    EXPECT_EQ(h, g.hash) << std::hex << "0x" << h;
    EXPECT_GT(peak, 1000) << "the script is heard";
}

INSTANTIATE_TEST_SUITE_P(Units, SoundGolden,
                         ::testing::Values(golden_case{"vrc6", 24, 0xbd0f916a1ae024b4ull},
                                           golden_case{"s5b", 69, 0x74ec528a2f7fed5aull},
                                           golden_case{"n163", 19, 0x8ac81df406b41856ull},
                                           golden_case{"vrc7", 85, 0xab5a1995206e7396ull},
                                           golden_case{"mmc5", 5, 0xf919a87c76d5189bull}),
                         [](const ::testing::TestParamInfo<golden_case>& i) { return std::string(i.param.name); });

}  // namespace
