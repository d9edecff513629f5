// Picture unit: palette corruption after rendering is switched off, or the
// address leaves the palette range, in the middle of a drawn line.
#include "runtime/core/clock.h"
#include "runtime/picture/ppu_unit.h"

void ppu_palette_corrupt(uint8_t pixel) {
    (void)pixel;
    ppu.palc_disabled = 0;
    ppu.palc_v_left = 0;
    // Only alignment 2 corrupts; the combination table is not modelled yet,
    // so the armed corruption is dropped at every alignment.
}
