#include "runtime/core/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef __linux__
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The file system calls the replacement makes, as this program sees them: it
// defines the flushes and the rename itself, and each forwards to the C
// library's own (the next definition), noted while `file_calls_noted` is set.
namespace {

bool file_calls_noted;
std::vector<std::string> file_calls;

template <typename F>
F next_definition(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// "flush <path> <size>": a file with the bytes the system had been handed
// for it by then, or a folder ("-").
void note_flush(int fd) {
    if (!file_calls_noted) return;
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    struct stat st {};
    const bool is_file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    file_calls.push_back("flush " + std::string(path, n > 0 ? size_t(n) : 0) + " " +
                         (is_file ? std::to_string(st.st_size) : "-"));
}

}  // namespace

extern "C" int fsync(int fd) {
    note_flush(fd);
    static const auto real = next_definition<int (*)(int)>("fsync");
    return real(fd);
}

// A data-only flush serves as well.
extern "C" int fdatasync(int fd) {
    note_flush(fd);
    static const auto real = next_definition<int (*)(int)>("fdatasync");
    return real(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept {
    if (file_calls_noted) file_calls.push_back(std::string("rename ") + from + " " + to);
    static const auto real = next_definition<int (*)(const char *, const char *)>("rename");
    return real(from, to);
}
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

#ifdef __linux__
// The new bytes reach the disk whole before the temporary file takes the
// target's name, and the folder that holds the name is flushed after it: a
// crash at any moment leaves the old file or the new one, whole.
TEST(FileReplace, DataFlushedBeforeTheRenameAndTheFolderAfterIt) {
    const fs::path dir = fs::canonical(fresh_folder("cyc_file_replace_order"));
    const fs::path target = dir / "slot.save";
    const std::string tmp = with_tmp(target).string();
    const std::string data(100, 'n');  // within the stream's buffer
    const struct {
        const char *what;
        std::function<bool()> attempt;
    } cases[] = {
        {"system-form path", [&] { return cyc_file_replace_os(target.c_str(), data.data(), data.size()); }},
        {"narrow path", [&] { return cyc_file_replace(target.string().c_str(), data.data(), data.size()); }},
        {"commit of a written temporary file",
         [&] {
             put(tmp, data);
             return cyc_file_commit_os(target.c_str());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(target, "old");
        file_calls.clear();
        file_calls_noted = true;
        const bool ok = c.attempt();
        file_calls_noted = false;
        EXPECT_TRUE(ok);
        const std::vector<std::string> expected = {
            "flush " + tmp + " " + std::to_string(data.size()),
            "rename " + tmp + " " + target.string(),
            "flush " + dir.string() + " -",
        };
        EXPECT_EQ(file_calls, expected);
        EXPECT_EQ(contents(target), data);
    }
}

// A write the system cuts short (here at a file-size limit, whose signal is
// ignored so that the write returns short) fails the replacement: the old
// file stays byte for byte and no temporary file is left. Data within the
// stream's buffer is cut short at the flush, larger data at the write
// itself. The limit is set in a child process.
TEST(FileReplace, AShortWriteFailsAndLeavesTheOldFile) {
    const fs::path dir = fresh_folder("cyc_file_replace_short");
    const fs::path target = dir / "slot.save";
    const std::string old(3000, 'o');
    for (const size_t size : {size_t(100), size_t(100000)}) {
        SCOPED_TRACE(size);
        put(target, old);
        const std::string data(size, 'n');
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{size / 2, size / 2};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
            _exit(cyc_file_replace_os(target.c_str(), data.data(), data.size()) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the replacement reported success; 2: no limit";
        const std::string now = contents(target);
        EXPECT_TRUE(now == old) << "the target holds " << now.size() << " bytes, "
                                << std::count(now.begin(), now.end(), 'n') << " of them new";
        EXPECT_FALSE(fs::exists(with_tmp(target)));
    }
}
#endif

}  // namespace
