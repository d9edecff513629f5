// Compiled program code: the lookup tables of the translated PRG banks, the
// descriptor values of the translated program and the two lookups through
// which the dispatcher enters compiled code.
#pragma once
#include <cstdint>

// A window function: starts at cpu.pc and leaves the next address there.
typedef void (*cyc_native_chunk_fn)();

struct cyc_native_view {
    const uint8_t *bits;                // entry bitmap, 512 bytes; null: not translated
    const cyc_native_chunk_fn *chunks;  // four window functions
};

struct cyc_native_ram_segment {
    uint16_t addr;
    uint16_t len;
};

struct cyc_native_ram_view {
    cyc_native_chunk_fn run;
    const uint16_t *entries;
    const cyc_native_ram_segment *segments;
    const uint8_t *bytes;
    uint16_t entry_count;
    uint16_t segment_count;
    uint32_t hash;
    uint32_t image;
};

struct cyc_native_hook_site {
    const char *name;
    uint16_t addr;
    uint8_t guard_len;
    uint32_t guard_crc;
};

extern const uint32_t cyc_native_cart_hash;
extern const char *const cyc_native_program_name;
extern const char *const cyc_native_display_name;
extern const uint8_t cyc_native_console;
extern const uint64_t cyc_native_prg_hash;
extern const uint32_t cyc_native_fds_bios_crc32;
extern const char *const cyc_native_fds_bios_path;
extern const char *const cyc_native_fds_image_path;
extern const uint8_t cyc_native_fds_hle;
// Possibly empty tables: an empty one holds one zeroed element; go by the count.
extern const cyc_native_ram_view *const cyc_native_ram_views[];
extern const uint32_t cyc_native_ram_view_count;
extern const cyc_native_hook_site cyc_native_hook_sites[];
extern const uint32_t cyc_native_hook_site_count;

// Some PRG bank has translated code (set from the tables at start-up);
// while false every lookup misses and the dispatcher skips it.
extern bool cyc_native_translated;
bool cyc_native_has(uint16_t pc);
void cyc_native_run();
