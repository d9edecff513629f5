// The event-ring records of the disk drive's acknowledges and of the
// swap assistant's cancellations: each is recorded when, and only when,
// there was something to acknowledge or cancel.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/cart/disk/fds_internal.h"
#include "runtime/services/ring.h"
#include "tests/cart/disk/disk_fixture.h"
#include "tests/test_ring.h"

using namespace disk_test;

namespace {

// ---- drive: acknowledge records ----

// The transfer flag is no IRQ: an access that clears only it acknowledges
// nothing. The records name the IRQ flags that were set and got cleared.
TEST(DiskRing, AcknowledgeRecordsOnlyForClearedIrqs) {
    struct ack_case {
        const char* name;
        uint16_t reg;
        bool read;
        uint8_t timer, disk, transfer;  // before the access
        int ack;                        // b of the one acknowledge record, -1 none
        uint8_t timer_after, disk_after, transfer_after;
    };
    const ack_case cases[] = {
        {"4030 nothing set", 0x4030, true, 0, 0, 0, -1, 0, 0, 0},
        {"4030 transfer only", 0x4030, true, 0, 0, 1, -1, 0, 0, 0},
        {"4030 timer", 0x4030, true, 1, 0, 0, 1, 0, 0, 0},
        {"4030 disk and transfer", 0x4030, true, 0, 1, 1, 2, 0, 0, 0},
        {"4030 all", 0x4030, true, 1, 1, 1, 3, 0, 0, 0},
        {"4031 transfer only", 0x4031, true, 0, 0, 1, -1, 0, 0, 0},
        {"4031 disk, timer kept", 0x4031, true, 1, 1, 1, 2, 1, 0, 0},
        {"4024 transfer only", 0x4024, false, 0, 0, 1, -1, 0, 0, 0},
        {"4024 disk, timer kept", 0x4024, false, 1, 1, 1, 2, 1, 0, 0},
        {"4025 transfer kept", 0x4025, false, 0, 0, 1, -1, 0, 0, 1},
        {"4025 disk", 0x4025, false, 1, 1, 1, 2, 1, 0, 1},
    };
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0)}), options(0)));
    fds_drive_state& d = hw_cart.fds_drive;
    for (const ack_case& c : cases) {
        SCOPED_TRACE(c.name);
        d.timer_irq = c.timer;
        d.disk_irq = c.disk;
        d.transfer = c.transfer;
        cyc_ring_reset();
        if (c.read) {
            uint8_t v = 0;
            EXPECT_TRUE(fds_cpu_read(c.reg, v));
            if (c.reg == 0x4030) {
                EXPECT_EQ(v & 3, c.timer | c.transfer << 1);
            }
        } else {
            fds_cpu_write(c.reg, 0x00);
        }
        const std::vector<cyc_ring_event> acks = ring_events(CYC_RING_FDS_ACK);
        if (c.ack < 0) {
            EXPECT_TRUE(acks.empty());
        } else {
            ASSERT_EQ(acks.size(), 1u);
            EXPECT_EQ(acks[0].a, c.reg);
            EXPECT_EQ(acks[0].b, uint32_t(c.ack));
        }
        EXPECT_EQ(d.timer_irq, c.timer_after);
        EXPECT_EQ(d.disk_irq, c.disk_after);
        EXPECT_EQ(d.transfer, c.transfer_after);
    }
}

// A game that reads a block by polling $4030 for the transfer flag, with the
// transfer IRQ off, sees the flag once per byte and leaves no acknowledge
// record at all.
TEST(DiskRing, PollingTheTransferFlagRecordsNoAcknowledge) {
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0)}), options(0)));
    cyc_ring_reset();
    fds_cpu_write(0x4025, 0x45);  // motor on, read mode, data phase, no transfer IRQ
    const uint64_t through_first_block = 50001 + (LEAD_IN + 60) * 150;
    int seen = 0;
    for (uint64_t n = 0; n < through_first_block; n++) {
        hw.cycles++;
        fds_cpu_clock();
        if (n % 25 == 0) {
            uint8_t v = 0;
            fds_cpu_read(0x4030, v);
            if (v & 2) seen++;
        }
    }
    EXPECT_GE(seen, 57);  // the mark and the disk-info block at least
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_FDS_ACK), 0u);
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_FDS_IRQ), 0u);
}

// ---- swap assistant: cancel records ----

// The assistant's record as the save state lays it out.
constexpr size_t SWAP_STATE = 60, HOLD = 61, TARGET = 62, POLL_ARMED = 63, POLL_BLOCKED = 65;

uint8_t* hle_record() {
    size_t size = 0;
    return static_cast<uint8_t*>(fds_hle_state_ptr(&size));
}

// A host eject or insert cancels a due swap with one record; with no swap
// due it records nothing here, and either way it blocks the poll detector.
TEST(DiskRing, HostDiskChangeRecordsACancelOnlyWhenASwapWasDue) {
    struct change_case {
        const char* name;
        uint8_t due;  // swap_state before the host's change: 0 none, 1 eject due, 2 insert due
        bool eject;   // the host ejects (else it inserts side 0 into the empty drive)
        bool cancelled;
    };
    const change_case cases[] = {
        {"eject, nothing due", 0, true, false},
        {"insert, nothing due", 0, false, false},
        {"eject, eject due", 1, true, true},
        {"insert, insert due", 2, false, true},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(boot(image(format::headed, {side_blocks(0), side_blocks(1)}), options(0)));
        const cyc_fds_hle_config config{1, 0, 0xE123, 0xF0};
        cyc_fds_hle_configure(&config);
        if (!c.eject) {
            ASSERT_TRUE(cyc_fds_eject());
        }
        uint8_t* h = hle_record();
        h[SWAP_STATE] = c.due;
        h[HOLD] = 3;
        h[TARGET] = 1;
        h[POLL_ARMED] = 1;
        cyc_ring_reset();
        ASSERT_TRUE(c.eject ? cyc_fds_eject() : cyc_fds_insert(0));
        const std::vector<cyc_ring_event> hle = ring_events(CYC_RING_FDS_HLE);
        if (c.cancelled) {
            ASSERT_EQ(hle.size(), 1u);
            EXPECT_EQ(hle[0].a, 9);
            EXPECT_EQ(hle[0].b, 1u);
            EXPECT_EQ(hle[0].extra, c.due);
        } else {
            EXPECT_TRUE(hle.empty());
        }
        EXPECT_EQ(ring_events(CYC_RING_FDS_SIDE).size(), 1u);  // the drive records the change itself
        EXPECT_EQ(h[SWAP_STATE], 0);
        EXPECT_EQ(h[POLL_ARMED], 0);
        EXPECT_EQ(h[POLL_BLOCKED], 1);
    }
}

}  // namespace
