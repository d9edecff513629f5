// No ROM-read override can be set yet.
#include "runtime/services/mod.h"

cyc_mod_rom_read_override *cyc_mod_rom_read_overrides = nullptr;

unsigned cyc_mod_rom_read_override_count() { return 0; }
