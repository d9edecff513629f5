#include "runtime/core/file_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Where the descriptor under a stream stands: every byte the stream took from
// the system, buffered or handed out.
int64_t descriptor_offset(std::FILE *f) {
#ifdef _WIN32
    return _lseeki64(_fileno(f), 0, SEEK_CUR);
#else
    return lseek(fileno(f), 0, SEEK_CUR);
#endif
}

// A regular file over the bound is refused from its size: the stream is not
// read at all, so both its own position and its descriptor's stay at the
// start and its first byte is still there to read. One at the bound is read
// whole, from the same fixture.
TEST(BoundedRead, RegularFileOverTheBoundIsRefusedUnread) {
    const fs::path dir = fs::temp_directory_path() / "cyc_file_read_bound";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const uint64_t bound = 100000;
    const struct {
        const char *name;
        uint64_t size;
        int result;
    } files[] = {
        {"at_bound", bound, CYC_READ_OK},
        {"past_bound", bound + 1, CYC_READ_TOO_LARGE},
        {"twice_bound", 2 * bound, CYC_READ_TOO_LARGE},
#ifndef _WIN32
        {"huge", (4ull << 30) + 100, CYC_READ_TOO_LARGE},
#endif
    };
    const std::string head = "first bytes of the file";
    for (const auto &c : files) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        {
            std::FILE *w = std::fopen(path.string().c_str(), "wb");
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), w), head.size());
            std::fclose(w);
        }
        fs::resize_file(path, c.size);  // sparse where the file system allows

        std::FILE *f = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> out(7, 0xAA);
        EXPECT_EQ(cyc_read_bounded(f, bound, &out), c.result);
        if (c.result == CYC_READ_OK) {
            ASSERT_EQ(out.size(), c.size);
            EXPECT_EQ(std::string(out.begin(), out.begin() + head.size()), head);
        } else {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(std::ftell(f), 0L);
            EXPECT_EQ(descriptor_offset(f), 0);
            EXPECT_FALSE(std::feof(f));
            EXPECT_EQ(std::fgetc(f), head[0]);
        }
        std::fclose(f);
        fs::remove(path);
    }
    fs::remove_all(dir);
}

}  // namespace
