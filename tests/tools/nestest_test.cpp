// nestest in automation mode: started at $C000 after the 7 reset cycles, the
// interpreter, stepped through the whole machine, must reproduce the golden
// log line by line up to $C66E (cycle 26554): PC, A, X, Y, P, SP, the picture
// position and the CPU cycle count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/trace.h"
#include "tests/test_capture.h"
#include "tools/runner/runner_session.h"

struct log_line {
    unsigned pc, a, x, y, p, sp, line, dot;
    unsigned long long cycle;
};

static bool parse_line(const std::string &s, log_line *out) {
    if (s.size() < 90) return false;
    if (std::sscanf(s.c_str(), "%4x", &out->pc) != 1) return false;
    size_t at = s.find("A:");
    if (at == std::string::npos) return false;
    return std::sscanf(s.c_str() + at, "A:%2x X:%2x Y:%2x P:%2x SP:%2x PPU:%3u,%3u CYC:%llu", &out->a, &out->x,
                       &out->y, &out->p, &out->sp, &out->line, &out->dot, &out->cycle) == 8;
}

static std::string show(const log_line &l) {
    char b[128];
    std::snprintf(b, sizeof b, "%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X PPU:%3u,%3u CYC:%llu", l.pc, l.a, l.x,
                  l.y, l.p, l.sp, l.line, l.dot, l.cycle);
    return b;
}

// Loads nestest into the machine and opens its golden log.
static void load_nestest(std::ifstream *log) {
    const std::string dir = std::string(CYC_TESTROMS) + "/nes-test-roms/other/";
    std::vector<uint8_t> image;
    ASSERT_TRUE(runner_read_file((dir + "nestest.nes").c_str(), &image));
    runner_image_info info;
    ASSERT_TRUE(runner_load(image.data(), image.size(), &info));
    log->open(dir + "nestest.log", std::ios::binary);
    ASSERT_TRUE(log->good());
}

TEST(Nestest, MatchesGoldenLogUpToC66E) {
    std::ifstream log;
    ASSERT_NO_FATAL_FAILURE(load_nestest(&log));

    runner_reset(0, 0);
    cpu_power_on_sequence();  // the 7 reset cycles
    cpu.pc = 0xC000;          // automation entry

    std::string s;
    int n = 0;
    bool reached_end = false;
    while (std::getline(log, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        log_line want;
        ASSERT_TRUE(parse_line(s, &want)) << "line " << n + 1 << ": " << s;
        cyc_cpu_status st;
        cyc_cpu_state(&st);
        log_line got = {st.pc, st.a, st.x, st.y, unsigned(st.p | 0x20), st.s, ppu.scanline, ppu.dot,
                        (unsigned long long)hw.cycles};
        ASSERT_EQ(show(got), show(want)) << "at log line " << n + 1 << ": " << s;
        n++;
        if (want.pc == 0xC66E) {
            reached_end = true;
            break;
        }
        cpu_interp_step();
    }
    EXPECT_TRUE(reached_end);
    EXPECT_EQ(n, 8991);
}

// The instruction trace of the same run: one line per instruction at the
// start of its opcode fetch, with the registers before it, P without bits 4
// and 5, and the traced cycle count, which equals the CPU cycle count when
// tracing starts at power-on.
TEST(Nestest, InstructionTraceFollowsGoldenLog) {
    std::ifstream log;
    ASSERT_NO_FATAL_FAILURE(load_nestest(&log));
    std::vector<log_line> want;
    for (std::string s; std::getline(log, s);) {
        log_line l;
        ASSERT_TRUE(parse_line(s, &l)) << s;
        want.push_back(l);
        if (l.pc == 0xC66E) break;
    }

    runner_reset(0, 0);
    const std::string text = cyc_test_capture([&](FILE *f) {
        cyc_trace_file = f;
        cyc_trace_enabled = 1;
        cpu_power_on_sequence();
        cpu.pc = 0xC000;
        for (size_t i = 0; i < want.size(); i++) cpu_interp_step();
        cyc_trace_enabled = 0;
        cyc_trace_file = nullptr;
    });

    std::istringstream lines(text);
    size_t n = 0;
    for (std::string s; std::getline(lines, s) && n < want.size();) {
        log_line got = {};
        if (std::sscanf(s.c_str(), "%llu INSN PC=%4X A=%2X X=%2X Y=%2X S=%2X P=%2X", &got.cycle, &got.pc, &got.a,
                        &got.x, &got.y, &got.sp, &got.p) != 7)
            continue;
        log_line expect = want[n];
        expect.p &= 0xCF;
        expect.line = expect.dot = 0;
        ASSERT_EQ(show(got), show(expect)) << "instruction " << n + 1 << ": " << s;
        n++;
    }
    EXPECT_EQ(n, want.size());
}
