#include "runtime/core/file_replace.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr size_t TMP_PATH_MAX = 1099;

// Replaces to with from in one step where the platform allows it.
bool replace_file(const char *from, const char *to) {
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

}  // namespace

bool cyc_file_replace(const char *path, const void *data, size_t size) {
    // A path too long for its temporary name is refused, never cut short.
    const std::string tmp = path ? std::string(path) + ".tmp" : std::string();
    if (!path || tmp.size() > TMP_PATH_MAX) return false;
    std::FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && replace_file(tmp.c_str(), path);
    if (!ok) std::remove(tmp.c_str());
    return ok;
}
