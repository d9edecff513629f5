// Run loop and dispatcher against recording fakes: frame stops, observer,
// frame-end order, isolated runs, statistics and the no-progress fallback.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/ramview.h"
#include "runtime/core/run.h"
#include "runtime/services/hooks.h"
#include "runtime/services/ring.h"
#include "tests/core/clock_fakes.h"

namespace {

// Accumulates across every frame of one row; FrameStopsAndObserver expects it to equal the row's
// per-frame count times the frame number, so one missed or doubled stop in any frame shows.
int observer_calls;
std::string frame_trail;  // observer 'O' and frame-end steps in call order

// Leaves an 'O' in frame_trail and then runs fake_observer_body, which lets a test check, from
// inside the stop, what the run loop has or has not done yet.
void observer() {
    observer_calls += 1;
    frame_trail += 'O';
    if (fake_observer_body) fake_observer_body();
}

// Each case and each table row starts here; pc is put at $0300, CPU RAM, so a test that steps
// without setting pc runs RAM code.
void run_reset() {
    fake_reset();
    observer_calls = 0;
    frame_trail.clear();
    cpu.pc = 0x0300;
}

// Keeps only the log kinds '1' to '5', the frame-end steps, in the order they were logged; a frame
// is expected to give "123", and "12345" when fake_is_fds is set.
std::string frame_end_steps() {
    std::string s;
    for (const fake_event &e : fake_log) {
        if (e.kind >= '1' && e.kind <= '5') s += e.kind;
    }
    return s;
}

TEST(RunLoop, FrameStopsAndObserver) {
    struct row {
        int64_t observe_dot;
        int64_t end_dot;
        bool observer_set;
        int observer_calls;
    } rows[] = {
        {-1, 300, true, 0},   // no observer line: one stop, the frame end
        {40, 300, true, 1},   // observer once, then the frame end
        {40, 300, false, 0},  // no observer installed: the run goes on
        {300, 300, true, 1},  // observer stop that is also the frame end
    };
    // An observe dot of -1 is a frame with no observer line; a dot equal to the end dot checks
    // that one stop serves both without the observer being skipped or run twice.
    for (const row &r : rows) {
        run_reset();
        fake_observe_dot = r.observe_dot;
        fake_end_dot = r.end_dot;
        cyc_run_observer = r.observer_set ? observer : nullptr;
        for (int frame = 1; frame <= 3; ++frame) {
            // Cleared per frame so frame_end_steps sees this frame's steps only.
            fake_log.clear();
            cyc_run_frame();
            EXPECT_EQ(observer_calls, r.observer_calls * frame) << "observe dot " << r.observe_dot;
            // Even when observe and end share dot 300, the observe flag must be back at 0 after
            // the frame while the frame-end flag stays set.
            EXPECT_EQ(hw_frame_end_hit, 1);
            EXPECT_EQ(hw_observe_hit, 0);
            EXPECT_EQ(frame_end_steps(), "123");
            // Frame 1 must read 1, so each cyc_run_frame raises cyc_ring_frame by exactly one.
            EXPECT_EQ(cyc_ring_frame, (uint32_t)frame);
        }
    }
}

TEST(RunLoop, ObserverRunsBeforeTheFrameEndSteps) {
    run_reset();
    fake_observe_dot = 300;
    fake_end_dot = 300;
    fake_is_fds = true;
    cyc_run_observer = observer;
    // The assertion runs inside the observer stop, so any frame-end step logged before it fails
    // the test.
    fake_observer_body = [] {
        for (const fake_event &e : fake_log) ASSERT_FALSE(e.kind >= '1' && e.kind <= '5');
    };
    cyc_run_frame();
    EXPECT_EQ(observer_calls, 1);
    EXPECT_EQ(frame_end_steps(), "12345");  // disk frame-end steps last
}

TEST(RunLoop, ObserverStopResumesTheSameFrame) {
    run_reset();
    fake_observe_dot = 40;
    fake_end_dot = 300;
    cyc_run_observer = observer;
    uint64_t cycles_at_observer = 0;
    fake_observer_body = [&] { cycles_at_observer = hw.cycles; };
    cyc_run_frame();
    // 40 dots is about 13 CPU cycles; the stop waits for the instruction end.
    EXPECT_GE(cycles_at_observer, 13u);
    EXPECT_LE(cycles_at_observer, 16u);
    // The frame goes on after the stop to dot 300: 300 dots at three per cycle is 100 cycles.
    EXPECT_GE(hw.cycles, 100u);
}

TEST(RunLoop, PowerOnSequenceStartsTheFirstFrame) {
    run_reset();
    fake_end_dot = 300;
    cyc_run_power_on();
    EXPECT_EQ(fake_log.front().kind, '0');  // cpu_power_on, then the RAM views
    EXPECT_EQ(fake_log.back().kind, 'V');
    int sequences = 0;
    // Seven reads of $01FF with the last one flagged; two frames are run but the count must stay
    // 1, so the sequence runs only in the first frame after power on.
    fake_power_on_sequence = [&] {
        sequences += 1;
        for (int i = 0; i < 7; ++i) fake_cpu_cycle(0x01FF, HW_READ, i == 6);
    };
    cyc_run_frame();
    cyc_run_frame();
    EXPECT_EQ(sequences, 1);
    // A power-on sequence that ends the frame skips the steps.
    run_reset();
    // Set directly here: the fake sequence below ends the frame on its own.
    cpu.power_on_pending = 1;
    int steps = 0;
    fake_interp_step = [&] { steps += 1; };
    fake_power_on_sequence = [] { hw_frame_done = 1; hw_frame_end_hit = 1; };
    cyc_run_frame();
    // No interpreter step may follow a sequence that ended the frame, yet the three frame-end
    // steps still run.
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(frame_end_steps(), "123");
}

TEST(RunLoop, InterpreterCyclesByRegion) {
    struct row {
        uint16_t pc;
        uint64_t *counter;
        bool ram_code;
    } rows[] = {
        {0x0300, &cyc_run_interp_ram_cycles, true},     {0x1FFF, &cyc_run_interp_ram_cycles, true},
        {0x2002, &cyc_run_interp_other_cycles, false},  {0x4020, &cyc_run_interp_other_cycles, false},
        {0x5FFF, &cyc_run_interp_other_cycles, false},  {0x6000, &cyc_run_interp_prg_ram_cycles, true},
        {0x8000, &cyc_run_interp_rom_cycles, false},
    };
    // Worked split: $0300 and $1FFF count as CPU RAM, $2002, $4020 and $5FFF as other, $6000 as
    // PRG RAM, $8000 as ROM; only the two RAM kinds record an interpreted RAM pc.
    for (const row &r : rows) {
        run_reset();
        cpu.pc = r.pc;
        // One instruction of three cycles that also ends the frame, so all 3 cycles must land in
        // one counter and the four counters must sum to 3.
        fake_interp_step = [] {
            fake_cpu_cycle(cpu.pc, HW_FETCH, false);
            fake_cpu_cycle(cpu.pc, HW_READ, false);
            fake_cpu_cycle(cpu.pc, HW_READ, true);
            hw_frame_done = 1;
        };
        cyc_run_frame();
        EXPECT_EQ(*r.counter, 3u) << std::hex << r.pc;
        EXPECT_EQ(cyc_run_interp_ram_cycles + cyc_run_interp_other_cycles + cyc_run_interp_prg_ram_cycles +
                      cyc_run_interp_rom_cycles,
                  3u);
        EXPECT_EQ(fake_ramview_interps.size(), r.ram_code ? 1u : 0u) << std::hex << r.pc;
    }
}

// Without compiled code or views to look up, the frame loop lets the
// interpreter run on while the code stays of one kind (PRG ROM, or CPU RAM
// with each step recorded) and nothing stops it: a hook armed on the way, a
// jam or the frame end. Everything the dispatcher leaves behind matches
// single steps.
TEST(RunLoop, InterpretedRunsMatchSingleSteps) {
    // Instruction addresses in order; 0xFFFF arms the hooks (which never fire
    // here) before the next one, 0xFFFE jams, 0 ends the frame.
    struct row {
        const char *what;
        std::vector<uint16_t> pcs;
        int runs;  // runs started with runs allowed ($6000 and $5000 code steps singly)
    } rows[] = {
        {"one kind", {0x8000, 0x8002, 0x8004, 0}, 1},
        {"kinds change", {0x8000, 0x8002, 0x0300, 0x0302, 0x6000, 0x5000, 0x8010, 0x8012, 0}, 3},
        {"hooks armed", {0x8000, 0x8002, 0xFFFF, 0x8004, 0x8006, 0}, 3},
        {"jam", {0x0300, 0x0302, 0xFFFE, 0}, 1},
    };
    struct outcome {
        uint64_t cycles, rom, ram, prg_ram, other;
        std::vector<uint16_t> ram_steps;
        uint16_t pc;
        bool jammed;
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        auto play = [&](bool runs) {
            run_reset();
            // Compiled code and views are off, so only the interpreter paths are compared.
            cyc_native_translated = false;
            cyc_ramview_usable = 0;
            // HW_SLOW_SINGLE_STEPS gives the single-step reference; 0 lets the dispatcher start
            // runs.
            hw_slow_paths = runs ? 0 : HW_SLOW_SINGLE_STEPS;
            size_t next = 0;
            cpu.pc = r.pcs[next++];
            fake_interp_step = [&] {
                fake_cpu_cycle(cpu.pc, HW_FETCH, false);
                fake_cpu_cycle(cpu.pc, HW_READ, true);
                // Marker entries are consumed in the same step until a real pc or the 0 that ends
                // the frame.
                for (;;) {
                    const uint16_t pc = r.pcs[next++];
                    if (pc == 0xFFFF) {
                        cyc_hooks_armed = true;
                    } else if (pc == 0xFFFE) {
                        cpu.jammed = 1;
                        hw_frame_done = 1;  // the fake jam cycles would run on for ever
                    } else if (pc == 0) {
                        hw_frame_done = 1;
                        return;
                    } else {
                        cpu.pc = pc;
                        return;
                    }
                }
            };
            cyc_run_frame();
            // Reset after the frame so the second play starts from the same slow-path and hook
            // state as the first.
            hw_slow_paths = 0;
            cyc_hooks_armed = false;
            return outcome{hw.cycles, cyc_run_interp_rom_cycles, cyc_run_interp_ram_cycles,
                           cyc_run_interp_prg_ram_cycles, cyc_run_interp_other_cycles, fake_ramview_interps,
                           cpu.pc, cpu.jammed != 0};
        };
        // Worked count for "kinds change": $8000-$8002 is one ROM run, $0300-$0302 one RAM run,
        // $6000 and $5000 step singly, and $8010-$8012 is a third run, giving 3.
        const outcome single = play(false);
        EXPECT_EQ(fake_interp_runs, 0);
        const outcome run = play(true);
        EXPECT_EQ(fake_interp_runs, r.runs);
        EXPECT_EQ(run.cycles, single.cycles);
        EXPECT_EQ(run.rom, single.rom);
        EXPECT_EQ(run.ram, single.ram);
        EXPECT_EQ(run.prg_ram, single.prg_ram);
        EXPECT_EQ(run.other, single.other);
        EXPECT_EQ(run.ram_steps, single.ram_steps);
        EXPECT_EQ(run.pc, single.pc);
        EXPECT_EQ(run.jammed, single.jammed);
        // Every cycle of the reference is in exactly one region counter.
        EXPECT_EQ(single.rom + single.ram + single.prg_ram + single.other, single.cycles);
    }
}

TEST(RunLoop, CompiledCodeAndViewsOnlyWhenAllowed) {
    struct row {
        uint8_t native;
        uint8_t prg_modified;
        bool native_runs;
    } rows[] = {{1, 0, true}, {0, 0, false}, {2, 0, false}, {1, 1, false}, {3, 2, true}};
    for (const row &r : rows) {
        run_reset();
        cpu.pc = 0x8000;
        cyc_run_native = r.native;
        hw_prg_modified = r.prg_modified;
        int native_runs = 0;
        fake_native_has = [](uint16_t pc) { return pc >= 0x8000; };
        fake_native_run = [&] {
            native_runs += 1;
            fake_cpu_cycle(cpu.pc, HW_FETCH, false);
            fake_cpu_cycle(cpu.pc, HW_READ, true);
            cpu.pc = 0x8002;
        };
        fake_interp_step = [] {
            fake_cpu_cycle(cpu.pc, HW_FETCH, false);
            fake_cpu_cycle(cpu.pc, HW_READ, true);
            cpu.pc = 0x8002;
        };
        // Dot 20 is about 6 cycles, room for a few two-cycle instructions.
        fake_end_dot = 20;
        cyc_run_frame();
        EXPECT_EQ(native_runs > 0, r.native_runs);
        EXPECT_EQ(cyc_run_native_cycles > 0, r.native_runs);
        EXPECT_EQ(cyc_run_interp_rom_cycles > 0, !r.native_runs);
    }
}

TEST(RunLoop, RamViewCyclesCountTwice) {
    run_reset();
    cpu.pc = 0x0400;
    fake_ramview_find = [](uint16_t pc) { return pc == 0x0400 ? 5 : -1; };
    int view_seen = -1;
    fake_ramview_run = [&](int view) {
        view_seen = view;
        for (int i = 0; i < 4; ++i) fake_cpu_cycle(cpu.pc, HW_READ, i == 3);
        cpu.pc = 0x0500;
        hw_frame_done = 1;
    };
    cyc_run_frame();
    EXPECT_EQ(view_seen, 5);
    // The view's 4 cycles go into both the native counter and cyc_ramview_stats[0], and none into
    // the interpreter's RAM counter.
    EXPECT_EQ(cyc_run_native_cycles, 4u);
    EXPECT_EQ(cyc_ramview_stats[0], 4u);
    EXPECT_EQ(cyc_run_interp_ram_cycles, 0u);
}

// Generated code or a view that returns without running anything must not
// stall the frame: the interpreter takes that instruction.
TEST(RunLoop, NoProgressFallsBackToTheInterpreter) {
    for (int view = 0; view < 2; ++view) {
        run_reset();
        // Row 0: compiled code at $8000 that runs nothing; row 1: view 0 at $0400 that runs
        // nothing.
        cpu.pc = view ? 0x0400 : 0x8000;
        fake_native_has = [view](uint16_t) { return !view; };
        fake_ramview_find = [view](uint16_t) { return view ? 0 : -1; };
        int empty_runs = 0;
        fake_native_run = [&] { empty_runs += 1; };
        fake_ramview_run = [&](int) { empty_runs += 1; };
        fake_end_dot = 60;
        cyc_run_frame();
        EXPECT_GT(empty_runs, 0);
        EXPECT_EQ(cyc_run_native_cycles, 0u);
        EXPECT_GT(cyc_run_interp_rom_cycles + cyc_run_interp_ram_cycles, 0u);
        // A pc past its start shows the frame made progress despite the empty runs.
        EXPECT_GT(cpu.pc, view ? 0x0400 : 0x8000);
    }
}

TEST(RunLoop, JammedCpuStillEndsFrames) {
    run_reset();
    cpu.jammed = 1;
    fake_end_dot = 30;
    cyc_run_frame();
    EXPECT_EQ(hw_frame_end_hit, 1);
    // End dot 30 is 10 cycles at three dots each, and the jammed cycles count as no interpreted
    // RAM code.
    EXPECT_GE(hw.cycles, 10u);
    EXPECT_EQ(cyc_run_interp_ram_cycles, 0u);
}

TEST(RunLoop, HookSiteFiresOncePerInstruction) {
    run_reset();
    cyc_hooks_armed = true;
    // Set beforehand so the test sees the run loop clear it.
    cyc_hook_hit = true;
    // Due only while $0300 is not marked passed, so a second fire at the same pc fails the fire
    // count.
    fake_hooks_due = [](uint16_t pc) { return pc == 0x0300 && cyc_hook_passed != 0x0300; };
    int steps = 0;
    fake_interp_step = [&] {
        steps += 1;
        fake_cpu_cycle(cpu.pc, HW_FETCH, true);
        cpu.pc = 0x0301;
        hw_frame_done = 1;
    };
    cyc_run_frame();
    // First step: the site fires and leaves pc, so it is marked passed; the
    // second step interprets the instruction and clears the mark.
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(cyc_hook_passed, -1);
    EXPECT_FALSE(cyc_hook_hit);
    int fires = 0;
    for (const fake_event &e : fake_log) fires += e.kind == 'F';
    EXPECT_EQ(fires, 1);
}

TEST(RunLoop, HookSiteThatMovesPcIsNotMarked) {
    run_reset();
    cyc_hooks_armed = true;
    fake_hooks_due = [](uint16_t pc) { return pc == 0x0300; };
    // The fire leaves pc elsewhere, so no passed mark is kept and pc stays where the fire put it.
    fake_hooks_fire = [](uint16_t) {
        cpu.pc = 0x0310;  // the plugin returned from the routine itself
        hw_frame_done = 1;
    };
    cyc_run_frame();
    EXPECT_EQ(cyc_hook_passed, -1);
    EXPECT_EQ(cpu.pc, 0x0310);
}

TEST(RunLoop, IsolatedRunOutcomes) {
    struct row {
        const char *name;
        uint16_t pc;
        uint8_t s;
        uint8_t target_s;
        std::function<void()> step;
        int expected;
        int steps;
    };
    // Every run targets pc $1234; "already there" must return without stepping.
    row rows[] = {
        {"already there", 0x1234, 0xFD, 0xFD, [] {}, CYC_RUN_REACHED, 0},
        {"returns", 0x0300, 0xFB, 0xFD, [] { cpu.pc = 0x1234; cpu.s = 0xFD; }, CYC_RUN_REACHED, 1},
        {"pulls too much", 0x0300, 0xFB, 0xFD, [] { cpu.pc = 0x0400; cpu.s = 0xFF; }, CYC_RUN_STACK, 1},
        {"jams", 0x0300, 0xFB, 0xFD, [] { cpu.jammed = 1; }, CYC_RUN_JAMMED, 1},
        {"budget", 0x0300, 0xFB, 0xFD, [] { hw_frame_done = 1; }, CYC_RUN_STOPPED, 1},
        // The stack pointer wraps: $FF is two pushes below $01, $02 one pull above.
        {"stack wraps", 0x0300, 0xFF, 0x01, [] { cpu.pc = 0x0301; cpu.s = 0x02; }, CYC_RUN_STACK, 1},
    };
    for (const row &r : rows) {
        run_reset();
        cpu.pc = r.pc;
        cpu.s = r.s;
        int steps = 0;
        std::function<void()> body = r.step;
        fake_interp_step = [&] {
            steps += 1;
            body();
        };
        EXPECT_EQ(cyc_run_isolated(0x1234, r.target_s), r.expected) << r.name;
        EXPECT_EQ(steps, r.steps) << r.name;
    }
}

TEST(RunLoop, MissCountersForDiagnosticHosts) {
    static uint32_t miss[64 * 32768];
    static uint32_t ram_miss[65536];
    static uint8_t opcodes[65536 * 32];
    static uint8_t prg[0x40000];
    run_reset();
    hw_cart.prg_data = prg;
    hw_cart.prg_pages = 64;
    hw_cart.prg_off[7] = 0x3F000;  // bank $3F in $F000-$FFFF
    cyc_run_miss = miss;
    cyc_run_ram_miss = ram_miss;
    cyc_run_ram_opcodes = opcodes;
    hw.ram[0x300] = 0xEA;
    // Three steps: $0300, $F123, $0300 again, then the frame ends, so ram_miss[$0300] reaches 2.
    uint16_t pcs[] = {0x0300, 0xF123, 0x0300};
    int i = 0;
    fake_interp_step = [&] {
        fake_cpu_cycle(cpu.pc, HW_FETCH, true);
        i += 1;
        if (i < 3) cpu.pc = pcs[i];
        else hw_frame_done = 1;
    };
    cyc_run_frame();
    EXPECT_EQ(ram_miss[0x300], 2u);
    // Opcodes are a 32-byte bit set per address: $EA sits in byte $EA>>3 = 29, bit $EA&7 = 2.
    EXPECT_EQ(opcodes[0x300 * 32 + (0xEA >> 3)], 1u << (0xEA & 7));
    uint32_t index = cyc_run_miss_index(0xF123);
    // Index is bank<<15 plus the address's low 15 bits: $3F<<15 | $7123.
    EXPECT_EQ(index, 0x3Fu << 15 | 0x7123u);
    EXPECT_EQ(miss[index], 1u);
    uint32_t bank;
    uint16_t addr;
    cyc_run_miss_decode(index, &bank, &addr);
    EXPECT_EQ(bank, 0x3Fu);
    EXPECT_EQ(addr, 0xF123);
    EXPECT_EQ(cyc_run_miss_slots(), 64u * 32768u);
}

TEST(RunLoop, CpuStatusPacksFlags) {
    run_reset();
    cpu.pc = 0xC123;
    cpu.a = 1, cpu.x = 2, cpu.y = 3, cpu.s = 0xFD;
    cpu.n = cpu.v = cpu.d = cpu.i = cpu.z = cpu.c = 1;
    cpu.nmi_pending = 1;
    cyc_cpu_status st;
    cyc_cpu_state(&st);
    EXPECT_EQ(st.pc, 0xC123);
    // N, V, D, I, Z and C set give $80+$40+$08+$04+$02+$01 = $CF, with bits 5 and 4 left clear.
    EXPECT_EQ(st.p, 0xCF);
    EXPECT_EQ(st.s, 0xFD);
    EXPECT_EQ(st.nmi_pending, 1);
    EXPECT_EQ(st.irq_pending, 0);
}

}  // namespace
