// Every opcode translated alone makes exactly the interpreter's bus cycles,
// interrupt polls, callbacks and register and memory results, over random
// operands (fixed at translation), registers, memory, interrupt timings and
// DMA stalls; and a store that can reach a bank register ends the function.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "generated/native_cycle.h"
#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/services/trace.h"
#include "tests/core/cpu_fake_bus.h"
#include "tests/generated/snippets.h"

// Defined here for the harness: count_last raises it, and compiled code checks it at its block
// stop tests.
uint8_t hw_frame_done;

namespace {

// Records each call of the RAM read policy and the return observer, so both paths can be compared
// call for call.
struct callback_log {
    std::vector<uint32_t> policy;  // pc << 16 | index << 8 | value, per call
    int returns;
};
callback_log s_calls;

uint8_t policy(uint16_t pc, uint16_t index, uint8_t value) {
    // Folds each call's pc, index and value into one word, so a changed argument or order shows as
    // a different log.
    s_calls.policy.push_back((uint32_t)pc << 16 ^ (uint32_t)index << 8 ^ value);
    // The result depends on both value and index (value 3 at index 2 gives 23), so a path that
    // skipped the policy or used the raw byte would end with different registers or memory.
    return (uint8_t)(value * 7 + index);
}
void observer() { s_calls.returns += 1; }

int s_lasts;
int s_stop_after;
// Called through fake_on_last on an instruction's last cycle; once s_stop_after instructions have
// finished it raises the frame-done flag.
void count_last() {
    if (++s_lasts >= s_stop_after) hw_frame_done = 1;
}

// The random inputs of one run: irq_at, nmi_at and stall_at are cycle indices into the fake bus's
// event tables, or -1 for none.
struct trial {
    cpu_state cpu;
    int irq_at, irq_level, nmi_at, stall_at, stalls;
    bool policy, observer, trace;
};

struct outcome {
    std::vector<fake_cycle> log;
    cpu_state cpu;
    std::vector<uint8_t> mem;
    callback_log calls;
    int trace_calls;
};

std::vector<uint8_t> s_memory;

// Seeds a splitmix64 stream from two 32-bit draws and writes 8 bytes per step; s_memory's size
// must be a multiple of 8.
void fill_random(std::mt19937 &rng) {
    uint64_t x = ((uint64_t)rng() << 32) | rng();
    for (size_t i = 0; i < s_memory.size(); i += 8) {
        // splitmix64 steps: fast and well mixed.
        uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::memcpy(&s_memory[i], &z, 8);
    }
}

// Must build the same start for both paths: random memory, then $8000-$FFFF overwritten with
// snippet_fill's bytes as the translator saw them, then the instruction itself (its address wraps
// at 16 bits).
void start(const snippet &sn, const trial &t, int stop_after) {
    fake_reset();
    std::memcpy(fake_mem, s_memory.data(), 65536);
    for (uint32_t a = 0x8000; a <= 0xFFFF; a++) fake_mem[a] = snippet_fill((uint16_t)a);
    for (int i = 0; i < sn.len; i++) fake_mem[(uint16_t)(sn.addr + i)] = sn.bytes[i];
    if (t.irq_at >= 0) fake_irq_at[t.irq_at] = (int8_t)t.irq_level;
    if (t.nmi_at >= 0) fake_nmi_at[t.nmi_at] = 1;
    if (t.stall_at >= 0) fake_stalls_at[t.stall_at] = (uint8_t)t.stalls;
    cpu = t.cpu;
    cyc_cpu_ram_read_policy = t.policy ? policy : nullptr;
    cyc_cpu_rts_observer = t.observer ? observer : nullptr;
    cyc_trace_enabled = t.trace ? 1 : 0;
    s_calls = callback_log{};
    hw_frame_done = 0;
    s_lasts = 0;
    s_stop_after = stop_after;
    fake_on_last = count_last;
}

// Snapshots everything expect_same compares, then clears the hooks and trace flag so the next
// start or test does not inherit them.
outcome finish() {
    outcome o;
    o.log.assign(fake_log, fake_log + fake_log_len);
    o.cpu = cpu;
    o.mem.assign(fake_mem, fake_mem + 65536);
    o.calls = s_calls;
    o.trace_calls = fake_trace_calls;
    cyc_cpu_ram_read_policy = nullptr;
    cyc_cpu_rts_observer = nullptr;
    cyc_trace_enabled = 0;
    return o;
}

std::string describe(const snippet &sn) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "opcode $%02X at $%04X (%02X %02X %02X)", sn.bytes[0], sn.addr, sn.bytes[0],
                  sn.bytes[1], sn.bytes[2]);
    return buf;
}

// Asserts cycle by cycle, so the first mismatch names its cycle and ends the comparison.
void expect_same(const snippet &sn, int k, const outcome &want, const outcome &got) {
    const std::string where = describe(sn) + ", trial " + std::to_string(k);
    ASSERT_EQ(got.log.size(), want.log.size()) << where;
    for (size_t i = 0; i < want.log.size(); i++) {
        const fake_cycle &w = want.log[i], &g = got.log[i];
        ASSERT_EQ(g.addr, w.addr) << where << ", cycle " << i;
        ASSERT_EQ(g.kind, w.kind) << where << ", cycle " << i;
        ASSERT_EQ(g.value, w.value) << where << ", cycle " << i;
        ASSERT_EQ(g.last, w.last) << where << ", cycle " << i;
        ASSERT_EQ(g.irq_pending, w.irq_pending) << where << ", cycle " << i;
        ASSERT_EQ(g.pc, w.pc) << where << ", cycle " << i << ": pc seen by the bus";
    }
    // Compares the whole register block byte for byte, so every field of cpu_state must match.
    ASSERT_EQ(0, std::memcmp(&got.cpu, &want.cpu, sizeof(cpu_state))) << where << ": registers differ";
    ASSERT_TRUE(got.mem == want.mem) << where << ": memory differs";
    ASSERT_EQ(got.calls.policy, want.calls.policy) << where << ": RAM read hook calls differ";
    ASSERT_EQ(got.calls.returns, want.calls.returns) << where << ": return observer calls differ";
    ASSERT_EQ(got.trace_calls, want.trace_calls) << where;
}

// Odds per trial: IRQ already pending 1 in 8; an IRQ line change in a third, at cycle 0-9, mostly
// raising; an NMI in a fifth; a 1-3 cycle stall in a third, at cycle 0-8; tracing in a quarter.
trial random_trial(std::mt19937 &rng) {
    auto rnd = [&](int n) { return (int)(rng() % (unsigned)n); };
    trial t{};
    t.cpu.a = (uint8_t)rng();
    t.cpu.x = (uint8_t)rng();
    t.cpu.y = (uint8_t)rng();
    t.cpu.s = (uint8_t)rng();
    t.cpu.c = (uint8_t)rnd(2);
    t.cpu.z = (uint8_t)rnd(2);
    t.cpu.i = (uint8_t)rnd(2);
    t.cpu.d = (uint8_t)rnd(2);
    t.cpu.v = (uint8_t)rnd(2);
    t.cpu.n = (uint8_t)rnd(2);
    t.cpu.irq_pending = (uint8_t)(rnd(8) == 0);
    t.irq_at = rnd(3) == 0 ? rnd(10) : -1;
    t.irq_level = rnd(4) != 0;
    t.nmi_at = rnd(5) == 0 ? rnd(10) : -1;
    t.stall_at = rnd(3) == 0 ? rnd(9) : -1;
    t.stalls = 1 + rnd(3);
    t.policy = rnd(2);
    t.observer = rnd(2);
    t.trace = rnd(4) == 0;
    return t;
}

// One instruction on both paths; the compiled one stops at its next
// block's stop test (the frame-done flag rises on the instruction's last
// cycle), so both make exactly one instruction or interrupt sequence.
TEST(Snippets, EveryOpcodeMatchesTheInterpreter) {
    // A fixed seed makes every failure reproduce with the same trial.
    std::mt19937 rng(2024);
    s_memory.resize(65536);
    int seen[256] = {};
    for (int n = 0; n < SNIPPET_COUNT; n++) {
        const snippet &sn = SNIPPETS[n];
        seen[sn.bytes[0]] += 1;
        for (int k = 0; k < 24; k++) {
            fill_random(rng);
            trial t = random_trial(rng);
            // Both paths start with pc at the snippet's address.
            t.cpu.pc = sn.addr;
            start(sn, t, 1);
            // The interpreter runs first; start then rebuilds the identical state for the compiled
            // function.
            cpu_interp_step();
            const outcome want = finish();
            start(sn, t, 1);
            sn.fn();
            const outcome got = finish();
            expect_same(sn, k, want, got);
            // Stops at the first fatal mismatch rather than repeat it over thousands of trials.
            if (HasFatalFailure()) return;
        }
    }
    // Every opcode byte must have at least one snippet.
    for (int op = 0; op < 256; op++) EXPECT_GT(seen[op], 0) << "opcode " << op << " has no snippet";
}

// Without the stop, a store or read-modify-write whose write reached the
// board's bank registers returns after it; others may go on in the window,
// every cycle seeing pc at its own instruction.
TEST(Snippets, StoresThatCanSwitchBanksEndTheFunction) {
    std::mt19937 rng(77);
    s_memory.assign(65536, 0);
    int exits = 0, stays = 0;
    for (int n = 0; n < SNIPPET_COUNT; n++) {
        const snippet &sn = SNIPPETS[n];
        for (int k = 0; k < 8; k++) {
            trial t = random_trial(rng);
            // No interrupts, so only the instruction's own control flow decides the run.
            t.irq_at = t.nmi_at = -1;
            t.cpu.irq_pending = 0;
            t.cpu.pc = sn.addr;
            // With three instructions allowed before the flag rises, a function that does not end
            // after the first one goes on into the fill bytes.
            start(sn, t, 3);
            sn.fn();
            const outcome got = finish();
            int fetches = 0, last_write = -1;
            uint16_t fetched = sn.addr;
            for (size_t i = 0; i < got.log.size(); i++) {
                // fetched follows the latest opcode fetch, taken as the instruction each later
                // cycle belongs to.
                if (got.log[i].kind == HW_FETCH) {
                    fetches++;
                    fetched = got.log[i].addr;
                }
                // Only the first instruction's writes count; last_write keeps the address of its
                // last one.
                if (fetches == 1 && got.log[i].kind == HW_WRITE) last_write = got.log[i].addr;
                // As in the interpreter, every cycle of an instruction sees
                // pc at that instruction, also after jumps inside the window.
                EXPECT_EQ(got.log[i].pc, fetched) << describe(sn) << ", cycle " << i;
            }
            const uint8_t op = sn.bytes[0];
            // JSR, PHA, PHP and BRK write only by pushing, so they are left out of the exit rule.
            const bool stack_write = op == 0x20 || op == 0x48 || op == 0x08 || op == 0x00;
            // A first-instruction write at or above exit_from must end the function after one
            // fetch.
            if (!stack_write && last_write >= sn.exit_from) {
                EXPECT_EQ(fetches, 1) << describe(sn) << " wrote $" << std::hex << last_write;
                exits++;
            } else if (got.cpu.pc == (uint16_t)(sn.addr + sn.len) && fetches > 1) {
                stays++;
            }
        }
    }
    // Both outcomes must occur often, so the test has exercised each.
    EXPECT_GT(exits, 100);
    EXPECT_GT(stays, 100);
}

}  // namespace
