// The audio unit inside the whole machine: producing audio must not change
// anything the machine can observe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/rom_loader.h"
#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"

namespace {

// Reads in 64 KB chunks; a missing file gives an empty vector, which the test reports as a failure
// and skips.
std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// The state compared between a run with output off and one with output on, plus the number of
// samples read.
struct Outcome {
    uint64_t apu_hash;
    uint64_t cycles;
    std::vector<uint8_t> ram;
    cpu_state regs;
    size_t samples;
};

// Each call loads, powers on and boots afresh, so both runs start alike; a rate of 0 leaves output
// off.
Outcome run_rom(const std::vector<uint8_t> &rom, int frames, int rate) {
    Outcome o{};
    EXPECT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_audio_enable(rate);
    int16_t buf[4096];
    for (int f = 0; f < frames; f++) {
        // Bit 4 of the frame number holds Start and A for 16 frames, then releases them for 16.
        cyc_set_controller(0, (uint8_t)(f & 0x10 ? 0x90 : 0x00));
        cyc_run_frame();
        size_t n;
        while ((n = cyc_audio_read(buf, 4096)) > 0) o.samples += n;
    }
    o.apu_hash = apu_state_hash(0);
    o.cycles = hw.cycles;
    o.ram.assign(hw.ram, hw.ram + sizeof hw.ram);
    o.regs = cpu;
    // Output is left off, so the next run starts the same way.
    cyc_audio_enable(0);
    return o;
}

TEST(ApuMachineTest, AudioOutputDoesNotChangeTheMachine) {
    const char *roms[] = {
        "nes-test-roms/apu_test/apu_test.nes",
        "nes-test-roms/dpcmletterbox/dpcmletterbox.nes",
        "nes-test-roms/apu_mixer/square.nes",
        "nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes",
    };
    for (const char *name : roms) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> rom = read_file(std::string(CYC_TESTROMS) + "/" + name);
        if (rom.empty()) {
            ADD_FAILURE() << "missing " << name;
            continue;
        }
        Outcome off = run_rom(rom, 120, 0);
        Outcome on = run_rom(rom, 120, 48000);
        EXPECT_EQ(off.samples, 0u);
        // The expected count is cycles times rate over the CPU clock, within one sample: 1789773
        // cycles at 48000 Hz give about 48000 samples.
        EXPECT_NEAR((double)on.samples, (double)on.cycles * 48000.0 / 1789772.6666666667, 1.0);
        // Every machine-visible value must be equal whether or not samples were produced.
        EXPECT_EQ(on.apu_hash, off.apu_hash);
        EXPECT_EQ(on.cycles, off.cycles);
        EXPECT_TRUE(on.ram == off.ram);
        EXPECT_EQ(memcmp(&on.regs, &off.regs, sizeof on.regs), 0);
    }
}

}  // namespace

// The host learns whether output is on: a rate the box average cannot make
// (above the CPU clock) is refused like a rate of 0.
TEST(ApuMachineTest, AudioEnableReportsRefusedRates) {
    cyc_set_region(0);
    cyc_power_on(0);
    EXPECT_TRUE(cyc_audio_enable(48000));
    EXPECT_FALSE(cyc_audio_enable(0));
    // 1000 above the clock that region 0 is assumed to use, so no sample could span even one
    // cycle.
    EXPECT_FALSE(cyc_audio_enable(1789773 + 1000));
    EXPECT_FALSE(cyc_audio_enable(-5));
}
