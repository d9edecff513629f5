// Machine-wide state hashes and text dumps, for comparing two runs of the
// machine (compiled code against the interpreter, one build against
// another): the memories, and the registers of every unit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The memories: CPU RAM (2 KB), nametable RAM, sprite memory (256 bytes),
// palette memory (32 bytes, colour bits only), CHR RAM and work RAM when not
// null, and the 256x240 index frame.
uint64_t cyc_mem_hash(uint64_t seed, const uint8_t *ram, const uint8_t *nt, size_t nt_size, const uint8_t *oam,
                      const uint8_t *pal, const uint8_t *chr, size_t chr_size, const uint8_t *wram,
                      size_t wram_size, const uint16_t *frame);
void cyc_mem_dump(FILE *file, uint64_t seed, const uint8_t *ram, const uint8_t *nt, size_t nt_size,
                  const uint8_t *oam, const uint8_t *pal, const uint8_t *chr, size_t chr_size, const uint8_t *wram,
                  size_t wram_size, const uint16_t *frame);

// The live machine's memories, seeded with the CPU cycle count, plus the
// cartridge's EEPROMs and board RAM (hash) or board RAM (dump).
uint64_t cyc_mem_state_hash();
void cyc_mem_state_dump(FILE *file);

// The clock, bus, extra scanlines, light gun and region, then the
// cartridge, picture unit and audio unit.
uint64_t cyc_hw_state_hash();
void cyc_hw_state_dump(FILE *file);
