// The runner's machine-independent parts: PNG and WAV encoding, the verdict
// readers and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/runner/runner_args.h"
#include "tools/runner/runner_output.h"
#include "tools/runner/runner_png.h"
#include "tools/runner/runner_verdict.h"
#include "tools/runner/runner_wav.h"

// Reads a big-endian 32-bit value, the order in which PNG stores chunk lengths and CRCs and zlib
// stores its Adler-32 trailer.
static uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Checks the sums against known check values. The continued call passes the CRC of the first four
// digits as the running value, so two passes must give the same result as one.
TEST(RunnerChecksums, KnownValues) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(runner_crc32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(runner_crc32(digits + 4, 5, runner_crc32(digits, 4)), 0xCBF43926u);  // continued
    const char *wiki = "Wikipedia";
    EXPECT_EQ(runner_adler32(reinterpret_cast<const uint8_t *>(wiki), 9), 0x11E60398u);
    // An empty input gives Adler-32's starting value: low sum 1, high sum 0.
    EXPECT_EQ(runner_adler32(nullptr, 0), 1u);
}

// Walks the chunks (checking every CRC), inflates the stored blocks and
// returns the unfiltered RGB rows.
static bool decode_png(const std::vector<uint8_t> &png, int *w, int *h, std::vector<uint8_t> *rgb) {
    // The eight-byte PNG signature. Anything else is rejected before any chunk is read.
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0) return false;
    std::vector<uint8_t> z;
    size_t pos = 8;
    bool end = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
    // besides its data. The loop stops after IEND or when fewer than 12 bytes remain.
    while (pos + 12 <= png.size() && !end) {
        uint32_t len = be32(&png[pos]);
        std::string type(reinterpret_cast<const char *>(&png[pos + 4]), 4);
        // The bounds are checked before the CRC is read, so a length pointing past the end fails
        // instead of reading outside the buffer.
        if (pos + 12 + len > png.size()) return false;
        // The CRC covers the type and the data but not the length field.
        if (runner_crc32(&png[pos + 4], len + 4) != be32(&png[pos + 8 + len])) return false;
        const uint8_t *data = &png[pos + 8];
        if (type == "IHDR") {
            *w = int(be32(data));
            *h = int(be32(data + 4));
            // IHDR must give bit depth 8, colour type 2 (RGB without alpha) and interlace method
            // 0, the only layout the row unpacking below handles.
            if (data[8] != 8 || data[9] != 2 || data[12] != 0) return false;
        } else if (type == "IDAT") {
            // IDAT payloads are joined first, because one zlib stream may be spread over several
            // chunks.
            z.insert(z.end(), data, data + len);
        } else if (type == "IEND") {
            end = true;
        }
        pos += 12 + len;
    }
    // IEND must end the file exactly. The zlib stream needs at least its 2-byte header and 4-byte
    // Adler trailer.
    if (!end || pos != png.size() || z.size() < 6) return false;
    // zlib header rule: CMF*256+FLG is a multiple of 31 and the compression method is 8 (deflate).
    if (((z[0] << 8) | z[1]) % 31 != 0 || (z[0] & 0x0F) != 8) return false;
    std::vector<uint8_t> raw;
    size_t p = 2;
    bool last = false;
    // Deflate blocks are read until one has BFINAL set.
    while (!last) {
        if (p + 5 > z.size()) return false;
        last = z[p] & 1;
        // BFINAL is bit 0. Requiring every other bit of the byte to be zero accepts only stored
        // blocks (BTYPE 0) whose padding to the byte boundary is zero.
        if ((z[p] >> 1) != 0) return false;  // only stored blocks
        // LEN and NLEN are little-endian, unlike the PNG and zlib fields around them.
        uint16_t n = uint16_t(z[p + 1] | z[p + 2] << 8), nn = uint16_t(z[p + 3] | z[p + 4] << 8);
        // NLEN must be the ones' complement of LEN, and the block must fit in the stream.
        if (uint16_t(~n) != nn || p + 5 + n > z.size()) return false;
        raw.insert(raw.end(), &z[p + 5], &z[p + 5] + n);
        p += 5 + n;
    }
    // The Adler-32 of the inflated bytes must follow the last block and end the stream.
    if (p + 4 != z.size() || be32(&z[p]) != runner_adler32(raw.data(), raw.size())) return false;
    // A row is one filter byte plus 3 bytes a pixel. For example, 3x2 gives a stride of 10 and 20
    // raw bytes.
    size_t stride = 1 + size_t(*w) * 3;
    if (raw.size() != stride * size_t(*h)) return false;
    rgb->clear();
    for (int y = 0; y < *h; y++) {
        // Only filter type 0 (None) is accepted, so the row bytes after it are the pixels as they
        // are.
        if (raw[y * stride] != 0) return false;
        rgb->insert(rgb->end(), &raw[y * stride + 1], &raw[y * stride + 1] + stride - 1);
    }
    return true;
}

// Each frame's pixels are encoded, decoded and compared channel by channel. This shows the encoder
// drops alpha and writes red, green and blue from bits 16-23, 8-15 and 0-7.
TEST(RunnerPng, RoundTripsSmallAndFullFrames) {
    // The full frame needs three stored blocks (184,560 bytes of rows).
    const int sizes[][2] = {{1, 1}, {3, 2}, {256, 240}};
    for (const auto &s : sizes) {
        std::vector<uint32_t> argb(size_t(s[0]) * size_t(s[1]));
        // Multiplying the index scrambles it, so neighbouring pixels and all three channels
        // differ. Alpha is forced to FF.
        for (size_t i = 0; i < argb.size(); i++) argb[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        std::vector<uint8_t> png;
        runner_png_encode(argb.data(), s[0], s[1], &png);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(decode_png(png, &w, &h, &rgb)) << s[0] << "x" << s[1];
        ASSERT_EQ(w, s[0]);
        ASSERT_EQ(h, s[1]);
        for (size_t i = 0; i < argb.size(); i++) {
            ASSERT_EQ(rgb[i * 3], uint8_t(argb[i] >> 16));
            ASSERT_EQ(rgb[i * 3 + 1], uint8_t(argb[i] >> 8));
            ASSERT_EQ(rgb[i * 3 + 2], uint8_t(argb[i]));
        }
    }
}

// Reads a whole file. A missing file gives an empty vector, just as an empty file does.
static std::vector<uint8_t> slurp(const std::string &path) {
    std::vector<uint8_t> d;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    for (int c; (c = std::fgetc(f)) != EOF;) d.push_back(uint8_t(c));
    std::fclose(f);
    return d;
}

// A directory of the test's own, empty, and the names of what it holds.
static std::string fresh_dir(const char *name) {
    // Earlier runs' leftovers are removed, so the listings below count only what this test makes.
    // The path is relative to the working directory.
    std::filesystem::remove_all(name);
    std::filesystem::create_directories(name);
    return std::string(name) + "/";
}

// Sorted, so listings compare equal whatever order the directory yields.
static std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two appends of 2 and 3 samples make 5 samples, 10 bytes of data.
TEST(RunnerWav, StreamedFileHasHeaderAndLittleEndianSamples) {
    const std::string dir = fresh_dir("runner_wav_stream");
    const int16_t samples[] = {0, 1, -1, 32767, -32768};
    runner_wav w;
    ASSERT_TRUE(runner_wav_open(&w, (dir + "a.wav").c_str(), 48000)) << w.out.error;
    ASSERT_TRUE(runner_wav_append(&w, samples, 2));
    ASSERT_TRUE(runner_wav_append(&w, samples + 2, 3));
    ASSERT_TRUE(runner_wav_close(&w)) << w.out.error;
    // Before the commit, the directory holds exactly one file and its name is not a.wav: the
    // temporary.
    EXPECT_TRUE(listing(dir).size() == 1 && listing(dir)[0] != "a.wav") << "only the temporary file before commit";
    ASSERT_TRUE(runner_output_commit(&w.out)) << w.out.error;
    EXPECT_EQ(listing(dir), std::vector<std::string>{"a.wav"});

    const std::vector<uint8_t> wav = slurp(dir + "a.wav");
    // A 44-byte header followed by the 10 sample bytes.
    ASSERT_EQ(wav.size(), 44u + 10u);
    auto le32 = [&](size_t o) { return uint32_t(wav[o] | wav[o + 1] << 8 | wav[o + 2] << 16 | uint32_t(wav[o + 3]) << 24); };
    auto le16 = [&](size_t o) { return unsigned(wav[o] | wav[o + 1] << 8); };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus 10 data bytes.
    EXPECT_EQ(le32(4), 36u + 10u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(16), 16u);
    EXPECT_EQ(le16(20), 1u);   // PCM
    EXPECT_EQ(le16(22), 1u);   // mono
    EXPECT_EQ(le32(24), 48000u);
    // Byte rate = 48000 samples x 1 channel x 2 bytes = 96000. Block align 2 and 16 bits follow
    // from mono 16-bit.
    EXPECT_EQ(le32(28), 96000u);
    EXPECT_EQ(le16(32), 2u);
    EXPECT_EQ(le16(34), 16u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(le32(40), 10u);
    // Little-endian samples: 1 is 01 00, -1 is FF FF, 32767 is FF 7F, -32768 is 00 80.
    const uint8_t expect[] = {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
    EXPECT_EQ(0, std::memcmp(&wav[44], expect, 10));
}

TEST(RunnerWav, LengthFieldsNeverWrap) {
    // The largest stream still has sizes that fit the 32-bit RIFF fields.
    uint8_t h[44];
    // A header built for the largest allowed stream must keep both 32-bit length fields exact.
    runner_wav_header(RUNNER_WAV_MAX_SAMPLES, 48000, h);
    const uint32_t riff = uint32_t(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24);
    const uint32_t data = uint32_t(h[40] | h[41] << 8 | h[42] << 16 | uint32_t(h[43]) << 24);
    EXPECT_EQ(uint64_t(data), RUNNER_WAV_MAX_SAMPLES * 2);
    EXPECT_EQ(uint64_t(riff), RUNNER_WAV_MAX_SAMPLES * 2 + 36);
    // The RIFF size plus its 8-byte preamble still covers the whole file.
    EXPECT_GE(uint64_t(riff) + 8, RUNNER_WAV_MAX_SAMPLES * 2 + 44);

    // One sample more is refused, and the file is not kept.
    const std::string dir = fresh_dir("runner_wav_limit");
    runner_wav w;
    ASSERT_TRUE(runner_wav_open(&w, (dir + "a.wav").c_str(), 48000));
    // The count is set just below the limit, so appending two samples goes over it by one.
    w.samples = RUNNER_WAV_MAX_SAMPLES - 1;
    const int16_t two[2] = {1, 2};
    EXPECT_FALSE(runner_wav_append(&w, two, 2));
    // The refused append records an error. The close then fails too, and discarding leaves the
    // directory empty.
    EXPECT_NE(w.out.error, "");
    EXPECT_FALSE(runner_wav_close(&w));
    runner_output_discard(&w.out);
    EXPECT_TRUE(listing(dir).empty());

    // The bound the runner checks before a run: 2^31 samples are about 12
    // hours at 48 kHz.
    EXPECT_LT(runner_wav_samples_bound(2000000, 48000, 1 / 60.0988), RUNNER_WAV_MAX_SAMPLES);
    // The bound grows with frames x rate x frame time. 2,000,000 NTSC frames are about 33,279 s,
    // about 1.60e9 samples at 48 kHz, below the limit. 3,000,000 frames are about 2.40e9 samples,
    // above it.
    EXPECT_GT(runner_wav_samples_bound(3000000, 48000, 1 / 60.0988), RUNNER_WAV_MAX_SAMPLES);
    // 100 PAL frames are about 95,987 samples. The bound must reach at least 101 frames of 960
    // samples (48000/50), leaving one frame to spare.
    EXPECT_GE(runner_wav_samples_bound(100, 48000, 1 / 50.007), 101u * 960);
}

// old.bin holds "previous", 8 bytes. Opening it for output must not touch it until the commit.
TEST(RunnerOutput, NothingAtThePathUntilCommitted) {
    const std::string dir = fresh_dir("runner_output_commit");
    {
        FILE *f = std::fopen((dir + "old.bin").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("previous", f);
        std::fclose(f);
    }
    runner_output kept, dropped;
    ASSERT_TRUE(runner_output_open(&kept, (dir + "old.bin").c_str())) << kept.error;
    ASSERT_TRUE(runner_output_open(&dropped, (dir + "new.bin").c_str())) << dropped.error;
    EXPECT_TRUE(runner_output_write(&kept, "fresh", 5));
    EXPECT_TRUE(runner_output_write(&dropped, "x", 1));
    EXPECT_EQ(slurp(dir + "old.bin").size(), 8u) << "the existing file is untouched while the run goes on";
    // old.bin plus one temporary for each of the two open outputs.
    EXPECT_EQ(listing(dir).size(), 3u);

    // Discarding removes new.bin's temporary. Committing replaces old.bin, so only it is left,
    // holding "fresh".
    runner_output_discard(&dropped);
    ASSERT_TRUE(runner_output_close(&kept));
    ASSERT_TRUE(runner_output_commit(&kept)) << kept.error;
    EXPECT_EQ(listing(dir), std::vector<std::string>{"old.bin"});
    const std::vector<uint8_t> now = slurp(dir + "old.bin");
    EXPECT_EQ(std::string(now.begin(), now.end()), "fresh");
}

TEST(RunnerOutput, FailuresKeepTheSystemsReason) {
    const std::string dir = fresh_dir("runner_output_fail");
    runner_output o;
    // A missing directory fails at open, and the error keeps the system's own message.
    EXPECT_FALSE(runner_output_open(&o, (dir + "no_dir/x.bin").c_str()));
    EXPECT_NE(o.error.find("No such file"), std::string::npos) << o.error;

    // A full device is written in place; the failure shows at the latest
    // when the buffered bytes are flushed.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A device is opened in place with no temporary. The write may succeed into a buffer, so the
    // failure is checked at close, when the flush meets the full device.
    ASSERT_TRUE(runner_output_open(&o, "/dev/full")) << o.error;
    EXPECT_TRUE(o.temp.empty());
    runner_output_write(&o, "data", 4);
    EXPECT_FALSE(runner_output_close(&o));
    EXPECT_NE(o.error.find("No space"), std::string::npos) << o.error;
}

TEST(RunnerOutput, OutputsApartFromInputsAndEachOther) {
    // Files are told apart by what they are, not how they are spelt: a hard
    // link and a ./ path are the file itself; devices are shared freely.
    const std::string dir = fresh_dir("runner_output_apart");
    {
        FILE *f = std::fopen((dir + "in.nes").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    std::error_code ec;
    std::filesystem::create_hard_link(dir + "in.nes", dir + "link.nes", ec);
    ASSERT_FALSE(ec) << ec.message();
    // The same file under three spellings (plain, hard link, ./), plus a new file under two
    // spellings.
    const std::string in = dir + "in.nes", link = dir + "link.nes", dotted = dir + "./in.nes", fresh = dir + "new.bin",
                      fresh_dotted = dir + "./new.bin";
    // Each case gives outputs and the exact refusal message, or "" when they must be accepted.
    struct Case {
        std::vector<runner_named_file> outputs;
        const char *err;  // "": apart
    } cases[] = {
#ifdef _WIN32
        {{{"--png", fresh.c_str()}}, ""},
#else
        {{{"--png", fresh.c_str()}, {"--ram", "/dev/null"}, {"--wav", "/dev/null"}}, ""},
#endif
        {{{"--entries", link.c_str()}},
         "--entries runner_output_apart/link.nes names the image runner_output_apart/in.nes, which it would replace"},
        {{{"--png", dotted.c_str()}},
         "--png runner_output_apart/./in.nes names the image runner_output_apart/in.nes, which it would replace"},
        {{{"--png", fresh.c_str()}, {"--ram", nullptr}, {"--wav", fresh_dotted.c_str()}},
         "--png runner_output_apart/new.bin and --wav runner_output_apart/./new.bin name one file"},
    };
    // Inputs the outputs must not overwrite. A null path, like --profile here, stands for an
    // option not given; the last case uses one for --ram among the outputs too.
    const runner_named_file inputs[] = {{"--profile", nullptr}, {"the image", in.c_str()}};
    for (const Case &c : cases) {
        char err[512] = "";
        const bool apart = runner_files_apart(inputs, 2, c.outputs.data(), c.outputs.size(), err, sizeof err);
        EXPECT_EQ(apart, c.err[0] == 0) << c.err;
        // The message is compared only on refusal; an accepted set must not be given an error.
        EXPECT_STREQ(apart ? "" : err, c.err);
    }
}

// Status byte at 0, signature DE B0 61 at 1-3, text from 4. Per the cases, 0x80 is still running
// (NONE), 0x81 asks for a reset, 0x00 passes and other values fail with the status as code.
TEST(RunnerVerdict, Protocol6000) {
    struct Case {
        uint8_t status;
        bool signature;
        int kind;
    } cases[] = {
        {0x80, true, RUNNER_NONE}, {0x81, true, RUNNER_RESET}, {0x00, true, RUNNER_PASS},
        {0x01, true, RUNNER_FAIL}, {0x07, true, RUNNER_FAIL},  {0x00, false, RUNNER_NONE},
    };
    for (const Case &c : cases) {
        uint8_t mem[32] = {};
        mem[0] = c.status;
        if (c.signature) {
            mem[1] = 0xDE;
            mem[2] = 0xB0;
            mem[3] = 0x61;
        }
        // 25 bytes with no terminator; the zeroed buffer supplies one. The expected text shows the
        // leading and trailing newlines and the colour escape sequence are dropped.
        std::memcpy(mem + 4, "\n04-nmi\n\x1b[0;37mFailed #7\n", 25);
        runner_verdict v;
        // Without the signature the reader reports nothing found and the kind stays NONE, even
        // with status 0.
        EXPECT_EQ(runner_read_6000(mem, sizeof mem, &v), c.signature);
        EXPECT_EQ(v.kind, c.kind) << int(c.status);
        if (c.signature) {
            EXPECT_EQ(v.code, c.status);
            EXPECT_STREQ(v.text, "04-nmi\nFailed #7");
        }
    }
    // Text without a terminator stops at the end of the buffer; control
    // characters are shown as '?'.
    uint8_t mem[8] = {0x00, 0xDE, 0xB0, 0x61, 'o', 'k', 0x01, '!'};
    // The text runs to the buffer's end at byte 8. The 0x01 byte comes out as '?'.
    runner_verdict v;
    ASSERT_TRUE(runner_read_6000(mem, sizeof mem, &v));
    EXPECT_STREQ(v.text, "ok?!");
}

TEST(RunnerVerdict, ZeroPageResult) {
    // Per these cases, value 1 at $F8 passes, a nonzero value at $F0 fails with that value as its
    // code, and 0 at $F8 gives no verdict.
    runner_verdict v;
    runner_read_zp(0xF8, 1, &v);
    EXPECT_EQ(v.kind, RUNNER_PASS);
    EXPECT_STREQ(v.text, "$F8 = $01");
    runner_read_zp(0xF0, 5, &v);
    EXPECT_EQ(v.kind, RUNNER_FAIL);
    EXPECT_EQ(v.code, 5);
    EXPECT_STREQ(v.text, "$F0 = $05");
    runner_read_zp(0xF8, 0, &v);
    EXPECT_EQ(v.kind, RUNNER_NONE);
}

// Writes rows of text into a nametable page filled with non-ASCII tiles;
// with low_letters, A-Z go to tiles $01-$1A as in the mapper test's font.
static void draw(uint8_t *page, int row, const char *text, bool low_letters = false) {
    // A nametable row is 32 tiles; text starts at column 2 of the given row.
    for (int i = 0; text[i]; i++) {
        char c = text[i];
        page[row * 32 + 2 + i] = low_letters && c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 1) : uint8_t(c);
    }
}

// Each case puts three rows in a nametable and expects a verdict kind and code. "PassedX" must not
// count as "Passed", and a number too long for an int is held at INT_MAX.
TEST(RunnerVerdict, ScreenText) {
    struct Case {
        const char *rows[3];
        int kind;
        int code;
    } cases[] = {
        {{"cpu_dummy_reads", "", "Passed"}, RUNNER_PASS, 0},
        {{"6502 TIMING TEST", "PASSED", ""}, RUNNER_PASS, 0},
        {{"Passed", "Failed", ""}, RUNNER_FAIL, 0},
        {{"FAIL OP :  $6C", "", ""}, RUNNER_FAIL, 6},
        {{"dma_2007_read", "Error 3", ""}, RUNNER_FAIL, 3},
        {{"SPRITE OVERFLOW", "FAILED: #4", ""}, RUNNER_FAIL, 4},
        {{"count_errors", "Conflicts: 0/1000", ""}, RUNNER_NONE, 0},
        {{"PassedX", "", ""}, RUNNER_NONE, 0},
        {{"Error 2147483647", "", ""}, RUNNER_FAIL, INT_MAX},
        {{"ERROR 12345678901", "", ""}, RUNNER_FAIL, INT_MAX},  // too long for an int: held at the largest
    };
    for (const Case &c : cases) {
        uint8_t ciram[2048];
        // 0xF0 tiles are not ASCII, so only the drawn text can be read.
        std::memset(ciram, 0xF0, sizeof ciram);
        // Text goes in the second 1 KiB page, so the reader must scan the whole buffer it is
        // given.
        for (int r = 0; r < 3; r++) draw(ciram + 1024, 4 + r, c.rows[r]);  // second page
        runner_verdict v;
        EXPECT_EQ(runner_read_screen(ciram, sizeof ciram, &v), c.kind != RUNNER_NONE) << c.rows[0];
        EXPECT_EQ(v.kind, c.kind) << c.rows[0];
        EXPECT_EQ(v.code, c.code) << c.rows[0];
    }
    // A printed checksum given as passing text; a failure word still wins.
    uint8_t crc[1024];
    std::memset(crc, 0x20, sizeof crc);
    draw(crc, 8, "5E3DF9C4");
    runner_verdict v;
    EXPECT_FALSE(runner_read_screen(crc, sizeof crc, &v));
    // The checksum alone is no verdict, but it passes once given as the pass text.
    EXPECT_TRUE(runner_read_screen(crc, sizeof crc, &v, "5E3DF9C4"));
    EXPECT_EQ(v.kind, RUNNER_PASS);
    // A "Failed" row turns the same screen into a failure even though the pass text is still
    // there.
    draw(crc, 9, "Failed");
    EXPECT_TRUE(runner_read_screen(crc, sizeof crc, &v, "5E3DF9C4"));
    EXPECT_EQ(v.kind, RUNNER_FAIL);

    uint8_t page[1024];
    std::memset(page, 0x20, sizeof page);
    draw(page, 3, "Error 2");
    draw(page, 5, "x");
    // Row 5 reads col 2 'x', col 3 space, col 4 0x9A (shown as a space), col 5 'y', giving "  x
    // y". The blank row 4 leaves no line, and trailing spaces are gone.
    page[5 * 32 + 4] = 0x9A;  // not ASCII: a space
    page[5 * 32 + 5] = 'y';
    char text[256];
    runner_screen_text(page, text, sizeof text);
    EXPECT_STREQ(text, "  Error 2\n  x  y");
}

// The result line uses the mapper test's font, letters at tiles $01-$1A. The code is read as hex
// and checked against a comma list where x matches any digit, and the code is kept even when it
// passes.
TEST(RunnerVerdict, MapperTestResult) {
    struct Case {
        const char *result;
        const char *codes;
        bool found;
        int kind;
        int code;
    } cases[] = {
        {"DETAILED TEST RESULT: 0000", "0000", true, RUNNER_PASS, 0},
        {"DETAILED TEST RESULT: 2000", "0000,2xxx", true, RUNNER_PASS, 0x2000},
        {"DETAILED TEST RESULT: 2000", "0000", true, RUNNER_FAIL, 0x2000},
        {"DETAILED TEST RESULT: 01A0", "0000", true, RUNNER_FAIL, 0x01A0},
        {"DETAILED TEST RESULT:", "0000", false, RUNNER_NONE, 0},
    };
    for (const Case &c : cases) {
        uint8_t ciram[2048];
        std::memset(ciram, 0x20, sizeof ciram);
        // Row 20 of the first page, drawn in the low-letter font.
        draw(ciram, 20, c.result, true);
        runner_verdict v;
        EXPECT_EQ(runner_read_mapperel(ciram, sizeof ciram, c.codes, &v), c.found) << c.result;
        EXPECT_EQ(v.kind, c.kind) << c.result;
        EXPECT_EQ(v.code, c.code) << c.result;
    }
    // Tiles $01-$1A are letters only for the mapper test: elsewhere they are
    // graphics and must not spell a verdict.
    uint8_t ciram[1024];
    std::memset(ciram, 0x20, sizeof ciram);
    draw(ciram, 3, "FAILED", true);
    runner_verdict v;
    // The generic screen reader must not read those tiles as letters.
    EXPECT_FALSE(runner_read_screen(ciram, sizeof ciram, &v));
}

TEST(RunnerArgs, GoodCommandLines) {
    const char *argv[] = {"nesrun", "--frames", "120", "--verdict", "f8", "--expect", "fail", "--pass-text", "5E3D",
                          "--hold", "start@10-20", "--hold", "a+b@0-0", "--png", "x.png",
                          "--wram", "w.bin", "--ram", "r.bin", "--wav", "a.wav", "--hash", "rom.nes"};
    runner_options o;
    char err[256];
    // The argument count comes from the array size, so the image name last is included.
    ASSERT_TRUE(runner_parse_args(int(sizeof argv / sizeof *argv), argv, &o, err, sizeof err)) << err;
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.mode, RUNNER_MODE_F8);
    EXPECT_EQ(o.expect, RUNNER_FAIL);
    EXPECT_STREQ(o.rom, "rom.nes");
    EXPECT_STREQ(o.pass_text, "5E3D");
    EXPECT_STREQ(o.png, "x.png");
    EXPECT_STREQ(o.wram, "w.bin");
    EXPECT_STREQ(o.ram, "r.bin");
    EXPECT_STREQ(o.wav, "a.wav");
    EXPECT_TRUE(o.hash);
    EXPECT_TRUE(o.audio);
    // "a+b@0-0" holds on frame 0 only, giving 0xC0. "start@10-20" includes both ends: 0x10 on
    // frames 10 and 20, nothing on 21.
    EXPECT_EQ(runner_buttons_at(&o, 0), 0xC0);
    EXPECT_EQ(runner_buttons_at(&o, 1), 0x00);
    EXPECT_EQ(runner_buttons_at(&o, 10), 0x10);
    EXPECT_EQ(runner_buttons_at(&o, 20), 0x10);
    EXPECT_EQ(runner_buttons_at(&o, 21), 0x00);
}

TEST(RunnerArgs, UsageErrors) {
    const std::vector<std::vector<const char *>> bad = {
        {"nesrun"},
        {"nesrun", "--frames", "0", "a.nes"},
        {"nesrun", "--frames"},
        {"nesrun", "--verdict", "maybe", "a.nes"},
        {"nesrun", "--expect", "win", "a.nes"},
        {"nesrun", "--hold", "start", "a.nes"},
        {"nesrun", "--hold", "jump@1-2", "a.nes"},
        {"nesrun", "--hold", "a+@1-2", "a.nes"},
        {"nesrun", "--hold", "a@5-2", "a.nes"},
        {"nesrun", "--bogus", "a.nes"},
        {"nesrun", "a.nes", "b.nes"},
        {"nesrun", "--no-audio", "--wav", "x.wav", "a.nes"},
        {"nesrun", "--ntsc", "--phase", "4", "a.nes"},
        {"nesrun", "--pal", "--phase", "5", "a.nes"},
        {"nesrun", "--phase", "5", "a.nes"},
        {"nesrun", "--frames", "100000001", "a.nes"},
        // Numbers are read whole: no blank before, nothing after.
        {"nesrun", "--frames", " 5", "a.nes"},
        {"nesrun", "--frames", "5x", "a.nes"},
        {"nesrun", "--settle", "4294967297", "a.nes"},
        {"nesrun", "--rate", "99999999999999999999", "a.nes"},
        {"nesrun", "--codes", "0000;1111", "a.nes"},
    };
    // Every refusal must also leave a message in err.
    for (const auto &argv : bad) {
        runner_options o;
        char err[256];
        EXPECT_FALSE(runner_parse_args(int(argv.size()), argv.data(), &o, err, sizeof err)) << argv.back();
        EXPECT_NE(err[0], 0);
    }
}

TEST(RunnerArgs, RegionAndPhase) {
    // --pal or --ntsc (the last one given) chooses the region, else the
    // image's; PAL has five CPU/picture phases, NTSC four, whatever the
    // order of the options, and the message names the range that applies.
    // A phase of 4 without either option waits for the image's region.
    struct Case {
        std::vector<const char *> argv;
        int image_region;
        int region;       // -1: refused with err
        const char *why;  // how the region was chosen
        int phase;
        const char *err;
    } cases[] = {
        {{"nesrun", "--phase", "4", "--pal", "a.nes"}, 0, 1, "--pal", 4, ""},
        {{"nesrun", "--pal", "--phase", "4", "a.nes"}, 0, 1, "--pal", 4, ""},
        {{"nesrun", "--phase", "3", "a.nes"}, 0, 0, "the image's", 3, ""},
        {{"nesrun", "--phase", "4", "a.nes"}, 0, -1, "", 0, "--phase needs a phase from 0 to 3 (0 to 4 with --pal)"},
        {{"nesrun", "--phase", "4", "a.nes"}, 1, 1, "the image's", 4, ""},
        {{"nesrun", "a.nes"}, 1, 1, "the image's", 0, ""},
        {{"nesrun", "--ntsc", "a.nes"}, 1, 0, "--ntsc", 0, ""},
        {{"nesrun", "--ntsc", "--pal", "a.nes"}, 0, 1, "--pal", 0, ""},
        {{"nesrun", "--pal", "--ntsc", "--phase", "4", "a.nes"}, 1, -1, "", 0,
         "--phase needs a phase from 0 to 3 (0 to 4 with --pal)"},
        {{"nesrun", "--phase", "5", "--pal", "a.nes"}, 1, -1, "", 0,
         "--phase needs a phase from 0 to 4 under PAL timing"},
        {{"nesrun", "a.nes", "--phase"}, 1, -1, "", 0, "--phase needs a phase from 0 to 3 (0 to 4 with --pal)"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const char *a : c.argv) line += std::string(a) + " ";
        runner_options o;
        char err[256];
        // The region is settled only after parsing succeeds, with the image's region standing in
        // when no option chose one.
        const bool ok = runner_parse_args(int(c.argv.size()), c.argv.data(), &o, err, sizeof err) &&
                        runner_settle_region(&o, c.image_region, "the image's", err, sizeof err);
        EXPECT_EQ(ok, c.region >= 0) << line;
        // The error is compared only on refusal; on success the expected message is "".
        EXPECT_STREQ(ok ? "" : err, c.err) << line;
        if (ok) {
            EXPECT_EQ(o.region, c.region) << line;
            EXPECT_STREQ(o.region_why, c.why) << line;
            EXPECT_EQ(o.phase, c.phase) << line;
        }
    }
}

TEST(RunnerArgs, CodesAreCheckedWhole) {
    // Four hex digits or x each, joined by single commas; a refusal names
    // the bad entry. A list taken whole still matches as before.
    struct Case {
        const char *codes;
        const char *err;  // nullptr: taken
    } cases[] = {
        {"0000", nullptr},
        {"0000,2xxx", nullptr},
        {"1x1X,abcD", nullptr},
        {"00000", "--codes 00000: \"00000\" is not a result code (four hex digits, x for any)"},
        {"0000;1111", "--codes 0000;1111: \"0000;1111\" is not a result code (four hex digits, x for any)"},
        {"abc", "--codes abc: \"abc\" is not a result code (four hex digits, x for any)"},
        {";", "--codes ;: \";\" is not a result code (four hex digits, x for any)"},
        {"0000,g000", "--codes 0000,g000: \"g000\" is not a result code (four hex digits, x for any)"},
        {"", "--codes : an empty entry (codes are joined by single commas)"},
        {",0000", "--codes ,0000: an empty entry (codes are joined by single commas)"},
        {"0000,", "--codes 0000,: an empty entry (codes are joined by single commas)"},
        {"0000,,1111", "--codes 0000,,1111: an empty entry (codes are joined by single commas)"},
    };
    for (const Case &c : cases) {
        const char *argv[] = {"nesrun", "--codes", c.codes, "a.nes"};
        runner_options o;
        char err[256];
        // A refused list must give its exact message, naming the bad entry or the empty one.
        const bool ok = runner_parse_args(4, argv, &o, err, sizeof err);
        EXPECT_EQ(ok, c.err == nullptr) << c.codes;
        EXPECT_STREQ(ok ? nullptr : err, c.err);
    }
    // Letters match whatever their case: "2A00" matches "2axx".
    EXPECT_TRUE(runner_code_matches("2A00", "0000,2axx"));
    EXPECT_FALSE(runner_code_matches("2A00", "0000,2bxx"));
}
