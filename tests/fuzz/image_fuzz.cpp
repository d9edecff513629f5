// Any bytes as an iNES image: the loader takes or refuses them without
// reading outside them, and a taken image powers on and runs a frame. The
// last byte also picks the timing, the CPU/picture phase and the buttons
// (the loader ignores bytes after the CHR ROM).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_cart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // What the header alone refuses, the loader refuses; what it takes fits
    // the size the header declares.
    cyc_ines_header_facts facts{};
    const int header = size >= 16 ? cyc_ines_check_header(data, &facts) : CYC_INES_NOT_INES;
    if (!cyc_load_ines(data, size)) return 0;
    if (header != CYC_INES_OK || facts.image_size > size) __builtin_trap();

    const uint8_t knob = data[size - 1];
    const unsigned pal = knob >> 7;
    fuzz_run(pal, uint8_t(pal ? knob % 5 : knob & 3), 1, uint8_t(knob << 3));
    return 0;
}
