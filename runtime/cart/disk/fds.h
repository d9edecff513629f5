// The Famicom Disk System: queries and per-frame steps used by the core.
#pragma once
#include <cstdint>

// The loaded cartridge is the disk system.
bool cyc_is_fds();
void fds_audio_frame_end();
void fds_hle_frame_end();
// Folds the inserted disk media into a memory hash.
uint64_t fds_media_hash(uint64_t h);
