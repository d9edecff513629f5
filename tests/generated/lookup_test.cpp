// The lookups through which the dispatcher enters compiled code, over a
// small table of its own: which addresses resolve under which mapping, and
// how a run follows control from window to window and when it stops.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/core/cpu.h"
#include "runtime/core/run.h"
#include "runtime/services/hooks.h"
#include "generated/native_none.h"

const cyc_native_ram_view *const cyc_native_ram_views[1] = {nullptr};
const uint32_t cyc_native_ram_view_count = 0;

namespace {

// Bank 3 is translated for slot 0 ($8000) and slot 4 ($C000), with an
// entry at offset $010 in each (and $020 in slot 0).
std::vector<const char *> s_calls;
void (*s_after)() = nullptr;

void chunk_s0() {
    s_calls.push_back("s0");
    if (cpu.pc == 0x8020) return;  // a window function that disagrees with the bitmap
    cpu.pc = 0xC010;  // into the bank's other translation
    if (s_after) s_after();
}
void chunk_s4() {
    s_calls.push_back("s4");
    cpu.pc = 0x9000;  // into a slot without a translation
}

uint8_t bits_s0[512], bits_s4[512];
const cyc_native_chunk_fn chunks_s0[4] = {chunk_s0, nullptr, nullptr, nullptr};
const cyc_native_chunk_fn chunks_s4[4] = {chunk_s4, nullptr, nullptr, nullptr};

struct table {
    cyc_native_view v[64][8];
    table() {
        std::memset(v, 0, sizeof v);
        bits_s0[0x010 >> 3] = 1 << (0x010 & 7);
        bits_s0[0x020 >> 3] = 1 << (0x020 & 7);
        bits_s4[0x010 >> 3] = 1 << (0x010 & 7);
        v[3][0] = cyc_native_view{bits_s0, chunks_s0};
        v[3][4] = cyc_native_view{bits_s4, chunks_s4};
    }
};
const table s_table;

}  // namespace

#define VIEWS s_table.v
#include "generated/native_lookup.h"
#undef VIEWS

namespace {

class NativeLookup : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&hw_cart, 0, sizeof hw_cart);
        hw_cart.mapper = 0;
        hw_cart.prg_pages = 128;
        for (uint32_t &o : hw_cart.prg_off) o = HW_PRG_OPEN_BUS;
        hw_cart.prg_off[0] = 3u << 12;
        hw_cart.prg_off[4] = 3u << 12;
        cpu = cpu_state{};
        hw_frame_done = 0;
        hw_prg_modified = 0;
        cyc_run_native = 1;
        cyc_hook_hit = false;
        s_calls.clear();
        s_after = nullptr;
    }
};

TEST_F(NativeLookup, ResolvesOnlyTranslatedStartsUnderTheCurrentMapping) {
    EXPECT_TRUE(cyc_native_has(0x8010));
    EXPECT_TRUE(cyc_native_has(0xC010));
    EXPECT_FALSE(cyc_native_has(0x8011)) << "not an instruction start";
    EXPECT_FALSE(cyc_native_has(0x0010)) << "CPU RAM";
    EXPECT_FALSE(cyc_native_has(0x6010)) << "below $8000";
    hw_cart.prg_off[1] = 3u << 12;
    EXPECT_FALSE(cyc_native_has(0x9010)) << "the bank in a slot it was not translated for";
    hw_cart.prg_off[0] = HW_PRG_WRAM;
    EXPECT_FALSE(cyc_native_has(0x8010)) << "work RAM in the slot";
    hw_cart.prg_off[0] = HW_PRG_OPEN_BUS;
    EXPECT_FALSE(cyc_native_has(0x8010)) << "open bus in the slot";
    hw_cart.prg_off[0] = (64u + 3u) << 12;
    EXPECT_FALSE(cyc_native_has(0x8010)) << "a bank above the table";
}

TEST_F(NativeLookup, NothingResolvesWhilePictureFetchesCanMoveTheMapping) {
    hw_cart.mapper = 1;  // 512 KB MMC1: PRG A18 follows the fetched CHR half
    hw_cart.ctrl = 0x10;
    hw_cart.chr0 = 0x00;
    hw_cart.chr1 = 0x10;
    EXPECT_FALSE(cyc_native_has(0x8010));
    cpu.pc = 0x8010;
    cyc_native_run();
    EXPECT_TRUE(s_calls.empty());
    hw_cart.chr1 = 0x00;
    EXPECT_TRUE(cyc_native_has(0x8010));
}

TEST_F(NativeLookup, RunFollowsControlAcrossSlotsUntilNoTranslation) {
    cpu.pc = 0x8010;
    cyc_native_run();
    EXPECT_EQ(s_calls, (std::vector<const char *>{"s0", "s4"}));
    EXPECT_EQ(cpu.pc, 0x9000);
}

TEST_F(NativeLookup, RunEndsWhenAWindowFunctionMakesNoProgress) {
    cpu.pc = 0x8020;
    cyc_native_run();
    EXPECT_EQ(s_calls, (std::vector<const char *>{"s0"}));
    EXPECT_EQ(cpu.pc, 0x8020);
}

TEST_F(NativeLookup, RunStopsBeforeTheNextWindowOnEveryStopCondition) {
    struct stop {
        const char *what;
        void (*set)();
    };
    const stop stops[] = {
        {"frame done", [] { hw_frame_done = 1; }},
        {"hook hit", [] { cyc_hook_hit = true; }},
        {"jammed", [] { cpu.jammed = 1; }},
        {"PRG patched by a return hook", [] { hw_prg_modified = 1; }},
        {"compiled code switched off", [] { cyc_run_native = 0; }},
    };
    for (const stop &s : stops) {
        SetUp();
        cpu.pc = 0x8010;
        s_after = s.set;
        cyc_native_run();
        EXPECT_EQ(s_calls, (std::vector<const char *>{"s0"})) << s.what;
        EXPECT_EQ(cpu.pc, 0xC010) << s.what;
        // Already set on entry: nothing runs at all.
        SetUp();
        cpu.pc = 0x8010;
        s.set();
        cyc_native_run();
        EXPECT_TRUE(s_calls.empty()) << s.what;
    }
}

}  // namespace
