// The Famicom Disk System: queries and per-frame steps used by the core,
// and the disk media and disk-swap records for save states and snapshots.
#pragma once
#include <cstddef>
#include <cstdint>

// The loaded cartridge is the disk system.
bool cyc_is_fds();
void fds_audio_frame_end();
void fds_hle_frame_end();
// Folds the inserted disk media into a memory hash.
uint64_t fds_media_hash(uint64_t h);

// The media record alone (not the side contents), for snapshots; restoring
// keeps the live sides.
size_t fds_media_snapshot_size();
void fds_media_snapshot(void *dst);
void fds_media_restore(const void *src);
// The media as a save-state section: the serialized size (bytes written only
// when dst holds them all), and the check against the loaded media, taken
// over with apply.
size_t fds_media_serialize(uint8_t *dst, size_t capacity);
bool fds_media_deserialize(const uint8_t *src, size_t size, bool apply);
// The disk-swap assistant's record and its size (its first 6 bytes are its
// configuration, which a save-state load keeps).
void *fds_hle_state_ptr(size_t *size);
