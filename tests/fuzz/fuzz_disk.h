// The disk fuzz target's input: the first byte picks what the rest is (bit 0:
// a disk image, or an "FDSM" section checked against the base disk below)
// and the options (bits 1-2 profile, bit 3 fixed CRC, bit 4 forced raw).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/cart/disk/fds.h"

constexpr uint8_t FUZZ_DISK_IMAGE = 0;
constexpr uint8_t FUZZ_DISK_SECTION = 1;

inline cyc_fds_options fuzz_disk_options(uint8_t knob) {
    cyc_fds_options o;
    cyc_fds_default_options(&o);
    o.profile = (knob >> 1) & 3;
    o.fixed_crc = (knob >> 3) & 1;
    o.force_raw = (knob >> 4) & 1;
    return o;
}

// A small headed image of two sides: a disk-info block, a file count, one
// file header and its data; the rest of each side is missing and reads as 0.
inline std::vector<uint8_t> fuzz_disk_base() {
    std::vector<uint8_t> img = {'F', 'D', 'S', 0x1A, 2};
    img.resize(16, 0);
    for (int side = 0; side < 2; side++) {
        std::vector<uint8_t> s(56, 0);
        s[0] = 1;
        std::memcpy(&s[1], "*NINTENDO-HVC*", 14);
        s[22] = uint8_t(side);
        const uint8_t rest[] = {2, 1, 3, 0, 0, 'F', 'I', 'L', 'E', ' ', ' ', ' ', ' ', 0, 0x60, 4, 0, 0, 4, 1, 2, 3, 4};
        s.insert(s.end(), rest, rest + sizeof rest);
        if (side == 0) s.resize(65500, 0);
        img.insert(img.end(), s.begin(), s.end());
    }
    return img;
}

inline bool fuzz_disk_load_base(uint8_t knob) {
    const std::vector<uint8_t> base = fuzz_disk_base();
    const cyc_fds_options o = fuzz_disk_options(knob & ~0x10);
    return cyc_fds_load_media(base.data(), base.size(), &o);
}
