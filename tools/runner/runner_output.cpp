#include "tools/runner/runner_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

static bool fail(runner_output *o, int err) {
    if (o->error.empty()) o->error = std::strerror(err);
    return false;
}

// Devices and pipes are written where they are; only a file on disk can be
// replaced by a finished temporary one.
static bool is_regular(int fd) {
#ifdef _WIN32
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
#else
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

static bool attach(runner_output *o, int fd) {
    o->f = fdopen(fd, "wb");
    if (!o->f) {
        const int err = errno;
        close(fd);
        return fail(o, err);
    }
    return true;
}

bool runner_output_open(runner_output *o, const char *path) {
    o->path = path;
    o->temp.clear();
    o->error.clear();
    o->f = nullptr;
    // An existing path is opened without being created or truncated, only to
    // learn what it is (and that it may be written).
    int fd = open(path, O_WRONLY | O_BINARY);
    if (fd >= 0) {
        if (!is_regular(fd)) {
            o->seekable = lseek(fd, 0, SEEK_CUR) != -1;
            return attach(o, fd);
        }
        close(fd);
#ifndef _WIN32
        char real[PATH_MAX];
        if (realpath(path, real)) o->path = real;  // a link stays a link: its target is replaced
#endif
    } else if (errno != ENOENT) {
        return fail(o, errno);
    }
    // A name of our own beside the file, on the same file system.
    for (int n = 0;; n++) {
        std::string temp = o->path + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        if (fd >= 0) {
            o->temp = temp;
            o->seekable = true;
            return attach(o, fd);
        }
        if (errno != EEXIST || n == 99) return fail(o, errno);
    }
}

bool runner_output_write(runner_output *o, const void *data, size_t size) {
    if (!o->error.empty()) return false;
    if (size && std::fwrite(data, 1, size, o->f) != size) return fail(o, errno ? errno : EIO);
    return true;
}

bool runner_output_patch(runner_output *o, uint64_t offset, const void *data, size_t size) {
    if (!o->error.empty()) return false;
    if (std::fflush(o->f) != 0 || std::fseek(o->f, long(offset), SEEK_SET) != 0) return fail(o, errno);
    if (!runner_output_write(o, data, size)) return false;
    if (std::fseek(o->f, 0, SEEK_END) != 0) return fail(o, errno);
    return true;
}

bool runner_output_close(runner_output *o) {
    if (!o->f) return o->error.empty();
    // Some C libraries report a failed final flush only through fflush and
    // ferror, never through fclose.
    errno = 0;
    if (std::fflush(o->f) != 0) fail(o, errno ? errno : EIO);
    if (std::ferror(o->f)) fail(o, EIO);
    if (std::fclose(o->f) != 0) fail(o, errno ? errno : EIO);
    o->f = nullptr;
    return o->error.empty();
}

bool runner_output_commit(runner_output *o) {
    if (o->temp.empty()) return o->error.empty();
    std::error_code ec;
    std::filesystem::rename(o->temp, o->path, ec);  // replaces an existing file on every system
    if (ec) {
        if (o->error.empty()) o->error = ec.message();
        runner_output_discard(o);
        return false;
    }
    o->temp.clear();
    return true;
}

void runner_output_discard(runner_output *o) {
    if (o->f) std::fclose(o->f);
    o->f = nullptr;
    if (!o->temp.empty()) std::remove(o->temp.c_str());
    o->temp.clear();
}

bool runner_same_file(const char *a, const char *b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    const fs::file_status sa = fs::status(a, ea), sb = fs::status(b, eb);
    const bool a_there = fs::exists(sa), b_there = fs::exists(sb);
    if ((a_there && !fs::is_regular_file(sa)) || (b_there && !fs::is_regular_file(sb))) return false;
    if (a_there && b_there) {
        std::error_code ec;
        return fs::equivalent(a, b, ec) && !ec;
    }
    if (a_there != b_there) return false;
    std::error_code ca, cb;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ca), ca), pb = fs::weakly_canonical(fs::absolute(b, cb), cb);
    return !ca && !cb && pa == pb;
}
