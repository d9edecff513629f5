#include "tools/translator/source_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/core/file_read.h"
#include "tools/runner/runner_output.h"

namespace fs = std::filesystem;

bool trans_is_source_name(const std::string &name) {
    if (name == "native.cpp" || name == "ram_views.cpp") return true;
    auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'); };
    return name.size() == 11 && name.compare(0, 5, "bank_") == 0 && name.compare(7, 4, ".cpp") == 0 &&
           hex(name[5]) && hex(name[6]);
}

namespace {

// One replacement: the names the signal handler removes (the fresh folder
// and every name in it, which after the exchange are the last translation's
// files) and the first failure.
struct replacement {
    std::vector<int> slots;
    std::string *error;
    void (*step)();
};

bool failed(replacement *r, const std::string &path, const std::string &why) {
    *r->error = path + ": " + why;
    return false;
}

bool failed(replacement *r, const std::string &path, int err) { return failed(r, path, std::strerror(err)); }

void at_step(const replacement *r) {
    if (r->step) r->step();
}

void keep(replacement *r, const std::string &path) { r->slots.push_back(runner_signal_keep(path)); }

// Removes what the replacement left beside the folder and drops its names.
void clean_up(replacement *r, const std::string &fresh) {
    std::error_code ec;
    fs::remove_all(fresh, ec);
    for (int &slot : r->slots) runner_signal_drop(&slot);
    r->slots.clear();
}

bool same_text(const std::string &path, const std::string &text) {
    std::vector<uint8_t> old;
    return cyc_read_file_bounded(path.c_str(), text.size(), &old) == CYC_READ_OK && old.size() == text.size() &&
           std::memcmp(old.data(), text.data(), text.size()) == 0;
}

bool write_file(replacement *r, const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wbx");
    if (!f) return failed(r, path, errno);
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok && !std::ferror(f);
    const int err = errno ? errno : EIO;
    ok = std::fclose(f) == 0 && ok;
    return ok || failed(r, path, errno ? errno : err);
}

// The folder's path with every link and ".." resolved, without a trailing
// separator: the name the exchange renames.
fs::path folder_path(const std::string &dir, std::error_code *ec) {
    fs::path p = fs::weakly_canonical(fs::absolute(dir, *ec), *ec).lexically_normal();
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p;
}

// Swaps the fresh folder in. Where the file system cannot exchange two
// names, the folder is moved aside first and moved back when the fresh one
// cannot take its place. Afterwards the last translation is at fresh.
int exchange(const std::string &fresh, const std::string &target, bool there, const std::string &aside) {
#ifdef RENAME_EXCHANGE
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), there ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (!there) return std::rename(fresh.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (std::rename(target.c_str(), aside.c_str()) != 0) return errno;
    if (std::rename(fresh.c_str(), target.c_str()) != 0) {
        const int err = errno;
        std::rename(aside.c_str(), target.c_str());
        return err;
    }
    return std::rename(aside.c_str(), fresh.c_str()) == 0 ? 0 : errno;
}

// The fresh folder beside target, by a name of this process's own; empty
// with the error set when none can be made.
std::string make_fresh(replacement *r, const std::string &target, int *n) {
    for (;; (*n)++) {
        const std::string fresh = target + "." + std::to_string(getpid()) + "-" + std::to_string(*n) + ".tmp";
        keep(r, fresh);
        if (mkdir(fresh.c_str(), 0777) == 0) return fresh;
        const int err = errno;
        runner_signal_drop(&r->slots.back());
        r->slots.pop_back();
        if (err != EEXIST || *n == 99) {
            failed(r, target, err);
            return std::string();
        }
    }
}

// Fills the fresh folder: the sources, then every other file of the folder
// by a link. Every name in it, and the name of every file of the folder,
// is kept for the signal handler first.
bool fill(replacement *r, const std::string &target, bool there, const std::string &fresh,
          const std::vector<trans_source> &sources) {
    for (const trans_source &s : sources) {
        at_step(r);
        const std::string old = target + "/" + s.name, made = fresh + "/" + s.name;
        keep(r, made);
        struct stat st;
        if (there && lstat(old.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return failed(r, old, EISDIR);
            if (S_ISREG(st.st_mode) && same_text(old, s.text) && link(old.c_str(), made.c_str()) == 0) continue;
        }
        if (!write_file(r, made, s.text)) return false;
    }
    if (!there) return true;
    DIR *d = opendir(target.c_str());
    if (!d) return failed(r, target, errno);
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent *e = readdir(d);
        if (!e) {
            if (errno != 0) ok = failed(r, target, errno);
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string old = target + "/" + name, made = fresh + "/" + name;
        struct stat st;
        if (lstat(old.c_str(), &st) != 0) {
            ok = failed(r, old, errno);
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            ok = failed(r, old, "a folder, which the replaced sources' folder cannot carry");
            break;
        }
        bool written = false;
        for (const trans_source &s : sources) written = written || s.name == name;
        if (written) continue;
        keep(r, made);  // after the exchange, the last translation's file of that name
        if (trans_is_source_name(name)) continue;
        at_step(r);
        if (linkat(AT_FDCWD, old.c_str(), AT_FDCWD, made.c_str(), 0) != 0) {
            ok = failed(r, old, errno);
            break;
        }
    }
    closedir(d);
    return ok;
}

}  // namespace

bool trans_replace_sources(const std::string &dir, const std::vector<trans_source> &sources, std::string *error,
                           void (*step)()) {
    replacement r{{}, error, step};
    std::error_code ec;
    const std::string target = folder_path(dir, &ec).string();
    if (ec) return failed(&r, dir, ec.message());
    struct stat st;
    const bool there = stat(target.c_str(), &st) == 0;
    if (!there && errno != ENOENT) return failed(&r, target, errno);
    if (there && !S_ISDIR(st.st_mode)) return failed(&r, target, ENOTDIR);

    int n = 0;
    const std::string fresh = make_fresh(&r, target, &n);
    if (fresh.empty()) return false;
    if (there) chmod(fresh.c_str(), st.st_mode & 07777);
    if (!fill(&r, target, there, fresh, sources)) {
        clean_up(&r, fresh);
        return false;
    }
    at_step(&r);
    const std::string aside = target + "." + std::to_string(getpid()) + "-" + std::to_string(n + 1) + ".tmp";
    if (const int err = exchange(fresh, target, there, aside)) {
        failed(&r, target, err);
        clean_up(&r, fresh);
        return false;
    }
    at_step(&r);
    clean_up(&r, fresh);  // the last translation
    return true;
}
