// Interrupt timing of the 6502 core and interpreter on the scripted fake
// bus: where IRQ and NMI are polled, CLI/SEI/PLP/RTI latency, branch polls,
// NMI hijacking of IRQ and BRK, and the JAM state.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <ostream>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/interp.h"
#include "tests/core/cpu_fake_bus.h"

namespace {

constexpr uint16_t IRQ_HANDLER = 0x8000;
constexpr uint16_t NMI_HANDLER = 0x9000;
constexpr uint16_t RESET_HANDLER = 0xA000;

// A machine with NOPs everywhere a handler might run, the three vectors set
// and the CPU at pc with s = $FD.
void setup(uint16_t pc, uint8_t i_flag, std::initializer_list<uint8_t> program) {
    fake_reset();
    std::memset(fake_mem, 0xEA, sizeof fake_mem);
    std::memset(fake_mem + 0x100, 0, 0x100);
    fake_mem[0xFFFA] = NMI_HANDLER & 0xFF;
    fake_mem[0xFFFB] = NMI_HANDLER >> 8;
    fake_mem[0xFFFC] = RESET_HANDLER & 0xFF;
    fake_mem[0xFFFD] = RESET_HANDLER >> 8;
    fake_mem[0xFFFE] = IRQ_HANDLER & 0xFF;
    fake_mem[0xFFFF] = IRQ_HANDLER >> 8;
    uint16_t a = pc;
    for (uint8_t b : program) fake_mem[a++] = b;
    cpu = cpu_state{};
    cpu.pc = pc;
    cpu.s = 0xFD;
    cpu.i = i_flag;
}

// Cycle number of the first read of the given vector, or -1.
int vector_read_at(uint16_t vector) {
    for (int k = 0; k < fake_log_len; k++)
        if (fake_log[k].kind == HW_READ && fake_log[k].addr == vector) return k;
    return -1;
}

// The return address and P pushed by the first interrupt sequence: the
// three writes before the vector read.
struct pushed {
    uint16_t ret;
    uint8_t p;
};
pushed pushed_before(int vector_cycle) {
    const fake_cycle *w = &fake_log[vector_cycle - 3];
    return {(uint16_t)(w[0].value << 8 | w[1].value), w[2].value};
}

void steps(int n) {
    for (int k = 0; k < n; k++) {
        if (cpu.jammed) cpu_jam_cycle();
        else cpu_interp_step();
    }
}

// ---------------------------------------------------------------------------
// IRQ polls: one table of programs, IRQ line changes and where the IRQ is
// taken. The level given for cycle k is what the poll of cycle k sees.

struct irq_case {
    const char *name;
    uint16_t pc;
    uint8_t i_flag;
    uint8_t stack_p;  // byte at $01FE for PLP/RTI
    std::initializer_list<uint8_t> program;
    int irq_on, irq_off;  // cycle numbers, -1 for none
    int want_fetch;       // cycle of the opcode fetch that starts the sequence
    uint16_t want_ret;    // pushed return address
    uint8_t want_pushed_i;
};

const irq_case irq_cases[] = {
    // NOP: fetch, then the polled dummy read.
    {"nop_poll_on_last_cycle", 0x0200, 0, 0, {0xEA, 0xEA, 0xEA}, 3, -1, 4, 0x0202, 0},
    {"nop_raised_during_fetch", 0x0200, 0, 0, {0xEA, 0xEA, 0xEA}, 4, -1, 6, 0x0203, 0},
    {"nop_first_cycle", 0x0200, 0, 0, {0xEA, 0xEA, 0xEA}, 1, -1, 2, 0x0201, 0},
    // CLI changes I after its own poll: one more instruction runs first.
    {"cli_delays_one_instruction", 0x0200, 1, 0, {0x58, 0xEA, 0xEA}, 0, -1, 4, 0x0202, 0},
    // SEI polls with the old I: the IRQ is taken after it, with I pushed set.
    {"sei_still_takes_irq", 0x0200, 0, 0, {0x78, 0xEA, 0xEA}, 1, -1, 2, 0x0201, 1},
    {"sei_masks_later_irq", 0x0200, 0, 0, {0x78, 0xEA, 0xEA}, 2, -1, -1, 0, 0},
    // PLP acts like CLI and SEI: its last poll uses the old I.
    {"plp_clear_delays", 0x0200, 1, 0x20, {0x28, 0xEA, 0xEA}, 0, -1, 6, 0x0202, 0},
    {"plp_set_still_takes_irq", 0x0200, 0, 0x24, {0x28, 0xEA, 0xEA}, 0, -1, 4, 0x0201, 1},
    // RTI restores P before its last cycle: the new I governs that poll.
    // The stack holds P = $20 and the return address $0300.
    {"rti_clear_takes_irq_at_once", 0x0200, 1, 0x20, {0x40}, 0, -1, 6, 0x0300, 0},
    // Taken branch in the page: polled on the operand cycle only.
    {"branch_taken_poll_operand", 0x0200, 0, 0, {0xD0, 0x00, 0xEA, 0xEA}, 1, -1, 3, 0x0202, 0},
    {"branch_taken_last_cycle_unpolled", 0x0200, 0, 0, {0xD0, 0x00, 0xEA, 0xEA}, 2, -1, 5, 0x0203, 0},
    // Page-crossing branch: raise-only poll on the fix-up read.
    {"branch_cross_raise_on_fixup", 0x02F0, 0, 0, {0xD0, 0x10}, 3, -1, 4, 0x0302, 0},
    {"branch_cross_dummy_cycle", 0x02F0, 0, 0, {0xD0, 0x10}, 2, -1, 4, 0x0302, 0},
    // Seen on the operand cycle, gone by the fix-up read: raise-only keeps it.
    {"branch_cross_keeps_pending", 0x02F0, 0, 0, {0xD0, 0x10}, 1, 3, 4, 0x0302, 0},
    // A full poll follows the line: a pulse that ends before the poll of
    // an instruction's last cycle is lost.
    {"full_poll_drops_short_pulse", 0x0200, 0, 0, {0xAD, 0x00, 0x03, 0xEA}, 1, 3, -1, 0, 0},
    // Not-taken branch polls on its only data cycle.
    {"branch_not_taken", 0x0200, 0, 0, {0xF0, 0x10, 0xEA}, 1, -1, 2, 0x0202, 0},
};

void PrintTo(const irq_case &c, std::ostream *os) { *os << c.name; }

class IrqTiming : public ::testing::TestWithParam<irq_case> {};

TEST_P(IrqTiming, TakenAtTheRightBoundary) {
    const irq_case &c = GetParam();
    setup(c.pc, c.i_flag, c.program);
    if (c.program.size() == 1 && *c.program.begin() == 0x40) {
        // RTI frame: P, then the return address $0300.
        cpu.s = 0xFC;
        fake_mem[0x1FD] = c.stack_p;
        fake_mem[0x1FE] = 0x00;
        fake_mem[0x1FF] = 0x03;
    } else {
        cpu.s = 0xFD;
        fake_mem[0x1FE] = c.stack_p;
    }
    if (c.irq_on >= 0) fake_irq_at[c.irq_on] = 1;
    if (c.irq_off >= 0) fake_irq_at[c.irq_off] = 0;
    steps(6);

    int v = vector_read_at(0xFFFE);
    if (c.want_fetch < 0) {
        EXPECT_EQ(v, -1) << "IRQ taken, but it should not be";
        return;
    }
    ASSERT_GE(v, 0) << "IRQ not taken";
    // Fetch, dropped read at pc, three pushes, then the vector.
    EXPECT_EQ(v - 5, c.want_fetch);
    EXPECT_EQ(fake_log[c.want_fetch].addr, c.want_ret);
    EXPECT_EQ(fake_log[c.want_fetch + 1].addr, c.want_ret) << "the fetched opcode is read again";
    pushed p = pushed_before(v);
    EXPECT_EQ(p.ret, c.want_ret);
    EXPECT_EQ((p.p >> 2) & 1, c.want_pushed_i);
    EXPECT_EQ(p.p & 0x30, 0x20) << "hardware interrupts push B clear";
}

INSTANTIATE_TEST_SUITE_P(Cases, IrqTiming, ::testing::ValuesIn(irq_cases),
                         [](const ::testing::TestParamInfo<irq_case> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// NMI: hijacking and timing against IRQ and BRK sequences.

struct nmi_case {
    const char *name;
    bool brk;      // run BRK at $0200 instead of an IRQ on NOPs
    int nmi_on;    // cycle at which the NMI input rises
    uint16_t want_vector;
    uint8_t want_b;             // B bit of the pushed P
    bool nmi_after_first_handler_instruction;
};

// IRQ case: the line is high from cycle 0, the NOP at $0200 polls it on
// cycle 1, and the sequence runs on cycles 2-8 (push of P on cycle 6).
// BRK case: BRK's cycles are 0-6, the push of P on cycle 4.
const nmi_case nmi_cases[] = {
    {"irq_hijacked_early", false, 3, 0xFFFA, 0, false},
    {"irq_hijacked_at_p_push", false, 6, 0xFFFA, 0, false},
    {"irq_not_hijacked_after_p_push", false, 7, 0xFFFE, 0, true},
    {"brk_hijacked", true, 2, 0xFFFA, 1, false},
    {"brk_hijacked_at_p_push", true, 4, 0xFFFA, 1, false},
    {"brk_not_hijacked_after_p_push", true, 5, 0xFFFE, 1, true},
};

void PrintTo(const nmi_case &c, std::ostream *os) { *os << c.name; }

class NmiHijack : public ::testing::TestWithParam<nmi_case> {};

TEST_P(NmiHijack, VectorAndPushedFlags) {
    const nmi_case &c = GetParam();
    if (c.brk) {
        setup(0x0200, 0, {0x00, 0xEA});
    } else {
        setup(0x0200, 0, {0xEA, 0xEA});
        fake_irq_at[0] = 1;
        fake_irq_at[9] = 0;  // the handler acknowledges
    }
    fake_nmi_at[c.nmi_on] = 1;
    steps(c.brk ? 1 : 2);

    const int v = vector_read_at(c.want_vector);
    ASSERT_GE(v, 0);
    pushed p = pushed_before(v);
    EXPECT_EQ(p.ret, c.brk ? 0x0202 : 0x0201);
    EXPECT_EQ((p.p >> 4) & 1, c.want_b);
    EXPECT_EQ(cpu.pc, c.want_vector == 0xFFFA ? NMI_HANDLER : IRQ_HANDLER);
    EXPECT_EQ(cpu.i, 1);
    EXPECT_EQ(cpu.nmi_pending, 0);
    EXPECT_EQ(cpu.irq_pending, 0);

    if (c.nmi_after_first_handler_instruction) {
        // The edge waits in nmi_edge; the handler's first instruction runs,
        // then the NMI sequence pushes the address of the second.
        EXPECT_EQ(cpu.nmi_edge, 1);
        steps(2);
        EXPECT_EQ(cpu.pc, NMI_HANDLER);
        const int nv = vector_read_at(0xFFFA);
        ASSERT_GT(nv, v);
        EXPECT_EQ(pushed_before(nv).ret, IRQ_HANDLER + 1);
    } else {
        EXPECT_EQ(cpu.nmi_edge, 0);
        EXPECT_EQ(vector_read_at(0xFFFE), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NmiHijack, ::testing::ValuesIn(nmi_cases),
                         [](const ::testing::TestParamInfo<nmi_case> &info) { return std::string(info.param.name); });

TEST(Nmi, EdgeNotLevelAndTakenOnce) {
    setup(0x0200, 1, {0xEA, 0xEA, 0xEA, 0xEA});
    fake_nmi_at[1] = 1;  // stays high: one edge only
    steps(4);
    EXPECT_EQ(cpu.pc, NMI_HANDLER + 2);
    int first = vector_read_at(0xFFFA);
    ASSERT_GE(first, 0);
    for (int k = first + 1; k < fake_log_len; k++) EXPECT_NE(fake_log[k].addr, 0xFFFA);
    // I set does not mask NMI; it is taken right after the NOP that saw it.
    EXPECT_EQ(first, 2 + 5);
}

TEST(Nmi, RisingEdgeDuringIgnoredHighLevelNeedsLowFirst) {
    cpu = cpu_state{};
    cpu_nmi_input(true);
    EXPECT_EQ(cpu.nmi_edge, 1);
    cpu.nmi_edge = 0;
    cpu_nmi_input(true);
    EXPECT_EQ(cpu.nmi_edge, 0) << "a held level is no new edge";
    cpu_nmi_input(false);
    cpu_nmi_input(true);
    EXPECT_EQ(cpu.nmi_edge, 1);
    EXPECT_EQ(cpu.nmi_line, 1);
}

// ---------------------------------------------------------------------------
// JAM.

TEST(Jam, HaltsReadsFffFAndIgnoresInterrupts) {
    setup(0x0200, 0, {0x02});
    fake_irq_at[3] = 1;
    fake_nmi_at[4] = 1;
    cpu_interp_step();
    ASSERT_EQ(fake_log_len, 5);
    const uint16_t want[] = {0x0200, 0x0201, 0xFFFF, 0xFFFE, 0xFFFE};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(fake_log[k].addr, want[k]) << "cycle " << k;
        EXPECT_NE(fake_log[k].kind, HW_WRITE);
    }
    EXPECT_EQ(cpu.jammed, 1);
    EXPECT_EQ(cpu.pc, 0x0200);
    steps(20);
    EXPECT_EQ(fake_log_len, 25);
    for (int k = 5; k < 25; k++) {
        EXPECT_EQ(fake_log[k].addr, 0xFFFF);
        EXPECT_EQ(fake_log[k].kind, HW_READ);
        EXPECT_EQ(fake_log[k].last, 0);
    }
    EXPECT_EQ(cpu.pc, 0x0200);
    EXPECT_EQ(cpu.jammed, 1);
}

TEST(Jam, PendingNmiAtFetchRunsInsteadOfJam) {
    setup(0x0200, 0, {0xEA, 0x02});
    fake_nmi_at[1] = 1;
    steps(2);
    EXPECT_EQ(cpu.jammed, 0);
    EXPECT_EQ(cpu.pc, NMI_HANDLER);
    int v = vector_read_at(0xFFFA);
    ASSERT_GE(v, 0);
    EXPECT_EQ(pushed_before(v).ret, 0x0201);
}

// ---------------------------------------------------------------------------
// Power-on and BRK.

TEST(PowerOn, SequenceIsSevenCyclesToResetVector) {
    setup(0x0000, 0, {});
    fake_mem[0x0000] = 0x55;
    cpu_power_on();
    EXPECT_EQ(cpu.reset_pending, 1);
    EXPECT_EQ(cpu.power_on_pending, 1);
    EXPECT_EQ(cpu.s, 0);
    cpu_power_on_sequence();
    struct {
        uint16_t addr;
        uint8_t kind;
    } const want[] = {{0x0000, HW_IDLE}, {0x0000, HW_READ}, {0x0100, HW_READ}, {0x01FF, HW_READ},
                      {0x01FE, HW_READ}, {0xFFFC, HW_READ}, {0xFFFD, HW_READ}};
    ASSERT_EQ(fake_log_len, 7);
    for (int k = 0; k < 7; k++) {
        if (want[k].kind != HW_IDLE) {
            EXPECT_EQ(fake_log[k].addr, want[k].addr) << "cycle " << k;
        }
        EXPECT_EQ(fake_log[k].kind, want[k].kind) << "cycle " << k;
        EXPECT_EQ(fake_log[k].last, k == 6 ? 1 : 0) << "cycle " << k;
    }
    EXPECT_EQ(cpu.pc, RESET_HANDLER);
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(cpu.i, 1);
    EXPECT_EQ(cpu.a | cpu.x | cpu.y | cpu.c | cpu.z | cpu.d | cpu.v | cpu.n, 0);
    EXPECT_EQ(cpu.reset_pending | cpu.power_on_pending | cpu.nmi_pending | cpu.irq_pending, 0);
    for (int k = 0xF0; k < 0x200; k++) EXPECT_EQ(fake_mem[k], k < 0x100 ? 0xEA : 0) << "reset writes nothing";
}

TEST(PowerOn, ZeroesEveryField) {
    std::memset(&cpu, 0xFF, sizeof cpu);
    cpu_power_on();
    cpu_state want{};
    want.reset_pending = 1;
    want.power_on_pending = 1;
    EXPECT_EQ(std::memcmp(&cpu, &want, sizeof cpu), 0);
}

TEST(Brk, PushesReturnPlusTwoAndPWithB) {
    setup(0x1234, 0, {0x00, 0xEA});
    cpu.c = 1;
    cpu.n = 1;
    cpu_interp_step();
    ASSERT_EQ(fake_log_len, 7);
    EXPECT_EQ(fake_log[1].addr, 0x1235);
    EXPECT_EQ(fake_mem[0x01FD], 0x12);
    EXPECT_EQ(fake_mem[0x01FC], 0x36);
    EXPECT_EQ(fake_mem[0x01FB], 0x80 | 0x30 | 0x01);
    EXPECT_EQ(cpu.s, 0xFA);
    EXPECT_EQ(cpu.pc, IRQ_HANDLER);
    EXPECT_EQ(cpu.i, 1);
    EXPECT_EQ(fake_log[6].last, 1);
    for (int k = 0; k < 6; k++) EXPECT_EQ(fake_log[k].last, 0);
}

TEST(Brk, PendingIrqAtFetchReplacesBrk) {
    setup(0x0200, 0, {0xEA, 0x00});
    fake_irq_at[1] = 1;
    steps(2);
    int v = vector_read_at(0xFFFE);
    ASSERT_EQ(v, 2 + 5);
    pushed p = pushed_before(v);
    EXPECT_EQ(p.ret, 0x0201) << "the BRK's own address, not +2";
    EXPECT_EQ(p.p & 0x10, 0);
}

}  // namespace
