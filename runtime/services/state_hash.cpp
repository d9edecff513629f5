// Machine-wide state hashes and text dumps. Each unit hashes and dumps its
// own registers; this file folds them in a fixed order and covers the
// memories.
#include "runtime/services/state_hash.h"

#include <cinttypes>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_hash.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/trace.h"

// One entry per pixel of a 256 by 240 picture, so the hash and the dump each read 61440 entries
// from frame.
static constexpr size_t FRAME_ENTRIES = 256 * 240;

// Folds each memory's polynomial hash into one running value in a fixed order: RAM (2048 bytes),
// nametable memory, OAM and palette together, CHR RAM and WRAM only when present, and the frame
// last. The seed starts the chain, so identical memories with different seeds hash differently.
uint64_t cyc_mem_hash(uint64_t seed, const uint8_t *ram, const uint8_t *nt, size_t nt_size, const uint8_t *oam,
                      const uint8_t *pal, const uint8_t *chr, size_t chr_size, const uint8_t *wram,
                      size_t wram_size, const uint16_t *frame) {
    uint64_t h = cyc_trace_mix(seed, cyc_hash_poly(0, ram, 2048));
    h = cyc_trace_mix(h, cyc_hash_poly(0, nt, nt_size));
    // The palette's bits 6 and 7 are not stored: they read back as open bus.
    uint64_t q = cyc_hash_poly(0, oam, 256);
    // Continues from the OAM hash, so both tables become one value. The mask makes palette bytes
    // 0xC5 and 0x05 hash alike.
    for (int i = 0; i < 32; i++) q = q * 131 + (pal[i] & 0x3F);
    h = cyc_trace_mix(h, q);
    if (chr) h = cyc_trace_mix(h, cyc_hash_poly(0, chr, chr_size));
    if (wram) h = cyc_trace_mix(h, cyc_hash_poly(0, wram, wram_size));
    return cyc_trace_mix(h, cyc_hash_poly(0, frame, FRAME_ENTRIES));
}

// One section in lines of 32 bytes, each labelled with its first offset.
static void dump_section(FILE *file, const char *name, const uint8_t *bytes, size_t size, uint8_t mask = 0xFF) {
    // Each line is labelled with a four-digit hex offset. The last line is short when size is not
    // a multiple of 32: 40 bytes give one line of 32 and one of 8.
    for (size_t at = 0; at < size; at += 32) {
        std::fprintf(file, "%s %04X:", name, unsigned(at));
        for (size_t i = at; i < size && i < at + 32; i++) std::fprintf(file, " %02X", unsigned(bytes[i] & mask));
        std::fputc('\n', file);
    }
}

void cyc_mem_dump(FILE *file, uint64_t seed, const uint8_t *ram, const uint8_t *nt, size_t nt_size,
                  const uint8_t *oam, const uint8_t *pal, const uint8_t *chr, size_t chr_size, const uint8_t *wram,
                  size_t wram_size, const uint16_t *frame) {
    std::fprintf(file, "cycles %" PRIu64 "\n", seed);
    dump_section(file, "ram", ram, 2048);
    dump_section(file, "ciram", nt, nt_size);
    dump_section(file, "oam", oam, 256);
    // Uses the same mask as the hash, so dumps of two machines whose palettes differ only in
    // unstored bits are identical.
    dump_section(file, "palette", pal, 32, 0x3F);
    if (chr) dump_section(file, "chr_ram", chr, chr_size);
    if (wram) dump_section(file, "wram", wram, wram_size);
    // Prints 240 rows of 256 three-digit hex values, reading the entry at row * 256 + x.
    for (int row = 0; row < 240; row++) {
        std::fprintf(file, "frame %3d:", row);
        for (int x = 0; x < 256; x++) std::fprintf(file, " %03X", unsigned(frame[row * 256 + x]));
        std::fputc('\n', file);
    }
}

// The live machine's memories as cyc_mem_hash and cyc_mem_dump take them.
struct live_memories {
    const uint8_t *nt, *chr, *wram;
    size_t nt_size, chr_size, wram_size;
};

// Each getter reports its size through the pointer. cyc_mem_hash and cyc_mem_dump skip a null chr
// or wram.
static live_memories live() {
    live_memories m;
    m.nt = cyc_ppu_ciram(&m.nt_size);
    m.chr = cyc_chr_ram(&m.chr_size);
    m.wram = cyc_cart_ram(&m.wram_size);
    return m;
}

// The bytes of the board's internal RAM that the memory hash and dump cover.
static size_t board_ram_size() {
    // Only mappers 5 and 19 have board RAM covered. For any other mapper this returns 0, so the
    // board-RAM loops run zero times.
    switch (hw_cart.mapper) {
    case 5: return 1024;  // MMC5 ExRAM
    case 19: return 128;  // Namco 163 sound RAM
    default: return 0;
    }
}

uint64_t cyc_mem_state_hash() {
    const live_memories m = live();
    uint64_t h = cyc_mem_hash(hw.cycles, hw.ram, m.nt, m.nt_size, ppu.oam, ppu.palette, m.chr, m.chr_size, m.wram,
                              m.wram_size, hw_frame_index);
    // After the memory hash, each EEPROM's bytes are mixed in one at a time, in array order.
    for (const hw_cart_eeprom &e : hw_cart.eeprom) {
        // The size may come from a restored state: never past the array.
        const size_t n = e.eeprom_size < sizeof e.eeprom_data ? e.eeprom_size : sizeof e.eeprom_data;
        for (size_t i = 0; i < n; i++) h = cyc_trace_mix(h, e.eeprom_data[i]);
    }
    const size_t board_ram = board_ram_size();
    for (size_t i = 0; i < board_ram; i++) h = cyc_trace_mix(h, hw_cart.internal_ram[i]);
    // Mapper 20 also folds in fds_media_hash, after the board RAM.
    if (hw_cart.mapper == 20) h = fds_media_hash(h);
    return h;
}

void cyc_mem_state_dump(FILE *file) {
    const live_memories m = live();
    cyc_mem_dump(file, hw.cycles, hw.ram, m.nt, m.nt_size, ppu.oam, ppu.palette, m.chr, m.chr_size, m.wram,
                 m.wram_size, hw_frame_index);
    const size_t board_ram = board_ram_size();
    // Prints 32 bytes per line, each line starting "exram" whatever the mapper. A newline follows
    // every 32nd byte and the last byte, so 128 bytes give four lines.
    for (size_t i = 0; i < board_ram; i++)
        std::fprintf(file, "%s%02X%s", i % 32 == 0 ? "exram " : " ", hw_cart.internal_ram[i],
                     i % 32 == 31 || i + 1 == board_ram ? "\n" : "");
}

uint64_t cyc_hw_state_hash() {
    // Packs the position with scanline at bit 0, dot at bit 16, tick at bit 32 and align at bit
    // 40.
    const uint64_t position =
        uint64_t(ppu.scanline) | uint64_t(ppu.dot) << 16 | uint64_t(hw.tick) << 32 | uint64_t(hw.align) << 40;
    const uint64_t bus[] = {hw.cpu_addr,     hw.cpu_reading, hw.data_bus,
                            hw.internal_bus, hw.data_driven, hw.irq_line};
    uint64_t h = cyc_trace_mix(position, cyc_hash_poly(0, bus, 6));
    const hw_extra_timing_state &e = hw_extra_timing;
    // Extra timing is folded in only while scanlines or active is nonzero, so the hash is
    // unchanged while it is idle.
    if (e.scanlines || e.active)
        h = cyc_trace_mix(h, uint64_t(e.scanlines) | uint64_t(e.line) << 16 | uint64_t(e.active) << 32);
    const hw_zapper_state &z = hw_zapper;
    // Zapper state counts only when a port is set. The casts to uint16_t keep a negative x or y
    // within its 16 bits.
    if (z.port) {
        h = cyc_trace_mix(h, z.counter);
        h = cyc_trace_mix(h, z.light_until);
        h = cyc_trace_mix(h, uint64_t(uint16_t(z.x)) | uint64_t(uint16_t(z.y)) << 16 | uint64_t(z.port) << 32 |
                                 uint64_t(z.trigger) << 40);
    }
    // Adding 1 keeps phase 0 distinct from skipping this step.
    if (hw_region_timing.pal == 1) h = cyc_trace_mix(h, uint64_t(hw_region_timing.phase) * 256 + 1);
    // The cart, then the PPU, then the APU each fold onto the previous value, so reordering them
    // changes every hash.
    return apu_state_hash(ppu_state_hash(hw_cart_state_hash(h)));
}

void cyc_hw_state_dump(FILE *file) {
    std::fprintf(file,
                 "hw.tick %02X\nhw.align %02X\nhw.cycles %" PRIu64
                 "\nhw.cpu_addr %04X\nhw.cpu_reading %02X\nhw.data_bus %02X\n"
                 "hw.internal_bus %02X\nhw.data_driven %02X\nhw.irq_line %02X\n",
                 hw.tick, hw.align, hw.cycles, hw.cpu_addr, hw.cpu_reading, hw.data_bus, hw.internal_bus,
                 hw.data_driven, hw.irq_line);
    // Region lines appear only when pal is 1, matching the hash.
    if (hw_region_timing.pal == 1) std::fprintf(file, "region.pal 1\nregion.phase %u\n", hw_region_timing.phase);
    hw_cart_state_dump(file);
    // Extra timing is always printed, although the hash skips it while idle.
    std::fprintf(file, "extra.scanlines %u\nextra.line %u\nextra.active %u\n", hw_extra_timing.scanlines,
                 hw_extra_timing.line, hw_extra_timing.active);
    ppu_state_dump(file);
    apu_state_dump(file);
}
