#include "tools/runner/runner_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#define getpid _getpid
#define unlink _unlink
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

// The temporary names a signal removes: copies made before the file is
// created, each dropped only once its file is gone or in place, so the
// handler (which may only unlink, rmdir and re-raise) never meets a name
// being made or freed.
enum { SIGNAL_SLOTS = 512 };
static std::atomic<char *> signal_names[SIGNAL_SLOTS];
static_assert(std::atomic<char *>::is_always_lock_free, "the signal handler reads the names without a lock");

int runner_signal_keep(const std::string &path) {
    char *copy = static_cast<char *>(std::malloc(path.size() + 1));
    if (!copy) return -1;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    for (int i = 0; i < SIGNAL_SLOTS; i++) {
        char *none = nullptr;
        if (signal_names[i].compare_exchange_strong(none, copy)) return i;
    }
    std::free(copy);  // more files than slots: this one is left to the caller
    return -1;
}

void runner_signal_drop(int *slot) {
    if (*slot < 0) return;
    std::free(signal_names[*slot].exchange(nullptr));
    *slot = -1;
}

static void remove_temps_and_stop(int sig) {
    for (std::atomic<char *> &slot : signal_names)
        if (const char *name = slot.load()) unlink(name);
    // A folder of temporaries goes once the files in it are gone.
    for (std::atomic<char *> &slot : signal_names)
        if (const char *name = slot.load()) rmdir(name);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered with the default action: the usual status
}

void runner_output_remove_on_signal() {
    // Besides the requests to stop: a reader that closed the pipe of the
    // standard output (head), the file size limit (ulimit -f) and the quit
    // key, whose default actions end the program as well.
    static const int signals[] = {
        SIGINT, SIGTERM,
#ifdef SIGHUP
        SIGHUP,
#endif
#ifdef SIGQUIT
        SIGQUIT,
#endif
#ifdef SIGPIPE
        SIGPIPE,
#endif
#ifdef SIGXFSZ
        SIGXFSZ,
#endif
    };
    for (int sig : signals)
        if (std::signal(sig, remove_temps_and_stop) == SIG_IGN) std::signal(sig, SIG_IGN);
}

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
    o->signal_slot = -1;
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
        int slot = runner_signal_keep(temp);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        if (fd >= 0) {
            o->temp = temp;
            o->seekable = true;
            o->signal_slot = slot;
            return attach(o, fd);
        }
        const int err = errno;
        runner_signal_drop(&slot);
        if (err != EEXIST || n == 99) return fail(o, err);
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
    runner_signal_drop(&o->signal_slot);
    return true;
}

void runner_output_discard(runner_output *o) {
    if (o->f) std::fclose(o->f);
    o->f = nullptr;
    if (!o->temp.empty()) std::remove(o->temp.c_str());
    o->temp.clear();
    runner_signal_drop(&o->signal_slot);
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

bool runner_files_apart(const runner_named_file *inputs, size_t input_count, const runner_named_file *outputs,
                        size_t output_count, char *err, size_t cap) {
    for (size_t i = 0; i < output_count; i++) {
        const runner_named_file &out = outputs[i];
        if (!out.path) continue;
        for (size_t k = 0; k < input_count; k++) {
            if (inputs[k].path && runner_same_file(out.path, inputs[k].path)) {
                std::snprintf(err, cap, "%s %s names %s %s, which it would replace", out.option, out.path,
                              inputs[k].option, inputs[k].path);
                return false;
            }
        }
        for (size_t k = i + 1; k < output_count; k++) {
            if (outputs[k].path && runner_same_file(out.path, outputs[k].path)) {
                std::snprintf(err, cap, "%s %s and %s %s name one file", out.option, out.path, outputs[k].option,
                              outputs[k].path);
                return false;
            }
        }
    }
    return true;
}
