// Synthetic disk images for the disk-system tests: one or more sides of
// known blocks in the three image formats, the block CRC computed bit by bit
// here (independently of the runtime), and booting the stand-in BIOS with
// one of its test programs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/services/ring.h"
#include "tests/test_file.h"
#include "tests/test_machine.h"

namespace disk_test {

constexpr size_t SIDE = 65500;
constexpr size_t RAW_SIDE = 65536;
constexpr size_t LEAD_IN = 3537;
constexpr size_t GAP = 122;

inline uint16_t kermit(const std::vector<uint8_t>& block) {
    uint16_t crc = 0;
    std::vector<uint8_t> all{0x80};
    all.insert(all.end(), block.begin(), block.end());
    for (uint8_t b : all) {
        for (int i = 0; i < 8; i++) {
            const bool bit = ((crc ^ (b >> i)) & 1) != 0;
            crc = uint16_t(crc >> 1);
            if (bit) crc ^= 0x8408;
        }
    }
    return crc;
}

// A side as its blocks: disk info, file count, then header and data per file.
inline std::vector<std::vector<uint8_t>> side_blocks(uint8_t side_number, uint8_t game = 'A',
                                                     uint16_t file_size = 40) {
    std::vector<uint8_t> info(56, 0);
    const char* magic = "*NINTENDO-HVC*";
    info[0] = 1;
    std::memcpy(&info[1], magic, 14);
    info[15] = 0x01;  // maker
    info[16] = 'T';
    info[17] = 'S';
    info[18] = 'T';
    info[19] = game;
    info[20] = ' ';           // game type
    info[21] = 0;             // revision
    info[22] = side_number;
    info[23] = 0;             // disk number
    info[24] = 0;
    for (size_t i = 25; i < 56; i++) info[i] = uint8_t(i * 7);
    std::vector<std::vector<uint8_t>> blocks{info, {2, 2}};
    for (uint8_t file = 0; file < 2; file++) {
        const uint16_t size = uint16_t(file_size + file * 9);
        std::vector<uint8_t> header{3, file, file, 'F', 'I', 'L', 'E', uint8_t('0' + file), ' ', ' ', ' ', 0x00, 0x60,
                                    uint8_t(size), uint8_t(size >> 8), 0};
        std::vector<uint8_t> data{4};
        for (uint16_t i = 0; i < size; i++) data.push_back(uint8_t(i * 13 + file + side_number));
        blocks.push_back(header);
        blocks.push_back(data);
    }
    return blocks;
}

// The side's bytes in an image: without stored CRCs (65,500 bytes) or with
// them (65,536 bytes).
inline std::vector<uint8_t> side_bytes(const std::vector<std::vector<uint8_t>>& blocks, bool with_crc) {
    std::vector<uint8_t> out;
    for (const auto& b : blocks) {
        out.insert(out.end(), b.begin(), b.end());
        if (with_crc) {
            const uint16_t c = kermit(b);
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
        }
    }
    out.resize(with_crc ? RAW_SIDE : SIDE, 0);
    return out;
}

enum class format { headed, headerless, raw_crc };

inline std::vector<uint8_t> image(format f, const std::vector<std::vector<std::vector<uint8_t>>>& sides) {
    std::vector<uint8_t> out;
    if (f == format::headed) {
        out = {'F', 'D', 'S', 0x1A, uint8_t(sides.size())};
        out.resize(16, 0);
    }
    for (const auto& s : sides) {
        const std::vector<uint8_t> b = side_bytes(s, f == format::raw_crc);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The stream the drive should meet for a well-formed side.
inline std::vector<uint8_t> expected_stream(const std::vector<std::vector<uint8_t>>& blocks, bool strict,
                                            bool fixed_crc, bool stored_crc) {
    std::vector<uint8_t> out(LEAD_IN, 0);
    size_t d = 0;
    for (const auto& b : blocks) {
        out.push_back(0x80);
        out.insert(out.end(), b.begin(), b.end());
        const uint16_t c = kermit(b);
        if (stored_crc || !fixed_crc) {
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
        } else {
            out.push_back(0x4D);
            out.push_back(0x62);
        }
        out.insert(out.end(), GAP, 0);
        d += b.size() + (stored_crc ? 2 : 0);
    }
    const size_t side = stored_crc ? RAW_SIDE : SIDE;
    if (strict) {
        out.push_back(0x80);
        out.insert(out.end(), side - d, 0);
    }
    if (out.size() < side) out.resize(side, 0);
    return out;
}

// The stand-in BIOS assembled at build time.
inline const std::vector<uint8_t>& bios() {
    static const std::vector<uint8_t> b = cyc_test_read_file(CYC_FDS_BIOS);
    return b;
}

inline cyc_fds_options options(uint32_t profile = 0, int32_t initial_side = 0) {
    cyc_fds_options o;
    cyc_fds_default_options(&o);
    o.profile = profile;
    o.initial_side = initial_side;
    return o;
}

// Loads the disk system and powers the machine on (no frame run yet).
inline bool boot(const std::vector<uint8_t>& disk, const cyc_fds_options& o) {
    if (!cyc_load_fds(bios().data(), bios().size(), disk.data(), disk.size(), &o)) return false;
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    return true;
}

// The test programs of the stand-in BIOS (bios.s): the mode and its
// parameters at $D000, results from $D800 (disk RAM offsets here).
constexpr uint32_t PARAM = 0xD000 - 0x6000;
constexpr uint32_t RESULT = 0xD800 - 0x6000;

// Boots the disk and sets the program's mode and parameters.
inline bool start(const std::vector<uint8_t>& disk, const cyc_fds_options& o, uint8_t mode,
                  const std::vector<uint8_t>& params = {}) {
    if (!boot(disk, o)) return false;
    cyc_ring_reset();
    hw_cart.wram[PARAM] = mode;
    for (size_t i = 0; i < params.size(); i++) hw_cart.wram[PARAM + 1 + i] = params[i];
    return true;
}

// The block list that programs read: the count, then each length (low
// byte first).
inline std::vector<uint8_t> block_list(const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> params{uint8_t(blocks.size())};
    for (const auto& b : blocks) {
        params.push_back(uint8_t(b.size()));
        params.push_back(uint8_t(b.size() >> 8));
    }
    return params;
}

// A file header that test programs write.
inline const std::vector<uint8_t> WRITTEN{3, 9, 9, 'W', 'R', 'I', 'T', 'T', 'E', 'N', '!', 0x00, 0x70, 5, 0, 0};

// The sound playing its wave under both envelopes (volume up, modulation
// down from a gain of 40) and the modulation, through register writes.
inline void sound_on() {
    fds_cpu_write(0x4089, 0x80);  // the wave table writable
    for (int i = 0; i < 64; i++) fds_cpu_write(uint16_t(0x4040 + i), uint8_t(i ^ 0x2A));
    fds_cpu_write(0x4089, 0x00);
    fds_cpu_write(0x4087, 0x80);  // the modulation stopped, its table writable
    for (int i = 0; i < 32; i++) fds_cpu_write(0x4088, uint8_t(i));
    fds_cpu_write(0x4084, 0x80 | 40);
    fds_cpu_write(0x4084, 0x03);
    fds_cpu_write(0x4080, 0x42);
    fds_cpu_write(0x4085, 0x3F);
    fds_cpu_write(0x4082, 0x34);
    fds_cpu_write(0x4083, 0x02);
    fds_cpu_write(0x4086, 0x80);
    fds_cpu_write(0x4087, 0x01);
}

inline std::vector<uint8_t> side0() {
    uint32_t len = 0;
    const uint8_t* p = cyc_fds_side_stream(0, &len);
    return std::vector<uint8_t>(p, p + len);
}

}  // namespace disk_test
