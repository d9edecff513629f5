// The two checksums the units share: CRC-32 (the reflected polynomial
// $EDB88320, start and end complemented) for ROM and program identities and
// hook-site guards, and FNV-1a 32 for the PRG hash and the save-state
// layout signature.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::array<uint32_t, 256> HW_CRC32_TABLE = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}();

// CRC-32 of size bytes, continuing from crc (0 to start).
inline uint32_t hw_crc32(uint32_t crc, const uint8_t *data, size_t size) {
    crc = ~crc;
    for (size_t i = 0; i < size; i++) crc = HW_CRC32_TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

constexpr uint32_t HW_FNV1A_BASIS = 0x811C9DC5u;

// FNV-1a 32 of size bytes, continuing from h (HW_FNV1A_BASIS to start).
constexpr uint32_t hw_fnv1a(uint32_t h, const uint8_t *data, size_t size) {
    for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 0x01000193u;
    return h;
}
