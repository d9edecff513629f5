// Builders for iNES images and a byte snapshot of the cartridge record.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "runtime/cart/cart.h"

constexpr size_t K = 1024;

// An iNES image: header bytes 4-15 given as (index, value) pairs, followed by
// `payload` bytes (trainer, PRG, CHR, extra). Payload byte i is a pattern
// that differs between neighbouring bytes and never repeats per 4 KB page.
inline std::vector<uint8_t> make_ines(std::initializer_list<std::pair<int, uint8_t>> bytes, size_t payload) {
    std::vector<uint8_t> v(16 + payload);
    v[0] = 'N';
    v[1] = 'E';
    v[2] = 'S';
    v[3] = 0x1A;
    for (const auto& b : bytes) v[size_t(b.first)] = b.second;
    for (size_t i = 0; i < payload; i++) v[16 + i] = uint8_t((i * 7 + (i >> 12) * 3 + 1) & 0xFF);
    return v;
}

// The payload byte at payload offset i, as make_ines wrote it.
inline uint8_t payload_byte(size_t i) { return uint8_t((i * 7 + (i >> 12) * 3 + 1) & 0xFF); }

// The record as bytes, the two buffer pointers included (a refused load
// must not even swap buffers).
inline std::vector<uint8_t> cart_bytes() {
    std::vector<uint8_t> v(sizeof(hw_cart_state));
    std::memcpy(v.data(), &hw_cart, sizeof(hw_cart_state));
    return v;
}

inline uint32_t test_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Frees what a real load allocated and leaves no cartridge: the record all
// zero, so a later synthetic cartridge does not lose the buffers.
inline void test_cart_unload() {
    std::free(hw_cart.prg_data);
    std::free(hw_cart.chr_data);
    std::memset(&hw_cart, 0, sizeof hw_cart);
    hw_cart_prg_alloc = hw_cart_chr_alloc = 0;
}
