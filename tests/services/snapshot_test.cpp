// Snapshots, isolated scopes and committed calls on the whole machine: the
// outcomes of a call and their reports, the rules of scopes, the committed
// call's table, the per-frame summary, snapshots across cartridges, and an
// isolated call at scanline 8 of every frame that leaves every frame as it
// would have been.
#include "runtime/services/snapshot.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/core/apu.h"
#include "runtime/services/mod.h"
#include "tests/services/services_machine.h"

namespace {

// Places code at addr through the mod interface.
void place(uint16_t addr, const std::vector<uint8_t> &code) {
    for (size_t i = 0; i < code.size(); i++) ASSERT_TRUE(cyc_mod_poke(uint16_t(addr + i), code[i]));
}

std::string call_failure(uint16_t addr, const char *reason, uint64_t cycles, uint16_t pc) {
    char text[160];
    std::snprintf(text, sizeof text, "[cyc mod] isolated call to $%04X did not return (%s after %" PRIu64
                  " cycles, pc $%04X)\n", addr, reason, cycles, pc);
    return text;
}

class Isolated : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cyc_test_boot(services_test_image(), 0, 3));
        cyc_mod_set_call_budget(2000000);
    }
    void TearDown() override {
        cyc_mod_isolate_end();
        cyc_mod_set_call_budget(2000000);
    }
};

TEST_F(Isolated, OutcomesOfACall) {
    const struct row {
        const char *name;
        uint16_t addr;
        std::vector<uint8_t> code;
        int outcome;  // 0 returned, else the ring's reason code
        const char *reason;
        uint64_t cycles;
        uint16_t pc;  // where the CPU stopped
    } rows[] = {
        {"RTS alone", 0x0300, {0x60}, 0, nullptr, 6, 0x5FFF},
        // Cycle 2,000,001 is the last of a JMP: the run stops after it.
        {"endless loop", 0x0310, {0x4C, 0x10, 0x03}, 1, "budget", 2000001, 0x0310},
        // PLA, PLA, RTS: the RTS pulls $01FE and $01FF, above the entry S.
        {"pulls past its entry", 0x0320, {0x68, 0x68, 0x60}, 2, "stack", 14, 0x1235},
        {"JAM", 0x0330, {0x02}, 3, "jam", 5, 0x0330},
    };
    ASSERT_TRUE(cyc_mod_poke(0x01FE, 0x34));
    ASSERT_TRUE(cyc_mod_poke(0x01FF, 0x12));
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        place(r.addr, r.code);
        ASSERT_TRUE(cyc_mod_isolate_begin());
        cyc_mod_stats_record before{}, after{};
        cyc_mod_stats(&before);
        cyc_mod_cpu_regs regs{0x11, 0x22, 0x33, 0xFD, 0x00, 0};
        const uint64_t fails = cyc_ring_kind_total(CYC_RING_MOD_FAIL);
        testing::internal::CaptureStderr();
        const bool ok = cyc_mod_call(r.addr, &regs);
        // The same failure again is reported in the ring, not on stderr.
        cyc_mod_cpu_regs again = {0x11, 0x22, 0x33, 0xFD, 0x00, 0};
        if (!ok) {
            cyc_mod_call(r.addr, &again);
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        cyc_mod_stats(&after);
        const uint64_t cycles = (after.cycles - before.cycles) / (ok ? 1 : 2);
        EXPECT_EQ(ok, r.outcome == 0);
        EXPECT_EQ(after.calls - before.calls, ok ? 1u : 2u);
        EXPECT_EQ(after.failures - before.failures, ok ? 0u : 2u);
        EXPECT_EQ(cycles, r.cycles);
        EXPECT_EQ(regs.pc, r.pc);
        EXPECT_EQ(regs.p & 0x30, 0x20);
        if (ok) {
            EXPECT_EQ(regs.s, 0xFD);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(printed, call_failure(r.addr, r.reason, cycles, r.pc));
            EXPECT_EQ(cyc_ring_kind_total(CYC_RING_MOD_FAIL), fails + 2);
            cyc_ring_event e{};
            ASSERT_TRUE(cyc_ring_get(cyc_ring_total() - 1, &e));
            EXPECT_EQ(e.kind, CYC_RING_MOD_FAIL);
            EXPECT_EQ(e.a, r.addr);
            EXPECT_EQ(e.b, uint32_t(r.outcome));
            EXPECT_EQ(e.extra, cycles);
        }
        cyc_mod_isolate_end();
    }
}

TEST_F(Isolated, ScopeRules) {
    place(0x0300, {0xE6, 0x40, 0x60});  // INC $40; RTS
    place(0x0310, {0xA5, 0x40, 0x60});  // LDA $40; RTS
    cpu.nmi_pending = 1;
    cpu.irq_pending = 1;
    cyc_trace_enabled = 1;
    const uint64_t before = services_machine_hash();
    const uint8_t ram40 = cyc_cpu_ram()[0x40];

    // A call outside a scope changes nothing, the record included.
    cyc_mod_cpu_regs regs{1, 2, 3, 0xF0, 0x24, 0x1234};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_mod_call(0x0300, &regs));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cyc mod] cyc_mod_call($0300) outside cyc_mod_isolate_begin/end\n");
    EXPECT_EQ(regs.pc, 0x1234);
    cyc_mod_isolate_end();
    EXPECT_EQ(services_machine_hash(), before);

    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_TRUE(cyc_mod_isolated());
    // No interrupt, no trace and no ring events inside.
    EXPECT_EQ(cpu.nmi_pending, 0);
    EXPECT_EQ(cpu.irq_pending, 0);
    EXPECT_EQ(cyc_trace_enabled, 0);
    const uint64_t pushes = cyc_ring_kind_total(CYC_RING_VIDEO);
    cyc_ring_push(CYC_RING_VIDEO, 1, 2);
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_VIDEO), pushes);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_mod_isolate_begin());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[cyc mod] isolated scopes do not nest\n");
    EXPECT_TRUE(cyc_mod_isolated());

    // Calls in one scope see each other's effects.
    regs = cyc_mod_cpu_regs{0, 0, 0, 0xFD, 0, 0};
    ASSERT_TRUE(cyc_mod_call(0x0300, &regs));
    ASSERT_TRUE(cyc_mod_call(0x0310, &regs));
    EXPECT_EQ(regs.a, uint8_t(ram40 + 1));
    EXPECT_EQ(cyc_mod_peek(0x40), uint8_t(ram40 + 1));

    cyc_mod_isolate_end();
    EXPECT_FALSE(cyc_mod_isolated());
    EXPECT_EQ(cyc_mod_peek(0x40), ram40);
    EXPECT_EQ(cpu.nmi_pending, 1);
    EXPECT_EQ(cpu.irq_pending, 1);
    EXPECT_EQ(cyc_trace_enabled, 1);
    cyc_ring_push(CYC_RING_VIDEO, 1, 2);
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_VIDEO), pushes + 1);
    EXPECT_EQ(services_machine_hash(), before);
    cyc_trace_enabled = 0;
}

TEST_F(Isolated, BudgetOfZeroIsOne) {
    place(0x0300, {0xEA, 0x60});  // NOP; RTS
    cyc_mod_set_call_budget(0);
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_cpu_regs regs{0, 0, 0, 0xFD, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_mod_call(0x0300, &regs));
    // The second cycle is past the budget: the NOP ends, the RTS never runs.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), call_failure(0x0300, "budget", 2, 0x0301));
}

// Records the code-write callback's calls.
std::vector<std::pair<uint32_t, uint8_t>> code_writes;
void record_code_write(uint32_t index, uint8_t value) {
    code_writes.push_back({index, value});
    EXPECT_NE(cyc_cpu_ram()[index], value) << "the callback comes before the store";
}

TEST_F(Isolated, CommittedCalls) {
    const struct row {
        const char *name;
        std::vector<uint8_t> code;
        bool kept;
        const char *message;
    } rows[] = {
        // LDA #$11; STA $10; LDA #$22; STA $6000; LDX #$33; LDY #$44; SEC;
        // SED; LDA #$55; RTS
        {"RAM and work RAM",
         {0xA9, 0x11, 0x85, 0x10, 0xA9, 0x22, 0x8D, 0x00, 0x60, 0xA2, 0x33, 0xA0, 0x44, 0x38, 0xF8, 0xA9, 0x55, 0x60},
         true, ""},
        // LDA #$20; STA $2006; RTS
        {"picture register", {0xA9, 0x20, 0x8D, 0x06, 0x20, 0x60}, false,
         "[cyc mod] committed call to $0500 stored to 1 device register(s); not committed\n"},
        // STA $8000; STA $4015; RTS
        {"board and audio registers", {0x8D, 0x00, 0x80, 0x8D, 0x15, 0x40, 0x60}, false,
         "[cyc mod] committed call to $0500 stored to 2 device register(s); not committed\n"},
        {"no return", {0x4C, 0x00, 0x05}, false,
         "[cyc mod] isolated call to $0500 did not return (budget after 2001 cycles, pc $0500)\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(cyc_test_boot(services_test_image(), 0, 3));
        hw_code_watch[0x10] = 1;
        hw_code_write = record_code_write;
        cyc_mod_set_call_budget(2000);
        place(0x0500, r.code);
        ASSERT_TRUE(cyc_mod_poke(0x10, 0x99));
        ASSERT_TRUE(cyc_mod_poke(0x6000, 0x98));
        cyc_cpu_ram()[0x1FC] = cyc_cpu_ram()[0x1FD] = 0;
        code_writes.clear();
        const cpu_state cpu_before = cpu;
        const ppu_state ppu_before = ppu;
        const apu_state apu_before = apu;
        std::vector<uint8_t> ram_before(cyc_cpu_ram(), cyc_cpu_ram() + 2048);
        std::vector<uint8_t> wram_before(hw_cart.wram, hw_cart.wram + hw_cart.wram_size);
        const uint64_t hash_before = services_machine_hash();

        cyc_mod_cpu_regs regs{1, 2, 3, 0xFD, 0x00, 0x4321};
        testing::internal::CaptureStderr();
        const bool ok = cyc_mod_call_commit(0x0500, &regs);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message);
        EXPECT_EQ(ok, r.kept);
        EXPECT_FALSE(cyc_mod_isolated());
        if (!r.kept) {
            EXPECT_EQ(regs.pc, 0x4321);
            EXPECT_EQ(regs.a, 1);
            EXPECT_EQ(services_machine_hash(), hash_before);
            EXPECT_TRUE(code_writes.empty());
            continue;
        }
        // Exactly the changed bytes: $10, $6000 and the two sentinel bytes.
        std::vector<uint8_t> ram_expected = ram_before;
        ram_expected[0x10] = 0x11;
        ram_expected[0x1FD] = 0x5F;
        ram_expected[0x1FC] = 0xFE;
        EXPECT_EQ(std::vector<uint8_t>(cyc_cpu_ram(), cyc_cpu_ram() + 2048), ram_expected);
        std::vector<uint8_t> wram_expected = wram_before;
        wram_expected[0] = 0x22;
        EXPECT_EQ(std::vector<uint8_t>(hw_cart.wram, hw_cart.wram + hw_cart.wram_size), wram_expected);
        // The store during the call, and the commit after the restore.
        EXPECT_EQ(code_writes, (std::vector<std::pair<uint32_t, uint8_t>>{{0x10, 0x11}, {0x10, 0x11}}));
        EXPECT_EQ(cpu.a, 0x55);
        EXPECT_EQ(cpu.x, 0x33);
        EXPECT_EQ(cpu.y, 0x44);
        EXPECT_EQ(cpu.c, 1);
        EXPECT_EQ(cpu.d, 1);
        EXPECT_EQ(cpu.s, cpu_before.s);
        EXPECT_EQ(cpu.pc, cpu_before.pc);
        EXPECT_EQ(cpu.nmi_pending, cpu_before.nmi_pending);
        EXPECT_EQ(std::memcmp(&ppu, &ppu_before, sizeof ppu), 0);
        EXPECT_EQ(std::memcmp(&apu, &apu_before, sizeof apu), 0);
        EXPECT_EQ(regs.a, 0x55);
        EXPECT_EQ(regs.pc, 0x5FFF);
        EXPECT_EQ(regs.s, 0xFD);
        EXPECT_EQ(regs.p, 0x29);  // bit 5, D and C
    }
    hw_code_watch[0x10] = 0;
    hw_code_write = no_code_write;

    place(0x0300, {0x60});
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_cpu_regs regs{0, 0, 0, 0xFD, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_mod_call_commit(0x0300, &regs));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cyc mod] cyc_mod_call_commit($0300) inside an isolated scope\n");
    EXPECT_TRUE(cyc_mod_isolated());
}

// An iNES image of `banks` 32 KB PRG banks, each an endless loop at $8000
// holding $A0 + its number at $9000, and 32 KB of CHR ROM.
std::vector<uint8_t> banked_image(uint8_t mapper, int banks) {
    std::vector<uint8_t> img(16 + banks * 0x8000 + 0x8000, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(banks * 2), 4, uint8_t(mapper << 4), uint8_t(mapper & 0xF0)};
    std::copy(header, header + 16, img.begin());
    for (int b = 0; b < banks; b++) {
        uint8_t *prg = img.data() + 16 + b * 0x8000;
        prg[0] = 0x4C;  // JMP $8000
        prg[1] = 0x00;
        prg[2] = 0x80;
        prg[0x1000] = uint8_t(0xA0 + b);
        for (int v = 0x7FFA; v < 0x8000; v += 2) prg[v + 1] = 0x80;
    }
    return img;
}

TEST_F(Isolated, CommittedCallsCountBoardRegistersInTheWorkRamWindow) {
    // STA $6000; LDA $9000; STA $20; RTS, with A = $10: on these boards the
    // store switches banks (PRG on 86 and 140, CHR on the others).
    const std::vector<uint8_t> routine = {0x8D, 0x00, 0x60, 0xAD, 0x00, 0x90, 0x85, 0x20, 0x60};
    const struct row {
        uint8_t mapper;
        int banks;
    } rows[] = {{86, 4}, {87, 1}, {101, 1}, {140, 4}, {184, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "board " << int(r.mapper));
        ASSERT_TRUE(cyc_test_boot(banked_image(r.mapper, r.banks), 0, 1));
        place(0x0300, routine);
        ASSERT_TRUE(cyc_mod_poke(0x20, 0x55));
        const uint64_t before = services_machine_hash();
        cyc_mod_cpu_regs regs{0x10, 0, 0, 0xFD, 0, 0x4321};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cyc_mod_call_commit(0x0300, &regs));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[cyc mod] committed call to $0300 stored to 1 device register(s); not committed\n");
        EXPECT_EQ(regs.pc, 0x4321);
        EXPECT_EQ(cyc_mod_peek(0x20), 0x55);
        EXPECT_EQ(services_machine_hash(), before);
    }

    // Plain work RAM stays uncounted: the store and the byte read are kept.
    ASSERT_TRUE(cyc_test_boot(services_test_image(), 0, 1));
    place(0x0300, routine);
    cyc_mod_cpu_regs regs{0x10, 0, 0, 0xFD, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cyc_mod_call_commit(0x0300, &regs));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cyc_mod_peek(0x6000), 0x10);
    EXPECT_EQ(cyc_mod_peek(0x20), cyc_mod_peek(0x9000));
}

int returns_seen;
void count_return() { returns_seen += 1; }

TEST_F(Isolated, ReturnHookOnlyWhereHooksAreAllowed) {
    place(0x0300, {0x60});
    cyc_mod_set_return_hook(count_return);
    returns_seen = 0;
    cyc_mod_cpu_regs regs{0, 0, 0, 0xFD, 0, 0};
    ASSERT_TRUE(cyc_mod_isolate_begin());
    ASSERT_TRUE(cyc_mod_call(0x0300, &regs));
    EXPECT_EQ(returns_seen, 0);
    cyc_mod_allow_isolated_hooks(true);
    ASSERT_TRUE(cyc_mod_call(0x0300, &regs));
    EXPECT_EQ(returns_seen, 1);
    cyc_mod_isolate_end();
    // Closing the scope took the permission back.
    ASSERT_TRUE(cyc_mod_call_commit(0x0300, &regs));
    EXPECT_EQ(returns_seen, 1);
    ASSERT_TRUE(cyc_mod_call_commit_hooked(0x0300, &regs));
    EXPECT_EQ(returns_seen, 2);
    cyc_mod_allow_isolated_hooks(true);  // outside a scope: nothing
    EXPECT_TRUE(cyc_mod_hooks_allowed());
    cyc_mod_set_return_hook(nullptr);
}

TEST_F(Isolated, OneSummaryPerRoutineAndFrame) {
    for (int i = 0; i < 65; i++) place(uint16_t(0x0300 + i), {0x60});
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_cpu_regs regs{0, 0, 0, 0xFD, 0, 0};
    for (int i = 0; i < 65; i++) ASSERT_TRUE(cyc_mod_call(uint16_t(0x0300 + i), &regs));
    ASSERT_TRUE(cyc_mod_call(0x0300, &regs));
    cyc_mod_isolate_end();
    const uint64_t first = cyc_ring_total();
    cyc_run_frame();
    std::vector<cyc_ring_event> calls;
    for (uint64_t i = first; i < cyc_ring_total(); i++) {
        cyc_ring_event e{};
        ASSERT_TRUE(cyc_ring_get(i, &e));
        if (e.kind == CYC_RING_MOD_CALL) calls.push_back(e);
    }
    ASSERT_EQ(calls.size(), 64u);
    EXPECT_EQ(calls[0].a, 0x0300);
    EXPECT_EQ(calls[0].b, 2u);
    EXPECT_EQ(calls[0].extra, 12u);
    EXPECT_EQ(calls[63].a, 0x0300 + 63);
    EXPECT_EQ(calls[63].b, 1u);
    // The list starts empty in the next frame.
    const uint64_t next = cyc_ring_kind_total(CYC_RING_MOD_CALL);
    cyc_run_frame();
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_MOD_CALL), next);
}

TEST_F(Isolated, SnapshotsBelongToTheirCartridge) {
    cyc_snapshot *snap = cyc_snapshot_new();
    ASSERT_NE(snap, nullptr);
    ASSERT_TRUE(cyc_snapshot_take(snap));
    EXPECT_EQ(std::memcmp(cyc_snapshot_cpu_ram(snap), cyc_cpu_ram(), 2048), 0);
    size_t len = 0;
    const uint8_t *wram = cyc_snapshot_cart_ram(snap, &len);
    EXPECT_EQ(len, 8192u);
    EXPECT_EQ(std::memcmp(wram, hw_cart.wram, len), 0);
    const uint64_t taken = cyc_hw_state_hash();
    const std::vector<uint8_t> ram_taken(cyc_cpu_ram(), cyc_cpu_ram() + 2048);

    // Another cartridge, without CHR RAM: the snapshot neither takes nor restores.
    ASSERT_TRUE(cyc_test_boot(services_test_image(true), 0, 2));
    place(0x0300, {0xE6, 0x40, 0x60});
    const uint64_t other = services_machine_hash();
    EXPECT_FALSE(cyc_snapshot_take(snap));
    EXPECT_FALSE(cyc_snapshot_restore(snap));
    EXPECT_EQ(services_machine_hash(), other);
    // A scope reallocates its snapshot for this cartridge and restores it.
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_cpu_regs regs{0, 0, 0, 0xFD, 0, 0};
    ASSERT_TRUE(cyc_mod_call(0x0300, &regs));
    cyc_mod_isolate_end();
    EXPECT_EQ(services_machine_hash(), other);

    // The same image loaded again into new buffers: the snapshot restores
    // onto them and keeps them.
    ASSERT_TRUE(cyc_test_boot(services_test_image(), 0, 5));
    uint8_t *const prg = hw_cart.prg_data;
    uint8_t *const chr = hw_cart.chr_data;
    ASSERT_TRUE(cyc_snapshot_restore(snap));
    EXPECT_EQ(hw_cart.prg_data, prg);
    EXPECT_EQ(hw_cart.chr_data, chr);
    EXPECT_EQ(cyc_hw_state_hash(), taken);
    EXPECT_EQ(std::vector<uint8_t>(cyc_cpu_ram(), cyc_cpu_ram() + 2048), ram_taken);
    cyc_snapshot_free(snap);
    cyc_snapshot_free(nullptr);
}

// Scanline 8 of every frame: an isolated scope runs a routine that touches
// every unit, a routine that never returns and a routine of the program
// itself, and closes.
int observer_scopes;
bool observer_ok;
int observer_nmi_stack;

void isolated_observer() {
    observer_scopes += 1;
    if (!cyc_mod_isolate_begin()) {
        observer_ok = false;
        return;
    }
    // Display off; $2006/$2007 write; sprite DMA; audio and board
    // registers; a status read; a store to RAM; a subroutine; RTS.
    const std::vector<uint8_t> code = {0xA9, 0x00, 0x8D, 0x01, 0x20, 0xA9, 0x21, 0x8D, 0x06, 0x20, 0x8D, 0x06,
                                       0x20, 0x8D, 0x07, 0x20, 0xA9, 0x02, 0x8D, 0x14, 0x40, 0x8D, 0x15, 0x40,
                                       0x8D, 0x00, 0x80, 0x8D, 0x00, 0xA0, 0xAD, 0x02, 0x20, 0xE6, 0x10, 0x20,
                                       0x40, 0x07, 0x60};
    for (size_t i = 0; i < code.size(); i++) cyc_mod_poke(uint16_t(0x0700 + i), code[i]);
    const std::vector<uint8_t> sub = {0x85, 0x00, 0xA9, 0x0F, 0x8D, 0x00, 0x40, 0x60};
    for (size_t i = 0; i < sub.size(); i++) cyc_mod_poke(uint16_t(0x0740 + i), sub[i]);
    cyc_mod_poke(0x0750, 0x4C);
    cyc_mod_poke(0x0751, 0x50);
    cyc_mod_poke(0x0752, 0x07);
    cyc_mod_cpu_regs regs{0, 0, 0, 0xF0, 0x04, 0};
    observer_ok &= cyc_mod_call(0x0700, &regs);
    cyc_mod_set_call_budget(3000);
    observer_ok &= !cyc_mod_call(0x0750, &regs);
    // The program's reset code, compiled where the build has it: it ends
    // in a loop, so the budget stops it.
    const uint16_t reset = uint16_t(cyc_mod_peek(0xFFFC) | cyc_mod_peek(0xFFFD) << 8);
    regs.s = 0xF0;
    cyc_mod_call(reset, &regs);
    // The program's NMI handler, compiled where the build has it: its RTI
    // pulls a byte more than the call pushed, a stack failure on every path.
    const uint16_t nmi = uint16_t(cyc_mod_peek(0xFFFA) | cyc_mod_peek(0xFFFB) << 8);
    regs.s = 0xF0;
    if (!cyc_mod_call(nmi, &regs)) {
        cyc_ring_event e{};
        if (cyc_ring_get(cyc_ring_total() - 1, &e) && e.kind == CYC_RING_MOD_FAIL && e.b == 2) observer_nmi_stack += 1;
    }
    cyc_mod_set_call_budget(2000000);
    cyc_mod_isolate_end();
}

class IsolatedAtScanline8 : public ::testing::TestWithParam<services_path> {
protected:
    void TearDown() override {
        cyc_run_observer = nullptr;
        hw_observe_line = -1;
        cyc_run_native = 1;
    }
};

TEST_P(IsolatedAtScanline8, EveryFrameHashesAsWithout) {
    const char *roms[] = {"", "holy-mapperel/M4_P128K_CR8K.nes", "nes-test-roms/spritecans-2011/spritecans.nes",
                          "nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", services_compiled_rom};
    const int frames = 40;
    int ran = 0;
    for (const char *rel : roms) {
        if (!rel) continue;  // no compiled image in this program
        SCOPED_TRACE(*rel ? rel : "test image");
        const std::vector<uint8_t> rom = *rel ? services_rom(rel) : services_test_image();
        ASSERT_FALSE(rom.empty());
        ASSERT_TRUE(cyc_test_boot(rom));
        if (!services_use_path(GetParam())) continue;
        ran += 1;
        hw_observe_line = 8;
        std::vector<uint64_t> runs[2];
        for (int with = 0; with < 2; with++) {
            ASSERT_TRUE(cyc_test_boot(rom));
            services_use_path(GetParam());
            cyc_run_observer = with ? isolated_observer : nullptr;
            observer_scopes = 0;
            observer_ok = true;
            observer_nmi_stack = 0;
            const uint64_t native0 = cyc_run_native_cycles;
            runs[with] = services_run_hashes(frames);
            if (GetParam() == services_path::compiled) {
                EXPECT_GT(cyc_run_native_cycles, native0);
            }
        }
        EXPECT_EQ(observer_scopes, frames);
        EXPECT_TRUE(observer_ok);
        EXPECT_EQ(observer_nmi_stack, frames);
        EXPECT_EQ(runs[1], runs[0]);
    }
    if (ran == 0) GTEST_SKIP() << "this build has compiled code for none of the images";
}

INSTANTIATE_TEST_SUITE_P(Paths, IsolatedAtScanline8,
                         ::testing::Values(services_path::interpreter, services_path::compiled),
                         services_path_name);

}  // namespace
