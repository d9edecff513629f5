// The drive run by test programs on the stand-in BIOS, on the interpreter:
// reading a whole side, each block's CRC check per profile, writing a block,
// the timer and transfer IRQs at their cycles (through ring events), and a
// load and a rewrite in the BIOS's own order of steps.
#include <gtest/gtest.h>

#include "runtime/cart/disk/fds_internal.h"
#include "runtime/services/ring.h"
#include "runtime/services/state.h"
#include "tests/cart/disk/disk_fixture.h"
#include "tests/test_ring.h"

using namespace disk_test;

namespace {

constexpr uint16_t WIDX = 0x0000;             // the program's ring write index (zero page)
constexpr uint16_t RING = 0x0300;

TEST(DiskDrive, FullSideReadGivesTheBuiltStream) {
    ASSERT_FALSE(bios().empty());
    ASSERT_TRUE(start(image(format::headed, {side_blocks(0)}), options(0), 1));
    const std::vector<uint8_t> stream = side0();
    const std::vector<uint8_t> want(stream.begin() + LEAD_IN, stream.end());
    std::vector<uint8_t> got;
    uint8_t seen = 0;
    for (int frame = 0; frame < 400 && got.size() < want.size(); frame++) {
        cyc_run_frame();
        const uint8_t widx = hw.ram[WIDX];
        while (seen != widx) got.push_back(hw.ram[RING + seen++]);
    }
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    for (int f = 0; f < 3; f++) cyc_run_frame();
    EXPECT_EQ(hw.ram[WIDX], seen) << "bytes after the end of the side";
    EXPECT_EQ(ring_events(CYC_RING_FDS_END).size(), 1u);
    EXPECT_FALSE(cyc_fds_motor_on());
}

// Reads every block and returns the $4030 value seen with each block's
// second CRC byte.
std::vector<uint8_t> read_blocks(const std::vector<uint8_t>& disk, const cyc_fds_options& o, int corrupt_block) {
    const auto blocks = side_blocks(0);
    if (!start(disk, o, 2, block_list(blocks))) return {};
    if (corrupt_block >= 0) {
        std::vector<uint8_t> s = side0();
        size_t pos = LEAD_IN;
        for (int i = 0; i < corrupt_block; i++) {
            pos += 1 + blocks[i].size() + 2 + GAP;
        }
        s[pos + 3] ^= 0x40;  // a byte inside the block
        EXPECT_TRUE(cyc_fds_set_side_stream(0, s.data(), uint32_t(s.size())));
    }
    std::memset(&hw_cart.wram[RESULT], 0xEE, blocks.size());
    for (int frame = 0; frame < 60; frame++) cyc_run_frame();
    return std::vector<uint8_t>(&hw_cart.wram[RESULT], &hw_cart.wram[RESULT] + blocks.size());
}

TEST(DiskDrive, BlockCrcChecksPerProfile) {
    struct row {
        uint32_t profile;
        uint8_t report;
        format fmt;
        int corrupt;
        bool reported;  // $4030 bit 4 for the corrupted block
    } rows[] = {
        {0, 0, format::headed, -1, false}, {0, 1, format::headed, -1, false}, {1, 0, format::raw_crc, -1, false},
        {2, 0, format::headed, -1, false}, {0, 1, format::headed, 3, true},   {0, 0, format::headed, 3, false},
        {1, 0, format::headed, 3, false},  {1, 1, format::headed, 3, true},   {1, 0, format::raw_crc, 3, true},
        {2, 0, format::headed, 3, true},   {2, 0, format::headed, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "profile " << r.profile << " report " << int(r.report) << " format "
                                        << int(r.fmt) << " corrupt " << r.corrupt);
        cyc_fds_options o = options(r.profile);
        o.report_bad_crc = r.report;
        const std::vector<uint8_t> seen = read_blocks(image(r.fmt, {side_blocks(0)}), o, r.corrupt);
        ASSERT_EQ(seen.size(), 6u);
        for (size_t b = 0; b < seen.size(); b++) {
            ASSERT_NE(seen[b], 0xEE) << "block " << b << " not read";
            EXPECT_EQ((seen[b] & 0x10) != 0, int(b) == r.corrupt && r.reported) << "block " << b;
        }
    }
}

TEST(DiskDrive, WrittenBlockCarriesTheBuilderCrcInBothForms) {
    const std::vector<uint8_t>& block = WRITTEN;
    for (uint32_t profile : {0u, 1u}) {
        SCOPED_TRACE(profile);
        std::vector<uint8_t> params{uint8_t(block.size()), 200, 0};
        ASSERT_TRUE(start(image(format::headed, {side_blocks(0)}), options(profile), 3, params));
        std::memcpy(&hw_cart.wram[PARAM + 0x10], block.data(), block.size());
        for (int frame = 0; frame < 10; frame++) cyc_run_frame();
        const std::vector<cyc_ring_event> written = ring_events(CYC_RING_FDS_WBLOCK);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].a, 3u);  // side 0, type 3
        EXPECT_EQ(written[0].extra, 1 + block.size() + 2);
        const std::vector<uint8_t> s = side0();
        const size_t at = written[0].b;
        ASSERT_LT(at + 19, s.size());
        EXPECT_EQ(s[at], 0x80);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), s.begin() + long(at) + 1));
        const uint16_t crc = fds_block_crc(block.data(), block.size());
        EXPECT_EQ(crc, kermit(block));
        EXPECT_EQ(s[at + 17], uint8_t(crc));
        EXPECT_EQ(s[at + 18], uint8_t(crc >> 8));
        EXPECT_GT(cyc_fds_disk_writes(), 0u);
        EXPECT_FALSE(cyc_fds_writing());
    }
}

TEST(DiskDrive, TimerIrqEveryReloadPlusOneCycles) {
    const uint16_t reload = 1000;
    ASSERT_TRUE(start(image(format::headed, {side_blocks(0)}), options(), 4, {3, uint8_t(reload), uint8_t(reload >> 8)}));
    for (int frame = 0; frame < 2; frame++) cyc_run_frame();
    std::vector<cyc_ring_event> fired;
    for (const cyc_ring_event& e : ring_events(CYC_RING_FDS_IRQ)) {
        if (e.b == 1) fired.push_back(e);
    }
    ASSERT_GT(fired.size(), 20u);
    uint64_t enable = 0;
    for (const cyc_ring_event& e : ring_events(CYC_RING_FDS_WRITE)) {
        if (e.a == 0x4022) enable = e.cycle;
    }
    ASSERT_NE(enable, 0u);
    EXPECT_EQ(fired[0].cycle - enable, reload + 1u);
    for (size_t i = 1; i < fired.size(); i++) EXPECT_EQ(fired[i].cycle - fired[i - 1].cycle, reload + 1u) << i;
    EXPECT_EQ(hw.ram[0x0001], uint8_t(fired.size())) << "the handler ran once per IRQ";
}

TEST(DiskDrive, TransferIrqEveryByteAfterTheMark) {
    ASSERT_TRUE(start(image(format::headed, {side_blocks(0)}), options(), 5));
    for (int frame = 0; frame < 24; frame++) cyc_run_frame();
    const std::vector<cyc_ring_event> rewinds = ring_events(CYC_RING_FDS_REWIND);
    const std::vector<cyc_ring_event> bytes = ring_events(CYC_RING_FDS_BYTE);
    ASSERT_EQ(rewinds.size(), 1u);
    ASSERT_GT(bytes.size(), LEAD_IN + 100);
    EXPECT_EQ(bytes[0].cycle - rewinds[0].cycle, 50001u);
    EXPECT_EQ(bytes[0].b & 0xFFFFFF, 0u);
    for (size_t i = 1; i < bytes.size(); i++) ASSERT_EQ(bytes[i].cycle - bytes[i - 1].cycle, 150u) << i;
    // The mark transfers without an IRQ; each byte after it raises one.
    EXPECT_EQ(bytes[LEAD_IN].a, 2u | 4u);
    EXPECT_EQ(bytes[LEAD_IN + 1].a, 4u | 8u);
    std::vector<cyc_ring_event> irqs;
    for (const cyc_ring_event& e : ring_events(CYC_RING_FDS_IRQ)) {
        if (e.b == 2) irqs.push_back(e);
    }
    ASSERT_GT(irqs.size(), 50u);
    EXPECT_EQ(irqs[0].cycle, bytes[LEAD_IN + 1].cycle);
    for (size_t i = 1; i < irqs.size(); i++) ASSERT_EQ(irqs[i].cycle - irqs[i - 1].cycle, 150u) << i;
    // The handler took every byte from the block type on: the ring holds
    // the last 256 of them.
    const size_t total = irqs.size();
    ASSERT_EQ(hw.ram[WIDX], uint8_t(total));
    const std::vector<uint8_t> s = side0();
    for (size_t k = total - 200; k < total; k++) EXPECT_EQ(hw.ram[RING + (k & 255)], s[LEAD_IN + 1 + k]) << k;
}

// A load as the BIOS makes it: the motor started with the scan held keeps
// the head stopped ($4032 bit 1 set); once the scan is let go the head
// rewinds and $4032 reports it ready 50,001 cycles later; the blocks come
// in through the transfer IRQ with the $4030 flags of the profile; with the
// IRQ still on, the end of the side raises one more IRQ (profiles 1 and 2)
// and $4030 reports the end (profile 2).
TEST(DiskDrive, BiosLoadHoldsTheScanThenReadsToTheEndWithTheIrqOn) {
    struct row {
        uint32_t profile;
        bool horizontal;  // $4025 bit 3 kept in every control value
    } rows[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}};
    const auto blocks = side_blocks(0);
    std::vector<uint8_t> delivered;  // each block and its CRC, as the IRQ handler stores them
    for (const auto& b : blocks) {
        const uint16_t crc = kermit(b);
        delivered.insert(delivered.end(), b.begin(), b.end());
        delivered.push_back(uint8_t(crc));
        delivered.push_back(uint8_t(crc >> 8));
    }
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "profile " << r.profile << " horizontal " << r.horizontal);
        ASSERT_TRUE(start(image(format::headed, {blocks}), options(r.profile), 6, block_list(blocks)));
        const uint8_t ctrl = r.horizontal ? 0x08 : 0x00;
        hw_cart.wram[PARAM + 0x0F] = ctrl;
        // The side ends 200 bytes after the last block's gap, so that the
        // end comes within a few frames.
        std::vector<uint8_t> s = side0();
        size_t end = LEAD_IN;
        for (const auto& b : blocks) end += 1 + b.size() + 2 + GAP;
        s.resize(end + 200);
        ASSERT_TRUE(cyc_fds_set_side_stream(0, s.data(), uint32_t(s.size())));
        const uint8_t* res = &hw_cart.wram[RESULT];
        for (int frame = 0; frame < 60 && res[0x17] != 1; frame++) cyc_run_frame();

        // Held: a side, not scanning, writable; ready only after the rewind.
        EXPECT_EQ(res[0x10] & 7, 0x02) << "$4032 while the scan was held";
        EXPECT_GT(res[0x11] | res[0x12] << 8, 2000) << "$4032 polls until ready";
        ASSERT_EQ(res[0x17], 1) << "the load did not finish";
        const std::vector<cyc_ring_event> rewinds = ring_events(CYC_RING_FDS_REWIND);
        const std::vector<cyc_ring_event> ready = ring_events(CYC_RING_FDS_READY);
        uint64_t release = 0;
        for (const cyc_ring_event& e : ring_events(CYC_RING_FDS_WRITE)) {
            if (e.a == 0x4025 && e.b == (ctrl | 0x05u)) {
                release = e.cycle;
                break;
            }
        }
        ASSERT_NE(release, 0u);
        ASSERT_EQ(rewinds.size(), 1u);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_LE(release, rewinds[0].cycle) << "the head moved while the scan was held";
        EXPECT_LE(rewinds[0].cycle - release, 1u);
        EXPECT_EQ(ready[0].cycle - rewinds[0].cycle, 50001u);

        // Every block and its CRC through the IRQ; $4030 at each last CRC
        // byte: a transfer, no CRC error, the mirroring bit on profiles 1-2.
        EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), &hw_cart.wram[0x8000 - 0x6000]));
        const uint8_t mirror = (r.profile != 0 && r.horizontal) ? 0x08 : 0x00;
        for (size_t b = 0; b < blocks.size(); b++) EXPECT_EQ(res[b] & 0x5B, 0x02 | mirror) << "block " << b;

        // The end of the side.
        const uint8_t at_end = r.profile == 2 ? 0x40 : 0x00;
        EXPECT_EQ(res[0x13], r.profile != 0 ? 1 : 0) << "IRQs without a transfer";
        if (r.profile != 0) {
            EXPECT_EQ(res[0x14] & 0x5B, at_end | mirror) << "$4030 in the end IRQ";
        }
        EXPECT_EQ(res[0x15] & 0x5B, at_end | mirror) << "$4030 once stopped";
        EXPECT_EQ(res[0x16] & 7, 0x02) << "$4032 once stopped";
        EXPECT_EQ(ring_events(CYC_RING_FDS_END).size(), 1u);
        EXPECT_FALSE(cyc_fds_motor_on());
    }
}

// A rewrite as the BIOS makes it: the disk-info block read and checked,
// then straight from its CRC phase into write mode, gap bytes first. On a
// disk whose stored CRCs do not check, the CRC register is left dirty by
// the read; profiles 1 and 2 clear it on the written gap bytes, so the new
// block carries its own CRC; profile 0 does not.
TEST(DiskDrive, BiosRewriteAfterAReadClearsTheCrcOnGapBytes) {
    struct row {
        uint32_t profile;
        uint32_t fixed_crc;
        bool crc_right;  // the written block's CRC is the block's own
        bool reported;   // $4030 bit 4 after the disk-info block
    } rows[] = {{1, 1, true, false}, {2, 1, true, true}, {0, 1, false, false}, {0, 0, true, false}};
    constexpr uint32_t GAP_BYTES = 20;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "profile " << r.profile << " fixed CRC " << r.fixed_crc);
        cyc_fds_options o = options(r.profile);
        o.fixed_crc = r.fixed_crc;
        const std::vector<uint8_t> params{uint8_t(WRITTEN.size()), GAP_BYTES, 0, 56, 0};
        ASSERT_TRUE(start(image(format::headed, {side_blocks(0)}), o, 7, params));
        std::memcpy(&hw_cart.wram[PARAM + 0x10], WRITTEN.data(), WRITTEN.size());
        for (int frame = 0; frame < 25; frame++) cyc_run_frame();
        EXPECT_EQ((hw_cart.wram[RESULT] & 0x10) != 0, r.reported);
        const std::vector<cyc_ring_event> written = ring_events(CYC_RING_FDS_WBLOCK);
        ASSERT_EQ(written.size(), 1u);
        const size_t at = written[0].b;
        EXPECT_EQ(at, LEAD_IN + 1 + 56 + 2 + GAP_BYTES) << "the gap bytes follow the CRC at once";
        const std::vector<uint8_t> s = side0();
        ASSERT_LT(at + 19, s.size());
        EXPECT_EQ(s[at], 0x80);
        EXPECT_TRUE(std::equal(WRITTEN.begin(), WRITTEN.end(), s.begin() + long(at) + 1));
        const uint16_t crc = kermit(WRITTEN);
        EXPECT_EQ(s[at + 17] == uint8_t(crc) && s[at + 18] == uint8_t(crc >> 8), r.crc_right);
    }
}

// Register-level edges, without a program.
TEST(DiskDrive, RegisterEdges) {
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0)}), options(2)));
    fds_drive_state& d = hw_cart.fds_drive;
    uint8_t v = 0;
    // $4023 bit 0 clear stops the timer and acknowledges both IRQs; the
    // timer registers stay writable, $4024-$4026 do not.
    fds_cpu_write(0x4022, 0x02);
    d.timer_irq = d.disk_irq = 1;
    fds_cpu_write(0x4023, 0x00);
    EXPECT_EQ(d.irq_enabled, 0);
    EXPECT_FALSE(fds_irq());
    fds_cpu_write(0x4020, 0x34);
    fds_cpu_write(0x4021, 0x12);
    EXPECT_EQ(d.irq_reload, 0x1234);
    fds_cpu_write(0x4026, 0x55);
    EXPECT_EQ(d.ext_out, 0);
    v = 0xFF;
    EXPECT_FALSE(fds_cpu_read(0x4030, v));
    fds_cpu_write(0x4023, 0x83);
    // Profile 2: $4033 bit 7 is NOT scan_hold.
    fds_cpu_write(0x4026, 0x00);
    EXPECT_TRUE(fds_cpu_read(0x4033, v));
    EXPECT_EQ(v, 0x80);
    fds_cpu_write(0x4025, 0x02);
    EXPECT_TRUE(fds_cpu_read(0x4033, v));
    EXPECT_EQ(v, 0x00);
    // An empty drive reads bits 0-2 set in $4032.
    ASSERT_TRUE(cyc_fds_eject());
    v = 0;
    EXPECT_TRUE(fds_cpu_read(0x4032, v));
    EXPECT_EQ(v & 7, 7);
    // Not driven: $4034, $4091, $4080.
    for (uint16_t a : {0x4034, 0x4091, 0x4080, 0x5000}) EXPECT_FALSE(fds_cpu_read(a, v)) << std::hex << a;
}

TEST(DiskDrive, WriteOffsetAndSameByteWrites) {
    cyc_fds_options o = options(1);
    o.write_offset = 1;
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0)}), o));
    fds_drive_state& d = hw_cart.fds_drive;
    const std::vector<uint8_t> before = side0();
    // Write mode with the data phase on, the head placed by hand at 1 and 10.
    fds_cpu_write(0x4025, 0x41);
    fds_cpu_write(0x4024, 0xA5);
    fds_cpu_clock();  // motor on: rewind
    for (uint32_t pos : {1u, 10u}) {
        d.position = pos;
        d.delay = 0;
        fds_cpu_clock();
    }
    const std::vector<uint8_t> after = side0();
    EXPECT_EQ(after[8], 0xA5);
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); i++) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1u) << "the write at position 1 is dropped";
    EXPECT_EQ(cyc_fds_disk_writes(), 1u);
    // Writing the byte that is already there counts in the run only.
    const uint64_t hash = fds_media.write_hash;
    fds_cpu_write(0x4024, 0x00);
    d.position = 30;
    d.delay = 0;
    fds_cpu_clock();
    EXPECT_EQ(cyc_fds_disk_writes(), 1u);
    EXPECT_EQ(fds_media.write_hash, hash);
    EXPECT_EQ(fds_media.run_bytes, 2u);
    EXPECT_EQ(fds_media.run_start, 8u);
    EXPECT_EQ(fds_media.run_changed, 1u);
}

}  // namespace

namespace {

// A save state taken mid-read carries the media and the drive: loading it
// back replays the same frames; another disk's state is refused.
TEST(DiskDrive, SaveStateMidReadReplays) {
    ASSERT_TRUE(start(image(format::headed, {side_blocks(0)}), options(1), 1));
    for (int frame = 0; frame < 25; frame++) cyc_run_frame();
    uint8_t* saved = nullptr;
    size_t size = 0;
    char err[128] = "";
    ASSERT_TRUE(cyc_state_save(&saved, &size, err, sizeof err)) << err;
    for (int frame = 0; frame < 10; frame++) cyc_run_frame();
    const uint64_t after = cyc_test_machine_hash();
    const uint32_t position = hw_cart.fds_drive.position;
    ASSERT_TRUE(cyc_state_load(saved, size, err, sizeof err)) << err;
    EXPECT_NE(hw_cart.fds_drive.position, position);
    for (int frame = 0; frame < 10; frame++) cyc_run_frame();
    EXPECT_EQ(cyc_test_machine_hash(), after);
    EXPECT_EQ(hw_cart.fds_drive.position, position);

    ASSERT_TRUE(boot(image(format::headed, {side_blocks(1)}), options(1)));
    EXPECT_FALSE(cyc_state_load(saved, size, err, sizeof err));
    EXPECT_STREQ(err, "save state of another disk image or FDS options");
    std::free(saved);
}

}  // namespace

namespace {

// The disk-system cartridge: RAM over $6000-$DFFF, the BIOS over $E000; a
// refused disk image leaves the running cartridge as it was.
TEST(DiskDrive, CartridgeLayoutAndRefusedImage) {
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0)}), options()));
    EXPECT_TRUE(cyc_is_fds());
    EXPECT_EQ(hw_cart.header.prg_ram, 32768u);
    EXPECT_EQ(hw_cart.mirroring, 1);
    for (uint16_t addr : {0x6000, 0x7FFF, 0x8000, 0xDFFF}) {
        fds_cpu_write(addr, uint8_t(addr >> 8));
        uint8_t v = 0;
        ASSERT_TRUE(cyc_debug_peek(addr, &v));
        EXPECT_EQ(v, uint8_t(addr >> 8)) << std::hex << addr;
        EXPECT_EQ(hw_cart.wram[addr - 0x6000], uint8_t(addr >> 8));
    }
    uint8_t v = 0;
    ASSERT_TRUE(cyc_debug_peek(0xFFFC, &v));
    EXPECT_EQ(v, bios()[0x1FFC]);
    fds_cpu_write(0xE000, 0x12);
    ASSERT_TRUE(cyc_debug_peek(0xE000, &v));
    EXPECT_EQ(v, bios()[0]);

    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(&hw_cart),
                                      reinterpret_cast<const uint8_t*>(&hw_cart) + sizeof hw_cart);
    const std::vector<uint8_t> junk(1000, 0x33);
    const cyc_fds_options o = options();
    EXPECT_FALSE(cyc_load_fds(bios().data(), bios().size(), junk.data(), junk.size(), &o));
    EXPECT_FALSE(cyc_load_fds(bios().data(), 8191, junk.data(), junk.size(), &o));
    EXPECT_TRUE(std::memcmp(before.data(), &hw_cart, sizeof hw_cart) == 0);
}

}  // namespace
