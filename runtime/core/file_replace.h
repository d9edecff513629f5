// Writing a file whole: the bytes go to "path.tmp", which then replaces the
// target, so a failed write leaves the old file intact.
#pragma once
#include <cstddef>

// False (and the old file untouched) when any write, the close or the
// replacement fails, or the temporary name would be too long.
bool cyc_file_replace(const char *path, const void *data, size_t size);
