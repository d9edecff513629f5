// config.ini saves killed at random points: a writer process saves the two
// versions of settings_pair in turn and is killed after a random delay; each
// time the file left behind is one of the two versions byte for byte and
// reads back. This one process starts every writer, a few at a time: under
// Wine that costs a fraction of a new Wine start per kill.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "app/settings.h"
#include "tests/app/settings_pair.h"
#include "tests/app/temp_folder.h"

namespace {

const int TRIALS = 100;
const int LANES = 4;    // writers alive at once, each in a folder of its own
const UINT KILLED = 9;  // the writer's exit code when it was killed, not ended

// The lines of a UTF-16LE file, as raw bytes between line ends.
std::set<std::string> lines_of(const std::string& b)
{
    static const std::string END("\r\0\n\0", 4);
    std::set<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = b.find(END, at)) != std::string::npos; at = end + END.size())
        if ((end - at) % 2 == 0)
            lines.insert(b.substr(at, end - at));
    return lines;
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

// One writer's folder and what its config.ini holds.
struct lane {
    std::wstring dir, ini;
    int current = 1;
    std::wstring event;  // set by the writer once it saves in turn
    HANDLE started = nullptr;
    PROCESS_INFORMATION process = {};
    double delay = 0;
};

class SettingsKill : public ::testing::Test {
protected:
    std::wstring dir;
    lane lanes[LANES];
    settings_version versions[2] = {settings_pair(0), settings_pair(1)};
    std::string whole[2];  // config.ini after a complete save of each version
    std::set<std::string> lines[2];
    size_t differing = 0;  // lines of one version not in the other
    // Where the kills fell, told by the temporary file left behind.
    int no_temp = 0, emptied = 0, none_new = 0, some_new = 0, all_new = 0, replaced = 0;

    void SetUp() override
    {
        dir = temp_folder(L"cfg-kill-\x0416\x4E2D");
        ASSERT_FALSE(dir.empty());
        for (int i = 0; i < LANES; i++) {
            lanes[i].dir = dir + L"\\" + std::to_wstring(i);
            lanes[i].ini = lanes[i].dir + L"\\config.ini";
            ASSERT_TRUE(CreateDirectoryW(lanes[i].dir.c_str(), nullptr));
            lanes[i].event = L"cfg-kill-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
            lanes[i].started = CreateEventW(nullptr, FALSE, FALSE, lanes[i].event.c_str());
            ASSERT_NE(lanes[i].started, nullptr);
        }
    }
    void TearDown() override
    {
        for (lane& l : lanes) {
            if (l.started)
                CloseHandle(l.started);
            DeleteFileW(l.ini.c_str());
            DeleteFileW((l.ini + L".tmp").c_str());
            RemoveDirectoryW(l.dir.c_str());
        }
        RemoveDirectoryW(dir.c_str());
    }
    bool save(const lane& l, int which)
    {
        return preferences_save(&versions[which].record, l.ini.c_str(), versions[which].rom.c_str());
    }

    void start(lane& l)
    {
        static const char* const writer_narrow = SETTINGS_WRITER;
        static const std::wstring writer(writer_narrow, writer_narrow + std::strlen(writer_narrow));
        std::wstring command = L"\"" + writer + L"\" \"" + l.dir + L"\" " + l.event + L" " + std::to_wstring(l.current);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                   &l.process));
    }

    void kill(lane& l, int trial)
    {
        TerminateProcess(l.process.hProcess, KILLED);
        ASSERT_EQ(WaitForSingleObject(l.process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(l.process.hProcess, &code);
        CloseHandle(l.process.hProcess);
        CloseHandle(l.process.hThread);
        ASSERT_EQ(code, KILLED) << "the writer was still saving at trial " << trial;
    }

    // The file left behind is one version byte for byte and reads back.
    void check(lane& l, int trial)
    {
        const std::string left = file_bytes(l.ini);
        const int which = left == whole[0] ? 0 : left == whole[1] ? 1 : -1;
        ASSERT_NE(which, -1) << "trial " << trial << " after " << l.delay * 1000 << " ms: config.ini is "
                             << (left.empty() ? "missing or empty" : "neither version whole");
        expect_reads_back(l, which, trial);
        replaced += which != l.current;
        l.current = which;

        const std::wstring temp_path = l.ini + L".tmp";
        const std::string temp = file_bytes(temp_path);
        if (GetFileAttributesW(temp_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            no_temp++;
        } else if (temp.empty()) {
            emptied++;  // the profile functions truncate a file before they write it again
        } else {
            size_t fresh = 0;
            for (const std::string& line : lines_of(temp))
                fresh += lines[1 - which].count(line) && !lines[which].count(line);
            (fresh == 0 ? none_new : fresh < differing ? some_new : all_new)++;
        }
    }

    // Through a copy of a name of its own, which no profile cache of this
    // process holds.
    void expect_reads_back(const lane& l, int which, int trial)
    {
        const std::wstring copy = l.dir + L"\\read-" + std::to_wstring(trial) + L".ini";
        ASSERT_TRUE(CopyFileW(l.ini.c_str(), copy.c_str(), FALSE));
        cfg_state back;
        preferences_load(&back, copy.c_str());
        std::wstring rom(CFG_PATH_UNITS, L'\0');
        preferences_load_rom(copy.c_str(), &rom[0], CFG_PATH_UNITS);
        DeleteFileW(copy.c_str());
        EXPECT_EQ(std::memcmp(&back, &versions[which].record, sizeof back), 0) << "trial " << trial;
        EXPECT_EQ(std::wstring(rom.c_str()), versions[which].rom) << "trial " << trial;
    }
};

TEST_F(SettingsKill, EveryKillLeavesTheOldOrTheNewFileWhole)
{
    // Both versions whole, and the time of one save to spread the kills over.
    ASSERT_TRUE(save(lanes[0], 0));
    whole[0] = file_bytes(lanes[0].ini);
    ASSERT_TRUE(save(lanes[0], 1));
    whole[1] = file_bytes(lanes[0].ini);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    const int timed = 6;
    for (int i = 0; i < timed; i++)
        ASSERT_TRUE(save(lanes[0], i & 1));
    QueryPerformanceCounter(&t1);
    ASSERT_EQ(file_bytes(lanes[0].ini), whole[1]) << "a save's bytes depend on the version alone";
    const double save_seconds = seconds(t0, t1) / timed;
    for (int i = 0; i < 2; i++)
        lines[i] = lines_of(whole[i]);
    for (const std::string& line : lines[1])
        differing += lines[0].count(line) == 0;
    ASSERT_EQ(differing, 38u) << "the versions differ in the ROM line and every key";
    for (int i = 1; i < LANES; i++)
        ASSERT_TRUE(save(lanes[i], 1));

    LARGE_INTEGER seed;
    QueryPerformanceCounter(&seed);
    std::mt19937 random(unsigned(seed.QuadPart));
    std::uniform_real_distribution<double> delay(0.0, 2.0 * save_seconds);
    std::printf("one save %.2f ms; kills spread over 2 saves; seed %u\n", save_seconds * 1000,
                unsigned(seed.QuadPart));

    // Rounds of LANES writers: all started, each killed after its own delay
    // from the moment all of them save, in the order of the delays.
    for (int trial = 0; trial < TRIALS; trial += LANES) {
        const int n = std::min(LANES, TRIALS - trial);
        for (int i = 0; i < n; i++)
            ASSERT_NO_FATAL_FAILURE(start(lanes[i]));
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(WaitForSingleObject(lanes[i].started, 60000), WAIT_OBJECT_0);
            lanes[i].delay = delay(random);
        }
        std::vector<lane*> order;
        for (int i = 0; i < n; i++)
            order.push_back(&lanes[i]);
        std::sort(order.begin(), order.end(), [](const lane* a, const lane* b) { return a->delay < b->delay; });
        LARGE_INTEGER from, now;
        QueryPerformanceCounter(&from);
        for (lane* l : order) {
            do
                QueryPerformanceCounter(&now);
            while (seconds(from, now) < l->delay);
            ASSERT_NO_FATAL_FAILURE(kill(*l, trial + int(l - lanes)));
        }
        for (int i = 0; i < n; i++)
            ASSERT_NO_FATAL_FAILURE(check(lanes[i], trial + i));
    }
    std::printf("%d kills: %d with no temporary file, %d inside a rewrite of it, %d before any new value, "
                "%d among the new values, %d before the move; %d left the new version\n",
                TRIALS, no_temp, emptied, none_new, some_new, all_new, replaced);
    // Most of a save is spent writing the temporary file: kills that all miss
    // it point at a broken delay, not at a sound save.
    EXPECT_GE(emptied + none_new + some_new, TRIALS / 4);
}

}  // namespace
