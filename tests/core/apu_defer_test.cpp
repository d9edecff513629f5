// The audio channels' work owed while the run loop lets the picture unit lag
// and run later in one loop: the samples and the audio record must equal
// those of the per-cycle work at every frame end and at every point that
// reads the channels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/rom_loader.h"
#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/core/sync.h"
#include "tests/test_machine.h"
#include "tests/test_rom_file.h"

namespace {

struct FrameEnd {
    std::vector<int16_t> samples;
    std::vector<uint8_t> record;
};

std::vector<FrameEnd> run_rom(const std::vector<uint8_t> &rom, int frames, bool defer) {
    hw_slow_paths = defer ? 0 : HW_SLOW_AUDIO_PER_CYCLE;
    std::vector<FrameEnd> out;
    EXPECT_TRUE(cyc_test_boot(rom));
    // The filter memory outlives a power-on: both runs start from silence.
    cyc_audio_enable(0);
    memset(&audio, 0, sizeof audio);
    cyc_audio_enable(48000);
    int16_t buf[4096];
    for (int f = 0; f < frames; f++) {
        // Start and A pressed now and then, so menus and controller reads run.
        cyc_set_controller(0, (uint8_t)(f & 0x20 ? 0x90 : 0x00));
        cyc_run_frame();
        FrameEnd e;
        size_t n;
        while ((n = cyc_audio_read(buf, 4096)) > 0) e.samples.insert(e.samples.end(), buf, buf + n);
        size_t size = 0;
        const uint8_t *rec = (const uint8_t *)apu_state_ptr(&size);
        e.record.assign(rec, rec + size);
        out.push_back(std::move(e));
    }
    cyc_audio_enable(0);
    hw_slow_paths = 0;
    return out;
}

TEST(ApuDeferTest, AudioHeavyImagesMatchThePerCycleWork) {
    struct Case {
        const char *name;
        int frames;
    };
    const Case cases[] = {
        {"nes-test-roms/other/PCM.demo.wgraphics.nes", 90},
        {"nes-test-roms/apu_test/rom_singles/4-jitter.nes", 40},
        {"nes-test-roms/apu_test/rom_singles/7-dmc_basics.nes", 40},
        {"nes-test-roms/apu_mixer/noise.nes", 60},
        {"nes-test-roms/apu_mixer/square.nes", 60},
        {"nes-test-roms/apu_mixer/dmc.nes", 60},
        {"nes-test-roms/dpcmletterbox/dpcmletterbox.nes", 60},
        {"nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", 120},
        {"nes-test-roms/spritecans-2011/spritecans.nes", 60},
        {"nes-test-roms/soundtest/SNDTEST.NES", 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rom = cyc_test_rom_file(c.name);
        if (rom.empty()) {
            ADD_FAILURE() << "missing " << c.name;
            continue;
        }
        const std::vector<FrameEnd> per_cycle = run_rom(rom, c.frames, false);
        const std::vector<FrameEnd> deferred = run_rom(rom, c.frames, true);
        ASSERT_EQ(per_cycle.size(), deferred.size());
        bool sound = false;
        for (size_t f = 0; f < per_cycle.size(); f++) {
            ASSERT_EQ(per_cycle[f].samples, deferred[f].samples) << "frame " << f;
            ASSERT_EQ(per_cycle[f].record, deferred[f].record) << "frame " << f;
            for (int16_t s : per_cycle[f].samples) sound |= s != per_cycle[f].samples[0];
        }
        // The comparison means something only where the channels made sound.
        EXPECT_TRUE(sound);
    }
}

// Cycles run by hand inside lazy mode, with register writes, channel reads
// and a frame-counter clock among them: each read sees the per-cycle values,
// and the owed work really is deferred until such a point.
TEST(ApuDeferTest, ReadsAndWritesInsideLazyModeSeeThePerCycleState) {
    std::vector<uint8_t> rom = cyc_test_rom_file("nes-test-roms/apu_mixer/square.nes");
    ASSERT_FALSE(rom.empty());
    ASSERT_TRUE(cyc_test_boot(rom));
    cyc_audio_enable(48000);
    for (int f = 0; f < 10; f++) cyc_run_frame();
    apu_state start_apu = apu;
    // A shift register with its 16th bit set, as a loaded state may hold,
    // stepped every 4 cycles while the noise is silent: the silent stretches
    // advance it in closed form.
    start_apu.noise.lfsr = 0x8000;
    start_apu.noise.period = 4;
    static apu_audio_state start_audio;
    start_audio = audio;

    struct Trace {
        std::vector<uint32_t> reads;
        apu_state apu_end;
        std::vector<int16_t> samples;
        uint32_t most_owed = 0;
    };
    auto run = [&](bool defer) {
        Trace t;
        apu = start_apu;
        audio = start_audio;
        hw_slow_paths = defer ? 0 : HW_SLOW_AUDIO_PER_CYCLE;
        hw_sync_enter();
        EXPECT_EQ(hw_sync_lazy, 1);
        // The frame counter restarts in mode 0: its first quarter clock falls
        // inside the run.
        apu_write(0x4017, 0x40);
        for (int i = 0; i < 20000; i++) {
            apu_cycle();
            if (apu_owed > t.most_owed) t.most_owed = apu_owed;
            switch (i % 1500) {
            case 100: apu_write(0x4000, (uint8_t)(0xB0 | (i & 15))); break;
            case 300: apu_write(0x4002, (uint8_t)i); break;
            case 500: apu_write(0x4003, 0x08); break;
            case 700: apu_write(0x400C, 0x3F); break;
            case 800: apu_write(0x400E, (uint8_t)(i & 0x8F)); break;
            case 900: apu_write(0x4008, 0xFF); break;
            case 950: apu_write(0x400A, 0x40); break;
            case 1000: apu_write(0x400B, 0x08); break;
            case 1050: apu_write(0x400F, 0x08); break;
            case 1100: apu_write(0x4015, 0x0F); break;
            case 1200: t.reads.push_back(apu_noise_lfsr()); break;
            case 1300: {
                uint8_t lv[5];
                apu_channel_levels(lv);
                t.reads.push_back((uint32_t)lv[0] | lv[1] << 8 | lv[2] << 16 | (uint32_t)lv[3] << 24);
                t.reads.push_back(lv[4]);
                break;
            }
            case 1400: t.reads.push_back((uint32_t)apu_state_hash(0)); break;
            default: break;
            }
        }
        hw_sync_leave();
        EXPECT_EQ(apu_owed, 0u);
        t.apu_end = apu;
        int16_t buf[4096];
        size_t n;
        while ((n = cyc_audio_read(buf, 4096)) > 0) t.samples.insert(t.samples.end(), buf, buf + n);
        hw_slow_paths = 0;
        return t;
    };
    const Trace per_cycle = run(false);
    const Trace deferred = run(true);
    EXPECT_EQ(per_cycle.most_owed, 0u);
    EXPECT_GT(deferred.most_owed, 50u);
    EXPECT_EQ(per_cycle.reads, deferred.reads);
    EXPECT_EQ(memcmp(&per_cycle.apu_end, &deferred.apu_end, sizeof(apu_state)), 0);
    EXPECT_GT(per_cycle.samples.size(), 300u);
    EXPECT_EQ(per_cycle.samples, deferred.samples);
    cyc_audio_enable(0);
}

}  // namespace
