#include "runtime/core/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The file system calls the replacement makes, as this program sees them,
// noted while `file_calls_noted` is set: "flush <file> <size>" with the
// bytes the system had been handed for the file by then ("-" for a folder),
// and "rename <from> <to>".
namespace {

bool file_calls_noted;
std::vector<std::string> file_calls;

}  // namespace

#ifdef _WIN32
// The program's import table entries for the flush and the move lead to
// noting calls, which call the system's own.
namespace {

// A flush of another file than this one is noted as "another file".
std::filesystem::path flushed_file;

BOOL(WINAPI *system_flush)(HANDLE);
BOOL(WINAPI *system_move)(LPCWSTR, LPCWSTR, DWORD);

bool same_file(HANDLE h, const std::filesystem::path &p) {
    const HANDLE other = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool known = GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(other, &b);
    CloseHandle(other);
    return known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

BOOL WINAPI noted_flush(HANDLE h) {
    if (file_calls_noted) {
        LARGE_INTEGER size{};
        GetFileSizeEx(h, &size);
        file_calls.push_back("flush " + (same_file(h, flushed_file) ? flushed_file.string() : "another file") + " " +
                             std::to_string(size.QuadPart));
    }
    return system_flush(h);
}

BOOL WINAPI noted_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (file_calls_noted)
        file_calls.push_back("rename " + std::filesystem::path(from).string() + " " +
                             std::filesystem::path(to).string() +
                             (flags & MOVEFILE_WRITE_THROUGH ? " written through" : ""));
    return system_move(from, to, flags);
}

// Points every import of the function `name` at `hook`; the system's own,
// or null when the program imports no such function.
template <typename F>
F redirect_import(const char *name, F hook) {
    auto *base = reinterpret_cast<uint8_t *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto *dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
    F found = nullptr;
    for (; dll->Name; dll++) {
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + dll->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), name) != 0) continue;
            DWORD was = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) return nullptr;
            found = reinterpret_cast<F>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
        }
    }
    return found;
}

bool calls_redirected() {
    static const bool redirected = [] {
        system_flush = redirect_import("FlushFileBuffers", noted_flush);
        system_move = redirect_import("MoveFileExW", noted_move);
        return system_flush && system_move;
    }();
    return redirected;
}

}  // namespace
#else
// This program defines the flushes and the rename itself; each forwards to
// the C library's own (the next definition).
namespace {

template <typename F>
F next_definition(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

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

// The new bytes reach the disk whole before the temporary file takes the
// target's name, and the name is on the disk after it: on POSIX the folder
// that holds it is flushed after the rename, on Windows the move is written
// through. A crash at any moment leaves the old file or the new one, whole.
TEST(FileReplace, DataFlushedBeforeTheRenameAndTheNameAfterIt) {
#ifdef _WIN32
    ASSERT_TRUE(calls_redirected());
#endif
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
#ifdef _WIN32
    flushed_file = tmp;
    const std::vector<std::string> expected = {
        "flush " + tmp + " " + std::to_string(data.size()),
        "rename " + tmp + " " + target.string() + " written through",
    };
#else
    const std::vector<std::string> expected = {
        "flush " + tmp + " " + std::to_string(data.size()),
        "rename " + tmp + " " + target.string(),
        "flush " + dir.string() + " -",
    };
#endif
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(target, "old");
        file_calls.clear();
        file_calls_noted = true;
        const bool ok = c.attempt();
        file_calls_noted = false;
        EXPECT_TRUE(ok);
        EXPECT_EQ(file_calls, expected);
        EXPECT_EQ(contents(target), data);
    }
}

#ifndef _WIN32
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
