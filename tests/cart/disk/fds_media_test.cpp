// Disk images into side bitstreams, the media's host interface, and the
// media's save-state form.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/cart/disk/fds_internal.h"
#include "runtime/core/checksum.h"
#include "tests/cart/disk/disk_fixture.h"

using namespace disk_test;

namespace {

// Copies a side's current bitstream into a vector. An out-of-range side gives a null pointer and
// so an empty vector, which makes a later comparison fail instead of crashing.
std::vector<uint8_t> stream_of(uint32_t side) {
    uint32_t len = 0;
    const uint8_t* p = cyc_fds_side_stream(side, &len);
    return p ? std::vector<uint8_t>(p, p + len) : std::vector<uint8_t>{};
}

// Loads an image as media only, without booting the machine. `fixed` goes into the options'
// fixed_crc field, and the result tells acceptance from refusal.
bool load(const std::vector<uint8_t>& img, uint32_t profile = 0, uint32_t fixed = 0, int32_t initial = 0) {
    cyc_fds_options o = options(profile, initial);
    o.fixed_crc = fixed;
    return cyc_fds_load_media(img.data(), img.size(), &o);
}

// Covers all twelve combinations of format, strict flag and fixed-CRC flag. In each one, the
// stream built from the detected layout must equal the fixture's expected_stream byte for byte.
TEST(DiskImage, GoldenStreamsPerModeCrcAndFormat) {
    const auto blocks = side_blocks(0);
    for (format f : {format::headed, format::headerless, format::raw_crc}) {
        for (bool strict : {false, true}) {
            for (uint32_t fixed : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << "format " << int(f) << " strict " << strict << " fixed " << fixed);
                const std::vector<uint8_t> img = image(f, {blocks});
                fds_image_layout im;
                ASSERT_TRUE(fds_image_detect(img.data(), img.size(), false, &im));
                EXPECT_EQ(im.format, f == format::headed      ? FDS_HEADED
                                     : f == format::headerless ? FDS_HEADERLESS
                                                               : FDS_RAW_CRC);
                // A null buffer with zero capacity measures the length without writing anything.
                // The second call must fill exactly that many bytes.
                const uint32_t measured = nes_fds_side_stream(im, 0, strict, fixed == 1, nullptr, 0);
                // Eight 0xEE guard bytes past the measured length catch any write beyond the
                // capacity that was passed.
                std::vector<uint8_t> out(measured + 8, 0xEE);
                const uint32_t filled = nes_fds_side_stream(im, 0, strict, fixed == 1, out.data(), measured);
                EXPECT_EQ(measured, filled);
                EXPECT_EQ(out[measured], 0xEE) << "wrote past the capacity";
                out.resize(measured);
                // The last flag is true only for the raw_crc format.
                EXPECT_EQ(out, expected_stream(blocks, strict, fixed == 1, f == format::raw_crc));
            }
        }
    }
}

// A capacity of 4000 is shorter than the side. The call still returns the full length SIDE, and it
// writes only below the capacity.
TEST(DiskImage, ShortCapacityWritesOnlyBelowIt) {
    const std::vector<uint8_t> img = image(format::headed, {side_blocks(0)});
    fds_image_layout im;
    ASSERT_TRUE(fds_image_detect(img.data(), img.size(), false, &im));
    std::vector<uint8_t> out(5000, 0xEE);
    EXPECT_EQ(nes_fds_side_stream(im, 0, false, false, out.data(), 4000), SIDE);
    // Byte 3537 holds 0x80, so writing did reach bytes below the capacity. Byte 4000 is still the
    // guard value.
    EXPECT_EQ(out[3537], 0x80);
    EXPECT_EQ(out[4000], 0xEE);
    // A one-side image has no side 1, so its measured length is 0.
    EXPECT_EQ(nes_fds_side_stream(im, 1, false, false, nullptr, 0), 0u);
}

TEST(DiskImage, FormatsAndRefusals) {
    const std::vector<uint8_t> one = image(format::headed, {side_blocks(0)});
    std::vector<uint8_t> two_announced = one;
    two_announced[4] = 2;
    std::vector<uint8_t> headerless_big = image(format::headerless, {side_blocks(0), side_blocks(1)});
    headerless_big.resize(131072, 0);  // byte 58 is not 2: headerless, the last 72 bytes ignored
    std::vector<uint8_t> zero_sides = one;
    zero_sides[4] = 0;
    // These 70000 bytes carry no recognised header. Detection refuses them unless raw is forced,
    // and then they count as one side.
    const std::vector<uint8_t> garbage(70000, 0x55);
    const std::vector<uint8_t> short_magic = {'F', 'D', 'S', 0x1A, 1};
    // Forced raw still refuses 100 bytes, which is less than one side.
    const std::vector<uint8_t> tiny_raw(100, 1);
    struct row {
        const char* name;
        const std::vector<uint8_t>* img;
        bool force_raw;
        bool ok;
        uint32_t sides;
        fds_format fmt;
    } rows[] = {
        {"headed", &one, false, true, 1, FDS_HEADED},
        {"headed announcing two", &two_announced, false, true, 2, FDS_HEADED},
        {"headerless 131072", &headerless_big, false, true, 2, FDS_HEADERLESS},
        {"headed with 0 sides", &zero_sides, false, false, 0, FDS_HEADED},
        {"unknown bytes", &garbage, false, false, 0, FDS_HEADED},
        {"unknown bytes forced raw", &garbage, true, true, 1, FDS_RAW},
        {"header shorter than 16", &short_magic, false, false, 0, FDS_HEADED},
        {"forced raw below one side", &tiny_raw, true, false, 0, FDS_RAW},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fds_image_layout im{};
        EXPECT_EQ(fds_image_detect(r.img->data(), r.img->size(), r.force_raw, &im), r.ok);
        // On refusal the layout's fields are left unchecked.
        if (!r.ok) continue;
        EXPECT_EQ(im.sides, r.sides);
        EXPECT_EQ(im.format, r.fmt);
    }
    // Null data with a null layout is refused rather than dereferenced.
    EXPECT_FALSE(fds_image_detect(nullptr, 0, false, nullptr));
    cyc_fds_options o = options();
    // A null pointer with a nonzero size is refused as well.
    EXPECT_FALSE(cyc_fds_load_media(nullptr, 100, &o));
}

// The header announces two sides, but only one side's blocks follow, so side 1 is built from zero
// bytes.
TEST(DiskImage, MissingSecondSideIsBuiltFromZeros) {
    std::vector<uint8_t> img = image(format::headed, {side_blocks(0)});
    img[4] = 2;
    ASSERT_TRUE(load(img, 0));
    // Profile 0 gives an all-zero stream of SIDE bytes.
    std::vector<uint8_t> lenient = stream_of(1);
    EXPECT_EQ(lenient, std::vector<uint8_t>(SIDE, 0));
    ASSERT_TRUE(load(img, 1));
    // Profile 1 gives LEAD_IN zeros, a single 0x80 mark, then zeros up to a length of LEAD_IN + 1
    // + SIDE.
    std::vector<uint8_t> strict(LEAD_IN, 0);
    strict.push_back(0x80);
    strict.resize(LEAD_IN + 1 + SIDE, 0);
    EXPECT_EQ(stream_of(1), strict);
}

TEST(DiskImage, HugeFileStopsTheStrictSide) {
    // A file of $FFFF bytes needs 65,536 bytes: the strict side ends before it.
    const auto blocks = side_blocks(0, 'A', 0xFFFF);
    const std::vector<uint8_t> img = image(format::headed, {{blocks[0], blocks[1], blocks[2], blocks[3]}});
    ASSERT_TRUE(load(img, 1));
    const std::vector<uint8_t> s = stream_of(0);
    EXPECT_EQ(s.size(), SIDE);
    // Three blocks, then nothing but zeros: the data block was not laid out.
    const size_t after = LEAD_IN + 3 * (1 + 2 + GAP) + 56 + 2 + 16;
    // No 0x80 mark after that point means no fourth block was started.
    EXPECT_EQ(std::count(s.begin() + after, s.end(), 0x80), 0);
}

// A side whose bitstream would be longer than one disk side holds is
// refused, and the load says which side and how long; the old media stays.
// Sides of 2-byte blocks grow 63-fold; a real side, 255 files listed,
// passes well within the limit.
TEST(DiskImage, SideLongerThanADiskSideHoldsIsRefused) {
    using side = std::vector<std::vector<uint8_t>>;
    // Builds `count` two-byte blocks {2, 1}. Then comes a 16-byte header block of type 3, whose
    // byte 13 holds last_file. Last is a type-4 block of last_file + 1 bytes.
    const auto small_blocks = [](size_t count, uint16_t last_file) {
        side s(count, std::vector<uint8_t>{2, 1});
        std::vector<uint8_t> header(16, 0);
        header[0] = 3;
        header[13] = uint8_t(last_file);
        s.push_back(header);
        s.push_back(std::vector<uint8_t>(size_t(last_file) + 1, 0x11));
        s.back()[0] = 4;
        return s;
    };
    // The side's first block, a {2, 255} block, then 255 header and data pairs taken from
    // side_blocks with a file length of 200.
    side full = {side_blocks(0)[0], {2, 255}};
    for (int file = 0; file < 255; file++) {
        const auto blocks = side_blocks(0, 'A', 200);
        full.push_back(blocks[2]);
        full.push_back(blocks[3]);
    }
    struct row {
        const char* name;
        std::vector<side> sides;
        uint32_t length;  // of the longest side's bitstream
        const char* refusal;
    } rows[] = {
        {"a whole side of 2-byte blocks", {side(32750, {2, 1})}, 4162787,
         "disk side 0 would be a bitstream of 4162787 bytes; one disk side holds at most 262144"},
        {"small blocks up to the limit", {small_blocks(2034, 22)}, 262144, ""},
        {"one byte past the limit", {side_blocks(0), small_blocks(2034, 23)}, 262145,
         "disk side 1 would be a bitstream of 262145 bytes; one disk side holds at most 262144"},
        {"255 files on a full side", {full}, 122930, ""},
    };
    // Each row first loads a one-side image. A refused load can then be shown to leave that stream
    // and that side count in place.
    const std::vector<uint8_t> before_img = image(format::headed, {side_blocks(1)});
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(load(before_img));
        const std::vector<uint8_t> before = stream_of(0);
        const std::vector<uint8_t> img = image(format::headed, r.sides);
        // An empty refusal string marks a load that must succeed. Any other string is the exact
        // message expected.
        EXPECT_EQ(load(img), *r.refusal == 0);
        EXPECT_STREQ(cyc_fds_load_refusal(), r.refusal);
        if (*r.refusal) {
            EXPECT_EQ(cyc_fds_side_count(), 1u);
            EXPECT_EQ(stream_of(0), before);
            continue;
        }
        // For accepted rows, the last side must match the expected lenient stream and have the
        // length given in the table.
        EXPECT_EQ(stream_of(uint32_t(r.sides.size() - 1)), expected_stream(r.sides.back(), false, false, false));
        EXPECT_EQ(stream_of(uint32_t(r.sides.size() - 1)).size(), r.length);
    }
    // Three bytes are recognised as no image at all, which is a different refusal from an overlong
    // side.
    EXPECT_FALSE(load({1, 2, 3}));
    EXPECT_STREQ(cyc_fds_load_refusal(), "not a disk image");
}

// With fixed_crc set, every block ends in the same two bytes, whatever its contents. The walk
// starts at LEAD_IN and steps over mark, payload, CRC pair and gap for each block.
TEST(DiskImage, FixedCrcEndsEveryBlockInTheFixedPair) {
    ASSERT_TRUE(load(image(format::headed, {side_blocks(0)}), 0, 1));
    const std::vector<uint8_t> s = stream_of(0);
    size_t pos = LEAD_IN;
    for (const auto& b : side_blocks(0)) {
        ASSERT_EQ(s[pos], 0x80);
        pos += 1 + b.size();
        EXPECT_EQ(s[pos], 0x4D);
        EXPECT_EQ(s[pos + 1], 0x62);
        pos += 2 + GAP;
    }
}

// On a two-side image, initial sides 0 and 1 are inserted. Both -1 and the out-of-range 2 leave
// the drive empty, and the side count stays 2 either way.
TEST(DiskMedia, InitialSide) {
    const std::vector<uint8_t> img = image(format::headed, {side_blocks(0), side_blocks(1)});
    for (int32_t initial : {-1, 0, 1, 2}) {
        ASSERT_TRUE(load(img, 0, 0, initial));
        EXPECT_EQ(cyc_fds_side(), initial >= 0 && initial < 2 ? initial : -1) << initial;
        EXPECT_EQ(cyc_fds_side_count(), 2u);
    }
    // A side index equal to the count yields null for both the stream and the base.
    EXPECT_EQ(cyc_fds_side_stream(2, nullptr), nullptr);
    EXPECT_EQ(cyc_fds_side_base(2, nullptr), nullptr);
}

// 300 bytes of 7 are refused, and the earlier stream and side count survive.
TEST(DiskMedia, RefusedLoadKeepsTheOldMedia) {
    ASSERT_TRUE(load(image(format::headed, {side_blocks(0)})));
    const std::vector<uint8_t> before = stream_of(0);
    const std::vector<uint8_t> junk(300, 7);
    EXPECT_FALSE(load(junk));
    EXPECT_EQ(stream_of(0), before);
    EXPECT_EQ(cyc_fds_side_count(), 1u);
}

// Null data, a zero length and an out-of-range side are each refused. A valid replacement advances
// the generation by one and changes the hash. The base keeps the bytes as first loaded.
TEST(DiskMedia, SideReplacementInsertAndHash) {
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0), side_blocks(1)}), options()));
    const uint64_t gen = cyc_fds_disk_generation();
    const uint64_t h0 = fds_media_hash(0);
    std::vector<uint8_t> s = stream_of(0);
    s[5000] ^= 0xFF;
    EXPECT_FALSE(cyc_fds_set_side_stream(0, nullptr, 10));
    EXPECT_FALSE(cyc_fds_set_side_stream(0, s.data(), 0));
    EXPECT_FALSE(cyc_fds_set_side_stream(2, s.data(), uint32_t(s.size())));
    ASSERT_TRUE(cyc_fds_set_side_stream(0, s.data(), uint32_t(s.size())));
    EXPECT_EQ(cyc_fds_disk_generation(), gen + 1);
    EXPECT_NE(fds_media_hash(0), h0);
    EXPECT_EQ(stream_of(0), s);
    uint32_t base_len = 0;
    EXPECT_NE(cyc_fds_side_base(0, &base_len)[5000], s[5000]) << "the base never changes";

    // The motor on refuses the inserted side; off, a shorter side pulls the head back.
    fds_cpu_write(0x4025, 0x01);
    EXPECT_TRUE(cyc_fds_motor_on());
    // While the motor runs, the inserted side cannot be replaced.
    EXPECT_FALSE(cyc_fds_set_side_stream(0, s.data(), 100));
    fds_cpu_write(0x4025, 0x00);
    // The head sits at 500, past the new 100-byte length, so it is clamped to 99, the last byte.
    hw_cart.fds_drive.position = 500;
    ASSERT_TRUE(cyc_fds_set_side_stream(0, s.data(), 100));
    EXPECT_EQ(hw_cart.fds_drive.position, 99u);
    EXPECT_EQ(cyc_fds_disk_generation(), gen + 2);  // a new length; the kept bytes are the same

    // Eject and insert: the hash follows the inserted side.
    const uint64_t inserted = fds_media_hash(0);
    // Side 0 is still inserted, so inserting again is refused. A second eject on an empty drive is
    // refused too.
    EXPECT_FALSE(cyc_fds_insert(1));
    EXPECT_TRUE(cyc_fds_eject());
    EXPECT_FALSE(cyc_fds_eject());
    // The hash covers the inserted side. An empty drive hashes differently, and re-inserting side
    // 0 restores the earlier value.
    EXPECT_NE(fds_media_hash(0), inserted);
    EXPECT_FALSE(cyc_fds_insert(2));
    EXPECT_TRUE(cyc_fds_insert(0));
    EXPECT_EQ(fds_media_hash(0), inserted);
}

// No side is ever longer than one disk side holds: not by a host's
// replacement, nor from a saved state.
TEST(DiskMedia, ReplacedAndSavedSidesKeepToTheLimit) {
    ASSERT_TRUE(load(image(format::headed, {side_blocks(0), side_blocks(1)})));
    // One byte over CYC_FDS_SIDE_STREAM_MAX is refused and side 1 keeps its length. Exactly the
    // maximum is accepted.
    std::vector<uint8_t> s(CYC_FDS_SIDE_STREAM_MAX + 1, 0x33);
    EXPECT_FALSE(cyc_fds_set_side_stream(1, s.data(), uint32_t(s.size())));
    EXPECT_EQ(stream_of(1).size(), SIDE);
    ASSERT_TRUE(cyc_fds_set_side_stream(1, s.data(), CYC_FDS_SIDE_STREAM_MAX));

    // A null buffer measures the size. Writing must then fill it exactly, and the bytes must load
    // back.
    std::vector<uint8_t> saved(fds_media_serialize(nullptr, 0));
    ASSERT_EQ(fds_media_serialize(saved.data(), saved.size()), saved.size());
    ASSERT_TRUE(fds_media_deserialize(saved.data(), saved.size(), false));
    // Side 1 comes last: one more byte in its stream.
    const size_t len_at = saved.size() - CYC_FDS_SIDE_STREAM_MAX - 4;
    ASSERT_EQ(saved[len_at] | saved[len_at + 1] << 8 | saved[len_at + 2] << 16, int(CYC_FDS_SIDE_STREAM_MAX));
    // The maximum is 262144, which is 0x40000, so setting the low byte to 1 claims 262145. The
    // extra pushed byte keeps the total size consistent, so the only fault left is the over-limit
    // length.
    saved[len_at] = 1;
    saved.push_back(0x33);
    // Both forms of the call must refuse it.
    EXPECT_FALSE(fds_media_deserialize(saved.data(), saved.size(), false));
    EXPECT_FALSE(fds_media_deserialize(saved.data(), saved.size(), true));
}

std::vector<uint8_t> serialized() {
    std::vector<uint8_t> out(fds_media_serialize(nullptr, 0));
    EXPECT_EQ(fds_media_serialize(out.data(), out.size()), out.size());
    return out;
}

// Little-endian 32-bit read and write at a byte offset, used to inspect and corrupt serialized
// fields.
uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
}

TEST(DiskMedia, SerializedRoundTripByteForByte) {
    const std::vector<uint8_t> img = image(format::headed, {side_blocks(0), side_blocks(1)});
    ASSERT_TRUE(load(img, 1, 0, 1));
    std::vector<uint8_t> grown = stream_of(0);
    grown.resize(grown.size() + 33, 0x5A);
    ASSERT_TRUE(cyc_fds_set_side_stream(0, grown.data(), uint32_t(grown.size())));
    fds_media.disk_writes = 7;
    fds_media.writing = 1;
    fds_media.run_start = 1234;
    fds_media.block_type = 3;
    const std::vector<uint8_t> saved = serialized();
    // The serialized form is a 96-byte header, then 12 bytes per side, then each side's current
    // stream. The base bytes themselves are not stored.
    EXPECT_EQ(saved.size(), 96 + 2 * 12 + grown.size() + stream_of(1).size());
    // Offset 20 holds the side count.
    EXPECT_EQ(get32(saved, 20), 2u);
    // The side header holds the base length at +0, the CRC-32 of the base at +4 and the stream
    // length at +8. The CRC ties the saved state to the same disk.
    EXPECT_EQ(get32(saved, 96 + 4), hw_crc32(0, cyc_fds_side_base(0, nullptr), get32(saved, 96)));

    // A fresh load of the same disk takes it over; saving again gives the
    // same bytes but for the generation, which counts the apply.
    ASSERT_TRUE(load(img, 1, 0, 1));
    EXPECT_TRUE(fds_media_deserialize(saved.data(), saved.size(), false));
    const uint64_t gen = cyc_fds_disk_generation();
    ASSERT_TRUE(fds_media_deserialize(saved.data(), saved.size(), true));
    EXPECT_EQ(cyc_fds_disk_generation(), gen + 1);
    std::vector<uint8_t> again = serialized();
    ASSERT_EQ(again.size(), saved.size());
    // Bytes 48 to 55 hold the generation, which the apply advanced. Every other byte must match.
    for (size_t i = 48; i < 56; i++) again[i] = saved[i];
    EXPECT_EQ(again, saved);
    EXPECT_EQ(stream_of(0), grown);
    EXPECT_EQ(cyc_fds_disk_writes(), 7u);
}

TEST(DiskMedia, SerializedRefusalsLeaveTheMedia) {
    const std::vector<uint8_t> img = image(format::headed, {side_blocks(0), side_blocks(1)});
    ASSERT_TRUE(load(img));
    const std::vector<uint8_t> good = serialized();
    // Offset of side 1's 12-byte header, found by skipping side 0's header and stream.
    const size_t side1 = 96 + 12 + get32(good, 96 + 8);
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<row> rows;
    const auto changed = [&](const char* name, auto f) {
        std::vector<uint8_t> b = good;
        f(b);
        rows.push_back({name, b});
    };
    changed("95 bytes", [](std::vector<uint8_t>& b) { b.resize(95); });
    changed("other profile", [](std::vector<uint8_t>& b) { b[0] = 1; });
    changed("other initial side", [](std::vector<uint8_t>& b) { b[16] = 1; });
    changed("side count", [](std::vector<uint8_t>& b) { b[20] = 3; });
    // -1 (empty drive) is the lowest valid inserted side, and the side count is one past the
    // highest.
    changed("side below -1", [](std::vector<uint8_t>& b) { put32(b, 24, uint32_t(-2)); });
    changed("side at the count", [](std::vector<uint8_t>& b) { put32(b, 24, 2); });
    // Flipping one bit of the base CRC makes the state belong to another disk.
    changed("other disk", [](std::vector<uint8_t>& b) { b[96 + 4] ^= 1; });
    changed("base length", [](std::vector<uint8_t>& b) { put32(b, 96, 5); });
    changed("empty stream", [](std::vector<uint8_t>& b) { put32(b, 96 + 8, 0); });
    // A stream length near 4 GiB must be refused rather than wrap the offset arithmetic.
    changed("stream past the end", [&](std::vector<uint8_t>& b) { put32(b, side1 + 8, 0xFFFFFFF0u); });
    changed("truncated side header", [&](std::vector<uint8_t>& b) { b.resize(side1 + 11); });
    changed("trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); });
    changed("short by a byte", [](std::vector<uint8_t>& b) { b.pop_back(); });
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(fds_media_deserialize(r.bytes.data(), r.bytes.size(), false));
        EXPECT_FALSE(fds_media_deserialize(r.bytes.data(), r.bytes.size(), true));
        // Each refusal, in either form, leaves the media serializing exactly as before.
        EXPECT_EQ(serialized(), good);
    }
    EXPECT_FALSE(fds_media_deserialize(nullptr, 0, true));
}

// Restoring a snapshot brings back the inserted side and the write count. The sides array stays
// the same live allocation, not a copy.
TEST(DiskMedia, SnapshotKeepsTheLiveSides) {
    ASSERT_TRUE(load(image(format::headed, {side_blocks(0), side_blocks(1)})));
    std::vector<uint8_t> snap(fds_media_snapshot_size());
    fds_media_snapshot(snap.data());
    const fds_side* live = fds_media.sides;
    ASSERT_TRUE(cyc_fds_eject());
    fds_media.disk_writes = 99;
    fds_media_restore(snap.data());
    EXPECT_EQ(cyc_fds_side(), 0);
    EXPECT_EQ(cyc_fds_disk_writes(), 0u);
    EXPECT_EQ(fds_media.sides, live);
    EXPECT_EQ(cyc_fds_side_count(), 2u);
}

}  // namespace
