// A loop's own cycle count, which a counted pass must take, against the
// interpreter running one pass of the same body on the flat bus: every read
// mode with and without a page crossing, and a closing branch that crosses
// a page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/core/loops.h"
#include "tests/core/cpu_fake_bus.h"

namespace {

struct body_case {
    const char *name;
    uint16_t head;
    std::vector<uint8_t> body;  // the instructions before the closing branch
    uint8_t x, y;
    bool known;  // false: the count hangs on an index written in the pass
};

int flat_byte(uint16_t addr, const void *) { return fake_mem[addr]; }

class LoopPass : public testing::TestWithParam<body_case> {};

TEST_P(LoopPass, OwnCountIsThePassTheInterpreterRuns) {
    const body_case &c = GetParam();
    fake_reset();
    std::memset(fake_mem, 0, sizeof fake_mem);
    fake_mem[0x40] = 0xF0;  // a pointer whose low byte carries with Y >= $10
    fake_mem[0x41] = 0x02;
    uint16_t end = c.head;
    for (uint8_t b : c.body) fake_mem[end++] = b;
    fake_mem[end] = 0xD0;  // BNE; the shape check sees a branch here
    fake_mem[(uint16_t)(end + 1)] = (uint8_t)(c.head - (uint16_t)(end + 2));
    const int own = cpu_loop_pass_cycles(c.head, end, c.x, c.y, fake_mem, flat_byte, nullptr);
    if (!c.known) {
        EXPECT_EQ(own, -1);
        return;
    }
    ASSERT_TRUE(cpu_loop_shape(c.head, end, 0, flat_byte, nullptr)) << "not a loop the runtime counts";
    cpu = cpu_state{};
    cpu.pc = c.head;
    cpu.s = 0xFD;
    cpu.x = c.x;
    cpu.y = c.y;
    while (cpu.pc != end) cpu_interp_step();
    // The closing branch, made to be taken whatever the flags are.
    fake_mem[end] = cpu.z ? 0xF0 : 0xD0;
    cpu_interp_step();
    ASSERT_EQ(cpu.pc, c.head);
    EXPECT_EQ((uint64_t)own, fake_cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, LoopPass,
    testing::Values(
        body_case{"ImpliedAndImmediate", 0x8000, {0xEA, 0xA9, 0x01, 0x18, 0x0B, 0x01, 0x80, 0x00}, 0, 0, true},
        body_case{"ZeroPageAndAbsolute", 0x8000, {0xA5, 0x10, 0xAD, 0x00, 0x03, 0x24, 0x10, 0x0C, 0x00, 0x03},
                  0, 0, true},
        body_case{"ZeroPageIndexed", 0x8000, {0xB5, 0x40, 0xB6, 0x40, 0x14, 0x40}, 0x10, 0x20, true},
        body_case{"IndexedIndirectX", 0x8000, {0xA1, 0x30, 0xA3, 0x30}, 0x10, 0, true},
        body_case{"AbsXSamePage", 0x8000, {0xBD, 0xF0, 0x02, 0xDD, 0x00, 0x03}, 0x05, 0, true},
        body_case{"AbsXCrossing", 0x8000, {0xBD, 0xF0, 0x02, 0x1C, 0xF0, 0x02, 0xBC, 0xF0, 0x02}, 0x20, 0, true},
        body_case{"AbsYCrossing", 0x8000, {0xB9, 0xF0, 0x02, 0xBE, 0xF0, 0x02, 0xBF, 0xF0, 0x02}, 0, 0x20, true},
        body_case{"IndirectYSamePage", 0x8000, {0xB1, 0x40, 0xB3, 0x40}, 0, 0x05, true},
        body_case{"IndirectYCrossing", 0x8000, {0xB1, 0x40, 0x51, 0x40}, 0, 0x20, true},
        // Low byte plus index exactly $FF: the last byte of the page, no
        // crossing; one more and the read crosses.
        body_case{"AbsXEndsOnItsPage", 0x8000, {0xBD, 0xF0, 0x02, 0x1C, 0xF0, 0x02, 0xBC, 0xF0, 0x02}, 0x0F, 0, true},
        body_case{"AbsYEndsOnItsPage", 0x8000, {0xB9, 0xF0, 0x02, 0xBE, 0xF0, 0x02, 0xBF, 0xF0, 0x02}, 0, 0x0F, true},
        body_case{"IndirectYEndsOnItsPage", 0x8000, {0xB1, 0x40, 0x51, 0x40}, 0, 0x0F, true},
        body_case{"AbsXFirstByteOfNextPage", 0x8000, {0xBD, 0xF0, 0x02, 0x1C, 0xF0, 0x02}, 0x10, 0, true},
        body_case{"BranchCrossesAPage", 0x80FA, {0xEA, 0xEA, 0xEA, 0xA5, 0x10}, 0, 0, true},
        body_case{"TransferBeforeIndexedY", 0x8000, {0xAA, 0xB9, 0xF0, 0x02}, 0, 0x20, true},
        body_case{"IndexXWrittenBeforeItsRead", 0x8000, {0xA2, 0x20, 0xBD, 0xF0, 0x02}, 0, 0, false},
        body_case{"IndexYWrittenBeforeItsRead", 0x8000, {0xC8, 0xB1, 0x40}, 0, 0, false}),
    [](const testing::TestParamInfo<body_case> &i) { return std::string(i.param.name); });

}  // namespace
