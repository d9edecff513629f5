#include "runtime/core/file_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// The size of a regular file from the system, with 64-bit sizes; false for
// pipes and devices, whose size is unknown until they are read.
bool regular_size(std::FILE *f, uint64_t *size) {
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
#else
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
#endif
    *size = st.st_size < 0 ? 0 : uint64_t(st.st_size);
    return true;
}

int refuse(std::vector<uint8_t> *out, int result) {
    std::vector<uint8_t>().swap(*out);
    return result;
}

}  // namespace

int cyc_read_bounded(std::FILE *f, uint64_t bound, std::vector<uint8_t> *out) {
    out->clear();
    uint64_t known = 0;
    if (regular_size(f, &known) && known > bound) return refuse(out, CYC_READ_TOO_LARGE);
    try {
        // A regular file is read into one allocation of its size (and one
        // byte more, to see its end); a stream of unknown size into a block
        // that doubles, never past bound + 1 bytes: the byte after the bound
        // tells a stream that is too large.
        const uint64_t last = bound + 1;
        uint64_t next = std::max<uint64_t>(known + 1, 65536);
        size_t have = 0;
        for (;;) {
            out->resize(size_t(std::min(next, last)));
            const size_t want = out->size() - have;
            const size_t n = std::fread(out->data() + have, 1, want, f);
            have += n;
            if (have > bound) return refuse(out, CYC_READ_TOO_LARGE);
            if (n < want) break;
            next = 2 * uint64_t(out->size());
        }
        out->resize(have);
    } catch (const std::bad_alloc &) {
        return refuse(out, CYC_READ_NO_MEMORY);
    }
    if (std::ferror(f)) return refuse(out, CYC_READ_FAILED);
    return CYC_READ_OK;
}

int cyc_read_file_bounded(const char *path, uint64_t bound, std::vector<uint8_t> *out) {
    out->clear();
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return CYC_READ_CANNOT_OPEN;
    const int result = cyc_read_bounded(f, bound, out);
    const int err = errno;
    std::fclose(f);
    errno = err;
    return result;
}

const char *cyc_read_result_text(int result, uint64_t bound, const char *what, char *buf, size_t cap) {
    switch (result) {
    case CYC_READ_OK: std::snprintf(buf, cap, "read"); break;
    case CYC_READ_TOO_LARGE:
        std::snprintf(buf, cap, "larger than %llu bytes, the most %s holds", (unsigned long long)bound, what);
        break;
    case CYC_READ_NO_MEMORY: std::snprintf(buf, cap, "out of memory"); break;
    default: std::snprintf(buf, cap, "%s", std::strerror(errno ? errno : EIO)); break;
    }
    return buf;
}
