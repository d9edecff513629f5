// Reads a public test image from the shared test-ROM folder (CYC_TESTROMS);
// empty when the file is missing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<uint8_t> cyc_test_rom_file(const std::string &rel) {
    const std::string path = std::string(CYC_TESTROMS) + "/" + rel;
    std::vector<uint8_t> data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return data;
    for (int c; (c = fgetc(f)) != EOF;) data.push_back((uint8_t)c);
    fclose(f);
    return data;
}
