// The disk system cannot be loaded yet.
#include "runtime/cart/disk/fds.h"

bool cyc_is_fds() { return false; }
void fds_audio_frame_end() {}
void fds_hle_frame_end() {}
uint64_t fds_media_hash(uint64_t h) { return h; }
