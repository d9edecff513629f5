// The identity of the one dump the program accepts: the CRC-32 of the file's
// bytes after its 16-byte header, and the eight bytes at file offset $3DC16
// read as a little-endian number. A build translated from the player's ROM
// takes both from that file; a build without one holds zeros.
#pragma once
#include <cstdint>

extern const uint32_t oxlo_rom_crc32;
extern const uint64_t oxlo_rom_id;
