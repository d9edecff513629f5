// Host accessors for cartridge and picture memories, the battery-memory
// image, the PRG hash and the hardware name.
#pragma once
#include <cstddef>
#include <cstdint>

uint8_t* cyc_cart_ram(size_t* size);
uint8_t* cyc_ppu_ciram(size_t* size);
uint8_t* cyc_ppu_palette();
uint8_t* cyc_ppu_oam();
uint8_t* cyc_chr_ram(size_t* size);
size_t cyc_nvram_size(unsigned image);
bool cyc_nvram_export(unsigned image, uint8_t* dst, size_t size);
bool cyc_nvram_import(unsigned image, const uint8_t* src, size_t size);
uint32_t cyc_prg_hash();
const char* cyc_hw_name();
