// Mod interface: memory, register and hook access, ROM-read overrides.
#pragma once
#include <cstdint>

// Every CPU read of addr returns value.
struct cyc_mod_rom_read_override {
    uint16_t addr;
    uint8_t value;
};

// Null while no override is set; the bus then does no search.
extern cyc_mod_rom_read_override *cyc_mod_rom_read_overrides;
unsigned cyc_mod_rom_read_override_count();
