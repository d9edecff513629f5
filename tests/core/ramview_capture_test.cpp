// The capture store and its log: instruction counts, snapshots matched by
// the bytes at the PC (or the opcode alone where the operand changes), the
// snapshot limit, volatile stores into watched code, the bounded parser and
// the safe rewrite of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/core/clock.h"
#include "runtime/core/ramview.h"
#include "runtime/services/mod.h"
#include "tests/test_file.h"
#include "tests/test_machine.h"
#include "tests/test_nrom.h"

namespace {

const char *const HEADER =
    "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n"
    "# Written by t --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
    "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE COUNT\n";

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cyc_test_boot(cyc_test_nrom({0x4C, 0x00, 0x80})));
        for (uint8_t &b : hw.ram) b = 0;
        cyc_ramview_capture_discard();
        cyc_ramview_capture_start();
        path =
            ::testing::TempDir() + "ramview_capture_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::remove(path.c_str());
    }
    void TearDown() override { cyc_ramview_capture_discard(); }

    std::string write_log(int *lines = nullptr, const char *program = "t") {
        const int n = cyc_ramview_capture_write(path.c_str(), program);
        if (lines) *lines = n;
        const std::vector<uint8_t> bytes = cyc_test_read_file(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // The log's lines of one kind ("insn", "code", "volatile", "#").
    std::vector<std::string> lines_of(const std::string &log, const std::string &kind) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < log.size()) {
            const size_t end = log.find('\n', at);
            const std::string line = log.substr(at, end - at);
            if (line.compare(0, kind.size(), kind) == 0) out.push_back(line);
            at = end + 1;
        }
        return out;
    }
    void put(const std::string &text) {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    std::string path;
};

TEST_F(Capture, CountsSnapshotsAndOpcodeOnlyMatching) {
    // $0300: LDA #5, then NOP at $0302.
    hw.ram[0x300] = 0xA9;
    hw.ram[0x301] = 0x05;
    hw.ram[0x302] = 0xEA;
    cyc_ramview_interp(0x0300);
    cyc_ramview_interp(0x0300);
    cyc_ramview_interp(0x0302);
    // The operand changes twice: items per operand, and from the second
    // operand on, snapshots at $0300 match by the opcode alone.
    hw.ram[0x301] = 0x06;
    cyc_ramview_interp(0x0300);
    hw.ram[0x301] = 0x07;
    cyc_ramview_interp(0x0300);
    // A NOP now at $0302's place in a snapshot that differs there: a new one.
    hw.ram[0x302] = 0x18;
    cyc_ramview_interp(0x0302);
    // Stack page and mirrors record nothing.
    cyc_ramview_interp(0x0180);
    cyc_ramview_interp(0x0900);
    int n = 0;
    const std::string log = write_log(&n);
    EXPECT_EQ(log.compare(0, std::strlen(HEADER), HEADER), 0);
    EXPECT_EQ(lines_of(log, "insn"), (std::vector<std::string>{"insn 0300 A905 2", "insn 0300 A906 1",
                                                                "insn 0300 A907 1", "insn 0302 EA 1",
                                                                "insn 0302 18 1"}));
    EXPECT_EQ(n, 5);
    // From the second operand on, $0300 matches the first snapshot by its
    // opcode; the other opcode at $0302 needs a snapshot of its own.
    const std::vector<std::string> code = lines_of(log, "code");
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0].substr(0, 10), "code 0000 ");
    EXPECT_EQ(code[0].substr(19), "5 0300,0302");
    EXPECT_EQ(code[1].substr(19), "1 0302");
    const std::vector<std::string> data = lines_of(log, "data");
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].size(), 5u + 2052u);
    EXPECT_EQ(data[0].substr(5 + 0x300 * 2, 6), "A905EA");
    EXPECT_TRUE(lines_of(log, "#").size() == 3);  // nothing dropped
}

TEST_F(Capture, TheSnapshotLimitDropsAndCounts) {
    // 257 distinct snapshots of chunk 0: a NOP at a new place each time.
    for (uint16_t pc = 0x200; pc <= 0x300; pc++) {
        for (int a = 0x200; a <= 0x300; a++) hw.ram[a] = 0;
        hw.ram[pc] = 0xEA;
        cyc_ramview_interp(pc);
    }
    const std::string log = write_log();
    EXPECT_EQ(lines_of(log, "code").size(), 256u);
    EXPECT_EQ(lines_of(log, "insn").size(), 257u);
    EXPECT_EQ(lines_of(log, "# 1 captures"),
              (std::vector<std::string>{"# 1 captures dropped (too many snapshots of one chunk)"}));
}

TEST_F(Capture, VolatileStoresIntoWatchedCode) {
    // View 0 watches $0300-$0307 and expects $01 at $0301; view 1 expects $02.
    ASSERT_TRUE(cyc_mod_poke(0x0301, 0x01));  // an expected byte: not volatile
    ASSERT_TRUE(cyc_mod_poke(0x0301, 0x09));
    ASSERT_TRUE(cyc_mod_poke(0x0301, 0x08));
    ASSERT_TRUE(cyc_mod_poke(0x0301, 0x09));
    ASSERT_TRUE(cyc_mod_poke(0x0400, 0x09));  // not watched
    const std::string log = write_log();
    std::vector<std::string> vol = lines_of(log, "volatile");
    std::sort(vol.begin(), vol.end());
    EXPECT_EQ(vol, (std::vector<std::string>{"volatile 0301 08 00000007 1", "volatile 0301 09 00000007 2"}));
}

TEST_F(Capture, MergesAcrossRunsButNotItsOwnFile) {
    hw.ram[0x300] = 0xEA;
    cyc_ramview_interp(0x0300);
    put(std::string(HEADER) + "insn 0300 EA 4\ninsn 0700 60 1\nvolatile 0301 09 00000007 3\n");
    std::string log = write_log();
    EXPECT_EQ(lines_of(log, "insn"), (std::vector<std::string>{"insn 0300 EA 5", "insn 0700 60 1"}));
    EXPECT_EQ(lines_of(log, "volatile"), (std::vector<std::string>{"volatile 0301 09 00000007 3"}));
    // A second write of this process does not add its own file again.
    log = write_log();
    EXPECT_EQ(lines_of(log, "insn"), (std::vector<std::string>{"insn 0300 EA 5", "insn 0700 60 1"}));
    // The snapshot survives the round trip through the file.
    const std::string again = write_log();
    EXPECT_EQ(again, log);
}

TEST_F(Capture, ParserIsBounded) {
    const std::string data_line = "data " + std::string(2052, '0');
    struct row {
        const char *line;
        const char *insn;  // the insn line that results, or "" for none
    } rows[] = {
        {"insn 300 a9ff 2", "insn 0300 A9FF 2"},
        {"insn 0300 A9FF1 2", "insn 0300 A9FF 2"},     // 5 digits: two pairs
        {"insn 10300 A9 2", ""},                       // $10300 is not $0300
        {"insn 0800 A9 2", ""},                        // a mirror
        {"insn 6000 A9 2", "insn 6000 A9 2"},          // disk RAM
        {"insn 0300 A9FF00EE 2", ""},                  // 8 digits
        {"insn 0300 A 2", ""},                         // 1 digit
        {"insn 0300 A9 4294967296", ""},               // count too large
        {"insn 0300 A9 -1", ""},
        {"insn 0300 G9 2", ""},
        {"insn 0300 A9 2 extra", ""},
        {"insn 123456789 A9 2", ""},                   // over-long address
        {"insn 0300 A9", ""},
        {"volatile 10000 01 1 1", ""},
        {"volatile 0300 100 1 1", ""},
        {"volatile 0300 1234567890123456 1 1", ""},
    };
    for (const row &r : rows) {
        cyc_ramview_capture_discard();
        cyc_ramview_capture_start();
        put(std::string(r.line) + "\n");
        const std::vector<std::string> got = lines_of(write_log(), "insn");
        EXPECT_EQ(got, r.insn[0] ? std::vector<std::string>{r.insn} : std::vector<std::string>{}) << r.line;
    }
    struct code_row {
        std::string text;
        size_t snapshots;
        size_t insns;
    } code_rows[] = {
        {"code 0400 X 3 0400,0401,0BFF,10400\n" + data_line + "\n", 1, 0},
        {"code 0400 0123456789ABCDEF0 3 0400\n" + data_line + "\n", 0, 0},  // over-long hash
        {"code 0401 X 3 0401\n" + data_line + "\n", 0, 0},                  // not a chunk start
        {"code 0400 X 3 0400\n" + data_line + "0\n", 0, 0},                 // 2053 digits
        {"code 0400 X 3 0400\ndata " + std::string(2052, 'g') + "\n", 0, 0},
        {"code 0400 X 3 0400\ninsn 0300 EA 1\n", 0, 1},  // an ordinary line after all
        {"code 0400 X 3 0400\r\n" + data_line + "\r\n", 1, 0},
        {"code 0400 X 3 0400", 0, 0},
    };
    for (const code_row &r : code_rows) {
        cyc_ramview_capture_discard();
        cyc_ramview_capture_start();
        put(r.text);
        const std::string log = write_log();
        EXPECT_EQ(lines_of(log, "code").size(), r.snapshots) << r.text.substr(0, 40);
        EXPECT_EQ(lines_of(log, "insn").size(), r.insns) << r.text.substr(0, 40);
    }
    // The merged snapshot keeps its PCs and the count once.
    cyc_ramview_capture_discard();
    cyc_ramview_capture_start();
    put("code 0400 X 3 0400,0401,0BFF,10400\n" + data_line + "\n");
    const std::vector<std::string> code = lines_of(write_log(), "code");
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].substr(0, 10), "code 0400 ");
    EXPECT_EQ(code[0].substr(19), "3 0400,0401");
}

// What a host may replace as a capture log: nothing at all, or the writer's
// header and then only records, comments and blank lines; otherwise the
// first line that is none of these.
TEST(CaptureCheck, NamesTheFirstLineThatIsNoLog) {
    const std::string data_line = "data " + std::string(2052, '0');
    const std::string code = "code 0400 X 3 0400\n" + data_line + "\n";
    std::string crlf;
    for (char c : std::string(HEADER) + "insn 0300 A9FF 2\n") crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct row {
        std::string text;
        size_t bad_line;  // 0: a log
    } rows[] = {
        {"", 0},
        {HEADER, 0},
        {std::string(HEADER) + "\n  \n# a note\ninsn 0300 A9FF 2\n" + code + "volatile 0300 01 1 1", 0},
        {crlf, 0},
        {std::string(HEADER) + "insn 0300 A9FF 2\ninsn 0800 A9 2\n", 5},          // a mirror has no code index
        {std::string(HEADER) + "code 0400 X 3 0400\ninsn 0300 EA 1\n", 4},       // a snapshot without its data
        {std::string(HEADER) + "code 0400 X 3 0400\n" + data_line + "0\n", 4},  // 2053 digits
        {std::string(HEADER) + "code 0400 X 3 0400", 4},                          // cut after the code line
        {std::string(HEADER) + code + "notes\n", 6},
        {"insn 0300 A9FF 2\n", 1},  // records without the header: no log the writer made
        {"# notes\n", 1},
        {"\n", 1},
        {std::string("\x89PNG\r\n\x1a\n", 8), 1},
    };
    for (const row &r : rows) {
        size_t bad = 99;
        EXPECT_EQ(cyc_ramview_capture_check(r.text.data(), r.text.size(), &bad), r.bad_line == 0) << r.text;
        EXPECT_EQ(bad, r.bad_line) << r.text;
    }
}

TEST_F(Capture, WriteFailuresLeaveTheOldLog) {
    EXPECT_EQ(cyc_ramview_capture_write(nullptr, "t"), -1);
    hw.ram[0x300] = 0xEA;
    cyc_ramview_interp(0x0300);
    put("insn 0300 EA 1\n");
    // The temporary name is taken by a folder: the write fails, the old log stays.
    const std::string tmp = path + ".tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), "t"), -1);
    rmdir(tmp.c_str());
    const std::vector<uint8_t> kept = cyc_test_read_file(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "insn 0300 EA 1\n");
    // The file is in the recorded data once, however often the write is tried.
    EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), "t"), 1);
    const std::vector<uint8_t> now = cyc_test_read_file(path);
    EXPECT_NE(std::string(now.begin(), now.end()).find("insn 0300 EA 2\n"), std::string::npos);
    EXPECT_EQ(cyc_ramview_capture_write((::testing::TempDir() + "no/such/folder/log").c_str(), "t"), -1);
    // Capturing off: -1 at once.
    cyc_ramview_capture_discard();
    EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), "t"), -1);
}

// The store holds 262,144 instruction items and as many volatile records in
// all; what comes after them is dropped and counted, so the log it writes
// stays within the most a merge reads.
TEST_F(Capture, TheStoreLimitsKeepTheLogWithinItsBound) {
    const uint32_t limit = 1u << 18;
    std::string text = "insn 0300 EA 1\n";  // and eight at each address of $6000-$DFFF
    char line[64];
    for (uint32_t addr = 0x6000; addr <= 0xDFFF; addr++)
        for (int op = 0; op < 8; op++) {
            std::snprintf(line, sizeof line, "insn %04X %02X 4294967295\n", addr, op);
            text += line;
        }
    for (uint32_t k = 0; k <= limit; k++) {
        std::snprintf(line, sizeof line, "volatile %04X %02X %08X 4294967295\n", k >> 8 & 0x3FF, k & 0xFF, k >> 18);
        text += line;
    }
    EXPECT_EQ(cyc_ramview_capture_merge(text.data(), text.size()), int(2 * limit + 2));
    int lines = 0;
    const std::string log = write_log(&lines, std::string(300, 'p').c_str());
    EXPECT_EQ(lines, int(limit));
    EXPECT_EQ(lines_of(log, "insn").size(), limit);
    EXPECT_EQ(lines_of(log, "volatile").size(), limit);
    EXPECT_EQ(lines_of(log, "# 2 captures dropped").size(), 1u);
    EXPECT_EQ(lines_of(log, "# Written by " + std::string(255, 'p') + " --capture-log").size(), 1u);
    EXPECT_LT(log.size(), cyc_ramview_capture_log_bound());
}

// A log past the bound is not read, and not replaced: the write fails.
TEST_F(Capture, ALogLargerThanAnyIsKept) {
    hw.ram[0x300] = 0xEA;
    cyc_ramview_interp(0x0300);
    put("insn 0300 EA 1\n");
    ASSERT_EQ(truncate(path.c_str(), off_t(cyc_ramview_capture_log_bound() + 1)), 0);
    EXPECT_EQ(cyc_ramview_capture_write(path.c_str(), "t"), -1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), cyc_ramview_capture_log_bound() + 1);
    std::remove(path.c_str());
}

TEST_F(Capture, ProgramNameControlCharactersAreReplaced) {
    const std::string log = write_log(nullptr, "a\nb\tc\x7f");
    EXPECT_EQ(lines_of(log, "# Written by a?b?c? --capture-log").size(), 1u);
    const std::string fallback = write_log(nullptr, nullptr);
    EXPECT_EQ(lines_of(fallback, "# Written by cyc_interp --capture-log").size(), 1u);
}

}  // namespace
