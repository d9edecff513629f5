// Power-on, the reset sequence and whole frames on the real units.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/services/ring.h"

namespace {

// NROM image: 16 KB PRG holding "loop: INX; JMP loop" at $8000 with every
// vector pointing there, 8 KB CHR.
std::vector<uint8_t> nrom_loop() {
    std::vector<uint8_t> img(16 + 16384 + 8192, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0};
    std::copy(header, header + 16, img.begin());
    uint8_t *prg = img.data() + 16;
    const uint8_t code[] = {0xE8, 0x4C, 0x00, 0x80};
    std::copy(code, code + 4, prg);
    for (int v = 0x3FFA; v < 0x4000; v += 2) {
        prg[v] = 0x00;
        prg[v + 1] = 0x80;
    }
    return img;
}

int observer_calls;
void count_observer() { observer_calls += 1; }

TEST(MachineIntegration, ResetWithoutCartridgeReadsOpenBus) {
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    EXPECT_EQ(cpu.power_on_pending, 1);
    cpu_power_on_sequence();
    // One idle cycle, a read of pc, three stack reads, the reset vector.
    EXPECT_EQ(hw.cycles, 7u);
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(cpu.i, 1);
    // Nothing drives $FFFC/$FFFD: both read the last bus value, the $F0 of
    // the power-on RAM pattern at $01FE.
    EXPECT_EQ(cpu.pc, 0xF0F0);
}

TEST(MachineIntegration, FramesOfALoadedProgram) {
    std::vector<uint8_t> img = nrom_loop();
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    hw_observe_line = 8;
    cyc_run_observer = count_observer;
    observer_calls = 0;
    uint64_t rom_before = cyc_run_interp_rom_cycles;
    cyc_run_frame();
    EXPECT_EQ(cpu.power_on_pending, 0);
    EXPECT_EQ(observer_calls, 1);
    EXPECT_EQ(cyc_ring_frame, 1u);
    uint64_t first = hw.cycles;
    cyc_run_frame();
    cyc_run_frame();
    EXPECT_EQ(observer_calls, 3);
    EXPECT_EQ(cyc_ring_frame, 3u);
    // Two whole frames: 2 x 262 x 341 dots at 3 dots per CPU cycle, give or
    // take the odd frame's skipped dot and an instruction's length.
    uint64_t two = hw.cycles - first;
    EXPECT_GE(two, 59550u);
    EXPECT_LE(two, 59570u);
    // Every cycle after the 7-cycle reset ran the interpreter in PRG ROM.
    EXPECT_EQ(cyc_run_interp_rom_cycles - rom_before, hw.cycles - 7);
    EXPECT_GE(cpu.pc, 0x8000);
    EXPECT_LE(cpu.pc, 0x8003);
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
}

}  // namespace
