// Power-on and the machine interface against recording fakes.
#include <gtest/gtest.h>

#include <string>

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/palette.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/trace.h"
#include "tests/core/clock_fakes.h"

namespace {

// Keeps only the fake_log events whose kind appears in kinds, in log order, so a test can check
// the order of some calls and ignore the rest; for example, with the filter "gkpuDHA", a log g, G,
// k, p, u, A gives "gkpuA".
std::string calls(const char *kinds) {
    std::string s;
    for (const fake_event &e : fake_log) {
        if (std::string(kinds).find(e.kind) != std::string::npos) s += e.kind;
    }
    return s;
}

// Leaves the region request at NTSC for the next test.
struct MachineTest : ::testing::Test {
    // Each test starts from an empty fake log, an NTSC request and RAM pattern 0, because power-on
    // reads both settings.
    void SetUp() override {
        fake_reset();
        cyc_set_region(0);
        cyc_ram_init = 0;
    }
    void TearDown() override {
        cyc_set_region(0);
        cyc_ram_init = 0;
    }
};

// Each row sets the pattern and then powers on, so hw.ram is refilled for each row. Pattern 1
// gives all zeros and pattern 2 gives all $FF. Pattern 3 is checked at $010 only, where it gives
// the same $0F as pattern 0.
TEST_F(MachineTest, RamPattern) {
    struct row {
        int init;
        uint16_t index;
        uint8_t value;
    } rows[] = {
        {0, 0x000, 0xF0}, {0, 0x001, 0xF0}, {0, 0x002, 0x0F}, {0, 0x003, 0x0F}, {0, 0x004, 0xF0},
        {0, 0x00F, 0x0F}, {0, 0x010, 0x0F}, {0, 0x011, 0x0F}, {0, 0x012, 0xF0}, {0, 0x020, 0xF0},
        {0, 0x7FF, 0xF0}, {1, 0x000, 0x00}, {1, 0x7FF, 0x00}, {2, 0x000, 0xFF}, {2, 0x555, 0xFF},
        {3, 0x010, 0x0F},
    };
    for (const row &r : rows) {
        cyc_ram_init = r.init;
        cyc_power_on(0);
        EXPECT_EQ(hw.ram[r.index], r.value) << "init " << r.init << " index " << r.index;
    }
}

TEST_F(MachineTest, PowerOnClearsAndOrdersItsSteps) {
    // Every field starts nonzero or attached, so each zero checked below can only come from
    // cyc_power_on.
    hw.cycles = 99;
    hw.data_bus = 0x12;
    hw_extra_timing.scanlines = 20;
    hw_frame_done = 1;
    hw_dma_stalls = 3;
    cyc_zapper_attach(1);
    cyc_trace_hash = 5;
    cyc_trace_cycle = 6;
    cyc_power_on(0);
    EXPECT_EQ(hw.cycles, 0u);
    EXPECT_EQ(hw.data_bus, 0);
    EXPECT_EQ(hw_extra_timing.scanlines, 0);
    EXPECT_EQ(hw_frame_done, 0);
    EXPECT_EQ(hw_dma_stalls, 0u);
    EXPECT_EQ(hw_zapper.port, 0);
    EXPECT_EQ(hw_zapper.x, -1);
    EXPECT_EQ(hw_zapper.y, -1);
    EXPECT_EQ(cyc_trace_hash, 0u);
    EXPECT_EQ(cyc_trace_cycle, 0u);
    // Ring reset, cartridge, picture, audio, then the partial tick 0.
    EXPECT_EQ(calls("gkpuDHA"), "gkpuA");
}

TEST_F(MachineTest, PaletteIsBuiltOncePerProcess) {
    // The first power-on may log no build if an earlier test in this process already built the
    // palette, hence at most one; the second must log none.
    cyc_power_on(0);
    EXPECT_LE(calls("G").size(), 1u);
    fake_log.clear();
    cyc_power_on(0);
    EXPECT_EQ(calls("G"), "");
}

// The align and PAL-phase columns follow from the requested phase. NTSC: phase 6 gives align 6 mod
// 4 = 2. PAL: phase 7 gives align 7 mod 4 = 3 and PAL phase 7 mod 5 = 2. Only align 2 adds an H
// before the A in tick 0.
TEST_F(MachineTest, PartialTickZeroByPhase) {
    struct row {
        unsigned region;
        uint8_t phase;
        uint8_t align;
        uint8_t pal_phase;
        const char *tick0;
    } rows[] = {
        {0, 0, 0, 0, "A"},  {0, 1, 1, 0, "A"}, {0, 2, 2, 0, "HA"}, {0, 3, 3, 0, "A"},
        {0, 6, 2, 0, "HA"}, {1, 7, 3, 2, "HA"}, {1, 2, 2, 2, "HA"}, {1, 5, 1, 0, "A"},
        {1, 4, 0, 4, "A"},
    };
    for (const row &r : rows) {
        // The log is reset for each row, so calls() sees only this row's power-on.
        fake_reset();
        ASSERT_TRUE(cyc_set_region(r.region));
        cyc_power_on(r.phase);
        EXPECT_EQ(hw.align, r.align) << "phase " << int(r.phase);
        EXPECT_EQ(hw_region_timing.pal, r.region);
        EXPECT_EQ(hw_region_timing.phase, r.pal_phase);
        EXPECT_EQ(calls("DHACNIL"), r.tick0) << "phase " << int(r.phase);
        EXPECT_EQ(hw.tick, 1);
        EXPECT_EQ(hw.cycles, 0u);
        EXPECT_EQ(cyc_region(), (int)r.region);
    }
}

// Region 2 is refused, and PAL is refused while the cartridge is FDS. Clock rate times frame
// length gives about 29780.5 CPU cycles per NTSC frame and about 33247.5 per PAL frame.
TEST_F(MachineTest, RegionRequests) {
    EXPECT_FALSE(cyc_set_region(2));
    fake_is_fds = true;
    EXPECT_FALSE(cyc_set_region(1));
    EXPECT_TRUE(cyc_set_region(0));
    fake_is_fds = false;
    EXPECT_TRUE(cyc_set_region(1));
    EXPECT_EQ(cyc_region(), 0);  // takes effect at the next power-on
    cyc_power_on(0);
    EXPECT_EQ(cyc_region(), 1);
    EXPECT_EQ(cyc_cpu_hz(), 1662607.03125);
    EXPECT_EQ(cyc_frame_seconds(), 0.019997208826311463);
    cyc_set_region(0);
    cyc_power_on(0);
    EXPECT_EQ(cyc_cpu_hz(), 1789772.6666666667);
    EXPECT_EQ(cyc_frame_seconds(), 0.016639267339780495);
}

TEST_F(MachineTest, CartRegionAdvice) {
    // The timing field is ignored until nes2 is set; after that, timing 1 advises PAL and timing 2
    // advises NTSC.
    hw_cart.header.timing = 1;
    EXPECT_EQ(cyc_cart_region(), 0);
    hw_cart.header.nes2 = 1;
    EXPECT_EQ(cyc_cart_region(), 1);
    hw_cart.header.timing = 2;
    EXPECT_EQ(cyc_cart_region(), 0);
}

// Board 4 accepts up to 262 and refuses 263, board 1 accepts 10, and boards 0 and 2 accept only 0.
// A refused request leaves the earlier 7 in place.
TEST_F(MachineTest, ExtraScanlines) {
    struct row {
        uint16_t mapper;
        unsigned n;
        bool ok;
    } rows[] = {{4, 263, false}, {4, 262, true}, {1, 10, true}, {0, 10, false}, {0, 0, true}, {2, 0, true}};
    for (const row &r : rows) {
        hw_cart.mapper = r.mapper;
        hw_extra_timing.scanlines = 7;
        EXPECT_EQ(cyc_set_extra_scanlines(r.n), r.ok) << r.n << " board " << r.mapper;
        EXPECT_EQ(cyc_extra_scanlines(), r.ok ? (int)r.n : 7);
    }
    hw_cart.mapper = 4;
    EXPECT_TRUE(cyc_extra_scanlines_supported());
    hw_cart.mapper = 0;
    EXPECT_FALSE(cyc_extra_scanlines_supported());
}

TEST_F(MachineTest, LightGun) {
    // Port 3 is refused. An aim at x 256 is reported as -1,-1, while the trigger still reads as
    // held.
    EXPECT_FALSE(cyc_zapper_attach(3));
    EXPECT_TRUE(cyc_zapper_attach(2));
    EXPECT_EQ(hw_zapper.port, 2);
    cyc_set_zapper(256, 10, 1);
    cyc_zapper_status st;
    cyc_zapper_state(&st);
    EXPECT_EQ(st.x, -1);
    EXPECT_EQ(st.y, -1);
    EXPECT_TRUE(st.trigger);
    cyc_set_zapper(100, 239, 0x80);
    EXPECT_EQ(hw_zapper.trigger, 1);  // any held trigger is stored as 1
    cyc_zapper_state(&st);
    EXPECT_EQ(st.x, 100);
    EXPECT_EQ(st.y, 239);
    EXPECT_EQ(st.port, 2);
    EXPECT_FALSE(st.light_sensed);

    // Light: only bright pixels inside the 9x9 box around the aim.
    hw_palette_argb[0x20] = 0xFFFFFFFF;
    // Brightness is 77 R + 150 G + 29 B, and these weights add up to 256. A grey of $80 gives
    // 32768 and passes; a grey of $50 gives 20480 and fails.
    hw_palette_argb[0x0F] = 0xFF000000;
    hw_palette_argb[0x21] = 0xFF808080;  // 77*128+150*128+29*128 = 32768
    hw_palette_argb[0x22] = 0xFF505050;  // 80*256 = 20480, below the threshold
    hw_zapper.counter = 1000;
    // The box around (100,239) covers x 96..104 and y 235..243, so x 105 falls outside.
    hw_zapper_pixel(105, 239, 0x20);
    EXPECT_EQ(hw_zapper.light_until, 0u);  // outside the box
    hw_zapper_pixel(104, 235, 0x0F);
    hw_zapper_pixel(96, 239, 0x22);
    EXPECT_EQ(hw_zapper.light_until, 0u);  // too dark
    hw_zapper_pixel(96, 235, 0x221);       // the pixel indexes the palette by its low 9 bits
    // A bright hit sets light_until to the counter plus 6820.
    EXPECT_EQ(hw_zapper.light_until, 1000u + 6820u);
    cyc_zapper_state(&st);
    EXPECT_TRUE(st.light_sensed);
    // Detaching clears the light and the aim.
    cyc_zapper_attach(0);
    EXPECT_EQ(hw_zapper.light_until, 0u);
    EXPECT_EQ(hw_zapper.x, -1);
}

// In this setup, RAM repeats every $800, so $1923 reads $123. $6123 reads wram at wram_bank + $123
// = $2123, giving $33. $9123 falls in the second slot, which is flagged as wram at $1000 and reads
// $1123, giving $22. A refused peek leaves out at $5A.
TEST_F(MachineTest, DebugPeek) {
    static uint8_t prg[0x8000];
    prg[0x0123] = 0xAB;
    hw.ram[0x123] = 0x11;
    hw_cart.prg_data = prg;
    hw_cart.prg_off[0] = 0;
    hw_cart.prg_off[1] = HW_PRG_WRAM | 0x1000;
    hw_cart.wram[0x1123] = 0x22;
    hw_cart.wram[0x0123 + 0x2000] = 0x33;
    hw_cart.wram_enabled = 1;
    hw_cart.wram_size = 0x8000;
    hw_cart.wram_bank = 0x2000;
    struct row {
        uint16_t addr;
        bool ok;
        uint8_t value;
    } rows[] = {
        {0x0123, true, 0x11}, {0x1923, true, 0x11}, {0x2002, false, 0}, {0x4016, false, 0},
        {0x5FFF, false, 0},   {0x6123, true, 0x33}, {0x8123, true, 0xAB}, {0x9123, true, 0x22},
        {0xA123, false, 0},
    };
    for (const row &r : rows) {
        fake_log.clear();
        uint8_t out = 0x5A;
        EXPECT_EQ(cyc_debug_peek(r.addr, &out), r.ok) << std::hex << r.addr;
        EXPECT_EQ(out, r.ok ? r.value : 0x5A) << std::hex << r.addr;
        EXPECT_TRUE(fake_log.empty());  // no device is touched
    }
    hw_cart.wram_enabled = 0;
    uint8_t out;
    EXPECT_FALSE(cyc_debug_peek(0x6123, &out));
    hw_cart.wram_enabled = 1;
    // With board 20, $6123 ignores wram_bank and reads wram[$123].
    hw_cart.mapper = 20;
    EXPECT_TRUE(cyc_debug_peek(0x6123, &out));
    EXPECT_EQ(out, hw_cart.wram[0x123]);
}

TEST_F(MachineTest, SmallAccessors) {
    cyc_power_on(0);
    EXPECT_EQ(cyc_cpu_ram(), hw.ram);
    hw.cycles = 1234;
    EXPECT_EQ(cyc_cycle_count(), 1234u);
    fake_log.clear();
    // The fake logs port 3 as 1 in the high byte above the 0x81 buttons.
    cyc_set_controller(3, 0x81);
    ASSERT_EQ(fake_log.size(), 1u);
    EXPECT_EQ(fake_log[0].arg, (1u << 8) | 0x81u);
    EXPECT_STREQ(cyc_console_name(0), "default");
    EXPECT_STREQ(cyc_console_name(1), "nes");
    EXPECT_STREQ(cyc_console_name(2), "famicom");
    EXPECT_STREQ(cyc_console_name(-1), "default");
    EXPECT_TRUE(cyc_audio_enable(48000));
    EXPECT_FALSE(cyc_audio_enable(0));
}

TEST_F(MachineTest, ArgbFrameFollowsThePalette) {
    // Only the low 9 bits of each index pick a colour, so $FFC5 reads entry $1C5.
    hw_palette_argb[0x1C5] = 0xFF123456;
    hw_palette_argb[0x000] = 0xFF000000;
    hw_frame_index[0] = 0x1C5;
    hw_frame_index[256 * 240 - 1] = 0xFFC5;  // only 9 bits index the palette
    const uint32_t *f = cyc_frame_argb();
    EXPECT_EQ(f[0], 0xFF123456u);
    EXPECT_EQ(f[1], 0xFF000000u);
    EXPECT_EQ(f[256 * 240 - 1], 0xFF123456u);
    EXPECT_EQ(cyc_frame_index(), hw_frame_index);
}

}  // namespace
