// Mod interface: memory, register and hook access without running the CPU,
// and the ROM-read overrides the bus applies. Isolated and committed calls
// into game routines are in snapshot.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/core/interp.h"

// The CPU registers as the mod interface hands them out and takes them.
struct cyc_mod_cpu_regs {
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t s;
    uint8_t p;    // 6502 layout: bit 5 set when written here, bits 4 and 5 ignored when read
    uint16_t pc;
};

// Every CPU read of addr returns value.
struct cyc_mod_rom_read_override {
    uint16_t addr;
    uint8_t value;
};

// Called after every RTS, except inside an isolated scope that has not
// allowed hooks.
typedef void (*cyc_mod_return_hook_fn)();

// Hooks.
void cyc_mod_set_return_hook(cyc_mod_return_hook_fn hook);
void cyc_mod_set_ram_read_hook(cyc_cpu_ram_read_policy_fn filter);

// Memory, without a bus cycle. peek gives 0 where nothing is readable.
uint8_t cyc_mod_peek(uint16_t addr);
bool cyc_mod_peek_ok(uint16_t addr, uint8_t *out);
bool cyc_mod_poke(uint16_t addr, uint8_t value);
// The PRG ROM for writing; from then on until the next cartridge load only
// the interpreter runs. Null inside an isolated scope, on the disk system
// or without PRG.
uint8_t *cyc_mod_prg_data_rw(size_t *size);
// PRG ROM then CHR ROM, replaced from one buffer of exactly their size.
bool cyc_mod_apply_cart_payload(const uint8_t *payload, size_t size);
// One CHR RAM byte through the current picture-side mapping.
bool cyc_mod_chr_poke(uint16_t addr, uint8_t value);

// Registers. set_regs leaves pc as it is.
void cyc_mod_regs(cyc_mod_cpu_regs *out);
void cyc_mod_set_regs(const cyc_mod_cpu_regs *in);

// ROM-read overrides: at most 64 addresses in $8000-$FFFF.
bool cyc_mod_set_rom_read_override(uint16_t addr, uint8_t value);
unsigned cyc_mod_rom_read_override_count();
void cyc_mod_clear_rom_read_overrides();
// Null while no override is set; the bus then does no search.
extern cyc_mod_rom_read_override *cyc_mod_rom_read_overrides;
