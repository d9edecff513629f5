// Interpreter details the public step data leaves open or gets differently
// from the 2A03: unstable stores with DMA, unofficial immediates, the RAM
// read hook, the RTS observer, the trace call, and bus sequences of the
// addressing corner cases.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/interp.h"
#include "runtime/services/trace.h"
#include "tests/core/cpu_fake_bus.h"

namespace {

// Gives each test a known machine. fake_reset clears the log, the script and the cycle count but
// not memory, so the memset here zeroes all 64 KB. The program is copied upward from pc, and its
// address wraps at $FFFF because a is 16 bits. The CPU is rebuilt from a value-initialised
// cpu_state, so every register and flag not set afterward is zero, and s starts at $FD.
void setup(uint16_t pc, std::initializer_list<uint8_t> program) {
    fake_reset();
    std::memset(fake_mem, 0, sizeof fake_mem);
    uint16_t a = pc;
    for (uint8_t b : program) fake_mem[a++] = b;
    cpu = cpu_state{};
    cpu.pc = pc;
    cpu.s = 0xFD;
}

// One expected bus cycle; any logged kind other than HW_WRITE, fetches and idle cycles included,
// compares as 'r'.
struct access {
    uint16_t addr;
    char dir;  // 'r' or 'w'
    int value; // -1: any
};

// Asserts the cycle count first, so the loop never reads past the logged cycles. Only the final
// cycle may carry last, so the whole instruction must form one sequence.
void expect_bus(std::initializer_list<access> want) {
    ASSERT_EQ((size_t)fake_log_len, want.size());
    int k = 0;
    for (const access &w : want) {
        const fake_cycle &g = fake_log[k];
        EXPECT_EQ(g.addr, w.addr) << "cycle " << k;
        EXPECT_EQ(g.kind == HW_WRITE ? 'w' : 'r', w.dir) << "cycle " << k;
        if (w.value >= 0) {
            EXPECT_EQ(g.value, w.value) << "cycle " << k;
        }
        EXPECT_EQ(g.last, k == fake_log_len - 1 ? 1 : 0) << "cycle " << k;
        k++;
    }
}

TEST(InterpBus, AbsXCrossingReadsUncorrectedThenEffective) {
    setup(0x0200, {0xBD, 0xF0, 0x12});
    cpu.x = 0x20;
    fake_mem[0x1310] = 0x77;
    cpu_interp_step();
    // $12F0 + X $20 = $1310. The fourth cycle adds only the low byte ($F0 + $20 leaves $10) and
    // reads $1210; the fifth reads the carried address $1310, where the $77 sits.
    expect_bus({{0x0200, 'r', 0xBD}, {0x0201, 'r', -1}, {0x0202, 'r', -1}, {0x1210, 'r', -1}, {0x1310, 'r', 0x77}});
    EXPECT_EQ(cpu.a, 0x77);
    EXPECT_EQ(cpu.pc, 0x0203);
}

TEST(InterpBus, StaAbsXAlwaysReadsUncorrected) {
    setup(0x0200, {0x9D, 0x00, 0x12});
    cpu.x = 0x05;
    cpu.a = 0x99;
    cpu_interp_step();
    // No page is crossed ($1200 + 5), yet the store still spends a read at $1205 before writing,
    // five cycles in all.
    expect_bus({{0x0200, 'r', -1}, {0x0201, 'r', -1}, {0x0202, 'r', -1}, {0x1205, 'r', -1}, {0x1205, 'w', 0x99}});
}

TEST(InterpBus, IndirectYPointerWrapsInZeroPage) {
    setup(0x0200, {0xB1, 0xFF});
    fake_mem[0x00FF] = 0x34;
    fake_mem[0x0000] = 0x12;
    fake_mem[0x1234] = 0x5A;
    cpu_interp_step();
    // The pointer at $FF takes its high byte from $00, not $0100, giving $1234.
    expect_bus({{0x0200, 'r', -1}, {0x0201, 'r', -1}, {0x00FF, 'r', -1}, {0x0000, 'r', -1}, {0x1234, 'r', 0x5A}});
    EXPECT_EQ(cpu.a, 0x5A);
}

TEST(InterpBus, JmpIndirectHighByteFromSamePage) {
    setup(0x0200, {0x6C, 0xFF, 0x12});
    fake_mem[0x12FF] = 0x78;
    fake_mem[0x1200] = 0x56;
    fake_mem[0x1300] = 0x99;
    cpu_interp_step();
    // The high byte comes from $1200, not $1300, so pc is $5678; had the address carried, the $99
    // at $1300 would show up in pc.
    expect_bus({{0x0200, 'r', -1}, {0x0201, 'r', -1}, {0x0202, 'r', -1}, {0x12FF, 'r', -1}, {0x1200, 'r', -1}});
    EXPECT_EQ(cpu.pc, 0x5678);
}

TEST(InterpBus, IncWritesOldValueThenNew) {
    setup(0x0200, {0xE6, 0x10});
    fake_mem[0x10] = 0x41;
    cpu_interp_step();
    // A read-modify-write first writes the unchanged $41 back, then the incremented $42.
    expect_bus({{0x0200, 'r', -1}, {0x0201, 'r', -1}, {0x0010, 'r', 0x41}, {0x0010, 'w', 0x41}, {0x0010, 'w', 0x42}});
}

TEST(InterpBus, JsrPushesLastByteAddressAndRtsReturnsPastIt) {
    setup(0x0400, {0x20, 0x00, 0x05});
    fake_mem[0x0500] = 0x60;  // RTS
    cpu_interp_step();
    // JSR pushes $0402, the address of its own last byte, high byte first at $01FD after a dummy
    // stack read there. The high operand byte is fetched only on the last cycle.
    expect_bus({{0x0400, 'r', -1}, {0x0401, 'r', -1}, {0x01FD, 'r', -1}, {0x01FD, 'w', 0x04}, {0x01FC, 'w', 0x02},
                {0x0402, 'r', -1}});
    EXPECT_EQ(cpu.pc, 0x0500);
    EXPECT_EQ(cpu.s, 0xFB);
    // Only the log and cycle count are cleared; memory, stack and CPU carry over, so the RTS pulls
    // what JSR pushed.
    fake_reset();
    cpu_interp_step();
    // The RTS reads the pulled address itself before continuing after it.
    expect_bus({{0x0500, 'r', -1}, {0x0501, 'r', -1}, {0x01FB, 'r', -1}, {0x01FC, 'r', 0x02}, {0x01FD, 'r', 0x04},
                {0x0402, 'r', -1}});
    // $0403 is the pulled $0402 plus one.
    EXPECT_EQ(cpu.pc, 0x0403);
    EXPECT_EQ(cpu.s, 0xFD);
}

// ---------------------------------------------------------------------------

struct imm_case {
    const char *name;
    uint8_t op, imm, a, x, c;
    uint8_t want_a, want_x, want_c, want_v, want_n, want_z;
    // V before the step, because SBX must leave it untouched while the ADC rows change it.
    uint8_t v_in;
};

// Worked rows: ane_ff_gives_x ends with A = $84 = X & imm, and A's $12 does not show.
// arr_c0_carry_in rotates $C0 & $FF right with carry in to give $E0, C from bit 6 (1) and V from
// bit 6 xor bit 5 (0). sbx_borrow computes (A & X) = $00 minus 1, giving X = $FF with C clear and
// V left at its input 1.
const imm_case imm_cases[] = {
    // name, op, imm, a, x, c -> a, x, c, v, n, z; v before
    {"ane_ff_gives_x", 0x8B, 0xFF, 0x12, 0x84, 0, 0x84, 0x84, 0, 0, 1, 0, 0},
    {"ane_masks_imm", 0x8B, 0x0F, 0xFF, 0xF0, 1, 0x00, 0xF0, 1, 0, 0, 1, 0},
    {"lxa_ignores_a", 0xAB, 0x5A, 0xFF, 0x00, 0, 0x5A, 0x5A, 0, 0, 0, 0, 0},
    {"arr_c0_carry_in", 0x6B, 0xFF, 0xC0, 0x00, 1, 0xE0, 0x00, 1, 0, 1, 0, 0},
    {"arr_40_no_carry", 0x6B, 0xFF, 0x40, 0x00, 0, 0x20, 0x00, 0, 1, 0, 0, 0},
    {"sbx_borrow", 0xCB, 0x01, 0xF0, 0x0F, 0, 0xF0, 0xFF, 0, 1, 1, 0, 1},
    {"sbx_no_borrow_keeps_v", 0xCB, 0x02, 0xFF, 0x0F, 0, 0xFF, 0x0D, 1, 0, 0, 0, 0},
    {"alr", 0x4B, 0x03, 0xFF, 0x00, 0, 0x01, 0x00, 1, 0, 0, 0, 0},
    {"anc_sets_c_from_n", 0x0B, 0x80, 0xFF, 0x00, 0, 0x80, 0x00, 1, 0, 1, 0, 0},
    {"anc_2b", 0x2B, 0x7F, 0xFF, 0x00, 1, 0x7F, 0x00, 0, 0, 0, 0, 0},
    {"usbc_like_sbc", 0xEB, 0x01, 0x00, 0x00, 1, 0xFF, 0x00, 0, 0, 1, 0, 0},
    {"adc_overflow", 0x69, 0x01, 0x7F, 0x00, 0, 0x80, 0x00, 0, 1, 1, 0, 0},
    {"sbc_borrow", 0xE9, 0x01, 0x00, 0x00, 1, 0xFF, 0x00, 0, 0, 1, 0, 0},
    {"adc_carry_out_zero", 0x69, 0x01, 0xFF, 0x00, 0, 0x00, 0x00, 1, 0, 0, 1, 0},
};

// Lets gtest print a failing case by its name rather than its bytes.
void PrintTo(const imm_case &c, std::ostream *os) { *os << c.name; }

class InterpImmediate : public ::testing::TestWithParam<imm_case> {};

TEST_P(InterpImmediate, Result) {
    const imm_case &c = GetParam();
    for (int d = 0; d < 2; d++) {  // no decimal mode: D changes nothing
        setup(0x0200, {c.op, c.imm});
        cpu.a = c.a;
        cpu.x = c.x;
        cpu.c = c.c;
        cpu.v = c.v_in;
        cpu.d = (uint8_t)d;
        cpu_interp_step();
        EXPECT_EQ(cpu.a, c.want_a) << "d=" << d;
        EXPECT_EQ(cpu.x, c.want_x) << "d=" << d;
        EXPECT_EQ(cpu.c, c.want_c) << "d=" << d;
        EXPECT_EQ(cpu.v, c.want_v) << "d=" << d;
        EXPECT_EQ(cpu.n, c.want_n) << "d=" << d;
        EXPECT_EQ(cpu.z, c.want_z) << "d=" << d;
        EXPECT_EQ(cpu.pc, 0x0202);
        // setup resets the log on each pass, so every immediate instruction must take exactly two
        // cycles, opcode and operand.
        EXPECT_EQ(fake_log_len, 2);
    }
}

// Each row name becomes a test name, so names must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InterpImmediate, ::testing::ValuesIn(imm_cases),
                         [](const ::testing::TestParamInfo<imm_case> &info) { return std::string(info.param.name); });

// From a zeroed state P reads $20: bit 5 is always set, and bit 4 is set only when the argument is
// true. Writing $FF reads back $EF and writing $30 reads back $20, so what was written to bits 4
// and 5 never shows. $CF sets the six real flags, each held as 0 or 1, hence the sum of 6.
TEST(CpuFlags, PackingKeepsBit5AndNoB) {
    cpu = cpu_state{};
    EXPECT_EQ(cpu_get_p(false), 0x20);
    EXPECT_EQ(cpu_get_p(true), 0x30);
    cpu_set_p(0xFF);
    EXPECT_EQ(cpu_get_p(false), 0xEF);
    cpu_set_p(0x30);
    EXPECT_EQ(cpu_get_p(false), 0x20);
    cpu_set_p(0xCF);
    EXPECT_EQ(cpu.n + cpu.v + cpu.d + cpu.i + cpu.z + cpu.c, 6);
}

// ---------------------------------------------------------------------------
// SHA, SHX, SHY, TAS.

struct sh_case {
    const char *name;
    std::initializer_list<uint8_t> program;
    uint8_t a, x, y, s;
    // stalls_before_fixup is the number of DMA cycles scripted just before the fix-up read.
    uint8_t stalls_before_fixup;
    uint16_t want_addr;
    uint8_t want_value;
    // s after the step; only the TAS row expects it to change.
    uint8_t want_s;
};

// Programs run at $0200; the fix-up read is cycle 3 (absolute,Y/X) or 4
// ((zp),Y with the pointer at $0040 = $7EF0).
const sh_case sh_cases[] = {
    {"sha_abs_y_no_cross", {0x9F, 0x10, 0x12}, 0x5A, 0x20, 0x01, 0xFD, 0, 0x1211, 0x10, 0xFD},
    {"sha_abs_y_cross", {0x9F, 0xF0, 0x7E}, 0x0F, 0x0F, 0x20, 0xFD, 0, 0x0F10, 0x0F, 0xFD},
    {"sha_abs_y_dma_before_fixup", {0x9F, 0x10, 0x12}, 0x5A, 0x20, 0x01, 0xFD, 2, 0x1211, 0x50, 0xFD},
    {"sha_izy_cross", {0x93, 0x40}, 0x0F, 0x0F, 0x20, 0xFD, 0, 0x0F10, 0x0F, 0xFD},
    {"shx_abs_y", {0x9E, 0x00, 0x12}, 0x00, 0xFF, 0x01, 0xFD, 0, 0x1201, 0x13, 0xFD},
    {"shx_cross_masks_high", {0x9E, 0xFF, 0x12}, 0x00, 0x05, 0x01, 0xFD, 0, 0x0100, 0x01, 0xFD},
    {"shy_abs_x", {0x9C, 0x00, 0x12}, 0x00, 0x01, 0xFF, 0xFD, 0, 0x1201, 0x13, 0xFD},
    {"shy_dma_before_fixup", {0x9C, 0x00, 0x12}, 0x00, 0x01, 0xFF, 0xFD, 1, 0x1201, 0xFF, 0xFD},
    {"tas_sets_s", {0x9B, 0x00, 0x12}, 0xFF, 0x00, 0x00, 0xFD, 0, 0x1200, 0xFF & 0xF5 & 0x13, 0x00},
};

void PrintTo(const sh_case &c, std::ostream *os) { *os << c.name; }

class InterpUnstableStore : public ::testing::TestWithParam<sh_case> {};

// Worked rows: sha_abs_y_cross adds $20 to $7EF0 and crosses to $7F10, but the write lands at
// $0F10, its high byte replaced by the stored $0F. shx_cross_masks_high crosses from $12FF and
// stores $01 (X $05 AND $13) at $0100. In the SHY rows one stall before the fix-up read turns the
// stored $13 into $FF, the whole of Y.
TEST_P(InterpUnstableStore, ValueAndAddress) {
    const sh_case &c = GetParam();
    setup(0x0200, c.program);
    fake_mem[0x40] = 0xF0;
    fake_mem[0x41] = 0x7E;
    cpu.a = c.a;
    cpu.x = c.x;
    cpu.y = c.y;
    cpu.s = c.s;
    const bool izy = *c.program.begin() == 0x93;
    // The stall slot is the fix-up read's cycle number: 3 for the absolute modes, 4 for (zp),Y,
    // which is recognised by its opcode $93.
    fake_stalls_at[izy ? 4 : 3] = c.stalls_before_fixup;
    cpu_interp_step();
    // The same count is asserted with stalls scripted, so stolen DMA cycles add no log entries;
    // the store is always the last cycle.
    ASSERT_EQ(fake_log_len, izy ? 6 : 5);
    const fake_cycle &w = fake_log[fake_log_len - 1];
    EXPECT_EQ(w.kind, HW_WRITE);
    EXPECT_EQ(w.addr, c.want_addr);
    EXPECT_EQ(w.value, c.want_value);
    EXPECT_EQ(cpu.s, c.want_s);
    EXPECT_EQ(cpu.pc, 0x0200 + c.program.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpUnstableStore, ::testing::ValuesIn(sh_cases),
                         [](const ::testing::TestParamInfo<sh_case> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The RAM read hook and the RTS observer.

struct hook_call {
    uint16_t pc, index;
    uint8_t value;
};
// Kept at file scope because the hook is a plain function with no context argument; each test
// clears it before use.
std::vector<hook_call> g_hook_calls;

// Returns the complement, so an instruction that used the hook's result shows $C3 where memory
// holds $3C.
uint8_t complement_hook(uint16_t pc, uint16_t index, uint8_t value) {
    g_hook_calls.push_back({pc, index, value});
    return (uint8_t)(value ^ 0xFF);
}

struct hook_case {
    const char *name;
    std::initializer_list<uint8_t> program;
    uint8_t y;
    bool want_call;
    uint16_t want_index;
    uint8_t want_a;  // a after the instruction (a starts at 0)
};

// Memory: $0010 = $3C, $0810 (mirror of $0010) = $3C, $2010 = $3C, the
// pointer at $0040 = $0800.
const hook_case hook_cases[] = {
    {"lda_zp_sees_hook", {0xA5, 0x10}, 0, true, 0x010, 0xC3},
    {"lda_abs_mirror_index", {0xAD, 0x10, 0x08}, 0, true, 0x010, 0xC3},
    {"lda_izy_into_mirror", {0xB1, 0x40}, 0x10, true, 0x010, 0xC3},
    {"lda_above_2000_unhooked", {0xAD, 0x10, 0x20}, 0, false, 0, 0x3C},
    {"ora_zp", {0x05, 0x10}, 0, true, 0x010, 0xC3},
    {"nop_zp_calls_hook", {0x04, 0x10}, 0, true, 0x010, 0x00},
    {"inc_zp_never_hooked", {0xE6, 0x10}, 0, false, 0, 0x00},
    {"sta_zp_never_hooked", {0x85, 0x10}, 0, false, 0, 0x00},
    {"lda_imm_never_hooked", {0xA9, 0x10}, 0, false, 0, 0x10},
    {"pla_never_hooked", {0x68}, 0, false, 0, 0x3C},
};

void PrintTo(const hook_case &c, std::ostream *os) { *os << c.name; }

class InterpRamHook : public ::testing::TestWithParam<hook_case> {};

// $01FE is the byte PLA pulls with s at $FD. The pointer $0800 plus Y $10 reaches $0810, which the
// rows expect reported as index $010. The policy is cleared right after the step so that no later
// test sees it.
TEST_P(InterpRamHook, CalledOnlyForDataReadsBelow2000) {
    const hook_case &c = GetParam();
    setup(0x0300, c.program);
    fake_mem[0x0010] = 0x3C;
    fake_mem[0x0810] = 0x3C;
    fake_mem[0x2010] = 0x3C;
    fake_mem[0x01FE] = 0x3C;
    fake_mem[0x0040] = 0x00;
    fake_mem[0x0041] = 0x08;
    cpu.y = c.y;
    g_hook_calls.clear();
    cyc_cpu_ram_read_policy = complement_hook;
    cpu_interp_step();
    cyc_cpu_ram_read_policy = nullptr;
    EXPECT_EQ(cpu.a, c.want_a);
    if (c.want_call) {
        ASSERT_EQ(g_hook_calls.size(), 1u);
        EXPECT_EQ(g_hook_calls[0].pc, 0x0300);
        EXPECT_EQ(g_hook_calls[0].index, c.want_index);
        EXPECT_EQ(g_hook_calls[0].value, 0x3C);
    } else {
        EXPECT_TRUE(g_hook_calls.empty());
    }
    // The bus saw the true byte in every case.
    for (int k = 0; k < fake_log_len; k++)
        if (fake_log[k].addr == 0x0010 && fake_log[k].kind == HW_READ) {
            EXPECT_EQ(fake_log[k].value, 0x3C);
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpRamHook, ::testing::ValuesIn(hook_cases),
                         [](const ::testing::TestParamInfo<hook_case> &info) { return std::string(info.param.name); });

TEST(InterpRamHook, IncIncrementsTrueValue) {
    setup(0x0300, {0xE6, 0x10});
    fake_mem[0x10] = 0x3C;
    cyc_cpu_ram_read_policy = complement_hook;
    cpu_interp_step();
    cyc_cpu_ram_read_policy = nullptr;
    // $3D is the true $3C plus one; going through the complement would have given $C4.
    EXPECT_EQ(fake_mem[0x10], 0x3D);
}

int g_observer_calls;
uint16_t g_observer_pc;
// Records how often the observer ran and pc at that moment, so the test can tell it ran after pc
// was set.
void observer() {
    g_observer_calls++;
    g_observer_pc = cpu.pc;
}

TEST(InterpRtsObserver, CalledOncePerRtsAfterPcIsSet) {
    // JSR $0500; the routine is RTS; then RTI and JMP must not call it.
    setup(0x0400, {0x20, 0x00, 0x05, 0x4C, 0x00, 0x06});
    fake_mem[0x0500] = 0x60;
    fake_mem[0x0600] = 0x40;
    g_observer_calls = 0;
    cyc_cpu_rts_observer = observer;
    cpu_interp_step();  // JSR
    EXPECT_EQ(g_observer_calls, 0);
    cpu_interp_step();  // RTS
    EXPECT_EQ(g_observer_calls, 1);
    EXPECT_EQ(g_observer_pc, 0x0403);
    // The JMP goes to $0600, where the RTI waits.
    cpu_interp_step();  // JMP
    fake_mem[0x01FB] = 0x20;  // RTI frame: P, then $0700
    fake_mem[0x01FC] = 0x00;
    fake_mem[0x01FD] = 0x07;
    // RTI pulls from $01FB upward, so s must sit one below that.
    cpu.s = 0xFA;
    cpu_interp_step();  // RTI
    EXPECT_EQ(cpu.pc, 0x0700);
    cyc_cpu_rts_observer = nullptr;
    EXPECT_EQ(g_observer_calls, 1);
}

TEST(InterpTrace, InstructionTracedWithBits4And5Clear) {
    setup(0x0300, {0xEA});
    cpu.a = 1;
    cpu.x = 2;
    cpu.y = 3;
    cpu.n = 1;
    cpu.c = 1;
    cyc_trace_enabled = 0;
    // The first step runs the NOP untraced. The memory after the one-byte program is zero, so the
    // second step runs the zero byte at $0301.
    cpu_interp_step();
    EXPECT_EQ(fake_trace_calls, 0);
    cyc_trace_enabled = 1;
    cpu_interp_step();
    cyc_trace_enabled = 0;
    ASSERT_EQ(fake_trace_calls, 1);
    // The call carries the pc of the instruction about to run and s still at $FD, so it happens
    // before that instruction's stack use. P is $81, N and C only, without the bit 5 that
    // cpu_get_p always sets.
    const uint16_t want[6] = {0x0301, 1, 2, 3, 0xFD, 0x81};
    for (int k = 0; k < 6; k++) EXPECT_EQ(fake_trace_args[k], want[k]) << k;
}

}  // namespace
