// Every entry of the ROM table run twice: once with every tier on its plain
// path (full picture dots, the clock in lockstep, the audio channels per
// cycle, no quiet cycles, every status read and sprite-memory write caught
// up, whole background groups dot by dot, the general steps for split lines
// and $2007 strobe-chain dots, one instruction per dispatch and one tick at
// a time, the sprite search one Y byte at a time, the dots of a $2005 write
// on its way in full, the steady test before every stretch of a catch-up
// and every pass of a loop interpreted) and once with every fast tier
// allowed. Each frame's machine, picture and audio hashes must agree, so no
// fast tier changes anything a player or a test ROM could see.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "tests/test_machine.h"
#include "tools/runner/runner_args.h"
#include "tools/runner/runner_session.h"

namespace {

// Frames compared per entry at most: the entries' own limits reach 1800,
// and the plain tiers run several times slower than the fast ones.
constexpr int MAX_FRAMES = 240;

struct entry {
    std::string name;  // the test name: line number and image
    std::string rom;
    std::vector<std::string> args;  // runner arguments, image last
};

std::string trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Words split at blanks; double quotes group.
std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> out;
    std::string w;
    bool quoted = false, any = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) out.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    if (any) out.push_back(w);
    return out;
}

// The table as roms.cmake reads it: image | frames | verdict source |
// expected | options | reason.
std::vector<entry> read_table() {
    std::vector<entry> out;
    std::ifstream in(CYC_SOURCE_DIR "/tests/tools/roms.txt");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::vector<std::string> cols;
        size_t from = 0;
        for (size_t bar; (bar = t.find('|', from)) != std::string::npos; from = bar + 1)
            cols.push_back(trim(t.substr(from, bar - from)));
        cols.push_back(trim(t.substr(from)));
        if (cols.size() < 5 || cols[3] == "skip") continue;  // not runnable here
        entry e;
        e.rom = cols[0];
        const int frames = std::stoi(cols[1]);
        e.args = {"--frames", std::to_string(frames < MAX_FRAMES ? frames : MAX_FRAMES), "--verdict", "none"};
        for (const std::string &o : words(cols[4]))
            if (o != "-" && o != "@win" && o.rfind("@tag=", 0) != 0) e.args.push_back(o);
        e.args.push_back(std::string(CYC_TESTROMS) + "/" + e.rom);
        e.name = "line" + std::to_string(number) + "_";
        const std::string base = e.rom.substr(e.rom.rfind('/') + 1);
        for (char c : base.substr(0, base.rfind('.'))) e.name += std::isalnum((unsigned char)c) ? c : '_';
        out.push_back(e);
    }
    return out;
}

struct frame_hashes {
    uint64_t machine, picture, audio;
};

std::vector<frame_hashes> run(const runner_options &opt, std::vector<uint8_t> image, uint16_t slow) {
    std::vector<frame_hashes> out;
    if (opt.wram_fix) runner_wram_fix(&image);
    runner_image_info info;
    EXPECT_TRUE(runner_load(image.data(), image.size(), &info)) << opt.rom;
    hw_slow_paths = slow;
    runner_reset(opt.region, opt.audio ? opt.rate : 0, opt.phase);
    std::vector<int16_t> audio;
    for (int f = 0; f < opt.frames; f++) {
        audio.clear();
        runner_frame(runner_buttons_at(&opt, f), &audio);
        out.push_back({cyc_test_machine_hash(), runner_frame_hash(),
                       cyc_test_fnv(0xCBF29CE484222325ull, audio.data(), audio.size() * sizeof(int16_t))});
    }
    hw_slow_paths = 0;
    return out;
}

class Tiers : public testing::TestWithParam<entry> {};

TEST_P(Tiers, PlainAndFastAgreeOnEveryFrame) {
    const entry &e = GetParam();
    std::vector<const char *> argv = {"nesrun"};
    for (const std::string &a : e.args) argv.push_back(a.c_str());
    runner_options opt;
    char err[256];
    ASSERT_TRUE(runner_parse_args((int)argv.size(), argv.data(), &opt, err, sizeof err)) << err;
    std::vector<uint8_t> image;
    ASSERT_TRUE(runner_read_file(opt.rom, &image)) << opt.rom;
    // The output filters carry their state over a power-on: both runs start
    // from the same.
    const apu_audio_state filters = audio;
    const std::vector<frame_hashes> plain = run(opt, image, HW_SLOW_ALL);
    audio = filters;
    const std::vector<frame_hashes> fast = run(opt, image, 0);
    ASSERT_EQ(plain.size(), fast.size());
    for (size_t f = 0; f < plain.size(); f++) {
        ASSERT_EQ(plain[f].machine, fast[f].machine) << e.rom << " frame " << f;
        ASSERT_EQ(plain[f].picture, fast[f].picture) << e.rom << " frame " << f;
        ASSERT_EQ(plain[f].audio, fast[f].audio) << e.rom << " frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(RomTable, Tiers, testing::ValuesIn(read_table()),
                         [](const testing::TestParamInfo<entry> &i) { return i.param.name; });

}  // namespace
