#include "runtime/core/file_replace.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t TMP_PATH_MAX = 1099;

using path_string = std::basic_string<cyc_path_char>;

#ifdef _WIN32
const wchar_t TMP_SUFFIX[] = L".tmp";

FILE *open_new(const wchar_t *path) { return _wfopen(path, L"wb"); }
FILE *open_written(const wchar_t *path) { return _wfopen(path, L"r+b"); }

// The system's cache of the file written out to the disk.
bool to_disk(FILE *f) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
}

// The move returns once it is on the disk.
bool move_over(const wchar_t *from, const wchar_t *to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const wchar_t *path) { DeleteFileW(path); }
#else
const char TMP_SUFFIX[] = ".tmp";

FILE *open_new(const char *path) { return std::fopen(path, "wb"); }
FILE *open_written(const char *path) { return std::fopen(path, "r+b"); }

bool to_disk(FILE *f) { return fsync(fileno(f)) == 0; }

// A rename is made durable by flushing the folder that holds the entry. Not
// every file system lets a folder be opened or flushed; the file has its new
// name and contents either way, so that step is best effort.
void sync_folder(const char *path) {
    const std::string p(path);
    const size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool move_over(const char *from, const char *to) {
    if (std::rename(from, to) != 0) return false;
    sync_folder(to);
    return true;
}

// unlink, never rmdir: a folder squatting on the temporary name stays.
void remove_file(const char *path) { unlink(path); }
#endif

// Everything written reaches the disk before the file is closed.
bool close_durably(FILE *f) {
    bool ok = std::fflush(f) == 0;
    ok = ok && to_disk(f);
    return std::fclose(f) == 0 && ok;
}

// The written temporary file moved over the target, or removed.
bool finish(const path_string &tmp, const cyc_path_char *path, bool written) {
    const bool ok = written && move_over(tmp.c_str(), path);
    if (!ok) remove_file(tmp.c_str());
    return ok;
}

}  // namespace

bool cyc_file_replace_os(const cyc_path_char *path, const void *data, size_t size) {
    if (!path) return false;
    const path_string tmp = path_string(path) + TMP_SUFFIX;
    // A temporary name that cannot be opened (a folder may hold it) is left alone.
    FILE *f = open_new(tmp.c_str());
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return finish(tmp, path, close_durably(f) && written);
}

bool cyc_file_commit_os(const cyc_path_char *path) {
    if (!path) return false;
    const path_string tmp = path_string(path) + TMP_SUFFIX;
    FILE *f = open_written(tmp.c_str());
    return finish(tmp, path, f && close_durably(f));
}

bool cyc_file_replace(const char *path, const void *data, size_t size) {
    // A path too long for its temporary name is refused, never cut short.
    if (!path || std::char_traits<char>::length(path) + sizeof ".tmp" - 1 > TMP_PATH_MAX) return false;
#ifdef _WIN32
    const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(size_t(units), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units) != units) return false;
    return cyc_file_replace_os(wide.c_str(), data, size);
#else
    return cyc_file_replace_os(path, data, size);
#endif
}
