// The disk-swap assistant: the disk-ID snoop and its timing, the swap
// schedule, the poll detector and loading spans.
#include <gtest/gtest.h>

#include "runtime/cart/disk/fds_internal.h"
#include "runtime/services/ring.h"
#include "runtime/services/state.h"
#include "tests/cart/disk/disk_fixture.h"

using namespace disk_test;

namespace {

constexpr uint16_t CHECK = 0xE123;
constexpr uint8_t POINTER = 0xF0;

void configure(uint8_t auto_swap, uint16_t check = CHECK) {
    cyc_fds_hle_config c{auto_swap, 0, check, POINTER};
    cyc_fds_hle_configure(&c);
}

// Two sides of one disk (side numbers 0 and 1), side 0 inserted.
void boot_two_sides(int32_t initial = 0) {
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0), side_blocks(1)}), options(0, initial)));
    configure(1);
    cyc_ring_reset();
}

// The game asks for the ID whose side-number byte is `side` ($FF any).
void want(uint8_t side, uint8_t fill = 0) {
    const auto info = side_blocks(0)[0];
    hw.ram[POINTER] = 0x00;
    hw.ram[POINTER + 1] = 0x02;
    for (int k = 0; k < 10; k++) hw.ram[0x200 + k] = fill ? fill : info[15 + k];
    if (!fill) hw.ram[0x200 + 7] = side;
}

// The check routine's first two bytes read one cycle apart, `stall` DMA
// cycles stolen between them.
void run_check(uint32_t stall = 0, uint64_t gap = 1) {
    hw.cycles = 5000;
    hw_dma_stalls = 0;
    fds_hle_snoop(CHECK);
    hw.cycles += gap + stall;
    hw_dma_stalls = stall;
    fds_hle_snoop(CHECK + 1);
    hw_dma_stalls = 0;
}

cyc_fds_hle_report report() {
    cyc_fds_hle_report r;
    cyc_fds_hle_status(&r);
    return r;
}

uint16_t last_hle_code() {
    uint16_t code = 0;
    for (uint64_t i = cyc_ring_oldest(); i < cyc_ring_total(); i++) {
        cyc_ring_event e;
        if (cyc_ring_get(i, &e) && e.kind == CYC_RING_FDS_HLE) code = e.a;
    }
    return code;
}

TEST(DiskSwap, SnoopTimingWithAndWithoutDmaStall) {
    struct row {
        const char* name;
        uint32_t stall;
        uint64_t gap;
        bool request;
    } rows[] = {
        {"next cycle", 0, 1, true},
        {"next cycle after a 4-cycle DMA stall", 4, 1, true},
        {"next cycle after a 513-cycle DMA stall", 513, 1, true},
        {"read as data two cycles apart", 0, 2, false},
        {"stall counted but not stolen", 3, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        boot_two_sides();
        want(1);
        run_check(r.stall, r.gap);
        EXPECT_EQ(report().id_requests, r.request ? 1u : 0u);
    }
}

TEST(DiskSwap, ScheduleTable) {
    struct row {
        const char* name;
        int32_t inserted;
        uint8_t side;    // wanted side number
        uint8_t fill;    // every ID byte (0: the real ID)
        uint16_t code;   // last assistant event after the request
        int pending;
        // Inserted side after each of six frame ends.
        int after[6];
        uint32_t swaps;
    } rows[] = {
        {"other side wanted", 0, 1, 0, 3, 1, {-1, -1, -1, 1, 1, 1}, 1},
        {"inserted side wanted", 0, 0, 0, 2, -1, {0, 0, 0, 0, 0, 0}, 0},
        {"drive empty, side wanted", -1, 1, 0, 3, 1, {-1, -1, -1, 1, 1, 1}, 1},
        {"any ID matches both sides", -1, 0, 0xFF, 4, -1, {-1, -1, -1, -1, -1, -1}, 0},
        {"any ID, a side inserted", 1, 0, 0xFF, 2, -1, {1, 1, 1, 1, 1, 1}, 0},
        {"no side matches", 0, 7, 0, 5, -1, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        boot_two_sides(r.inserted);
        want(r.side, r.fill);
        run_check();
        EXPECT_EQ(last_hle_code(), r.code);
        EXPECT_EQ(report().pending_side, r.pending);
        for (int f = 0; f < 6; f++) {
            fds_hle_frame_end();
            EXPECT_EQ(cyc_fds_side(), r.after[f]) << "after frame end " << f + 1;
        }
        EXPECT_EQ(report().swaps, r.swaps);
        EXPECT_EQ(report().pending_side, -1);
    }
}

// The matching mask covers sides 0-31: a side inserted beyond them never
// counts as matching, so the side the game asks for goes in. An image of 65
// sides of which only side 0 holds its blocks (the rest read as zeros).
TEST(DiskSwap, InsertedSideBeyondTheMaskIsSwappedOut) {
    std::vector<uint8_t> img = image(format::headed, {side_blocks(0)});
    img[4] = 65;
    for (int32_t inserted : {31, 32, 33, 64}) {
        SCOPED_TRACE(testing::Message() << "side " << inserted << " inserted");
        ASSERT_TRUE(boot(img, options(0, inserted)));
        configure(1);
        want(0);
        run_check();
        EXPECT_EQ(last_hle_code(), 3);
        EXPECT_EQ(report().pending_side, 0);
        for (int f = 0; f < 4; f++) fds_hle_frame_end();
        EXPECT_EQ(cyc_fds_side(), 0);
        EXPECT_EQ(report().swaps, 1u);
    }
}

TEST(DiskSwap, AutoSwapOffInsertsTheDueSideAtOnce) {
    boot_two_sides();
    want(1);
    run_check();
    fds_hle_frame_end();  // ejected
    ASSERT_EQ(cyc_fds_side(), -1);
    configure(0);
    EXPECT_EQ(cyc_fds_side(), 1);
    EXPECT_EQ(report().pending_side, -1);
}

// A state saved while a swap is under way keeps to the rule above when it
// is loaded into a machine whose assistant is off: a due insert happens at
// once, a due eject is dropped. With the assistant on the swap goes on.
TEST(DiskSwap, StateWithASwapDueLoadsIntoEitherConfiguration) {
    struct row {
        const char* name;
        int frame_ends;      // after the request, before saving
        uint8_t auto_swap;   // of the machine that loads
        int at_load;         // inserted side right after the load
        int pending;
        int after;           // inserted side once the assistant is done
    } rows[] = {
        {"insert due, assistant off", 1, 0, 1, -1, 1},
        {"insert due, assistant on", 1, 1, -1, 1, 1},
        {"eject due, assistant off", 0, 0, 0, -1, 0},
        {"eject due, assistant on", 0, 1, 0, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        boot_two_sides();
        want(1);
        run_check();
        for (int f = 0; f < r.frame_ends; f++) fds_hle_frame_end();
        ASSERT_EQ(cyc_fds_side(), r.frame_ends ? -1 : 0);
        uint8_t* saved = nullptr;
        size_t size = 0;
        char err[128] = "";
        ASSERT_TRUE(cyc_state_save(&saved, &size, err, sizeof err)) << err;
        boot_two_sides();
        configure(r.auto_swap);
        EXPECT_TRUE(cyc_state_load(saved, size, err, sizeof err)) << err;
        std::free(saved);
        EXPECT_EQ(cyc_fds_side(), r.at_load);
        EXPECT_EQ(report().pending_side, r.pending);
        for (int f = 0; f < 120; f++) fds_hle_frame_end();
        EXPECT_EQ(cyc_fds_side(), r.after);
        EXPECT_EQ(report().pending_side, -1);
    }
}

TEST(DiskSwap, HostEjectCancelsAndBlocksThePollDetector) {
    boot_two_sides();
    want(1);
    run_check();
    EXPECT_EQ(report().pending_side, 1);
    ASSERT_TRUE(cyc_fds_eject());
    EXPECT_EQ(last_hle_code(), 9);
    EXPECT_EQ(report().pending_side, -1);
    ASSERT_TRUE(cyc_fds_insert(0));
    // Blocked: activity no longer arms the poll detector.
    fds_hle_data();
    fds_hle_frame_end();
    for (int f = 0; f < 80; f++) {
        fds_hle_status_read();
        fds_hle_frame_end();
    }
    EXPECT_EQ(cyc_fds_side(), 0);
    EXPECT_EQ(report().put_backs + report().swaps, 0u);
}

TEST(DiskSwap, PollingWhileIdlePutsBackThenMovesOn) {
    boot_two_sides();
    fds_hle_data();  // activity arms the detector
    fds_hle_frame_end();
    for (int f = 0; f < 19; f++) {
        fds_hle_status_read();
        fds_hle_frame_end();
        ASSERT_EQ(cyc_fds_side(), 0) << f;
    }
    fds_hle_status_read();
    fds_hle_frame_end();  // the 20th polled frame: the same side goes out
    EXPECT_EQ(cyc_fds_side(), -1);
    for (int f = 0; f < 9; f++) fds_hle_frame_end();
    EXPECT_EQ(cyc_fds_side(), -1);
    fds_hle_frame_end();
    EXPECT_EQ(cyc_fds_side(), 0);
    EXPECT_EQ(report().put_backs, 1u);

    fds_hle_data();
    fds_hle_frame_end();
    for (int f = 0; f < 20; f++) {
        fds_hle_status_read();
        fds_hle_frame_end();
    }
    for (int f = 0; f < 10; f++) fds_hle_frame_end();
    EXPECT_EQ(cyc_fds_side(), 1);
    EXPECT_EQ(report().swaps, 1u);
}

TEST(DiskSwap, LoadingSpanClosesAfter31IdleFrames) {
    boot_two_sides();
    configure(0, 0);
    fds_hle_data();
    fds_hle_frame_end();
    EXPECT_TRUE(cyc_fds_hle_loading());
    EXPECT_EQ(report().spans, 1u);
    for (int f = 0; f < 30; f++) fds_hle_frame_end();
    EXPECT_FALSE(cyc_fds_hle_loading());
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_FDS_SPAN), 0u);
    fds_hle_frame_end();
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_FDS_SPAN), 1u);
    EXPECT_EQ(report().spans, 1u);
}

TEST(DiskSwap, ConfigurationSurvivesPowerOn) {
    boot_two_sides();
    size_t size = 0;
    const uint8_t* rec = static_cast<const uint8_t*>(fds_hle_state_ptr(&size));
    ASSERT_EQ(size, 80u);
    want(1);
    run_check();
    cyc_power_on(0);
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec[2] | rec[3] << 8, CHECK);
    EXPECT_EQ(rec[4], POINTER);
    EXPECT_EQ(report().id_requests, 0u);
    EXPECT_EQ(report().pending_side, -1);
}

}  // namespace
