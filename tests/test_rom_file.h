// Reads a public test image from the shared test-ROM folder (CYC_TESTROMS);
// empty when the file is missing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_file.h"

inline std::vector<uint8_t> cyc_test_rom_file(const std::string &rel) {
    return cyc_test_read_file(std::string(CYC_TESTROMS) + "/" + rel);
}
