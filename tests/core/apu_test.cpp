// Audio unit on a scripted bus: frame counter, length counters, status
// register, controller ports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "tests/core/apu_fake_bus.h"

namespace {

// Cycles after the access until a condition first holds.
template <class F>
int cycles_until(F cond, int limit) {
    for (int i = 1; i <= limit; i++) {
        fake_run(1);
        if (cond()) return i;
    }
    return -1;
}

class ApuTest : public ::testing::Test {
protected:
    void SetUp() override {
        apu_audio_enable(false, 0);
        fake_power_on();
    }
};

TEST_F(ApuTest, PowerOnValues) {
    size_t size = 0;
    EXPECT_EQ(apu_state_ptr(&size), (void *)&apu);
    EXPECT_EQ(size, 132u);
    fake_power_on();
    // Power-on runs one audio cycle, which toggles the phase once.
    EXPECT_EQ(apu.put, 0);
    EXPECT_EQ(apu.dmc_rate, 428);
    EXPECT_EQ(apu.noise.lfsr, 1);
    EXPECT_EQ(apu.triangle.output, 15);
    EXPECT_EQ(apu.dmc_sample_len, 1);
    fake_power_on(true);
    EXPECT_EQ(apu.dmc_rate, 398);
}

// Cycles from the $4017 write to the first frame interrupt flag, by the
// phase of the write: the restart waits 3 (put) or 4 (get) cycles.
TEST_F(ApuTest, FrameIrqFlagTiming) {
    struct Case {
        bool pal;
        bool put;
        int expected;
    } cases[] = {
        {false, true, 29830}, {false, false, 29831},
        {true, true, 33254},  {true, false, 33255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pal " << c.pal << " put " << c.put);
        fake_power_on(c.pal);
        fake_align_put(c.put);
        fake_write(0x4017, 0x00);
        int n = cycles_until([] { return apu.frame_irq != 0; }, 40000);
        EXPECT_EQ(n, c.expected);
        EXPECT_EQ(apu.frame_irq_out, 0);
        // The output follows at the sample, the line one sample later; the
        // flag stays set through the end of the sequence, and the count
        // restarts at 0.
        fake_run(1);
        EXPECT_EQ(apu.frame_irq_out, 1);
        EXPECT_EQ(hw.irq_line, 0);
        fake_run(1);
        EXPECT_EQ(hw.irq_line, 1);
        EXPECT_EQ(apu.frame_irq, 1);
        EXPECT_EQ(apu.counter, 0);
    }
}

TEST_F(ApuTest, FrameIrqInhibitAndFiveStep) {
    struct Case {
        uint8_t value;
        bool irq;
    } cases[] = {{0x00, true}, {0x40, false}, {0x80, false}, {0xC0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "$4017 = " << (int)c.value);
        fake_power_on();
        fake_write(0x4017, c.value);
        bool seen_out = false;
        for (int i = 0; i < 2 * 37282; i++) {
            fake_run(1);
            seen_out |= apu.frame_irq_out != 0;
        }
        EXPECT_EQ(seen_out, c.irq);
        EXPECT_EQ(hw.irq_line != 0, c.irq);
    }
}

TEST_F(ApuTest, StatusReadClearsFrameFlagAtNextPutCycle) {
    fake_write(0x4017, 0x00);
    ASSERT_GT(cycles_until([] { return apu.frame_irq != 0; }, 40000), 0);
    fake_run(3);  // past the end of the sequence, which sets it again
    fake_align_put(false);
    uint8_t v = fake_read(0x4015);
    EXPECT_EQ(v & 0x40, 0x40);
    // The read fell on a get cycle: the flag lives until the put cycle.
    EXPECT_EQ(apu.frame_irq, 1);
    fake_run(1);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_EQ(apu.frame_irq_out, 0);
    EXPECT_EQ(fake_read(0x4015) & 0x40, 0);
    // The line drops at the next sample.
    fake_run(1);
    EXPECT_EQ(hw.irq_line, 0);
}

TEST_F(ApuTest, StatusReadBitsAndInternalBus) {
    fake_write(0x4015, 0x0F);
    fake_write(0x4003, 0x08);  // pulse 1
    fake_write(0x400B, 0x08);  // triangle
    hw.data_bus = 0xA5;
    hw.internal_bus = 0x20;
    uint8_t v = fake_read(0x4015);
    EXPECT_EQ(v, 0x20 | 0x01 | 0x04);
    EXPECT_EQ(hw.internal_bus, v);
    EXPECT_EQ(hw.data_bus, 0xA5);  // the external bus is not driven
    fake_write(0x4007, 0x08);
    fake_write(0x400F, 0x08);
    fake_write(0x4015, 0x1F);  // sample channel with a 1-byte sample
    hw.internal_bus = 0;
    EXPECT_EQ(fake_read(0x4015), 0x1F);
    fake_write(0x4015, 0x00);
    EXPECT_EQ(fake_read(0x4015) & 0x1F, 0);
    // Cartridge IRQ reaches the line through the sample.
    fake_cart_irq = true;
    fake_run(1);
    EXPECT_EQ(hw.irq_line, 1);
}

// A length counter write racing the half-frame clock.
TEST_F(ApuTest, LengthCounterClockRaces) {
    struct Case {
        const char *name;
        bool enable;
        uint8_t pre4000;      // $4000 before the race
        bool preload;         // counter loaded with 2 before the race
        int offset;           // race write in the clock cycle (0) or after (1)
        uint16_t addr;
        uint8_t value;
        int expected;
    } cases[] = {
        {"reload at the clock with counter 0", true, 0x00, false, 0, 0x4003, 0x08, 254},
        {"reload at the clock with counter set is lost", true, 0x00, true, 0, 0x4003, 0x08, 1},
        {"reload right after the clock", true, 0x00, true, 1, 0x4003, 0x08, 254},
        {"load while disabled is ignored", false, 0x00, false, 0, 0x4003, 0x08, 0},
        {"halt set at the clock still counts", true, 0x00, true, 0, 0x4000, 0x20, 1},
        {"halt cleared at the clock still halts", true, 0x20, true, 0, 0x4000, 0x00, 2},
        {"no race", true, 0x00, true, 0, 0x4008, 0x00, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_power_on();
        fake_write(0x4015, c.enable ? 0x01 : 0x00);
        fake_write(0x4000, c.pre4000);
        if (c.preload) fake_write(0x4003, 0x18);  // length 2
        fake_run(2);
        fake_align_put(true);
        fake_write(0x4017, 0x00);
        // The first half clock falls 14,915 cycles after the write.
        fake_run(14914 + c.offset);
        fake_write(c.addr, c.value);
        fake_run(2);
        EXPECT_EQ(apu.len[0].counter, c.expected);
    }
}

TEST_F(ApuTest, LengthCountsTwicePerSequence) {
    struct Case {
        uint8_t mode;
        int period;
    } cases[] = {{0x00, 29830}, {0x80, 37282}};
    for (const Case &c : cases) {
        fake_power_on();
        fake_write(0x4015, 0x08);
        fake_write(0x400F, 0x00);  // noise, length 10
        fake_run(2);
        fake_write(0x4017, c.mode);
        int expect_after = c.mode ? 9 : 10;  // bit 7 clocks at once
        fake_run(10);
        EXPECT_EQ(apu.len[3].counter, expect_after);
        fake_run(2 * c.period);
        EXPECT_EQ(apu.len[3].counter, expect_after - 4);
    }
}

TEST_F(ApuTest, ImmediateClockFromFiveStepWrite) {
    apu_audio_enable(true, 48000);
    fake_write(0x4015, 0x01);
    fake_write(0x4000, 0x05);  // envelope, period 5
    fake_write(0x4003, 0x08);
    fake_write(0x4008, 0x7F);  // linear counter 127, reload kept while control clear
    fake_write(0x400B, 0x00);
    fake_run(4);
    // No frame step yet: the envelope still waits for its start.
    EXPECT_EQ(apu.pulse[0].env_start, 1);
    uint8_t before = apu.len[0].counter;
    fake_write(0x4017, 0x80);
    EXPECT_EQ(apu.pulse[0].env_start, 0);
    EXPECT_EQ(apu.pulse[0].env_decay, 15);
    EXPECT_EQ(apu.triangle.linear_counter, 0x7F);
    EXPECT_EQ(apu.len[0].counter, before - 1);
    apu_audio_enable(false, 0);
}

TEST_F(ApuTest, ControllerShiftRegister) {
    hw_set_controller(0, CYC_BUTTON_A | CYC_BUTTON_START | CYC_BUTTON_LEFT);
    hw_set_controller(3, 0x5A);  // port & 1
    fake_write(0x4016, 1);
    fake_run(2);
    fake_write(0x4016, 0);
    int expect0[8] = {1, 0, 0, 1, 0, 0, 1, 0};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(fake_read(0x4016) & 1, expect0[i]) << "bit " << i;
        fake_run(2);
    }
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(fake_read(0x4016) & 1, 1);
        fake_run(2);
    }
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(fake_read(0x4017) & 1, (0x5A >> (7 - i)) & 1) << "bit " << i;
        fake_run(2);
    }
    // Open-bus bits above the data bit.
    hw.data_bus = 0xE0;
    EXPECT_EQ(fake_read(0x4016) & 0xE0, 0xE0);
}

TEST_F(ApuTest, ControllerStrobeAndBackToBackReads) {
    hw_set_controller(0, 0x80);
    fake_write(0x4016, 1);
    fake_run(2);
    // While the strobe is high every read returns A.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(fake_read(0x4016) & 1, 1);
        fake_run(1);
    }
    fake_write(0x4016, 0);
    hw_set_controller(0, 0x40);  // loaded only at a strobe
    EXPECT_EQ(fake_read(0x4016) & 1, 1);
    // A read in the very next cycle sees the register before it shifted.
    EXPECT_EQ(fake_read(0x4016) & 1, 1);
    fake_run(2);
    EXPECT_EQ(fake_read(0x4016) & 1, 0);
}

TEST_F(ApuTest, HashAndDump) {
    uint64_t h0 = apu_state_hash(0);
    apu.noise.lfsr ^= 0x1234;  // channel records are not hashed
    EXPECT_EQ(apu_state_hash(0), h0);
    apu.reg[3] ^= 1;
    EXPECT_NE(apu_state_hash(0), h0);
    EXPECT_NE(apu_state_hash(1), apu_state_hash(0));

    char buf[8192];
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    apu_state_dump(f);
    rewind(f);
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    buf[n] = 0;
    fclose(f);
    int lines = 0;
    for (size_t i = 0; i < n; i++) lines += buf[i] == '\n';
    EXPECT_EQ(lines, APU_FIELD_COUNT);
    EXPECT_NE(strstr(buf, "apu.dmc_rate AC01\n"), nullptr);
    EXPECT_NE(strstr(buf, "apu.reset_delay FF\n"), nullptr);
    EXPECT_EQ(strncmp(buf, "apu.put ", 8), 0);
    EXPECT_NE(strstr(buf, "apu.buttons 0000\n"), nullptr);
    // The last field ends where the channel records begin.
    const apu_field &last = apu_fields[APU_FIELD_COUNT - 1];
    EXPECT_EQ(last.offset + last.size, offsetof(apu_state, pulse));
}

// Register script exercising every channel, the sweep units and the frame
// interrupt: output on and off must leave the same machine state.
static void script_frames(int frames) {
    fake_write(0x4015, 0x1F);
    fake_write(0x4000, 0x9F);
    fake_write(0x4001, 0xF9);  // sweep up, fast
    fake_write(0x4002, 0x80);
    fake_write(0x4003, 0x01);
    fake_write(0x4004, 0x45);
    fake_write(0x4005, 0xAA);
    fake_write(0x4006, 0x40);
    fake_write(0x4007, 0x02);
    fake_write(0x4008, 0x20);
    fake_write(0x400A, 0x30);
    fake_write(0x400B, 0x01);
    fake_write(0x400C, 0x3A);
    fake_write(0x400E, 0x83);
    fake_write(0x400F, 0x10);
    fake_write(0x4010, 0xCF);
    fake_write(0x4012, 0x10);
    fake_write(0x4013, 0x03);
    fake_write(0x4015, 0x1F);
    fake_write(0x4017, 0x00);
    for (int f = 0; f < frames; f++) {
        fake_run(29780);
        fake_read(0x4015);
        fake_write(0x4003, (uint8_t)(f * 8 + 1));
    }
}

TEST_F(ApuTest, OutputDoesNotChangeTheMachine) {
    for (int i = 0; i < 0x10000; i++) fake_mem[i] = (uint8_t)(i * 7 + 3);
    apu_audio_enable(false, 0);
    script_frames(20);
    uint64_t off = apu_state_hash(0);
    uint64_t cyc_off = hw.cycles;

    fake_power_on();
    for (int i = 0; i < 0x10000; i++) fake_mem[i] = (uint8_t)(i * 7 + 3);
    apu_audio_enable(true, 48000);
    script_frames(20);
    uint64_t on = apu_state_hash(0);
    apu_audio_enable(false, 0);
    EXPECT_EQ(on, off);
    EXPECT_EQ(hw.cycles, cyc_off);
}

TEST_F(ApuTest, ChannelLevels) {
    apu_audio_enable(true, 48000);
    fake_write(0x4015, 0x0F);
    fake_write(0x4011, 0x45);
    // Pulse 1: constant volume 9, 75% duty, period 100.
    fake_write(0x4000, 0xD9);
    fake_write(0x4002, 100);
    fake_write(0x4003, 0x08);
    int high = 0;
    for (int i = 0; i < 16 * 101; i++) {
        fake_run(1);
        uint8_t lv[5];
        apu_channel_levels(lv);
        EXPECT_TRUE(lv[0] == 0 || lv[0] == 9);
        high += lv[0] == 9;
        EXPECT_EQ(lv[4], 0x45);
    }
    EXPECT_NEAR(high, 16 * 101 * 3 / 4, 40);
    // A period below 8 is silent even without the sweep.
    fake_write(0x4002, 7);
    fake_write(0x4003, 0x08);
    for (int i = 0; i < 64; i++) {
        fake_run(1);
        uint8_t lv[5];
        apu_channel_levels(lv);
        EXPECT_EQ(lv[0], 0);
    }
    // Out-of-range fields from a loaded state are masked.
    apu.dmc_level = 0xFF;
    apu.triangle.output = 0xFF;
    apu.pulse[1].env_decay = 0xFF;
    apu.noise.env_decay = 0xFF;
    fake_run(100);
    apu_audio_enable(false, 0);
}

}  // namespace
