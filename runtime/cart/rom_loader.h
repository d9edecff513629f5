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

// What the 16 header bytes alone decide, before the rest of an image is read.
enum : int {
    CYC_INES_OK = 0,
    CYC_INES_NOT_INES,       // no "NES" $1A signature
    CYC_INES_ROM_SIZE,       // an NES 2.0 exponent size above 64 MiB
    CYC_INES_PRG_TOO_SMALL,  // PRG ROM below 4 KiB
    CYC_INES_CONSOLE_TYPE,   // byte 7 bits 0-1: VS System, PlayChoice, extended types
    CYC_INES_TIMING,         // NES 2.0 timing 3
};

struct cyc_ines_header_facts {
    uint64_t image_size;  // header, trainer, PRG ROM and CHR ROM: the bytes the loader reads
    uint64_t prg_rom;
    uint64_t chr_rom;
    uint32_t board;       // as the header states it, before known-dump corrections
    uint8_t submapper;
    uint8_t nes2;
};

// The largest image a header can declare: header, trainer and 64 MiB each of
// PRG and CHR ROM (NES 2.0 exponent form).
constexpr uint64_t CYC_INES_MAX_IMAGE = 16 + 512 + 2 * 0x4000000ull;

// Reads the 16 bytes at header; returns CYC_INES_OK or the refusal they
// decide. facts (when not null) is filled as far as the header was decoded.
int cyc_ines_check_header(const uint8_t* header, cyc_ines_header_facts* facts);

// Loads an iNES / NES 2.0 image and powers the cartridge on. False, with the
// loaded cartridge untouched, on every refusal and failed allocation, and
// from a hook the CPU calls inside an instruction (with a line on standard
// error), as cyc_load_fds.
bool cyc_load_ines(const uint8_t* data, size_t size);
// Builds the disk-system cartridge from an 8 KB BIOS and a disk image.
bool cyc_load_fds(const uint8_t* bios, size_t bios_size, const uint8_t* disk, size_t disk_size,
                  const cyc_fds_options* options);
