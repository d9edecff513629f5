// The image of one compiled services test program, given to the build as
// SERVICES_COMPILED_ROM_PATH: the state and snapshot tests are compiled
// once for all of them (the plain programs link no_compiled_rom.cpp).
extern const char *const services_compiled_rom;
const char *const services_compiled_rom = SERVICES_COMPILED_ROM_PATH;
