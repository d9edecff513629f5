// iNES 1.0 and NES 2.0 loading, with the known-dump header corrections.
#pragma once
#include <cstddef>
#include <cstdint>

struct cyc_fds_options;

// One known-dump correction row.
struct nes_known_dump {
    uint32_t crc32;        // over PRG ROM then CHR ROM (header and trainer excluded)
    uint16_t board;
    uint16_t alt_board;    // board number a wrong header may carry instead
    uint8_t submapper;
    uint8_t mirroring;     // 0 keep the header's, 1 horizontal, 2 vertical
    uint8_t ram_override;  // 1: the two RAM sizes below replace the header's
    uint16_t prg_ram;
    uint16_t prg_nvram;
    uint8_t four_screen;
};

// The table the loader consults; searched from the first row. Tests may point
// these at rows of their own.
extern const nes_known_dump* nes_known_dumps;
extern size_t nes_known_dumps_count;

// Loads an iNES / NES 2.0 image and powers the cartridge on. False, with the
// loaded cartridge untouched, on every refusal and failed allocation.
bool cyc_load_ines(const uint8_t* data, size_t size);
// Builds the disk-system cartridge from an 8 KB BIOS and a disk image.
bool cyc_load_fds(const uint8_t* bios, size_t bios_size, const uint8_t* disk, size_t disk_size,
                  const cyc_fds_options* options);
