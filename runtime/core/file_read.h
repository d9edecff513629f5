// Reading a whole outside file whose format has a largest possible size.
// The one rule for every reader: a regular file larger than the bound is
// refused from its size alone, before a byte is read; any other stream (a
// pipe, a device such as /dev/zero) is read until one byte past the bound
// and refused there, so an endless input never holds more than the bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

enum : int {
    CYC_READ_OK = 0,
    CYC_READ_CANNOT_OPEN,  // the path does not open for reading (errno tells why)
    CYC_READ_FAILED,       // a read failed part way
    CYC_READ_TOO_LARGE,    // larger than the bound: nothing is kept
    CYC_READ_NO_MEMORY,
};

// Reads the rest of an open stream, at most bound bytes (bound below
// UINT64_MAX), into out (emptied on every failure). The stream stays open.
int cyc_read_bounded(std::FILE *f, uint64_t bound, std::vector<uint8_t> *out);

// Opens path in binary mode and reads it whole, at most bound bytes.
int cyc_read_file_bounded(const char *path, uint64_t bound, std::vector<uint8_t> *out);

// A short phrase for a result: "larger than 123 bytes, the most a capture log
// holds" names the bound and what it bounds (what: "a capture log").
// Returns buf.
const char *cyc_read_result_text(int result, uint64_t bound, const char *what, char *buf, size_t cap);
