// MMC2 (board 9) and MMC4 (board 10): two 4 KB CHR registers per pattern
// half and a latch per half that the picture unit's fetches of marker tiles
// flip.
#pragma once
#include <cstdint>

// Register write of boards 9 and 10 ($8000-$FFFF).
void mmc2_write(uint16_t addr, uint8_t value);
// Maps each pattern half to the CHR register its latch selects.
void mmc2_chr_apply();
// Power-on layout of boards 9 and 10.
void mmc2_reset();
// End of a pattern fetch (the read strobe falls): the first address the
// fetch read may flip a latch.
void mmc2_fetch_end();
