#include "runtime/core/file_replace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

// The file's bytes, at most 64 KB (a device never ends).
std::string contents(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::string s(65536, '\0');
    in.read(s.data(), std::streamsize(s.size()));
    s.resize(size_t(in.gcount()));
    return s;
}

void put(const fs::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

fs::path fresh_folder(const char *name) {
    const fs::path dir = fs::temp_directory_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

fs::path with_tmp(const fs::path &p) { return fs::path(p.native() + fs::path(".tmp").native()); }

// Both entry points replace an existing file with exactly the new bytes and
// leave no temporary file; the system-form path may hold any character.
TEST(FileReplace, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const fs::path dir = fresh_folder("cyc_file_replace_ok");
    const std::string data("new\0bytes\r\n", 11);
    const fs::path narrow = dir / "slot.save";
    put(narrow, std::string(5000, 'o'));
    ASSERT_TRUE(cyc_file_replace(narrow.string().c_str(), data.data(), data.size()));
    EXPECT_EQ(contents(narrow), data);
    EXPECT_FALSE(fs::exists(with_tmp(narrow)));

    const fs::path wide = dir / fs::path(u"\u00e7\u00e3o-\u65e5\u672c.save");
    put(wide, "old");
    ASSERT_TRUE(cyc_file_replace_os(wide.c_str(), data.data(), data.size()));
    EXPECT_EQ(contents(wide), data);
    EXPECT_FALSE(fs::exists(with_tmp(wide)));
    ASSERT_TRUE(cyc_file_replace_os(wide.c_str(), "", 0));  // an empty file is a file
    EXPECT_EQ(contents(wide), "");

    // A temporary file another writer made whole is moved over the target.
    put(with_tmp(wide), "written by name");
    ASSERT_TRUE(cyc_file_commit_os(wide.c_str()));
    EXPECT_EQ(contents(wide), "written by name");
    EXPECT_FALSE(fs::exists(with_tmp(wide)));
}

// Every way a replacement fails reports it, leaves the old file byte for byte
// and removes the temporary file it made (never a folder on its name).
TEST(FileReplace, AFailedReplacementLeavesTheOldFile) {
    const fs::path dir = fresh_folder("cyc_file_replace_fail");
    const fs::path target = dir / "config.ini";
    const fs::path tmp = with_tmp(target);
    const std::string old = "old contents\n";
    const std::string data = "new contents\n";
    const auto replace = [&] { return cyc_file_replace_os(target.c_str(), data.data(), data.size()); };
    const auto commit = [&] {
        put(tmp, data);
        return cyc_file_commit_os(target.c_str());
    };
#ifdef _WIN32
    // Another program reads the target and lets nobody delete it.
    HANDLE reader = INVALID_HANDLE_VALUE;
    const auto hold = [&] {
        reader = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    };
    const auto release = [&] { CloseHandle(reader); };
#else
    const auto squat = [&] {
        fs::remove(target);
        fs::create_directories(target / "keep");
    };
    const auto unsquat = [&] {
        EXPECT_TRUE(fs::exists(target / "keep"));
        fs::remove_all(target);
        put(target, old);
    };
#endif
    const struct {
        const char *what;
        std::function<bool()> attempt;
        std::function<void()> before, after;
        bool tmp_stays;  // a folder on the temporary name is left alone
    } cases[] = {
        {"a folder holds the temporary name", replace, [&] { fs::create_directories(tmp / "keep"); },
         [&] { fs::remove_all(tmp); }, true},
#ifdef _WIN32
        {"the move is refused", replace, hold, release, false},
        {"the move of a written temporary file is refused", commit, hold, release, false},
#else
        // A folder on the target's name, which a file cannot replace.
        {"the move is refused", replace, squat, unsquat, false},
        {"the move of a written temporary file is refused", commit, squat, unsquat, false},
        // The temporary name leads to a device that is always full.
        {"the disk is full", replace, [&] { fs::create_symlink("/dev/full", tmp); }, [] {}, false},
#endif
        {"no temporary file to commit", [&] { return cyc_file_commit_os(target.c_str()); }, [] {}, [] {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(target, old);
        c.before();
        EXPECT_FALSE(c.attempt());
        EXPECT_EQ(fs::exists(tmp), c.tmp_stays);
        c.after();
        EXPECT_EQ(contents(target), old);
    }

    const fs::path nowhere = dir / "no folder" / "slot.save";
    EXPECT_FALSE(cyc_file_replace_os(nowhere.c_str(), data.data(), data.size()));
    EXPECT_FALSE(fs::exists(dir / "no folder"));
    EXPECT_FALSE(cyc_file_replace_os(nullptr, data.data(), data.size()));
    EXPECT_FALSE(cyc_file_commit_os(nullptr));
    EXPECT_FALSE(cyc_file_replace(nullptr, data.data(), data.size()));
}

#ifndef _WIN32
// A narrow path whose temporary name would pass 1,099 characters is refused,
// not cut short, though the system would take it; one at the limit is
// written (folders of 200 characters make the length).
TEST(FileReplace, NarrowPathsUpToTheTemporaryNameLimit) {
    fs::path deep = fresh_folder("cyc_file_replace_long");
    while (deep.string().size() < 1099 - 4 - 250) {
        deep /= std::string(200, 'd');
        fs::create_directories(deep);
    }
    const std::string at_limit = (deep / "").string() + std::string(1099 - 4 - (deep / "").string().size(), 'a');
    ASSERT_EQ(at_limit.size() + 4, 1099u);
    EXPECT_TRUE(cyc_file_replace(at_limit.c_str(), "x", 1));
    EXPECT_EQ(contents(at_limit), "x");
    const std::string too_long = at_limit + "b";
    EXPECT_FALSE(cyc_file_replace(too_long.c_str(), "x", 1));
    EXPECT_FALSE(fs::exists(too_long));
    EXPECT_TRUE(cyc_file_replace_os(too_long.c_str(), "x", 1)) << "the system-form path has no such limit";
}
#endif

}  // namespace
