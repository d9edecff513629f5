// What the disk system's units share among themselves: the media record, the
// image layout the side builder reads, and the calls between the drive, the
// disk-swap assistant and the sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/cart/disk/fds.h"

struct fds_side {
    uint8_t* stream;
    uint8_t* base;   // the stream as first built; identifies the disk
    uint32_t stream_len;
    uint32_t base_len;
};

struct fds_media_state {
    cyc_fds_options options;
    uint8_t pad0[4];
    fds_side* sides;
    uint32_t side_count;
    int32_t side;           // inserted side, -1 none
    uint8_t has_crc;        // raw sides with stored CRCs
    uint8_t pad1[7];
    uint64_t write_hash;
    uint32_t disk_writes;
    uint8_t pad2[4];
    uint64_t generation;
    uint8_t writing;        // a write run is open
    uint8_t pad3[3];
    uint32_t run_side, run_start, run_bytes, run_changed;
    uint32_t block_state;   // 0 idle, 1 mark written, 2 type written
    uint32_t block_start, block_crc_bytes, block_type;
    uint8_t pad4[4];
};
static_assert(sizeof(fds_media_state) == 112, "fds_media_state layout");

extern fds_media_state fds_media;

// Image formats.
enum fds_format : uint32_t { FDS_HEADED, FDS_RAW_CRC, FDS_HEADERLESS, FDS_RAW };

struct fds_image_layout {
    const uint8_t* data;
    uint64_t size;
    uint64_t offset;      // data offset
    uint64_t side_size;
    uint32_t sides;
    fds_format format;
};

// The image's layout; false for an image no format takes or one with no side.
bool fds_image_detect(const uint8_t* data, size_t size, bool force_raw, fds_image_layout* out);
// Builds one side's bitstream; writes only below capacity and always returns
// the full length (a null buffer with capacity 0 measures).
uint32_t nes_fds_side_stream(const fds_image_layout& image, uint32_t side, bool strict, bool fixed_crc,
                             uint8_t* out, uint32_t capacity);
// CRC-16/KERMIT over the mark $80 and the block's bytes.
uint16_t fds_block_crc(const uint8_t* block, size_t length);

// Media steps the drive and the assistant use.
void fds_media_close_run();
void fds_media_clear_run();
// Ring event "fds.side" with the inserted side (255 none); source 0 the host,
// 1 the power-on, 2 the assistant.
void fds_media_push_side(unsigned source);
uint32_t fds_drive_profile();
bool fds_drive_eject(unsigned source);
bool fds_drive_insert(uint32_t side, unsigned source);

// Assistant notes from the drive and the host.
void fds_hle_power_on();
void fds_hle_status_read();
void fds_hle_data();
void fds_hle_transfer();
void fds_hle_rewind();
void fds_hle_ready();
void fds_hle_host_disk_change();
uint64_t fds_hle_state_hash(uint64_t h);

// Sound, behind the drive's gate.
void fds_audio_set_profile(uint32_t profile);
void fds_audio_power_on();
void fds_audio_clock();
void fds_audio_write(uint16_t addr, uint8_t value);
bool fds_audio_read(uint16_t addr, uint8_t& value);
