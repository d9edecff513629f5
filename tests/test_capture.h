// The text a writer puts into a stream, read back byte for byte: a temporary
// file in binary mode, so the text is compared the same on every target.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

template <class Writer>
std::string cyc_test_capture(Writer write) {
    const std::string name = std::string("cyc_capture_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::FILE *f = std::fopen(path.string().c_str(), "wb+");
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    write(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return text;
}
