// nestest in its automatic mode (start at $C000) on the flat fake bus:
// registers and the CPU cycle count before every instruction must match the
// golden log up to $C66E, the end of the tests of official and unofficial
// instructions. The log counts the 7 reset cycles before the first line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/interp.h"
#include "tests/core/cpu_fake_bus.h"

namespace {

struct log_line {
    unsigned pc, a, x, y, p, sp;
    unsigned long long cyc;
};

TEST(Nestest, RegistersAndCyclesMatchGoldenLog) {
    const std::string dir = std::string(CYC_TESTROMS) + "/nes-test-roms/other/";
    FILE *rom = std::fopen((dir + "nestest.nes").c_str(), "rb");
    ASSERT_NE(rom, nullptr);
    std::vector<uint8_t> image(16 + 16384);
    ASSERT_EQ(std::fread(image.data(), 1, image.size(), rom), image.size());
    std::fclose(rom);
    ASSERT_EQ(image[4], 1) << "one 16 KB PRG bank, mirrored at $8000 and $C000";

    FILE *logf = std::fopen((dir + "nestest.log").c_str(), "r");
    ASSERT_NE(logf, nullptr);
    std::vector<log_line> lines;
    char buf[256];
    while (std::fgets(buf, sizeof buf, logf)) {
        log_line l{};
        const char *regs = std::strstr(buf, "A:");
        const char *cyc = std::strstr(buf, "CYC:");
        ASSERT_TRUE(regs && cyc) << buf;
        ASSERT_EQ(std::sscanf(buf, "%4x", &l.pc), 1);
        ASSERT_EQ(std::sscanf(regs, "A:%2x X:%2x Y:%2x P:%2x SP:%2x", &l.a, &l.x, &l.y, &l.p, &l.sp), 5);
        ASSERT_EQ(std::sscanf(cyc, "CYC:%llu", &l.cyc), 1);
        lines.push_back(l);
        if (l.pc == 0xC66E) break;
    }
    std::fclose(logf);
    ASSERT_EQ(lines.back().pc, 0xC66Eu);

    fake_reset();
    std::memset(fake_mem, 0, sizeof fake_mem);
    std::memcpy(fake_mem + 0x8000, image.data() + 16, 16384);
    std::memcpy(fake_mem + 0xC000, image.data() + 16, 16384);
    cpu = cpu_state{};
    cpu.pc = 0xC000;
    cpu.s = 0xFD;
    cpu.i = 1;

    for (size_t k = 0; k < lines.size(); k++) {
        const log_line &l = lines[k];
        const unsigned long long cycles = 7 + fake_cycles;
        const unsigned p = cpu_get_p(false) & 0xCF;
        if (cpu.pc != l.pc || cpu.a != l.a || cpu.x != l.x || cpu.y != l.y || p != (l.p & 0xCF) ||
            cpu.s != l.sp || cycles != l.cyc) {
            FAIL() << "line " << k + 1 << " (pc " << std::hex << l.pc << "): got pc " << cpu.pc << " a " << +cpu.a
                   << " x " << +cpu.x << " y " << +cpu.y << " p " << p << " s " << +cpu.s << std::dec << " cyc "
                   << cycles << "; log cyc " << l.cyc;
        }
        cpu_interp_step();
        fake_log_len = 0;
    }
    // The official and unofficial tests report their result codes here.
    EXPECT_EQ(fake_mem[0x02], 0);
    EXPECT_EQ(fake_mem[0x03], 0);
}

}  // namespace
