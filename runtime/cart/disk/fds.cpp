// The disk system cannot be loaded yet: it has no media and no disk-swap
// record, and refuses every serialized media.
#include "runtime/cart/disk/fds.h"

bool cyc_is_fds() { return false; }
void fds_audio_frame_end() {}
void fds_hle_frame_end() {}
uint64_t fds_media_hash(uint64_t h) { return h; }

size_t fds_media_snapshot_size() { return 0; }
void fds_media_snapshot(void *) {}
void fds_media_restore(const void *) {}
size_t fds_media_serialize(uint8_t *, size_t) { return 0; }
bool fds_media_deserialize(const uint8_t *, size_t, bool) { return false; }

void *fds_hle_state_ptr(size_t *size) {
    if (size) *size = 0;
    return nullptr;
}
