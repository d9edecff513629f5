// The Famicom Disk System: disk images and their side bitstreams, the RAM
// adapter's drive, the disk-swap assistant and the wavetable sound, with the
// queries and per-frame steps the core calls and the media and disk-swap
// records for save states and snapshots.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Options given with a disk image, copied at load.
struct cyc_fds_options {
    uint32_t profile;        // drive and sound profile 0-2 (above 2 counts as 0)
    uint32_t fixed_crc;      // 1: blocks end in $4D $62 instead of their CRC
    uint32_t write_offset;   // 1: writes land two bytes behind the head
    uint8_t report_bad_crc;  // $4030 reports a bad CRC for every profile
    uint8_t write_protect;
    uint8_t force_raw;       // read the image as raw sides of 65,536 bytes
    uint8_t reserved;
    int32_t initial_side;    // side inserted at load; outside 0..count-1 none
};
static_assert(sizeof(cyc_fds_options) == 20, "cyc_fds_options layout");

// The longest side bitstream the media holds, from what passes under the
// head in one pass of a real side. A side holds 65,500 bytes of blocks
// (65,536 with stored CRCs); its bitstream adds the 3,537-byte lead-in and,
// for each block, the mark, two CRC bytes and the 122-byte gap: 125 bytes.
// A real side lists at most 255 files (its file-count block holds one byte),
// each a header and a data block, besides its disk-info and file-count
// blocks: 512 blocks, 64,000 bytes of framing. The longest real side thus
// passes as 65,536 + 3,537 + 64,000 = 133,073 bytes (1,064,584 bits), which
// at the drive's one byte per 150 CPU cycles take 19,960,950 cycles, some 11
// seconds. The limit, 2^18 = 262,144 bytes (39,321,600 cycles, 22 seconds),
// is nearly twice that: room for files hidden past the count. A side made
// of nothing but 2-byte blocks would pass as 63 times its bytes, some 4.2
// million; with the limit, a side's stream and first form together take at
// most 8 times the side's 65,500 image bytes.
constexpr uint32_t CYC_FDS_SIDE_STREAM_MAX = 1u << 18;

void cyc_fds_default_options(cyc_fds_options* options);
// False, with the old media kept, for an image no format takes, one without
// a side, a side longer than CYC_FDS_SIDE_STREAM_MAX, no memory, or a call
// from a hook the CPU calls inside an instruction.
bool cyc_fds_load_media(const uint8_t* image, size_t size, const cyc_fds_options* options);
// Why the last cyc_fds_load_media refused its image; empty after one that
// loaded.
const char* cyc_fds_load_refusal();

// The loaded cartridge is the disk system.
bool cyc_is_fds();
uint32_t cyc_fds_side_count();
int cyc_fds_side();
// A side's current stream and its stream as first built; null for a side
// at or beyond the count (the length is then not written).
const uint8_t* cyc_fds_side_stream(uint32_t side, uint32_t* length);
const uint8_t* cyc_fds_side_base(uint32_t side, uint32_t* length);
uint32_t cyc_fds_disk_writes();
uint64_t cyc_fds_disk_generation();
bool cyc_fds_motor_on();
bool cyc_fds_writing();
// Refused for a length of 0 or above CYC_FDS_SIDE_STREAM_MAX, a side at or
// beyond the count, or the inserted side while the motor is on.
bool cyc_fds_set_side_stream(uint32_t side, const uint8_t* bytes, uint32_t length);
// The host's eject and insert (they tell the disk-swap assistant).
bool cyc_fds_eject();
bool cyc_fds_insert(uint32_t side);

// Folds the inserted disk media into a memory hash.
uint64_t fds_media_hash(uint64_t h);
// The media record alone (not the side contents), for snapshots; restoring
// keeps the live sides.
size_t fds_media_snapshot_size();
void fds_media_snapshot(void* dst);
void fds_media_restore(const void* src);
// The media as a save-state section: the serialized size (bytes written only
// when dst holds them all), and the check against the loaded media, taken
// over with apply. An apply that fails leaves the media as it was.
size_t fds_media_serialize(uint8_t* dst, size_t capacity);
bool fds_media_deserialize(const uint8_t* src, size_t size, bool apply);

// The drive's and the sound's parts of a saved cartridge record: true when
// every field holds a value the unit can leave there.
struct fds_drive_state;
struct fds_sound_state;
bool fds_drive_record_valid(const fds_drive_state& rec);
bool fds_sound_record_valid(const fds_sound_state& rec);

// Drive: the board's power-on, CPU side, IRQ line and per-cycle clock.
void fds_reset();
void fds_power_on();
void fds_cpu_write(uint16_t addr, uint8_t value);
bool fds_cpu_read(uint16_t addr, uint8_t& value);
bool fds_irq();
void fds_cpu_clock();
uint64_t fds_state_hash(uint64_t h);
void fds_state_dump(FILE* out);

// Disk-swap assistant.
struct cyc_fds_hle_config {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint16_t id_check;    // address of the game's disk-ID check routine (0: off)
    uint16_t id_pointer;  // zero-page address of the pointer to the wanted disk ID
};
struct cyc_fds_hle_report {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint8_t id_check_set;
    uint8_t loading;
    int32_t pending_side;
    uint32_t swaps;
    uint32_t put_backs;
    uint32_t spans;
    uint32_t id_requests;
};
void cyc_fds_hle_configure(const cyc_fds_hle_config* config);
bool cyc_fds_hle_loading();
void cyc_fds_hle_status(cyc_fds_hle_report* report);
// The assistant's record and its size (its first 6 bytes are its
// configuration, which a save-state load keeps).
void* fds_hle_state_ptr(size_t* size);
// Takes a saved record (a save-state load) but keeps the configuration; with
// the assistant off, a swap the record has due settles as switching it off
// does.
void fds_hle_state_put(const void* rec, size_t size);
void fds_hle_frame_end();
// Every CPU read of $8000-$FFFF while the disk system is loaded.
void fds_hle_snoop(uint16_t addr);

// Wavetable sound.
void fds_audio_frame_end();
double fds_audio_level();
size_t cyc_fds_audio_state(uint8_t* out);
void fds_audio_state_dump(FILE* out);
