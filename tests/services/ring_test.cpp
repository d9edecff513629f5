/*
 * Checks the process-wide event ring against exact expectations: each push takes its frame from
 * cyc_ring_frame and its cycle from hw.cycles, may fold into the newest record, and is counted per
 * kind. Tests then read records back with cyc_ring_get or dump them as text and compare with
 * golden strings. The Ring fixture resets the ring and clears the mute and isolation flags before
 * each test, because the ring and those flags are shared by every test in the process. A script of
 * pushes drives the dump-format tests, while short sequences probe the fold limit, wraparound at
 * capacity, reset and ignored pushes. The at-exit dump cases run in child processes through
 * EXPECT_EXIT, and the parent inspects the files they leave.
 */
#include "runtime/services/ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/core/clock.h"
#include "tests/test_capture.h"

namespace {

// Frame bounds are inclusive: (1, 1) yields frame 1's records alone, and a range that holds no
// record still yields the header lines.
std::string dump_to_string(uint32_t first_frame, uint32_t last_frame) {
    return cyc_test_capture([&](std::FILE* f) { cyc_ring_dump(f, first_frame, last_frame); });
}

// A missing or unreadable file gives an empty string, so comparing it with expected text fails the
// check instead of crashing the test.
std::string read_file(const std::filesystem::path& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.string().c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// A null value removes the variable; on Windows, _putenv_s given an empty value also removes it.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// SetUp empties the ring, which also sets cyc_ring_frame to 0, and zeroes the cycle counter, so
// records pushed without setting either show frame 0 and cycle 0. TearDown clears the flags again
// so a test that fails midway cannot leave the ring muted or isolated for the next one.
class Ring : public ::testing::Test {
protected:
    void SetUp() override {
        cyc_ring_muted = 0;
        hw_isolated = 0;
        hw.cycles = 0;
        cyc_ring_reset();
    }
    void TearDown() override {
        cyc_ring_muted = 0;
        hw_isolated = 0;
    }
};

// One push of the script: the frame and cycle it happens at, then the event.
// with_extra selects cyc_ring_push_len.
struct Step {
    uint32_t frame;
    uint64_t cycle;
    unsigned kind;
    uint16_t a;
    uint32_t b;
    bool with_extra;
    uint32_t extra;
};

// These 73 steps make 70 records, because three pushes fold into the record before them (at cycles
// 25, 365 and 395); the golden indices therefore run from 0 to 69.
const Step script[] = {
    {0, 10, CYC_RING_NONE, 0x1234, 0xDEADBEEF, false, 0},
    {0, 20, CYC_RING_FDS_READ, 0x4031, 0x1A5, false, 0},
    {0, 25, CYC_RING_FDS_READ, 0x4031, 0x1A5, false, 0},  // folds
    {0, 30, CYC_RING_FDS_READ, 0x4031, 0x1A6, false, 0},  // other value: new record
    {0, 40, CYC_RING_FDS_WRITE, 0x4024, 0x13C, false, 0},
    {0, 50, CYC_RING_FDS_IRQ, 0, 1, false, 0},
    {0, 60, CYC_RING_FDS_IRQ, 0, 3, false, 0},
    {0, 70, CYC_RING_FDS_ACK, 0x4030, 3, false, 0},
    {0, 80, CYC_RING_FDS_ACK, 0x4030, 2, false, 0},
    {0, 90, CYC_RING_FDS_BYTE, 0x3F, 0xAB123456, false, 0},
    {0, 100, CYC_RING_FDS_BYTE, 0x00, 0x07000005, false, 0},
    {0, 110, CYC_RING_FDS_MOTOR, 0, 1, false, 0},
    {0, 120, CYC_RING_FDS_MOTOR, 1, 0, false, 0},
    {0, 130, CYC_RING_FDS_REWIND, 0, 150, false, 0},
    {0, 140, CYC_RING_FDS_READY, 0, 3537, false, 0},
    {0, 150, CYC_RING_FDS_END, 0, 65500, false, 0},
    {0, 160, CYC_RING_FDS_SIDE, 1, 0, false, 0},
    {0, 170, CYC_RING_FDS_SIDE, 2, 255, false, 0},
    {0, 180, CYC_RING_FDS_SIDE, 0, 1, false, 0},
    {0, 190, CYC_RING_FDS_CRC, 0, 0x1ABCD, false, 0},
    {0, 200, CYC_RING_FDS_CRC, 1, 0x42, false, 0},
    {0, 210, CYC_RING_FDS_WRUN, 7, 0x010007D0, true, 300},
    {0, 220, CYC_RING_FDS_WBLOCK, 0x0203, 0x80, true, 16},
    {0, 230, CYC_RING_FDS_SAVE, 7, 2, true, 131000},
    {0, 240, CYC_RING_FDS_SAVE, 2, 1, true, 0},
    {0, 250, CYC_RING_FDS_SAVE, 5, 1, true, 65500},
    {0, 260, CYC_RING_FDS_SAVE, 8, 2, true, 0},
    {0, 270, CYC_RING_FDS_SAVE, 1, 1, true, 0},
    {0, 280, CYC_RING_FDS_SAVE, 10, 1, true, 0},
    {0, 290, CYC_RING_FDS_LOAD, 1, 2, true, 131000},
    {0, 300, CYC_RING_FDS_LOAD, 0, 1, true, 65500},
    {0, 305, CYC_RING_FDS_READ, 0x4032, 0, false, 0},
    {1, 310, CYC_RING_FDS_READ, 0x4032, 0, false, 0},  // next frame: new record
    {1, 320, CYC_RING_VIEW_VALID, 0x0300, 2, false, 0},
    {1, 330, CYC_RING_VIEW_REJECT, 0x0310, 5, false, 0},
    {1, 340, CYC_RING_VIEW_INVALID, 0x0305, 2, false, 0},
    {1, 350, CYC_RING_VIEW_EXIT, 0x0307, 2, false, 0},
    {1, 360, CYC_RING_RAM_INTERP, 0x0400, 0x0400, false, 0},
    {1, 365, CYC_RING_RAM_INTERP, 0x0403, 0x0400, false, 0},  // folds, keeps pc
    {1, 370, CYC_RING_RAM_INTERP, 0x0403, 0x0410, false, 0},  // other chunk
    {1, 380, CYC_RING_VIEW_FRAME, 3, 4, false, 0},
    {1, 390, CYC_RING_FDS_ENV, 1, 10, false, 0},
    {1, 395, CYC_RING_FDS_ENV, 1, 12, false, 0},  // folds, keeps the new gain
    {1, 397, CYC_RING_FDS_ENV, 0, 12, false, 0},  // other envelope
    {1, 400, CYC_RING_FDS_AUDIO, 7, 1000, false, 0},
    {1, 410, CYC_RING_FDS_IDREQ, 0x0300, 0x5, true, 255},
    {1, 420, CYC_RING_FDS_IDREQ, 0x0300, 0x1F, true, 1},
    {1, 430, CYC_RING_FDS_IDBYTES, 0x0A09, 0x04030201, true, 0x08070605},
    {1, 440, CYC_RING_FDS_SPAN, 0x80B4, 100, true, 250},
    {1, 450, CYC_RING_FDS_SPAN, 90, 100, true, 250},
    {2, 500, CYC_RING_FDS_HLE, 1, 3, true, 0x1234},
    {2, 510, CYC_RING_FDS_HLE, 1, 2, true, 0},
    {2, 520, CYC_RING_FDS_HLE, 2, 1, true, 0x1A},
    {2, 530, CYC_RING_FDS_HLE, 3, 2, true, 3},
    {2, 540, CYC_RING_FDS_HLE, 4, 6, true, 1},
    {2, 550, CYC_RING_FDS_HLE, 5, 77, true, 0},
    {2, 560, CYC_RING_FDS_HLE, 6, 1, true, 30},
    {2, 570, CYC_RING_FDS_HLE, 7, 1, true, 20},
    {2, 580, CYC_RING_FDS_HLE, 8, 0, true, 2},
    {2, 590, CYC_RING_FDS_HLE, 9, 1, true, 4},
    {2, 600, CYC_RING_FDS_HLE, 10, 5, true, 6},
    {2, 610, CYC_RING_MOD_HOOK, 0xC123, 0x00070003, true, 9},
    {2, 620, CYC_RING_MOD_CALL, 0x8123, 5, true, 1234},
    {2, 630, CYC_RING_MOD_FAIL, 0x8123, 1, true, 2000001},
    {2, 640, CYC_RING_MOD_FAIL, 0x8200, 2, true, 12},
    {2, 650, CYC_RING_MOD_FAIL, 0x8300, 3, true, 3},
    {2, 660, CYC_RING_MOD_FAIL, 0x8400, 9, true, 0},
    {2, 670, CYC_RING_STATE, 0, 2, true, 4096},
    {2, 680, CYC_RING_STATE, 1, 2, true, 4096},
    {2, 690, CYC_RING_STATE, 2, 0, true, 0},
    {2, 700, CYC_RING_STATE, 3, 1, true, 7},
    {2, 710, CYC_RING_VIDEO, 426, 1, true, 1},
    {2, 0x123456789AB, CYC_RING_NONE, 0xFFFF, 0, false, 0},
};

// The totals count every push, folded ones included, so fds.read shows 5 for four records. Kinds
// with no pushes are left out of the list, and so is kind none, although it was pushed twice.
const char golden_header[] =
    "# cyc event ring: 70 events recorded, 70 held (oldest index 0), capacity 1048576\n"
    "# totals since power-on (repeats included): fds.read=5 fds.write=1 fds.irq=2 fds.ack=2"
    " fds.byte=2 fds.motor=2 fds.rewind=1 fds.ready=1 fds.end=1 fds.side=3 fds.crc=2"
    " fds.wrun=1 fds.wblock=1 fds.save=6 fds.load=2 view.valid=1 view.reject=1"
    " view.invalid=1 view.exit=1 ram.interp=3 view.frame=1 fds.env=3 fds.audio=1"
    " fds.idreq=2 fds.idbytes=1 fds.span=2 fds.hle=11 mod.hook=1 mod.call=1 mod.fail=4"
    " state=4 video=1\n"
    "# index frame cycle kind detail [xN folded repeats]\n";

const char golden_frame0[] =
    "0 0 10 none addr=1234 value=DEADBEEF\n"
    "1 0 20 fds.read 4031 A5 x2\n"
    "2 0 30 fds.read 4031 A6\n"
    "3 0 40 fds.write 4024 3C\n"
    "4 0 50 fds.irq timer\n"
    "5 0 60 fds.irq timerdisk\n"
    "6 0 70 fds.ack 4030 cleared=timer disk\n"
    "7 0 80 fds.ack 4030 cleared=disk\n"
    "8 0 90 fds.byte pos=1193046 wrote=AB gap-end transfer irq crc stored\n"
    "9 0 100 fds.byte pos=5 read=07\n"
    "10 0 110 fds.motor on\n"
    "11 0 120 fds.motor off (end of side)\n"
    "12 0 130 fds.rewind delay=150\n"
    "13 0 140 fds.ready pos=3537\n"
    "14 0 150 fds.end length=65500\n"
    "15 0 160 fds.side side 0 inserted (power-on)\n"
    "16 0 170 fds.side ejected (hle)\n"
    "17 0 180 fds.side side 1 inserted\n"
    "18 0 190 fds.crc good acc=ABCD\n"
    "19 0 200 fds.crc bad acc=0042\n"
    "20 0 210 fds.wrun side=1 from=2000 stored=300 changed=7\n"
    "21 0 220 fds.wblock side=2 code=3 mark=128 length=16\n"
    "22 0 230 fds.save saved (exit) sides=2 bytes=131000\n"
    "23 0 240 fds.save FAILED (idle) sides=1 bytes=0\n"
    "24 0 250 fds.save saved (eject) sides=1 bytes=65500\n"
    "25 0 260 fds.save FAILED (timeout) sides=2 bytes=0\n"
    "26 0 270 fds.save saved (?) sides=1 bytes=0\n"
    "27 0 280 fds.save FAILED (?) sides=1 bytes=0\n"
    "28 0 290 fds.load mesen-ips sides=2 bytes=131000\n"
    "29 0 300 fds.load save-file sides=1 bytes=65500\n"
    "30 0 305 fds.read 4032 00\n";

// Records 45 and 46 differ only in a: 0x80B4 prints load_frames=180 (0xB4) with fast, while 90
// prints load_frames=90 without it.
const char golden_frame1[] =
    "31 1 310 fds.read 4032 00\n"
    "32 1 320 view.valid pc=0300 view=2\n"
    "33 1 330 view.reject pc=0310 view=5\n"
    "34 1 340 view.invalid store=0305 view=2\n"
    "35 1 350 view.exit pc=0307 view=2\n"
    "36 1 360 ram.interp pc=0400 chunk=0400 x2\n"
    "37 1 370 ram.interp pc=0403 chunk=0410\n"
    "38 1 380 view.frame entries=4 validated=3\n"
    "39 1 390 fds.env mod gain=12 x2\n"
    "40 1 397 fds.env volume gain=12\n"
    "41 1 400 fds.audio wave_steps=1000 mod_steps=7\n"
    "42 1 410 fds.idreq id@0300 matches=5 drive=empty\n"
    "43 1 420 fds.idreq id@0300 matches=1F drive=1\n"
    "44 1 430 fds.idbytes id=01 02 03 04 05 06 07 08 09 0A\n"
    "45 1 440 fds.span first=100 frames=250 load_frames=180 fast\n"
    "46 1 450 fds.span first=100 frames=250 load_frames=90\n";

// Codes outside the known set print ? in place of a name, as mod.fail with 9 and state with 3
// show. The last cycle, 0x123456789AB, prints as 1250999896491, so cycles are kept and printed
// beyond 32 bits.
const char golden_frame2[] =
    "47 2 500 fds.hle config auto_swap=1 fast_load=1 id_check=1234\n"
    "48 2 510 fds.hle config auto_swap=0 fast_load=1 id_check=0000\n"
    "49 2 520 fds.hle keep side=1 matches=1A\n"
    "50 2 530 fds.hle swap side=2 matches=3\n"
    "51 2 540 fds.hle ambiguous matches=6 drive=1\n"
    "52 2 550 fds.hle nomatch drive=0\n"
    "53 2 560 fds.hle wait put_back=1 poll_frames=30\n"
    "54 2 570 fds.hle eject side=1 hold=20\n"
    "55 2 580 fds.hle insert side=0 round=2\n"
    "56 2 590 fds.hle cancel side=1 step=4\n"
    "57 2 600 fds.hle code=10 value=5 length=6\n"
    "58 2 610 mod.hook site=3 pc=C123 fired=9 handled=7\n"
    "59 2 620 mod.call routine=8123 calls=5 instructions=1234\n"
    "60 2 630 mod.fail routine=8123 budget instructions=2000001\n"
    "61 2 640 mod.fail routine=8200 stack instructions=12\n"
    "62 2 650 mod.fail routine=8300 jam instructions=3\n"
    "63 2 660 mod.fail routine=8400 ? instructions=0\n"
    "64 2 670 state save frame=2 bytes=4096\n"
    "65 2 680 state load frame=2 bytes=4096\n"
    "66 2 690 state refused frame=0 bytes=0\n"
    "67 2 700 state ? frame=1 bytes=7\n"
    "68 2 710 video width=426 mode=1 drawable=1\n"
    "69 2 1250999896491 none addr=FFFF value=00000000\n";

// Sets the frame and cycle globals before each push, because the push reads them at that moment
// instead of taking them as arguments.
void run_script() {
    for (const Step& s : script) {
        cyc_ring_frame = s.frame;
        hw.cycles = s.cycle;
        if (s.with_extra)
            cyc_ring_push_len(s.kind, s.a, s.b, s.extra);
        else
            cyc_ring_push(s.kind, s.a, s.b);
    }
}

// Every kind's detail format, the fold rules of the three folding kinds and
// the repeat suffix (shown only for kinds whose extra counts repeats).
TEST_F(Ring, ScriptedDumpMatchesGolden) {
    run_script();
    // The range 0 to 0xFFFFFFFF spans every frame, so the whole ring is printed after the header.
    EXPECT_EQ(dump_to_string(0, 0xFFFFFFFFu), std::string(golden_header) + golden_frame0 +
                                                  golden_frame1 + golden_frame2);
}

TEST_F(Ring, DumpFrameRange) {
    run_script();
    EXPECT_EQ(dump_to_string(1, 1), std::string(golden_header) + golden_frame1);
    EXPECT_EQ(dump_to_string(1, 2), std::string(golden_header) + golden_frame1 + golden_frame2);
    // Nothing in range: the header lines alone.
    EXPECT_EQ(dump_to_string(3, 0xFFFFFFFFu), golden_header);
    // A first frame past the last frame is treated as an empty range, not as an error.
    EXPECT_EQ(dump_to_string(2, 1), golden_header);
}

TEST_F(Ring, GetCopiesHeldRecords) {
    run_script();
    ASSERT_EQ(cyc_ring_total(), 70u);
    EXPECT_EQ(cyc_ring_oldest(), 0u);
    cyc_ring_event e{};
    // Record 36 is the folded ram.interp: extra 1 counts the one absorbed push, which the dump
    // shows as x2, so the printed suffix is extra plus one.
    ASSERT_TRUE(cyc_ring_get(36, &e));
    EXPECT_EQ(e.cycle, 360u);
    EXPECT_EQ(e.frame, 1u);
    EXPECT_EQ(e.kind, CYC_RING_RAM_INTERP);
    EXPECT_EQ(e.a, 0x0400);
    EXPECT_EQ(e.b, 0x0400u);
    EXPECT_EQ(e.extra, 1u);
    ASSERT_TRUE(cyc_ring_get(39, &e));
    EXPECT_EQ(e.b, 12u);  // the folded envelope keeps the latest gain
    EXPECT_EQ(e.extra, 1u);

    cyc_ring_event untouched{};
    untouched.cycle = 77;
    // Index 70 equals the total, one past the newest record, so get returns false and leaves the
    // output untouched, as the unchanged 77 shows.
    EXPECT_FALSE(cyc_ring_get(70, &untouched));
    EXPECT_EQ(untouched.cycle, 77u);
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_FDS_READ), 5u);
    // Kind totals count pushes, including the two none records at cycles 10 and 0x123456789AB.
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_NONE), 2u);
}

// Folding stops once the repeat count is at its limit; the suffix of a
// record at the limit is counted without wrapping.
TEST_F(Ring, FoldStopsAtRepeatLimit) {
    // Seeds extra at 0xFFFFFFFE. The next push folds and raises it to 0xFFFFFFFF, the limit, so
    // the third push cannot fold and starts record 1.
    cyc_ring_push_len(CYC_RING_FDS_READ, 0x4031, 0x80, 0xFFFFFFFEu);
    cyc_ring_push(CYC_RING_FDS_READ, 0x4031, 0x80);
    EXPECT_EQ(cyc_ring_total(), 1u);
    cyc_ring_push(CYC_RING_FDS_READ, 0x4031, 0x80);
    EXPECT_EQ(cyc_ring_total(), 2u);
    cyc_ring_event e{};
    ASSERT_TRUE(cyc_ring_get(0, &e));
    EXPECT_EQ(e.extra, 0xFFFFFFFFu);
    const std::string text = dump_to_string(0, 0xFFFFFFFFu);
    // The suffix x4294967296 is 0xFFFFFFFF plus one, computed wider than 32 bits. No frame or
    // cycle was set after SetUp, hence the two zeros.
    EXPECT_NE(text.find("0 0 0 fds.read 4031 80 x4294967296\n1 0 0 fds.read 4031 80\n"),
              std::string::npos)
        << text;
}

// Folding compares only with the newest record.
TEST_F(Ring, FoldOnlyIntoNewestRecord) {
    cyc_ring_push(CYC_RING_FDS_READ, 0x4030, 1);
    cyc_ring_push(CYC_RING_FDS_WRITE, 0x4024, 1);
    // This identical read does not fold, because the newest record is the write.
    cyc_ring_push(CYC_RING_FDS_READ, 0x4030, 1);
    EXPECT_EQ(cyc_ring_total(), 3u);
    // A non-folding kind never folds, even when identical.
    cyc_ring_push(CYC_RING_FDS_WRITE, 0x4024, 1);
    cyc_ring_push(CYC_RING_FDS_WRITE, 0x4024, 1);
    EXPECT_EQ(cyc_ring_total(), 5u);
    // The kind total also counts the earlier write: three pushes held in three records.
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_FDS_WRITE), 3u);
}

TEST_F(Ring, WrapKeepsNewestCapacityRecords) {
    // CYC_RING_CAPACITY plus 5 pushes, 1048581 here, overrun the ring by five. Indices 0 to 4 are
    // overwritten, and index 5 becomes the oldest held.
    const uint64_t pushes = (uint64_t)CYC_RING_CAPACITY + 5;
    for (uint64_t i = 0; i < pushes; i++) {
        cyc_ring_frame = i + 2 < pushes ? 5 : 6;  // the last two in a frame of their own
        // The cycle is three times the push index, so index 5 reads back 15 and index 1048579
        // prints 3145737.
        hw.cycles = i * 3;
        cyc_ring_push(CYC_RING_FDS_READY, 0, (uint32_t)i);
    }
    EXPECT_EQ(cyc_ring_total(), pushes);
    EXPECT_EQ(cyc_ring_oldest(), 5u);
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_FDS_READY), pushes);
    cyc_ring_event e{};
    EXPECT_FALSE(cyc_ring_get(4, &e));
    ASSERT_TRUE(cyc_ring_get(5, &e));
    EXPECT_EQ(e.b, 5u);
    EXPECT_EQ(e.cycle, 15u);
    ASSERT_TRUE(cyc_ring_get(pushes - 1, &e));
    EXPECT_EQ(e.b, (uint32_t)(pushes - 1));
    EXPECT_FALSE(cyc_ring_get(pushes, &e));
    const char header[] =
        "# cyc event ring: 1048581 events recorded, 1048576 held (oldest index 5), capacity "
        "1048576\n"
        "# totals since power-on (repeats included): fds.ready=1048581\n"
        "# index frame cycle kind detail [xN folded repeats]\n";
    // All pushes sit in frames 5 and 6, so frames 0 to 4 print only the header, which still
    // reports all 1048581 recorded.
    EXPECT_EQ(dump_to_string(0, 4), header);
    EXPECT_EQ(dump_to_string(6, 6), std::string(header) +
                                        "1048579 6 3145737 fds.ready pos=1048579\n"
                                        "1048580 6 3145740 fds.ready pos=1048580\n");
}

TEST_F(Ring, ResetForgetsEventsButKeepsWorking) {
    cyc_ring_frame = 9;
    cyc_ring_push(CYC_RING_VIDEO, 256, 0);
    cyc_ring_push(CYC_RING_FDS_READ, 0x4031, 0);
    // Reset clears the records, the index count, the per-kind totals and the frame number, and the
    // next push starts again at index 0.
    cyc_ring_reset();
    EXPECT_EQ(cyc_ring_total(), 0u);
    EXPECT_EQ(cyc_ring_oldest(), 0u);
    EXPECT_EQ(cyc_ring_frame, 0u);
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_VIDEO), 0u);
    cyc_ring_event e{};
    EXPECT_FALSE(cyc_ring_get(0, &e));
    // The identical read no longer folds into the forgotten record.
    cyc_ring_push(CYC_RING_FDS_READ, 0x4031, 0);
    ASSERT_TRUE(cyc_ring_get(0, &e));
    EXPECT_EQ(e.kind, CYC_RING_FDS_READ);
    EXPECT_EQ(e.extra, 0u);
    EXPECT_EQ(cyc_ring_total(), 1u);
}

// The inline push of an interpreted RAM-code step leaves exactly what the
// full push leaves: the same records, folds and counts, whatever it meets
// (another kind, another block, a new frame, the repeat limit, a muted or
// isolated ring, a reset).
TEST_F(Ring, InlineRamCodePushMatchesFullPush) {
    // Each Op is one action of the script: a RAM-code push, its muted or isolated variant, or a
    // change to the ring between pushes.
    enum Op { RAM, OTHER, NEXT_FRAME, MUTED, ISOLATED, NEAR_LIMIT, RESET };
    struct Case {
        Op op;
        uint16_t pc;
    };
    static const Case script[] = {
        {RAM, 0x0400},    {RAM, 0x0401},  // the first push, then a fold
        {RAM, 0x0410},    {RAM, 0x0800},  // another 1 KB block: a new record
        {OTHER, 0},       {RAM, 0x0801},  // after another kind: a new record
        {RAM, 0x0802},    {NEXT_FRAME, 0}, {RAM, 0x0803},  // a new frame: a new record
        {MUTED, 0x0804},  {ISOLATED, 0x0805}, {RAM, 0x0806},  // ignored, then a fold
        {NEAR_LIMIT, 0},  {RAM, 0x0C00},  {RAM, 0x0C01},  // folds up to the limit, then a new record
        {RESET, 0},       {RAM, 0x0C02},  {RAM, 0x0C03},
    };
    struct Result {
        std::string text;
        uint64_t total;
        uint64_t ram_pushes;
    };
    // Plays the script on a fresh ring, sending RAM steps through either the inline push or
    // cyc_ring_push, and returns the dump and counts for comparison. SetUp is called directly
    // because both plays run inside one test.
    auto play = [&](bool inline_push) {
        SetUp();
        for (const Case& c : script) {
            // Every step advances the cycle by 3, so records made by different steps differ in
            // cycle, and any disagreement over which push made a record shows in the dump text.
            hw.cycles += 3;
            switch (c.op) {
            case RAM:
            case MUTED:
            case ISOLATED:
                // The flags are set only around this one push, so MUTED and ISOLATED steps test
                // suppression without affecting the steps around them.
                cyc_ring_muted = c.op == MUTED;
                hw_isolated = c.op == ISOLATED;
                if (inline_push)
                    cyc_ring_push_ram_interp(c.pc, c.pc & 0xFC00u);
                else
                    cyc_ring_push(CYC_RING_RAM_INTERP, c.pc, c.pc & 0xFC00u);
                cyc_ring_muted = 0;
                hw_isolated = 0;
                break;
            case OTHER: cyc_ring_push(CYC_RING_FDS_WRITE, 0x4024, 1); break;
            case NEXT_FRAME: cyc_ring_frame += 1; break;
            // Leaves a record at chunk 0x0C00 one short of the repeat limit, so the RAM push at
            // 0x0C00 folds up to the limit and the push at 0x0C01 starts a new record.
            case NEAR_LIMIT: cyc_ring_push_len(CYC_RING_RAM_INTERP, 0x0C00, 0x0C00, 0xFFFFFFFEu); break;
            case RESET: cyc_ring_reset(); break;
            }
        }
        // The results are read here, before the next play's SetUp empties the ring.
        return Result{dump_to_string(0, 0xFFFFFFFFu), cyc_ring_total(), cyc_ring_kind_total(CYC_RING_RAM_INTERP)};
    };
    const Result full = play(false);
    const Result fast = play(true);
    EXPECT_EQ(fast.text, full.text);
    EXPECT_EQ(fast.total, full.total);
    EXPECT_EQ(fast.ram_pushes, full.ram_pushes);
    // After the reset: two pushes, the second folded.
    EXPECT_EQ(full.total, 1u);
    EXPECT_EQ(full.ram_pushes, 2u);
}

// Pushes that change nothing at all: not stored, not counted.
TEST_F(Ring, IgnoredPushes) {
    struct Case {
        const char* what;
        uint8_t muted;
        uint8_t isolated;
        unsigned kind;
    };
    // Kinds 33 and 1000 lie past the last kind, 32 (video), and are dropped just like muted
    // pushes.
    static const Case cases[] = {
        {"muted", 1, 0, CYC_RING_FDS_READ},
        {"muted mod.fail", 1, 0, CYC_RING_MOD_FAIL},
        {"muted and isolated", 1, 1, CYC_RING_STATE},
        {"isolated", 0, 1, CYC_RING_VIEW_VALID},
        {"isolated ram code", 0, 1, CYC_RING_RAM_INTERP},
        {"kind 33", 0, 0, 33},
        {"kind 1000", 0, 0, 1000},
    };
    cyc_ring_push(CYC_RING_FDS_READ, 0x4031, 0x80);  // a record that could be folded into
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cyc_ring_muted = c.muted;
        hw_isolated = c.isolated;
        // Both push forms are tried in every case, so neither one may store or count an ignored
        // event.
        cyc_ring_push(c.kind, 0x4031, 0x80);
        cyc_ring_push_len(c.kind, 0x4031, 0x80, 5);
        cyc_ring_muted = 0;
        hw_isolated = 0;
        EXPECT_EQ(cyc_ring_total(), 1u);
        // Only the fds.read case has a nonzero total, the 1 from the first push; a kind past the
        // table reports 0.
        EXPECT_EQ(cyc_ring_kind_total(c.kind), c.kind == CYC_RING_FDS_READ ? 1u : 0u);
        cyc_ring_event e{};
        ASSERT_TRUE(cyc_ring_get(0, &e));
        // extra still 0 shows that the ignored fds.read pushes did not fold into the first record
        // either.
        EXPECT_EQ(e.extra, 0u);
    }
    EXPECT_EQ(cyc_ring_kind_total(33), 0u);
    EXPECT_STREQ(cyc_ring_kind_name(33), "?");
    EXPECT_STREQ(cyc_ring_kind_name(0xFFFFFFFFu), "?");
    EXPECT_STREQ(cyc_ring_kind_name(32), "video");
    EXPECT_STREQ(cyc_ring_kind_name(0), "none");
}

// The isolated call's failure report is pushed after the mod unit unmutes
// the ring but before the machine leaves isolated mode.
TEST_F(Ring, IsolatedCallFailureIsRecorded) {
    // Unlike the isolated view.valid and ram.interp pushes above, which are dropped, an unmuted
    // mod.fail push made while isolated is stored and counted.
    hw_isolated = 1;
    cyc_ring_push_len(CYC_RING_MOD_FAIL, 0x8123, 1, 2000001);
    cyc_ring_event e{};
    ASSERT_TRUE(cyc_ring_get(0, &e));
    EXPECT_EQ(e.kind, CYC_RING_MOD_FAIL);
    EXPECT_EQ(e.extra, 2000001u);
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_MOD_FAIL), 1u);
}

// The at-exit dump: the first call that finds the variable set and not
// empty registers one dump to that path; every later call does nothing.
// Each case runs in a child process, since registration lasts a process.
class RingExitDump : public Ring {
protected:
    // Builds a temp path unique to the test and tag and deletes any leftover, so existence checks
    // see only what the child wrote. The error_code form of remove keeps an absent file from
    // throwing.
    std::filesystem::path file(const char* tag) {
        const std::string name = std::string("cyc_ring_exit_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 "_" + tag + ".txt";
        const std::filesystem::path p = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        std::filesystem::remove(p, ec);
        return p;
    }
};

// The environment variable from which cyc_ring_dump_at_exit_from_env reads the dump path.
const char ring_env[] = "VELQUORAN_CYC_RING_DUMP";

// The child registers the first path and ignores the second. It then resets the ring and pushes
// one video event, so the file shows the ring as it stands at exit, not at registration.
TEST_F(RingExitDump, FirstSetPathWins) {
    const std::filesystem::path first = file("first"), second = file("second");
    EXPECT_EXIT(
        {
            set_env(ring_env, first.string().c_str());
            cyc_ring_dump_at_exit_from_env();
            set_env(ring_env, second.string().c_str());
            cyc_ring_dump_at_exit_from_env();
            cyc_ring_reset();
            hw.cycles = 42;
            cyc_ring_push(CYC_RING_VIDEO, 426, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Cycle 42 and frame 0 come from the state after the child's reset. drawable=0 follows from
    // the push carrying no extra value.
    EXPECT_EQ(read_file(first),
              "# cyc event ring: 1 events recorded, 1 held (oldest index 0), capacity 1048576\n"
              "# totals since power-on (repeats included): video=1\n"
              "# index frame cycle kind detail [xN folded repeats]\n"
              "0 0 42 video width=426 mode=1 drawable=0\n");
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(RingExitDump, UnsetOrEmptyRegistersNothing) {
    const std::filesystem::path later = file("later");
    // The null case unsets the variable and the empty case sets it to nothing; neither may
    // register a dump.
    for (const char* value : {(const char*)nullptr, ""}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        std::error_code ec;
        std::filesystem::remove(later, ec);
        EXPECT_EXIT(
            {
                set_env(ring_env, value);
                cyc_ring_dump_at_exit_from_env();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        // The first child had no path to write to, so no file appears.
        EXPECT_FALSE(std::filesystem::exists(later));
        // Nothing was registered, so a later call with a path still arms the dump.
        EXPECT_EXIT(
            {
                set_env(ring_env, value);
                cyc_ring_dump_at_exit_from_env();
                set_env(ring_env, later.string().c_str());
                cyc_ring_dump_at_exit_from_env();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        // The file now exists, which shows that the earlier call without a path left registration
        // open for a later call.
        EXPECT_TRUE(std::filesystem::exists(later));
    }
}

// An unwritable path is skipped silently and the process still exits cleanly.
TEST_F(RingExitDump, UnwritablePathIsSkipped) {
    // A path inside a directory that does not exist, so the dump cannot open it.
    const std::filesystem::path bad =
        std::filesystem::temp_directory_path() / "cyc_ring_no_such_dir" / "x" / "dump.txt";
    EXPECT_EXIT(
        {
            set_env(ring_env, bad.string().c_str());
            cyc_ring_dump_at_exit_from_env();
            cyc_ring_push(CYC_RING_VIDEO, 1, 1);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    // The child's exit code 3 comes through unchanged, and no file appears.
    EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace
