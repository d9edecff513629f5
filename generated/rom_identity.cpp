// Identity values of a build made without the player's ROM.
#include "generated/rom_identity.h"

const uint32_t oxlo_rom_crc32 = 0;
const uint64_t oxlo_rom_id = 0;
