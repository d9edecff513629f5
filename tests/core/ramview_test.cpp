// RAM views over a table of the test's own: which descriptions are refused,
// lazy validation and the store watch with their ring events, the validity
// calls around snapshots and state loads, the list text, and the dispatcher
// running views in a machine that patches its own RAM routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/core/ramview.h"
#include "runtime/core/run.h"
#include "runtime/services/mod.h"
#include "runtime/services/ring.h"
#include "runtime/services/state.h"
#include "generated/native_none.h"
#include "tests/test_machine.h"
#include "tests/test_nrom.h"

namespace {

// The views run by interpreting their own range, so a view makes exactly the
// cycles the interpreter makes; the test counts the instructions they took.
uint64_t view_instructions;
void run_range(uint16_t lo, uint16_t hi) {
    do {
        cpu_interp_step();
        view_instructions++;
    } while (cpu.pc >= lo && cpu.pc < hi && !hw_frame_done && !cpu.jammed);
}
void run_routine() { run_range(0x0300, 0x0308); }
void run_low() { run_range(0x00F0, 0x0100); }

// The routine the test program copies to $0300: LDA #n; CLC; ADC $10;
// STA $10; RTS, with n toggled between 1 and 2 by the program.
const uint16_t routine_entry[] = {0x0300};
const cyc_native_ram_segment routine_seg[] = {{0x0300, 8}};
const uint8_t routine_one[] = {0xA9, 0x01, 0x18, 0x65, 0x10, 0x85, 0x10, 0x60};
const uint8_t routine_two[] = {0xA9, 0x02, 0x18, 0x65, 0x10, 0x85, 0x10, 0x60};

const uint16_t low_entry[] = {0x00F0};
const uint16_t mirror_entry[] = {0x0900};
const uint16_t disk_entry[] = {0x6000};
const cyc_native_ram_segment low_seg[] = {{0x00F0, 0x10}};
const cyc_native_ram_segment stack_seg[] = {{0x00F0, 0x20}};
const cyc_native_ram_segment empty_seg[] = {{0x0400, 0}};
const cyc_native_ram_segment crossing_seg[] = {{0x07F0, 0x20}};
const cyc_native_ram_segment disk_seg[] = {{0x6000, 2}, {0x6010, 1}};
const uint8_t zeros[0x20] = {};
// At $00F0: LDA #7; STA $0301 (into the routine's watched code); RTS.
const uint8_t low_code[0x10] = {0xA9, 0x07, 0x8D, 0x01, 0x03, 0x60};
const uint8_t disk_bytes[] = {0xEA, 0x60, 0x33};

const cyc_native_ram_view v_one = {run_routine, routine_entry, routine_seg, routine_one, 1, 1, 0x1111AAAAu, 7};
const cyc_native_ram_view v_two = {run_routine, routine_entry, routine_seg, routine_two, 1, 1, 0x2222BBBBu, 7};
const cyc_native_ram_view v_low = {run_low, low_entry, low_seg, low_code, 1, 1, 0x33333333u, 8};
const cyc_native_ram_view v_stack = {run_low, low_entry, stack_seg, zeros, 1, 1, 0x44444444u, 8};
const cyc_native_ram_view v_mirror = {run_low, mirror_entry, low_seg, zeros, 1, 1, 0x55555555u, 8};
const cyc_native_ram_view v_empty = {run_low, low_entry, empty_seg, zeros, 1, 1, 0x66666666u, 8};
const cyc_native_ram_view v_crossing = {run_low, low_entry, crossing_seg, zeros, 1, 1, 0x77777777u, 8};
const cyc_native_ram_view v_disk = {run_low, disk_entry, disk_seg, disk_bytes, 1, 2, 0x88888888u, 9};

}  // namespace

const cyc_native_ram_view *const cyc_native_ram_views[8] = {&v_one,   &v_two,   &v_low,      &v_stack,
                                                            &v_mirror, &v_empty, &v_crossing, &v_disk};
const uint32_t cyc_native_ram_view_count = 8;

static const cyc_native_view VIEWS[64][8] = {};
#include "generated/native_lookup.h"

namespace {

// Copies the routine to $0300, then forever: JSR $0300 and toggle the
// routine's operand between 1 and 2 (one store into watched code a round).
std::vector<uint8_t> patching_program() {
    std::vector<uint8_t> code = {
        0xA2, 0x00,        // 8000 LDX #0
        0xBD, 0x40, 0x80,  // 8002 LDA $8040,X
        0x9D, 0x00, 0x03,  // 8005 STA $0300,X
        0xE8,              // 8008 INX
        0xE0, 0x08,        // 8009 CPX #8
        0xD0, 0xF5,        // 800B BNE $8002
        0x20, 0x00, 0x03,  // 800D JSR $0300
        0xAD, 0x01, 0x03,  // 8010 LDA $0301
        0x49, 0x03,        // 8013 EOR #3
        0x8D, 0x01, 0x03,  // 8015 STA $0301
        0x4C, 0x0D, 0x80,  // 8018 JMP $800D
    };
    code.resize(0x40, 0xEA);
    code.insert(code.end(), routine_one, routine_one + 8);
    return cyc_test_nrom(code);
}

std::vector<uint8_t> states() {
    std::vector<uint8_t> s(cyc_ramview_validity_size());
    cyc_ramview_validity_get(s.data());
    return s;
}

// The ring's events of one kind pushed since `from`, as (a, b) pairs.
std::vector<std::pair<uint16_t, uint32_t>> events(unsigned kind, uint64_t from) {
    std::vector<std::pair<uint16_t, uint32_t>> out;
    for (uint64_t i = from; i < cyc_ring_total(); i++) {
        cyc_ring_event e;
        if (cyc_ring_get(i, &e) && e.kind == kind) out.push_back({e.a, e.b});
    }
    return out;
}

void boot_idle() {
    // A program that spins at $8000 and never touches $0300.
    ASSERT_TRUE(cyc_test_boot(cyc_test_nrom({0x4C, 0x00, 0x80})));
    cyc_ring_reset();
}

void put_routine(const uint8_t *bytes) {
    for (int i = 0; i < 8; i++) hw.ram[0x300 + i] = bytes[i];
}

TEST(RamViews, UnusableDescriptionsAndTheList) {
    boot_idle();
    // In table order: the two routines, $00F0-$00FF, $00F0-$010F (stack
    // page), an entry at a RAM mirror, a segment of length 0, a segment
    // running past $07FF, and disk RAM without the disk system.
    const std::vector<uint8_t> expect = {0, 0, 0, 3, 3, 3, 3, 3};
    EXPECT_EQ(states(), expect);
    EXPECT_EQ(cyc_ramview_count(), 3u);
    EXPECT_EQ(cyc_ramview_find(0x0900), -1);  // a mirror of $0100 has no code index
    EXPECT_EQ(cyc_ramview_find(0x2000), -1);

    hw.ram[0x300] = 0;  // neither routine matches
    EXPECT_EQ(cyc_ramview_find(0x0300), -1);
    char buf[2048] = {};
    FILE *f = fmemopen(buf, sizeof buf - 1, "w");
    cyc_ramview_list(f);
    fclose(f);
    EXPECT_STREQ(buf,
                 "# RAM views: index hash first-last entries folded-bytes runs state\n"
                 "view 0 1111AAAA 0300-0300 1 8 1 invalid\n"
                 "view 1 2222BBBB 0300-0300 1 8 1 invalid\n"
                 "view 2 33333333 00F0-00F0 1 16 1 unknown\n"
                 "view 3 44444444 00F0-00F0 1 32 1 unusable\n"
                 "view 4 55555555 0900-0900 1 16 1 unusable\n"
                 "view 5 66666666 00F0-00F0 1 0 1 unusable\n"
                 "view 6 77777777 00F0-00F0 1 32 1 unusable\n"
                 "view 7 88888888 6000-6000 1 3 2 unusable\n");
}

TEST(RamViews, LazyValidationAndTheStoreWatch) {
    boot_idle();
    put_routine(routine_two);
    EXPECT_EQ(hw_code_watch[0x300], 1);
    EXPECT_EQ(hw_code_watch[0x308], 0);
    // The first candidate differs, the second matches.
    EXPECT_EQ(cyc_ramview_find(0x0300), 1);
    EXPECT_EQ(states()[0], CYC_VIEW_INVALID);
    EXPECT_EQ(states()[1], CYC_VIEW_VALID);
    EXPECT_EQ(events(CYC_RING_VIEW_REJECT, 0), (std::vector<std::pair<uint16_t, uint32_t>>{{0x300, 0}}));
    EXPECT_EQ(events(CYC_RING_VIEW_VALID, 0), (std::vector<std::pair<uint16_t, uint32_t>>{{0x300, 1}}));
    // A valid view is found again without a comparison.
    EXPECT_EQ(cyc_ramview_find(0x0300), 1);
    EXPECT_EQ(cyc_ramview_stats[2], 1u);
    EXPECT_EQ(cyc_ramview_stats[3], 1u);

    // The same byte again: nothing happens.
    const uint64_t mark = cyc_ring_total();
    ASSERT_TRUE(cyc_mod_poke(0x0301, 0x02));
    EXPECT_EQ(states()[1], CYC_VIEW_VALID);
    EXPECT_EQ(cyc_ring_total(), mark);
    EXPECT_EQ(cyc_ram_code_dirty, 0);

    // Another byte through a mirror: the valid view becomes unknown (event
    // 18 with the store's index address), the invalid one unknown too.
    ASSERT_TRUE(cyc_mod_poke(0x0B01, 0x01));
    EXPECT_EQ(states()[0], CYC_VIEW_UNKNOWN);
    EXPECT_EQ(states()[1], CYC_VIEW_UNKNOWN);
    EXPECT_EQ(cyc_ram_code_dirty, 1);
    EXPECT_EQ(cyc_ramview_stats[4], 1u);
    EXPECT_EQ(events(CYC_RING_VIEW_INVALID, mark), (std::vector<std::pair<uint16_t, uint32_t>>{{0x301, 1}}));
    EXPECT_EQ(cyc_ramview_find(0x0300), 0);

    // Frame end: one summary event, counts reset.
    const uint64_t before = cyc_ring_total();
    cyc_ramview_frame_end();
    cyc_ramview_frame_end();
    EXPECT_EQ(events(CYC_RING_VIEW_FRAME, before), (std::vector<std::pair<uint16_t, uint32_t>>{{2, 0}}));
}

// A view whose run stores into another valid view's code: the run is
// counted and reported with the pc it left at.
TEST(RamViews, StoreDuringAViewRun) {
    boot_idle();
    cyc_run_frame();  // past the power-on sequence
    hw_frame_done = 0;
    put_routine(routine_one);
    for (int i = 0; i < 16; i++) hw.ram[0xF0 + i] = low_code[i];
    ASSERT_EQ(cyc_ramview_find(0x0300), 0);
    ASSERT_EQ(cyc_ramview_find(0x00F0), 2);
    // RTS returns to $8000.
    cpu.s = 0xFD;
    hw.ram[0x1FE] = 0xFF;
    hw.ram[0x1FF] = 0x7F;
    cpu.pc = 0x00F0;
    const uint64_t mark = cyc_ring_total();
    cyc_ramview_run(2);
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(states()[0], CYC_VIEW_UNKNOWN);
    EXPECT_EQ(cyc_ramview_stats[1], 1u);
    EXPECT_EQ(cyc_ramview_stats[5], 1u);
    EXPECT_EQ(events(CYC_RING_VIEW_EXIT, mark), (std::vector<std::pair<uint16_t, uint32_t>>{{0x8000, 2}}));
}

TEST(RamViews, DiskRamStoreCarriesTheCpuAddress) {
    boot_idle();
    hw_cart.mapper = 20;  // the disk system's RAM at $6000-$DFFF gets code indices
    cyc_run_power_on();
    EXPECT_EQ(states()[7], CYC_VIEW_UNKNOWN);
    hw_cart.wram[0] = 0xEA;
    hw_cart.wram[1] = 0x60;
    hw_cart.wram[0x10] = 0x33;
    EXPECT_EQ(cyc_ramview_find(0x6000), 7);
    EXPECT_EQ(hw_code_watch[0x810], 1);
    const uint64_t mark = cyc_ring_total();
    hw_code_write(0x810, 0x34);  // as the disk system's bus does before the store
    EXPECT_EQ(events(CYC_RING_VIEW_INVALID, mark), (std::vector<std::pair<uint16_t, uint32_t>>{{0x6010, 7}}));
    hw_cart.mapper = 0;
    cyc_run_power_on();
}

TEST(RamViews, ValidityRoundTripAndStateLoad) {
    boot_idle();
    put_routine(routine_one);
    ASSERT_EQ(cyc_ramview_find(0x0300), 0);
    ASSERT_EQ(cyc_ramview_validity_size(), 8u);
    const std::vector<uint8_t> saved = states();
    uint8_t *image = nullptr;
    size_t size = 0;
    char err[128];
    ASSERT_TRUE(cyc_state_save(&image, &size, err, sizeof err));

    std::vector<uint8_t> other = {2, 1, 1, 3, 3, 3, 3, 3};
    cyc_ramview_validity_set(other.data());
    EXPECT_EQ(states(), other);
    cyc_ramview_validity_set(saved.data());
    EXPECT_EQ(states(), saved);

    // A load makes every usable view unknown again; unusable stays so.
    cyc_ram_code_dirty = 1;
    ASSERT_TRUE(cyc_state_load(image, size, err, sizeof err));
    std::free(image);
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 0, 3, 3, 3, 3, 3}));
    EXPECT_EQ(cyc_ram_code_dirty, 0);
}

// Every frame of the patching program, views on and views off: the machine
// and the cycle count agree, and the views took a real share of the work.
TEST(RamViews, DispatcherRunsViewsLikeTheInterpreter) {
    const std::vector<uint8_t> rom = patching_program();
    std::vector<std::pair<uint64_t, uint64_t>> off, on;
    for (int native = 0; native < 2; native++) {
        ASSERT_TRUE(cyc_test_boot(rom));
        cyc_run_native = (uint8_t)native;
        view_instructions = 0;
        for (int frame = 0; frame < 20; frame++) {
            cyc_run_frame();
            (native ? on : off).push_back({cyc_test_machine_hash(), hw.cycles});
        }
    }
    cyc_run_native = 1;
    EXPECT_EQ(on, off);
    EXPECT_GT(view_instructions, 1000u);
    EXPECT_GT(cyc_ramview_stats[1], 200u);          // view runs
    EXPECT_GT(cyc_ramview_stats[4], 200u);          // stores invalidated valid views
    EXPECT_GT(cyc_ramview_stats[0] * 4, hw.cycles);  // a quarter of all cycles at least
}

}  // namespace
