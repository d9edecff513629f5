// Hook sites on the whole machine: plugins fire before the routine's first
// instruction and may end it with an emulated return, guards keep them off a
// routine that is not the one declared, interrupts come first, isolated
// scopes suspend the sites, and each frame leaves one ring event per site.
#include "runtime/services/hooks.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/checksum.h"
#include "runtime/services/registry.h"
#include "runtime/services/snapshot.h"
#include "tests/services/services_machine.h"

namespace {

// Reset, then forever: JSR $8040; JSR $8050; JMP back. $8040: INC $12;
// RTS. $8050: INC $14; RTS. $8060: NOP; NOP; RTS. NMI at $8020: INC $11;
// RTI.
std::vector<uint8_t> hooks_image() {
    std::vector<uint8_t> img = cyc_test_nrom({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0x20,
                                              0x40, 0x80, 0x20, 0x50, 0x80, 0x4C, 0x0A, 0x80});
    uint8_t *prg = img.data() + 16;
    const struct {
        uint16_t at;
        std::vector<uint8_t> code;
    } parts[] = {{0x20, {0xE6, 0x11, 0x40}}, {0x40, {0xE6, 0x12, 0x60}}, {0x50, {0xE6, 0x14, 0x60}},
                 {0x60, {0xEA, 0xEA, 0x60}}};
    for (const auto &p : parts) std::copy(p.code.begin(), p.code.end(), prg + p.at);
    prg[0x3FFA] = 0x20;
    return img;
}

const uint8_t ROUTINE_8040[3] = {0xE6, 0x12, 0x60};
const uint8_t NOT_8050[3] = {0xE6, 0x15, 0x60};

const cyc_native_hook_site SITES[] = {
    {"double", 0x8040, 3, hw_crc32(0, ROUTINE_8040, 3)},
    {"stale", 0x8050, 3, hw_crc32(0, NOT_8050, 3)},
    {nullptr, 0x8060, 0, 0},
};

// "double" handles every second arrival and counts it in RAM $13.
bool double_declines;
int double_arrivals;
int plugin_double(uint16_t addr) {
    EXPECT_EQ(addr, 0x8040);
    if (double_declines || (double_arrivals++ & 1) == 0) return 0;
    cyc_mod_poke(0x13, uint8_t(cyc_mod_peek(0x13) + 1));
    return 1;
}

int plugin_stale(uint16_t) {
    ADD_FAILURE() << "a plugin behind a guard that does not match was called";
    return 1;
}

// At $8060: "mover" sends the CPU to $8062 and declines; "after" must not run then.
int after_calls;
int plugin_mover(uint16_t) {
    cpu.pc = 0x8062;
    return 0;
}
int plugin_after(uint16_t) {
    after_calls += 1;
    return 0;
}

int returns_seen;
void count_return() { returns_seen += 1; }

TEST(HookSitesEmpty, NoSitesAndNoPluginsValidate) {
    cyc_hooks_site_count = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cyc_hooks_validate(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(cyc_hooks_armed);
    cyc_hooks_site_count = cyc_native_hook_site_count;
}

class HookFiring : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(nes_mod_register_function_entry_plugin("double", 0x8040, plugin_double), 1);
        ASSERT_EQ(nes_mod_register_function_entry_plugin("stale", 0x8050, plugin_stale), 1);
        ASSERT_EQ(nes_mod_register_function_entry_plugin("mover", 0x8060, plugin_mover), 1);
        ASSERT_EQ(nes_mod_register_function_entry_plugin("after", 0x8060, plugin_after), 1);
        cyc_hooks_sites = SITES;
        cyc_hooks_site_count = sizeof SITES / sizeof SITES[0];
        ASSERT_EQ(cyc_hooks_validate(), 1);
        EXPECT_FALSE(cyc_hooks_armed);  // nothing enabled yet
        for (const char *name : {"double", "stale", "mover", "after"})
            ASSERT_EQ(nes_mod_set_function_hook_enabled(name, 1), 1);
        EXPECT_TRUE(cyc_hooks_armed);
        double_declines = false;
        double_arrivals = 0;
        after_calls = 0;
        cyc_ram_init = 1;  // RAM counters from zero
        ASSERT_TRUE(cyc_test_boot(hooks_image()));
    }
    void TearDown() override {
        nes_mod_disable_all_function_hooks();
        EXPECT_FALSE(cyc_hooks_armed);
        cyc_hooks_sites = cyc_native_hook_sites;
        cyc_hooks_site_count = cyc_native_hook_site_count;
        cyc_run_native = 1;
        cyc_ram_init = 0;
    }
};

TEST_F(HookFiring, PluginHandlesEverySecondArrival) {
    for (int f = 0; f < 3; f++) cyc_run_frame();
    const int arrivals = double_arrivals;
    ASSERT_GT(arrivals, 100);
    // Handled arrivals skip the routine's INC $12 and count in $13.
    EXPECT_EQ(cyc_mod_peek(0x13), uint8_t(arrivals / 2));
    EXPECT_EQ(cyc_mod_peek(0x12), uint8_t(arrivals - arrivals / 2));
    cyc_hook_stats_record site{}, stale{}, total{};
    cyc_hooks_stats(0, &site);
    cyc_hooks_stats(1, &stale);
    cyc_hooks_stats(-1, &total);
    EXPECT_EQ(site.calls, uint64_t(arrivals));
    EXPECT_EQ(site.handled, uint64_t(arrivals / 2));
    EXPECT_EQ(site.guard_misses, 0u);
    // Every arrival at the stale routine is a guard miss; the routine runs.
    EXPECT_GT(stale.guard_misses, 100u);
    EXPECT_EQ(stale.calls, 0u);
    EXPECT_EQ(uint8_t(stale.guard_misses), cyc_mod_peek(0x14));
    EXPECT_EQ(total.calls, site.calls);
    EXPECT_EQ(total.handled, site.handled);
    EXPECT_EQ(total.guard_misses, stale.guard_misses);
    cyc_hooks_stats(3, &site);
    EXPECT_EQ(site.calls, 0u);

    // One ring event per frame for the site that was called.
    const uint64_t first = cyc_ring_total();
    cyc_hook_stats_record before{}, after{};
    cyc_hooks_stats(0, &before);
    cyc_run_frame();
    cyc_hooks_stats(0, &after);
    std::vector<cyc_ring_event> events;
    for (uint64_t i = first; i < cyc_ring_total(); i++) {
        cyc_ring_event e{};
        ASSERT_TRUE(cyc_ring_get(i, &e));
        if (e.kind == CYC_RING_MOD_HOOK) events.push_back(e);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, 0x8040);
    EXPECT_EQ(events[0].b & 0xFFFF, 0u);
    EXPECT_EQ(events[0].b >> 16, after.handled - before.handled);
    EXPECT_EQ(events[0].extra, after.calls - before.calls);
}

TEST_F(HookFiring, DecliningPluginFiresOncePerArrival) {
    double_declines = true;
    for (int f = 0; f < 2; f++) cyc_run_frame();
    cyc_hook_stats_record site{};
    cyc_hooks_stats(0, &site);
    EXPECT_GT(site.calls, 100u);
    EXPECT_EQ(site.handled, 0u);
    EXPECT_EQ(uint8_t(site.calls), cyc_mod_peek(0x12));
}

TEST_F(HookFiring, DueOnlyWithoutPendingInterrupts) {
    cyc_run_frame();
    cpu.nmi_pending = cpu.irq_pending = cpu.reset_pending = 0;
    cyc_hook_passed = -1;
    EXPECT_TRUE(cyc_hooks_due(0x8040));
    EXPECT_FALSE(cyc_hooks_due(0x8041));
    for (uint8_t cpu_state::*latch : {&cpu_state::nmi_pending, &cpu_state::irq_pending, &cpu_state::reset_pending}) {
        cpu.*latch = 1;
        EXPECT_FALSE(cyc_hooks_due(0x8040));
        cpu.*latch = 0;
    }
    cyc_hook_passed = 0x8040;
    EXPECT_FALSE(cyc_hooks_due(0x8040));
}

TEST_F(HookFiring, EmulatedReturnWrapsOnTheStackPage) {
    cyc_mod_set_return_hook(count_return);
    returns_seen = 0;
    double_arrivals = 1;  // the next arrival is handled
    cpu.pc = 0x8040;
    cpu.s = 0xFE;
    cyc_cpu_ram()[0x1FF] = 0x34;
    cyc_cpu_ram()[0x100] = 0x12;
    const uint64_t cycles = hw.cycles;
    cyc_hooks_fire(0x8040);
    EXPECT_EQ(cpu.pc, 0x1235);
    EXPECT_EQ(cpu.s, 0x00);
    EXPECT_EQ(hw.cycles, cycles);
    EXPECT_EQ(returns_seen, 1);
    cyc_mod_set_return_hook(nullptr);
}

TEST_F(HookFiring, PluginThatMovesTheCpuEndsTheSite) {
    cpu.pc = 0x8060;
    cyc_hooks_fire(0x8060);
    EXPECT_EQ(cpu.pc, 0x8062);
    EXPECT_EQ(after_calls, 0);
    // Plugins read their switch at each arrival.
    ASSERT_EQ(nes_mod_set_function_hook_enabled("mover", 0), 1);
    cpu.pc = 0x8060;
    cyc_hooks_fire(0x8060);
    EXPECT_EQ(after_calls, 1);
}

TEST_F(HookFiring, IsolatedScopesSuspendTheSites) {
    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_FALSE(cyc_hooks_armed);
    cyc_mod_allow_isolated_hooks(true);
    EXPECT_TRUE(cyc_hooks_armed);
    // A plugin fires inside the call then.
    cyc_mod_cpu_regs regs{0, 0, 0, 0xF0, 0, 0};
    double_arrivals = 1;
    ASSERT_TRUE(cyc_mod_call(0x8040, &regs));
    EXPECT_EQ(double_arrivals, 2);
    cyc_mod_allow_isolated_hooks(false);
    EXPECT_FALSE(cyc_hooks_armed);
    cyc_mod_isolate_end();
    EXPECT_TRUE(cyc_hooks_armed);
}

// At $8060 (the nameless site): "revalidate" registers and enables "late"
// there and validates the sites again, freeing the state the firing walks,
// then gives its answer.
int late_calls;
int plugin_late(uint16_t) {
    late_calls += 1;
    return 0;
}
int revalidations;
int revalidate_answer;
int plugin_revalidate(uint16_t) {
    EXPECT_EQ(nes_mod_register_function_entry_plugin("late", 0x8060, plugin_late), 1);
    EXPECT_EQ(nes_mod_set_function_hook_enabled("late", 1), 1);
    revalidations += cyc_hooks_validate();
    return revalidate_answer;
}

// The plugin's answer still decides the routine, but the arrival's firing
// ends there: the statistics start afresh with the validation it made and
// count neither its call nor its answer, and no plugin after it is called,
// "late" neither (the second case has it attached behind "revalidate" in
// the state the validation freed).
TEST_F(HookFiring, PluginThatValidatesTheSitesAgain) {
    ASSERT_EQ(nes_mod_register_function_entry_plugin("revalidate", 0x8060, plugin_revalidate), 1);
    const struct {
        const char *what;
        int answer;
        uint16_t pc;  // after the firing
        uint8_t s;
    } cases[] = {
        {"handled: the emulated return", 1, 0x1235, 0xFF},
        {"declined: the routine runs", 0, 0x8060, 0xFD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(cyc_hooks_validate(), 1);
        ASSERT_EQ(nes_mod_set_function_hook_enabled("mover", 0), 1);
        ASSERT_EQ(nes_mod_set_function_hook_enabled("revalidate", 1), 1);
        revalidate_answer = c.answer;
        revalidations = late_calls = 0;
        cpu.pc = 0x8060;
        cpu.s = 0xFD;
        cyc_cpu_ram()[0x1FE] = 0x34;
        cyc_cpu_ram()[0x1FF] = 0x12;
        cyc_hooks_fire(0x8060);
        EXPECT_EQ(revalidations, 1);
        EXPECT_EQ(cpu.pc, c.pc);
        EXPECT_EQ(cpu.s, c.s);
        EXPECT_EQ(late_calls, 0);
        cyc_hook_stats_record total{}, site{};
        cyc_hooks_stats(-1, &total);
        cyc_hooks_stats(2, &site);
        for (const cyc_hook_stats_record &r : {total, site}) {
            EXPECT_EQ(r.calls, 0u);
            EXPECT_EQ(r.handled, 0u);
            EXPECT_EQ(r.guard_misses, 0u);
        }
        EXPECT_TRUE(cyc_hooks_armed);
    }

    // The plugin it registered is attached from then on.
    ASSERT_EQ(nes_mod_set_function_hook_enabled("revalidate", 0), 1);
    cpu.pc = 0x8060;
    cyc_hooks_fire(0x8060);
    EXPECT_EQ(late_calls, 1);
    cyc_hook_stats_record total{};
    cyc_hooks_stats(-1, &total);
    EXPECT_EQ(total.calls, 2u);  // "after", then "late"
    EXPECT_EQ(total.handled, 0u);
}

// A plugin at a declared site leaves the machine as the interpreter leaves it.
class HookPaths : public HookFiring, public ::testing::WithParamInterface<services_path> {};

TEST_P(HookPaths, SameMachineOnEveryPath) {
    services_use_path(services_path::interpreter);
    const std::vector<uint64_t> reference = services_run_hashes(20);
    ASSERT_TRUE(cyc_test_boot(hooks_image()));
    double_arrivals = 0;
    SERVICES_SKIP_WITHOUT_COMPILED_CODE(GetParam());
    EXPECT_EQ(services_run_hashes(20), reference);
    EXPECT_GT(double_arrivals, 100);
}

INSTANTIATE_TEST_SUITE_P(Paths, HookPaths, ::testing::Values(services_path::interpreter, services_path::compiled),
                         services_path_name);

}  // namespace
