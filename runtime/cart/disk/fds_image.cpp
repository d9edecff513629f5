// Disk images: recognising their format and laying each side out as the
// drive meets it under the head (lead-in gap, a mark before every block, the
// block, its CRC, a gap after it). Images are untrusted: every byte goes
// through one checked read with 64-bit indices.
#include <cstring>

#include "runtime/cart/disk/fds_internal.h"

namespace {

constexpr uint32_t LEAD_IN = 3537;
constexpr uint32_t BLOCK_GAP = 122;
constexpr uint64_t SIDE_BYTES = 65500;
constexpr uint64_t RAW_SIDE_BYTES = 65536;
const uint8_t DISK_INFO_PREFIX[15] = {0x01, '*', 'N', 'I', 'N', 'T', 'E', 'N', 'D', 'O', '-', 'H', 'V', 'C', '*'};

// The one read of image bytes: 0 outside the image.
uint8_t image_byte(const uint8_t* data, uint64_t size, uint64_t index) {
    return index < size ? data[index] : 0;
}

uint16_t crc_step(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    for (int i = 0; i < 8; i++) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    return crc;
}

// Output that counts every byte and stores only those below the capacity.
struct stream_out {
    uint8_t* out;
    uint32_t capacity;
    uint64_t length = 0;
    void put(uint8_t b) {
        if (out && length < capacity) out[length] = b;
        length++;
    }
};

struct side_reader {
    const fds_image_layout& im;
    uint64_t side;
    bool strict;
    // Whether the side's byte d lies inside the image.
    bool inside(uint64_t d) const { return im.offset + side * im.side_size + d < im.size; }
    uint8_t at(uint64_t d) const {
        if (strict && d >= im.side_size) return 0;
        return image_byte(im.data, im.size, im.offset + side * im.side_size + d);
    }
};

}  // namespace

uint16_t fds_block_crc(const uint8_t* block, size_t length) {
    uint16_t crc = crc_step(0, 0x80);
    for (size_t i = 0; i < length; i++) crc = crc_step(crc, block[i]);
    return crc;
}

bool fds_image_detect(const uint8_t* data, size_t size, bool force_raw, fds_image_layout* out) {
    if (!data || !out) return false;
    fds_image_layout im{data, uint64_t(size), 0, SIDE_BYTES, 0, FDS_HEADERLESS};
    const auto byte = [&](uint64_t i) { return image_byte(data, size, i); };
    const bool prefixed = size >= sizeof DISK_INFO_PREFIX && std::memcmp(data, DISK_INFO_PREFIX, sizeof DISK_INFO_PREFIX) == 0;
    if (force_raw) {
        if (size == 0) return false;
        im.format = FDS_RAW;
        im.side_size = RAW_SIDE_BYTES;
    } else if (size >= 16 && byte(0) == 'F' && byte(1) == 'D' && byte(2) == 'S' && byte(3) == 0x1A) {
        im.format = FDS_HEADED;
        im.offset = 16;
        im.sides = byte(4);
    } else if (prefixed) {
        bool raw = false;
        if (size >= 59 && byte(58) == 2) {
            const uint16_t stored = uint16_t(byte(56) | byte(57) << 8);
            raw = stored == fds_block_crc(data, 56);
        }
        im.format = raw ? FDS_RAW_CRC : FDS_HEADERLESS;
        im.side_size = raw ? RAW_SIDE_BYTES : SIDE_BYTES;
    } else {
        return false;
    }
    if (im.format != FDS_HEADED) im.sides = uint32_t(im.size / im.side_size);
    if (im.sides == 0) return false;
    *out = im;
    return true;
}

uint32_t nes_fds_side_stream(const fds_image_layout& image, uint32_t side, bool strict, bool fixed_crc,
                             uint8_t* out, uint32_t capacity) {
    if (side >= image.sides) return 0;
    const bool stored_crc = image.format == FDS_RAW_CRC || image.format == FDS_RAW;
    const side_reader r{image, side, strict};
    const uint64_t S = image.side_size;
    stream_out o{out, capacity};
    for (uint32_t i = 0; i < LEAD_IN; i++) o.put(0);

    uint64_t d = 0;
    bool valid = true;
    while (d < S) {
        const uint8_t type = r.at(d);
        if (!r.inside(d) || type < 1 || type > 4) {
            valid = false;
            break;
        }
        uint64_t L = 0;
        switch (type) {
        case 1: L = 56; break;
        case 2: L = 2; break;
        case 3: L = 16; break;
        default: {
            // The file size sits in bytes 13-14 of the file header just before.
            const uint64_t back = stored_crc ? 5 : 3;
            const uint16_t file_size = d >= back ? uint16_t(r.at(d - back) | r.at(d - back + 1) << 8) : 0;
            L = 1 + uint64_t(file_size);
            break;
        }
        }
        if (stored_crc) L += 2;
        if (strict ? d + L >= S : !r.inside(d + L - 1)) break;
        o.put(0x80);
        uint16_t crc = crc_step(0, 0x80);
        for (uint64_t i = 0; i < L; i++) {
            const uint8_t b = r.at(d + i);
            crc = crc_step(crc, b);
            o.put(b);
        }
        if (!stored_crc) {
            o.put(fixed_crc ? 0x4D : uint8_t(crc));
            o.put(fixed_crc ? 0x62 : uint8_t(crc >> 8));
        }
        for (uint32_t i = 0; i < BLOCK_GAP; i++) o.put(0);
        d += L;
    }
    if (strict && !valid) {
        o.put(0x80);
        for (; d < S; d++) o.put(r.at(d));
    }
    while (o.length < S) o.put(0);
    return uint32_t(o.length);
}
