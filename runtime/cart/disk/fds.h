// The Famicom Disk System: queries and per-frame steps used by the core.
#pragma once

// The loaded cartridge is the disk system.
bool cyc_is_fds();
void fds_audio_frame_end();
void fds_hle_frame_end();
