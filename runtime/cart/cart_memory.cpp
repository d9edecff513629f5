// Host accessors for the cartridge and picture memories, the battery-memory
// image, the PRG hash and the hardware name.
#include "runtime/cart/cart_memory.h"

#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/core/checksum.h"
#include "runtime/picture/ppu.h"

uint8_t* cyc_cart_ram(size_t* size) {
    const bool on = hw_cart.wram_enabled != 0;
    // wram_size may come from a restored state: never report past the array.
    const size_t n = hw_cart.wram_size < sizeof hw_cart.wram ? hw_cart.wram_size : sizeof hw_cart.wram;
    if (size) *size = on ? n : 0;
    return on ? hw_cart.wram : nullptr;
}

uint8_t* cyc_ppu_ciram(size_t* size) {
    if (size) *size = hw_cart.header.four_screen ? 4096 : 2048;
    return ppu.ciram;
}

uint8_t* cyc_ppu_palette() { return ppu.palette; }

uint8_t* cyc_ppu_oam() { return ppu.oam; }

uint8_t* cyc_chr_ram(size_t* size) {
    if (hw_cart.chr_ram_size == 0 || !hw_cart.chr_data ||
        uint64_t(hw_cart.chr_ram_offset) + hw_cart.chr_ram_size > hw_cart_chr_alloc) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = hw_cart.chr_ram_size;
    return hw_cart.chr_data + hw_cart.chr_ram_offset;
}

// One contiguous span of a battery-memory image.
struct nvram_part {
    uint8_t* data;
    size_t size;
};

// The parts of image `image` in export order; returns how many. The sizes
// come from the header, which a restored state may have changed: an image
// whose parts would reach outside their memories is treated as empty.
static int nvram_checked_parts(unsigned image, nvram_part parts[3]) {
    const hw_cart_header& h = hw_cart.header;
    int n = 0;
    switch (h.mapper) {
    case 16:
    case 159:
        if (image == 0) parts[n++] = {hw_cart.eeprom[0].eeprom_data, hw_cart.eeprom[0].eeprom_size};
        break;
    case 157:
        if (image == 0) parts[n++] = {hw_cart.eeprom[1].eeprom_data, hw_cart.eeprom[1].eeprom_size};
        if (image == 1) parts[n++] = {hw_cart.eeprom[0].eeprom_data, 256};
        break;
    default:
        if (image != 0) break;
        if (h.prg_nvram) {
            if (uint64_t(h.prg_ram) + h.prg_nvram > sizeof hw_cart.wram) return 0;
            parts[n++] = {hw_cart.wram + h.prg_ram, h.prg_nvram};
        }
        if (h.chr_nvram) {
            if (!hw_cart.chr_data || uint64_t(h.chr_ram) + h.chr_nvram > hw_cart_chr_alloc) return 0;
            parts[n++] = {hw_cart.chr_data + h.chr_ram, h.chr_nvram};
        }
        if (h.mapper == 19 && (h.battery || h.submapper == 1)) parts[n++] = {hw_cart.internal_ram, 128};
        if (h.mapper == 5 && (h.battery || h.prg_nvram)) parts[n++] = {hw_cart.internal_ram, 1024};
        break;
    }
    for (int i = 0; i < n; i++) {
        // An EEPROM holds at most 256 bytes.
        if (parts[i].size > 256 && parts[i].data != hw_cart.wram + h.prg_ram &&
            parts[i].data != hw_cart.internal_ram && parts[i].data != hw_cart.chr_data + h.chr_ram) {
            return 0;
        }
    }
    return n;
}

size_t cyc_nvram_size(unsigned image) {
    nvram_part parts[3];
    const int n = nvram_checked_parts(image, parts);
    size_t total = 0;
    for (int i = 0; i < n; i++) total += parts[i].size;
    return total;
}

bool cyc_nvram_export(unsigned image, uint8_t* dst, size_t size) {
    nvram_part parts[3];
    const int n = nvram_checked_parts(image, parts);
    size_t total = 0;
    for (int i = 0; i < n; i++) total += parts[i].size;
    if (size != total || (!dst && size != 0)) return false;
    for (int i = 0; i < n; i++) {
        std::memcpy(dst, parts[i].data, parts[i].size);
        dst += parts[i].size;
    }
    return true;
}

bool cyc_nvram_import(unsigned image, const uint8_t* src, size_t size) {
    nvram_part parts[3];
    const int n = nvram_checked_parts(image, parts);
    size_t total = 0;
    for (int i = 0; i < n; i++) total += parts[i].size;
    if (size != total || (!src && size != 0)) return false;
    for (int i = 0; i < n; i++) {
        std::memcpy(parts[i].data, src, parts[i].size);
        src += parts[i].size;
    }
    return true;
}

uint32_t cyc_prg_hash() {
    if (!hw_cart.prg_data) return HW_FNV1A_BASIS;
    const uint32_t n = hw_cart.prg_size < hw_cart_prg_alloc ? hw_cart.prg_size : hw_cart_prg_alloc;
    return hw_fnv1a(HW_FNV1A_BASIS, hw_cart.prg_data, n);
}

const char* cyc_hw_name() { return "velquoran"; }
