// Any bytes as a disk image or as a saved disk-media section. An image is
// taken, or refused when a side would be too long, without reading outside
// it, and a taken one saves and loads back to the same bytes; a section is
// checked against the base disk, a refused one leaves the media as it was,
// and one the check accepts is applied.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/cart/disk/fds_internal.h"
#include "tests/fuzz/fuzz_disk.h"

static std::vector<uint8_t> serialized() {
    std::vector<uint8_t> out(fds_media_serialize(nullptr, 0));
    if (fds_media_serialize(out.data(), out.size()) != out.size()) __builtin_trap();
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t knob = data[0];
    const uint8_t *rest = data + 1;
    const size_t n = size - 1;
    if ((knob & 1) == FUZZ_DISK_IMAGE) {
        // Images announcing many sides build megabytes each: a few suffice.
        fds_image_layout im;
        const cyc_fds_options o = fuzz_disk_options(knob);
        if (!fds_image_detect(rest, n, o.force_raw != 0, &im) || im.sides > 4) return 0;
        // Refused exactly when a side would pass the longest stream a side holds.
        bool too_long = false;
        for (uint32_t s = 0; s < im.sides; s++) {
            const uint32_t len = nes_fds_side_stream(im, s, o.profile != 0, o.fixed_crc == 1, nullptr, 0);
            too_long |= len > CYC_FDS_SIDE_STREAM_MAX;
        }
        if (cyc_fds_load_media(rest, n, &o) == too_long) __builtin_trap();
        if (too_long) return 0;
        const std::vector<uint8_t> saved = serialized();
        if (!fds_media_deserialize(saved.data(), saved.size(), true)) __builtin_trap();
        std::vector<uint8_t> again = serialized();
        for (size_t i = 48; i < 56; i++) again[i] = saved[i];  // the generation counts the apply
        if (again != saved) __builtin_trap();
        return 0;
    }
    if (!fuzz_disk_load_base(knob)) __builtin_trap();
    const std::vector<uint8_t> before = serialized();
    const bool check = fds_media_deserialize(rest, n, false);
    const bool applied = fds_media_deserialize(rest, n, true);
    if (check != applied) __builtin_trap();
    if (!applied && serialized() != before) __builtin_trap();
    if (applied && serialized().size() != n) __builtin_trap();
    return 0;
}
