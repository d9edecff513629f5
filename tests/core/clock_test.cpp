// Master clock and CPU bus against recording fakes of every unit they call.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/mod.h"
#include "runtime/services/trace.h"
#include "tests/core/clock_fakes.h"

// Number of entries of cyc_mod_rom_read_overrides the bus may consult; the override test lowers it
// from 3 to 1 to 0 to take table entries out of use.
extern unsigned fake_override_count;

namespace {

// The tick calls of the log as a compact string, other calls dropped.
std::string tick_calls(const std::vector<fake_event> &log) {
    // Keeps only dot, half-dot, audio, IRQ, NMI and board-clock calls, so picture, DMA, trace and
    // bus events do not disturb the expected strings; a log D, P, H, a, E gives "DH".
    std::string s;
    for (const fake_event &e : log) {
        if (std::string("DHAINCL").find(e.kind) != std::string::npos) s += e.kind;
    }
    return s;
}

// Counts entries of the global fake_log, not of a passed log, so callers clear fake_log first when
// only a later part matters.
int count_kind(char k) {
    return (int)std::count_if(fake_log.begin(), fake_log.end(), [k](const fake_event &e) { return e.kind == k; });
}

// ---------------------------------------------------------------------------
// A plain per-tick model of the clock: every tick of every cycle once, in
// order, with no fast path. The clock must produce exactly its calls.

struct ref_op {
    // One of HW_READ, HW_FETCH, HW_WRITE or HW_IDLE; only read and fetch cycles let DMA take
    // cycles, and idle cycles make no access at all.
    int kind;
    uint16_t addr;
    // Passed to the trace end event T as 1 or 0.
    bool last;
    int dma_before;         // DMA cycles requested before this cycle
    std::vector<int> dma_reads;  // address each stolen cycle reads, -1 none
};

// Runs every tick through run_tick one at a time; tick holds the next tick to run and starts at 1,
// as run_differential also sets hw.tick.
struct ref_clock {
    bool pal = false;
    // align shifts the NTSC dot pattern; phase shifts the PAL one and advances once per cycle.
    int align = 0, phase = 0;
    // cpu_clock and late enable the C and L board calls; active suppresses the A audio call at
    // tick 0.
    bool cpu_clock = false, late = false, active = false;
    uint32_t nmi_level = 0;
    int tick = 1;
    uint64_t cycles = 0;
    // DMA cycles requested and not yet taken; requests made before a write or idle cycle stay here
    // for a later read.
    int pending = 0;
    std::deque<int> reads;
    std::vector<fake_event> log;

    // NTSC cycles span 12 ticks (0-11), PAL cycles 16 (0-15).
    int last_tick() const { return pal ? 15 : 11; }
    // Stamps the event with tick, which run_tick has already moved past the running tick, so
    // events of tick t carry t + 1, matching the hw.tick stamps the fakes record.
    void ev(char k, uint32_t arg = 0) { log.push_back({k, tick, arg}); }

    void run_tick(int t) {
        tick = t + 1;
        if (!pal) {
            if (t == 0 && cpu_clock) ev('C');
            else if (t == 7) ev('I');
            else if (t == 4) ev('N', nmi_level);
            // A dot every 4 ticks: with align 1, ticks 3, 7 and 11 give ph 0 (D) and ticks 1, 5
            // and 9 give ph 2 (H), three of each per 12-tick cycle.
            int ph = (t + align) & 3;
            if (ph == 2) ev('H');
            if (ph == 0) ev('D');
            if (t == 0 && !active) ev('A');
            if (t == 11 && late) ev('L');
        } else {
            if (t == 0 && cpu_clock) ev('C');
            else if (t == 9) ev('I');
            else if (t == 6) ev('N', nmi_level);
            // A dot every 5 ticks, so a 16-tick cycle holds three or four; PAL logs D, then A,
            // then H, unlike the NTSC order.
            int ph = (t + phase) % 5;
            if (ph == 0) ev('D');
            if (t == 0 && !active) ev('A');
            if (ph == 2) ev('H');
            if (t == 15 && late) ev('L');
        }
    }
    // Finishes the current cycle from tick through the last tick and leaves tick 0 for one_tick.
    // Since 16 mod 5 is 1, the PAL phase steps by one so dots stay 5 ticks apart across the cycle
    // boundary.
    void run_to_end() {
        for (int t = tick; t <= last_tick(); ++t) run_tick(t);
        if (pal) phase = (phase + 1) % 5;
        tick = 0;
    }
    // Runs only the single next tick, tick 0 after run_to_end; if early ticks already pushed tick
    // past the last one, nothing runs.
    void one_tick() {
        if (tick <= last_tick()) run_tick(tick);
    }
    // A picture register access runs ahead by 7 ticks under NTSC or 9 under PAL, clamped at the
    // cycle end without wrapping to tick 0 or moving the PAL phase. From tick 8 under NTSC, end is
    // min(15, 12), so ticks 8-11 run.
    void early(int n) {
        if (pal && n == 7) n = 9;
        int end = std::min(tick + n, last_tick() + 1);
        for (int t = tick; t < end; ++t) run_tick(t);
    }
    // Only $2002 counts as a picture register read here; its P call and early ticks come before
    // the trace access.
    void read(uint16_t addr) {
        if (addr == 0x2002) {
            ev('P', addr);
            early(7);
        }
        ev('a', addr);
    }
    // A write traces first; then only $2000 reaches the picture unit and runs the early ticks.
    void write(uint16_t addr) {
        ev('a', addr);
        if (addr == 0x2000) {
            ev('W', addr);
            early(7);
        }
    }
    // One CPU cycle as fake_cpu_cycle makes it: finish the previous cycle's ticks, let pending DMA
    // take whole cycles, do the access, then log end and trace and run tick 0. An NTSC read with
    // two DMA cycles pending logs M, E, T twice before its own access and adds 3 to cycles.
    void cycle(const ref_op &op) {
        pending += op.dma_before;
        for (int r : op.dma_reads) reads.push_back(r);
        run_to_end();
        bool reading = op.kind == HW_READ || op.kind == HW_FETCH;
        // NTSC lets DMA take any read or fetch cycle, PAL only an opcode fetch; in this model
        // writes and idle cycles are not stalled.
        while ((!pal || op.kind == HW_FETCH) && reading && pending > 0) {
            ev('M');
            pending -= 1;
            // A DMA cycle with no queued address, or with -1, makes no bus read but still costs a
            // full cycle of ticks.
            if (!reads.empty()) {
                int a = reads.front();
                reads.pop_front();
                if (a >= 0) read((uint16_t)a);
            }
            ev('E');
            ev('T', 0);
            cycles += 1;
            one_tick();
            run_to_end();
        }
        if (reading) read(op.addr);
        if (op.kind == HW_WRITE) write(op.addr);
        ev('E');
        ev('T', op.last ? 1 : 0);
        cycles += 1;
        one_tick();
    }
};

struct clock_setup {
    bool pal;
    int phase;  // align under NTSC, PAL phase under PAL
};

// Lets gtest print the parameter of a failing case readably.
void PrintTo(const clock_setup &s, std::ostream *os) { *os << (s.pal ? "PAL phase " : "NTSC align ") << s.phase; }

// Feeds one random op stream to both the clock (through fake_cpu_cycle) and ref_clock and requires
// identical logs; each seed runs 8 rounds with fresh board flags and 300 cycles each.
void run_differential(const clock_setup &setup, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 8; ++round) {
        fake_reset();
        ref_clock ref;
        ref.pal = setup.pal;
        ref.align = setup.pal ? 0 : setup.phase;
        ref.phase = setup.pal ? setup.phase : 0;
        // Random board clocks, audio activity and NMI level, so each optional call shows up in
        // some rounds.
        ref.cpu_clock = rng() & 1;
        ref.late = rng() & 1;
        ref.active = (rng() % 4) == 0;
        bool nmi_enable = rng() & 1, vblank = rng() & 1;
        ref.nmi_level = nmi_enable && vblank;

        // Copies the same setup into the machine state the clock reads; hw.tick 1 matches
        // ref.tick.
        hw_region_timing.pal = setup.pal;
        hw_region_timing.phase = (uint8_t)ref.phase;
        hw.align = (uint8_t)ref.align;
        hw.tick = 1;
        hw_cart.has_cpu_clock = ref.cpu_clock;
        hw_cart.has_late_clock = ref.late;
        hw_extra_timing.active = ref.active;
        ppu.nmi_enable = nmi_enable;
        ppu.vblank = vblank;
        fake_ppu_early = true;
        cyc_trace_enabled = 1;

        for (int i = 0; i < 300; ++i) {
            ref_op op;
            unsigned r = rng() % 16;
            // Reads 5/16, fetches 4/16, writes 4/16, idle 3/16.
            op.kind = r < 5 ? HW_READ : r < 9 ? HW_FETCH : r < 13 ? HW_WRITE : HW_IDLE;
            unsigned a = rng() % 8;
            if (op.kind == HW_WRITE) {
                // Two in eight accesses hit the picture registers ($2000 write, $2002 read) to
                // exercise early ticks; the rest land in RAM below $800.
                op.addr = a < 2 ? 0x2000 : (uint16_t)(rng() % 0x800);
            } else {
                op.addr = a < 2 ? 0x2002 : (uint16_t)(rng() % 0x800);
            }
            op.last = rng() & 1;
            // About one cycle in ten requests 1-3 DMA cycles; each stolen cycle reads $2002 a
            // third of the time, otherwise a RAM address or nothing (-1) with even odds.
            op.dma_before = (rng() % 10 == 0) ? (int)(1 + rng() % 3) : 0;
            for (int k = 0; k < op.dma_before; ++k) {
                op.dma_reads.push_back((rng() % 3 == 0) ? 0x2002 : (rng() % 2) ? (int)(rng() % 0x800) : -1);
            }

            // Queued on the fakes before the cycle runs, as ref.cycle queues at its start.
            fake_dma_pending += op.dma_before;
            for (int rd : op.dma_reads) fake_dma_reads.push_back(rd);
            fake_cpu_cycle(op.addr, op.kind, op.last);
            ref.cycle(op);
        }
        // Sizes are checked first so the element loop cannot index past either log.
        ASSERT_EQ(fake_log.size(), ref.log.size()) << "seed " << seed << " round " << round;
        for (size_t i = 0; i < ref.log.size(); ++i) {
            ASSERT_EQ(fake_log[i], ref.log[i]) << "event " << i << " kind " << ref.log[i].kind << " got "
                                               << fake_log[i].kind << " seed " << seed << " round " << round;
        }
        // Counters are compared too, catching a clock that logs the right calls but miscounts.
        EXPECT_EQ(hw.cycles, ref.cycles);
        EXPECT_EQ(hw.tick, ref.tick);
        EXPECT_EQ(hw_region_timing.phase, ref.phase);
    }
}

class ClockDifferential : public ::testing::TestWithParam<clock_setup> {};

TEST_P(ClockDifferential, TickOrderMatchesPerTickReference) {
    // Six seeds per setup, offset by the phase so each setup gets its own streams.
    for (uint32_t seed = 1; seed <= 6; ++seed) run_differential(GetParam(), seed * 7919u + GetParam().phase);
}

// Four NTSC alignments and five PAL phases, named like Ntsc2 or Pal4.
INSTANTIATE_TEST_SUITE_P(AllPhases, ClockDifferential,
                         ::testing::Values(clock_setup{false, 0}, clock_setup{false, 1}, clock_setup{false, 2},
                                           clock_setup{false, 3}, clock_setup{true, 0}, clock_setup{true, 1},
                                           clock_setup{true, 2}, clock_setup{true, 3}, clock_setup{true, 4}),
                         [](const ::testing::TestParamInfo<clock_setup> &info) {
                             return std::string(info.param.pal ? "Pal" : "Ntsc") + std::to_string(info.param.phase);
                         });

// The fixed call sequences of ticks 1-11 for each NTSC alignment.
TEST(Clock, NtscTicksOneToElevenPerAlignment) {
    const char *expected[4] = {"HNDHIDHL", "HDNHIDHDL", "DNHDIHDL", "DHNDIHDHL"};
    for (int align = 0; align < 4; ++align) {
        fake_reset();
        hw.align = (uint8_t)align;
        hw.tick = 1;
        hw_cart.has_late_clock = 1;
        ppu.nmi_enable = ppu.vblank = 1;
        hw_cycle_start(0x0000, HW_IDLE);
        EXPECT_EQ(tick_calls(fake_log), expected[align]) << "align " << align;
        // The cycle start runs to the end of the cycle and parks at tick 0.
        EXPECT_EQ(hw.tick, 0);
    }
}

TEST(Clock, EarlyTicksLeaveTheRestOfTheCycle) {
    fake_reset();
    hw.tick = 1;
    hw_cycle_start(0x0000, HW_IDLE);  // completes the power-on cycle
    fake_log.clear();
    hw_clock_run_ticks(7);
    EXPECT_EQ(hw.tick, 7);
    EXPECT_EQ(tick_calls(fake_log), "DAHNDH");  // ticks 0-6, align 0
    fake_log.clear();
    hw_cycle_finish(false);
    EXPECT_EQ(tick_calls(fake_log), "I");  // tick 7
    EXPECT_EQ(hw.tick, 8);
    fake_log.clear();
    hw_cycle_start(0x0000, HW_IDLE);
    EXPECT_EQ(tick_calls(fake_log), "DH");  // ticks 8-11
    // Only hw_cycle_finish counts a cycle, so the one finish gives 1.
    EXPECT_EQ(hw.cycles, 1u);
}

TEST(Clock, EarlyTicksNeverRunPastTheCycle) {
    fake_reset();
    hw.tick = 8;
    // A debug build stops here; a release build clamps to ticks 8-11.
    EXPECT_DEBUG_DEATH(hw_clock_run_ticks(7), "");
#ifdef NDEBUG
    // After the clamp hw.tick is 12, past the last tick, so finish runs no tick and start only
    // parks at 0 with nothing logged.
    EXPECT_EQ(tick_calls(fake_log), "DH");
    EXPECT_EQ(hw.tick, 12);
    fake_log.clear();
    hw_cycle_finish(false);
    hw_cycle_start(0x0000, HW_IDLE);
    EXPECT_EQ(tick_calls(fake_log), "");
    EXPECT_EQ(hw.tick, 0);
    EXPECT_EQ(hw.cycles, 1u);
#endif
}

// Five finish/start pairs run 80 ticks: 16 dots and 16 half-dots at one per 5 ticks, one A per
// tick 0, and five phase steps that wrap back to the start.
TEST(Clock, PalPhaseReturnsAfterFiveCyclesWithSixteenDots) {
    for (int phase = 0; phase < 5; ++phase) {
        fake_reset();
        hw_region_timing.pal = 1;
        hw_region_timing.phase = (uint8_t)phase;
        for (int i = 0; i < 5; ++i) {
            hw_cycle_finish(false);
            hw_cycle_start(0x0000, HW_IDLE);
        }
        std::string calls = tick_calls(fake_log);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 'D'), 16) << "phase " << phase;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 'H'), 16) << "phase " << phase;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 'A'), 5);
        EXPECT_EQ(hw_region_timing.phase, phase);
    }
}

// NTSC steals at the $0300 read, PAL at the $0301 fetch; either way one DMA cycle plus one
// finished CPU cycle make hw.cycles 2. hw_dma_stalls reflects only the latest hw_cycle_start.
TEST(Clock, DmaWaitsForOpcodeFetchUnderPalOnly) {
    for (int pal = 0; pal < 2; ++pal) {
        fake_reset();
        hw_region_timing.pal = (uint8_t)pal;
        fake_dma_pending = 1;
        hw_cycle_start(0x0300, HW_READ);
        EXPECT_EQ(hw_dma_stalls, pal ? 0u : 1u);
        hw_read(0x0300);
        hw_cycle_finish(false);
        hw_cycle_start(0x0301, HW_FETCH);
        EXPECT_EQ(hw_dma_stalls, pal ? 1u : 0u);
        EXPECT_EQ(fake_dma_pending, 0);
        EXPECT_EQ(hw.cycles, 2u);
    }
}

// The request is left pending for a later read cycle.
TEST(Clock, DmaNeverTakesAWriteCycle) {
    fake_reset();
    fake_dma_pending = 1;
    hw_cycle_start(0x0300, HW_WRITE);
    EXPECT_EQ(hw_dma_stalls, 0u);
    EXPECT_EQ(fake_dma_pending, 1);
}

// In isolated mode the clock runs no ticks, takes no DMA and leaves hw.cycles, hw.tick and the PAL
// phase alone; only hw_isolated_cycles grows. The third cycle exceeds the budget of 2, setting
// hw_frame_done at its start.
TEST(Clock, IsolatedModeOnlyCountsAgainstTheBudget) {
    fake_reset();
    hw.tick = 1;
    hw_region_timing.pal = 1;
    hw_region_timing.phase = 3;
    hw_isolated = 1;
    hw_isolated_budget = 2;
    fake_dma_pending = 1;
    for (int i = 0; i < 2; ++i) fake_cpu_cycle(0x0300, HW_READ, false);
    EXPECT_EQ(hw_frame_done, 0);
    hw_cycle_start(0x0010, HW_WRITE);
    EXPECT_EQ(hw_frame_done, 1);
    hw_write(0x0010, 0x5A);  // the access of the over-budget cycle still happens
    hw_cycle_finish(true);
    hw_clock_run_ticks(7);
    EXPECT_EQ(hw.ram[0x10], 0x5A);
    EXPECT_EQ(hw_isolated_cycles, 3u);
    EXPECT_EQ(hw.cycles, 0u);
    EXPECT_EQ(hw.tick, 1);
    EXPECT_EQ(hw_region_timing.phase, 3);
    EXPECT_EQ(tick_calls(fake_log), "");
    EXPECT_EQ(fake_dma_pending, 1);
}

TEST(Clock, IsolatedDeviceWritesAreCounted) {
    // Each row tells whether one isolated write is counted: board 4 leaves RAM and $6000-$7FFF
    // uncounted; board 20 also leaves $8000-$DFFF uncounted but counts $4025 and $E000 up.
    struct row {
        uint16_t mapper;
        uint16_t addr;
        bool counted;
    } rows[] = {
        {4, 0x0010, false}, {4, 0x2000, true}, {4, 0x4014, true}, {4, 0x5FFF, true},
        {4, 0x6000, false}, {4, 0x7FFF, false}, {4, 0x8000, true}, {4, 0xFFFF, true},
        {20, 0x4025, true}, {20, 0x6000, false}, {20, 0xDFFF, false}, {20, 0xE000, true},
    };
    for (const row &r : rows) {
        fake_reset();
        hw_cart.mapper = r.mapper;
        hw_isolated = 1;
        hw_isolated_budget = 100;
        fake_cpu_cycle(r.addr, HW_WRITE, true, 1);
        EXPECT_EQ(hw_isolated_io_writes, r.counted ? 1u : 0u) << std::hex << r.addr << " board " << r.mapper;
    }
}

// ---------------------------------------------------------------------------
// Bus decode

TEST(Bus, ControllerReadKeepsOpenBusTopBits) {
    // With hw.data_bus $A5 the top bits $A0 come from the bus. zapper_port 1 puts the gun on
    // $4016, 2 on $4017: trigger adds $10, $08 shows unless counter 100 is below light_until, so
    // 200 gives $B0 and 50 gives $A8; a gun port reads no controller bits.
    struct row {
        uint16_t addr;
        uint8_t zapper_port;
        uint8_t trigger;
        bool light;
        uint8_t expected;
    } rows[] = {
        {0x4016, 0, 0, false, 0xA1},  // port 0 bits, top bits from the bus
        {0x4017, 0, 0, false, 0xA2},  // port 1
        {0x4016, 1, 1, true, 0xB0},   // gun: trigger held, light seen
        {0x4016, 1, 0, false, 0xA8},  // gun: no light
        {0x4017, 1, 1, false, 0xA2},  // gun on the other port
        {0x4017, 2, 1, false, 0xB8},
    };
    for (const row &r : rows) {
        fake_reset();
        fake_controller_bits[0] = 0x01;
        fake_controller_bits[1] = 0x02;
        hw_zapper.port = r.zapper_port;
        hw_zapper.trigger = r.trigger;
        hw_zapper.counter = 100;
        hw_zapper.light_until = r.light ? 200 : 50;
        hw.data_bus = 0xA5;
        cyc_trace_enabled = 1;
        hw_cycle_start(r.addr, HW_READ);
        uint8_t v = hw_read(r.addr);
        EXPECT_EQ(v, r.expected) << std::hex << r.addr;
        EXPECT_EQ(hw.data_bus, r.expected);
        EXPECT_EQ(hw.internal_bus, r.expected);
        // The trace access is logged after the port read, and the port shifts exactly once.
        EXPECT_EQ(fake_log.back().kind, 'a');
        EXPECT_EQ(count_kind('K'), 1);
    }
}

// $4015 sets only internal_bus, so the open-bus read at $4018 still returns the $5C on data_bus.
TEST(Bus, StatusReadLeavesDataBus) {
    fake_reset();
    hw.data_bus = 0x5C;
    fake_status_value = 0x40;
    hw_cycle_start(0x4015, HW_READ);
    EXPECT_EQ(hw_read(0x4015), 0x40);
    EXPECT_EQ(hw.data_bus, 0x5C);
    EXPECT_EQ(hw.internal_bus, 0x40);
    hw_cycle_finish(true);
    // A following open-bus read still sees the old value.
    hw_cycle_start(0x4018, HW_READ);
    EXPECT_EQ(hw_read(0x4018), 0x5C);
    EXPECT_EQ(hw.data_driven, 0);
}

TEST(Bus, InternalRegistersNeedTheCpuOnTheirPage) {
    fake_reset();
    hw.data_bus = 0x33;
    // $4115 is not an internal register: the cartridge is asked.
    hw_cycle_start(0x4115, HW_READ);
    EXPECT_EQ(hw_read(0x4115), 0x33);
    // The cartridge does not drive, so the held $33 comes back.
    EXPECT_EQ(count_kind('r'), 1);
    // $4016 read while the CPU is elsewhere (a DMA read) shifts nothing.
    fake_log.clear();
    hw_cycle_start(0x0300, HW_READ);
    hw_read(0x4016);
    EXPECT_EQ(count_kind('K'), 0);
    // $4018-$401F: open bus.
    for (uint16_t a = 0x4018; a <= 0x401F; ++a) {
        hw_cycle_start(a, HW_READ);
        EXPECT_EQ(hw_read(a), 0x33);
        EXPECT_EQ(hw.data_driven, 0);
    }
}

// The cycle starts at $4016 but the read lands at $C016, which prg_off[4] maps to prg[$4016] =
// $5E. Without sprite DMA the port bit joins that byte's top bits: $5E & $E0 = $40, | $01 = $41.
TEST(Bus, DmaReadElsewhereStillHitsThePortTheCpuWaitsOn) {
    static uint8_t prg[0x8000];
    for (int oam = 0; oam < 2; ++oam) {
        fake_reset();
        hw_cart.prg_data = prg;
        hw_cart.prg_off[4] = 0x4000;  // $C000-$CFFF
        prg[0x4016] = 0x5E;
        fake_controller_bits[0] = 0x01;
        fake_oam_active = oam;
        hw_cycle_start(0x4016, HW_READ);
        uint8_t v = hw_read(0xC016);
        EXPECT_EQ(count_kind('K'), 1);
        // During sprite DMA the cartridge's byte wins and the port bits drop.
        EXPECT_EQ(v, oam ? 0x5E : 0x41);
        EXPECT_EQ(hw.data_bus, oam ? 0x5E : 0x41);
    }
}

// Slot 0 maps $8234 to prg[$1234] = $11; slot 1's HW_PRG_WRAM flag maps $9234 to wram[$2234]; slot
// 2 is undriven, so $A234 returns the $22 left by the previous read, not the initial $77.
TEST(Bus, PrgSlotKinds) {
    static uint8_t prg[0x8000];
    prg[0x1234] = 0x11;
    fake_reset();
    hw_cart.prg_data = prg;
    hw_cart.prg_off[0] = 0x1000;                // $8xxx -> PRG $1xxx
    hw_cart.prg_off[1] = HW_PRG_WRAM | 0x2000;  // $9xxx -> work RAM $2xxx
    hw_cart.wram[0x2234] = 0x22;
    // slot 2 is open bus
    hw.data_bus = 0x77;
    struct row {
        uint16_t addr;
        uint8_t value;
        uint8_t driven;
    } rows[] = {{0x8234, 0x11, 1}, {0x9234, 0x22, 1}, {0xA234, 0x22, 0}};
    for (const row &r : rows) {
        hw_cycle_start(r.addr, HW_READ);
        EXPECT_EQ(hw_read(r.addr), r.value) << std::hex << r.addr;
        EXPECT_EQ(hw.data_driven, r.driven);
        EXPECT_EQ(fake_log.back().kind, 'S');  // the snoop sees every read
        EXPECT_EQ(fake_log.back().arg, (uint32_t)(r.addr << 8 | r.value));
    }
    // Offset $1000 is bank 1 in 4 KiB units and 0 from hw_prg_bank; work RAM and open-bus slots
    // give values at or above $40000.
    EXPECT_EQ(hw_prg_bank4(0x8000), 1u);
    EXPECT_EQ(hw_prg_bank(0x8000), 0u);
    EXPECT_GE(hw_prg_bank4(0x9000), 0x40000u);
    EXPECT_GE(hw_prg_bank4(0xA000), 0x40000u);
}

TEST(Bus, OverridesAndSnoopApplyToEveryRomRead) {
    static uint8_t prg[0x8000];
    // Two entries for $8001, of which only the first is used; $A000 lies in the open-bus slot.
    static cyc_mod_rom_read_override table[3] = {{0x8001, 0xAA}, {0xA000, 0xBB}, {0x8001, 0xCC}};
    fake_reset();
    hw_cart.prg_data = prg;
    hw_cart.prg_off[0] = 0;
    prg[1] = 0x01;
    prg[2] = 0x02;
    cyc_mod_rom_read_overrides = table;
    fake_override_count = 3;
    hw.data_bus = 0x44;
    hw_cycle_start(0x8001, HW_READ);
    EXPECT_EQ(hw_read(0x8001), 0xAA);  // first entry wins
    hw_cycle_start(0xA000, HW_READ);
    EXPECT_EQ(hw_read(0xA000), 0xBB);  // open-bus slot overridden too
    EXPECT_EQ(hw.data_driven, 0);
    fake_override_count = 1;  // only the first entry is in use
    hw_cycle_start(0xA000, HW_READ);
    EXPECT_EQ(hw_read(0xA000), 0xBB);  // the bus still holds the last value
    fake_override_count = 0;
    fake_snoop_sets_bus = 0x99;  // the board may change the bus value
    hw_cycle_start(0x8002, HW_READ);
    EXPECT_EQ(hw_read(0x8002), 0x99);
    fake_snoop_sets_bus = -1;
    // Compiled code's ROM reads go through the snoop and the overrides.
    fake_override_count = 3;
    // The cycle starts before the log is cleared so only hw_read_rom's calls remain; it drives the
    // bus with the override value, not the passed byte.
    hw_cycle_start(0x8001, HW_READ);
    fake_log.clear();
    EXPECT_EQ(hw_read_rom(0x8001, 0x01), 0xAA);
    EXPECT_EQ(hw.data_bus, 0xAA);
    EXPECT_EQ(hw.internal_bus, 0xAA);
    EXPECT_EQ(hw.data_driven, 1);
    EXPECT_EQ(fake_log.front().kind, 'S');
}

TEST(Bus, CartridgeWindowDrivesOrNot) {
    fake_reset();
    hw.data_bus = 0x12;
    hw_cycle_start(0x6000, HW_READ);
    // With the fake cartridge not driving, $6000 reads the held $12.
    EXPECT_EQ(hw_read(0x6000), 0x12);
    EXPECT_EQ(hw.data_driven, 0);
    fake_cart_drives = true;
    fake_cart_value = 0x34;
    hw_cycle_start(0x6000, HW_READ);
    EXPECT_EQ(hw_read(0x6000), 0x34);
    EXPECT_EQ(hw.data_driven, 1);
}

namespace watch {
// Records the last call; old_byte reads hw.ram during the call, showing whether the callback runs
// before the store.
uint32_t calls, index;
uint8_t value, old_byte;
void record(uint32_t i, uint8_t v) {
    calls += 1;
    index = i;
    value = v;
    old_byte = hw.ram[i];
}
}  // namespace watch

TEST(Bus, WatchedRamStoreCallsBeforeTheChange) {
    fake_reset();
    watch::calls = 0;
    hw_code_write = watch::record;
    hw_code_watch[0x123] = 1;
    hw.ram[0x123] = 0x10;
    fake_cpu_cycle(0x1123, HW_WRITE, true, 0x10);  // mirror, same value
    EXPECT_EQ(watch::calls, 0u);
    // $0923 mirrors $0123 (RAM repeats every $800), so the watch still fires and reports the
    // folded index.
    fake_cpu_cycle(0x0923, HW_WRITE, true, 0x20);
    EXPECT_EQ(watch::calls, 1u);
    EXPECT_EQ(watch::index, 0x123u);
    EXPECT_EQ(watch::value, 0x20);
    EXPECT_EQ(watch::old_byte, 0x10);
    EXPECT_EQ(hw.ram[0x123], 0x20);
    fake_cpu_cycle(0x0124, HW_WRITE, true, 0x20);  // unwatched byte
    EXPECT_EQ(watch::calls, 1u);
    EXPECT_EQ(hw.data_bus, 0x20);
    EXPECT_EQ(hw.internal_bus, 0x20);
}

TEST(Bus, WriteDecode) {
    // Board 4 sends $2001-$3FFF to the picture unit (W), $4000-$4017 to audio (w), nothing at
    // $4018-$401F and the cartridge (c) from $4020; board 5 gives the cartridge every write, ahead
    // of the picture or audio call.
    struct row {
        uint16_t mapper;
        uint16_t addr;
        const char *calls;  // device calls after the trace
    } rows[] = {
        {4, 0x2001, "W"}, {4, 0x3FFF, "W"}, {4, 0x4000, "w"}, {4, 0x4017, "w"}, {4, 0x4018, ""},
        {4, 0x401F, ""},  {4, 0x4020, "c"}, {4, 0x8000, "c"}, {5, 0x2001, "cW"}, {5, 0x4015, "cw"},
        {5, 0x401A, "c"}, {5, 0x5105, "c"},
    };
    for (const row &r : rows) {
        fake_reset();
        hw_cart.mapper = r.mapper;
        cyc_trace_enabled = 1;
        hw_cycle_start(r.addr, HW_WRITE);
        // Cleared after hw_cycle_start so only hw_write's calls are compared, starting with the
        // trace access.
        fake_log.clear();
        hw_write(r.addr, 0x5A);
        std::string calls;
        for (const fake_event &e : fake_log) calls += e.kind;
        EXPECT_EQ(calls, std::string("a") + r.calls) << std::hex << r.addr << " board " << r.mapper;
        EXPECT_EQ(hw.data_bus, 0x5A);
    }
}

TEST(Bus, TraceOnlyWhenEnabledIsOne) {
    // A value of 2 counts as off: tracing needs exactly 1.
    for (uint8_t enabled : {0, 1, 2}) {
        fake_reset();
        cyc_trace_enabled = enabled;
        fake_cpu_cycle(0x0000, HW_READ, true);
        bool traced = std::any_of(fake_log.begin(), fake_log.end(), [](const fake_event &e) { return e.kind == 'a' || e.kind == 'T'; });
        EXPECT_EQ(traced, enabled == 1);
    }
}

}  // namespace
