// A synthetic cartridge for board tests: buffers laid out as the loader lays
// them out, every PRG byte $FF unless a test pokes it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_cpu.h"
#include "runtime/core/clock.h"

struct board_cart_desc {
    uint16_t mapper;
    uint8_t submapper;
    uint8_t nes2;
    uint32_t prg_kb;     // PRG ROM, a power of two or 1536
    uint32_t chr_kb;     // CHR ROM (0: CHR RAM only)
    uint32_t chr_ram_kb; // CHR RAM (beside the ROM on boards 77 and 119)
    uint32_t wram_kb;
    uint8_t vertical;
};

inline uint32_t board_pow2(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

struct board_cart {
    std::vector<uint8_t> prg;
    std::vector<uint8_t> chr;

    board_cart() = default;
    board_cart(const board_cart&) = delete;
    board_cart& operator=(const board_cart&) = delete;
    // hw_cart borrows the buffers: a later real load frees what hw_cart
    // points at, so it must not still point into these vectors.
    ~board_cart() {
        if (hw_cart.prg_data == prg.data()) hw_cart.prg_data = nullptr;
        if (hw_cart.chr_data == chr.data()) hw_cart.chr_data = nullptr;
    }

    // Fills hw_cart as a load would and powers the cartridge on.
    void load(const board_cart_desc& s) {
        std::memset(&hw_cart, 0, sizeof hw_cart);
        const uint32_t prg_bytes = s.prg_kb * 1024;
        prg.assign(board_pow2(prg_bytes), 0xFF);
        const uint32_t chr_main = s.chr_kb ? s.chr_kb * 1024 : s.chr_ram_kb * 1024;
        const uint32_t chr_pow2 = board_pow2(chr_main < 4096 ? 4096 : chr_main);
        const uint32_t extra_ram = (s.chr_kb && s.chr_ram_kb) ? s.chr_ram_kb * 1024 : 0;
        chr.assign(chr_pow2 + extra_ram, 0);
        for (uint32_t i = 0; i < chr_pow2; i++) chr[i] = uint8_t(i >> 10);  // each 1 KB page holds its number

        hw_cart_state& c = hw_cart;
        c.prg_data = prg.data();
        c.prg_size = prg_bytes;
        c.prg_pages = uint32_t(prg.size() / 4096);
        c.chr_data = chr.data();
        c.chr_size = chr_main;
        c.chr_pages = chr_pow2 / 1024;
        c.chr_is_ram = s.chr_kb ? 0 : 1;
        c.chr_ram_offset = extra_ram ? chr_pow2 : 0;
        c.chr_ram_size = s.chr_kb ? extra_ram : chr_main;
        c.header.prg_rom = prg_bytes;
        c.header.chr_rom = s.chr_kb * 1024;
        c.header.prg_ram = s.wram_kb * 1024;
        c.header.chr_ram = s.chr_kb ? extra_ram : chr_main;
        c.header.mapper = s.mapper;
        c.header.submapper = s.submapper;
        c.header.nes2 = s.nes2;
        c.header.vertical = s.vertical;
        c.header.four_screen = s.mapper == 77 ? 1 : 0;
        c.wram_size = s.wram_kb * 1024;
        c.mapper = s.mapper;
        hw_cart_prg_alloc = uint32_t(prg.size());
        hw_cart_chr_alloc = uint32_t(chr.size());
        hw.cycles = 1000;
        hw.data_bus = 0xFF;
        hw_cart_power_on();
    }

    // The byte the CPU sees at $8000-$FFFF is PRG buffer offset prg_off | low
    // bits; poke the byte currently mapped at addr.
    void poke_mapped(uint16_t addr, uint8_t v) {
        const uint32_t e = hw_cart.prg_off[(addr >> 12) & 7];
        prg[e | (addr & 0xFFF)] = v;
    }
};

// A CPU write through the cartridge dispatch, a few cycles after the last one.
inline void board_write(uint16_t addr, uint8_t value) {
    hw.cycles += 4;
    hw_cart_cpu_write(addr, value);
}

// A register behind a select port and a data port: the select write, then
// the data write.
inline void board_port_write(uint16_t select, uint16_t data, uint8_t reg, uint8_t value) {
    board_write(select, reg);
    board_write(data, value);
}

// n CPU cycles of the board's own clock (where it has one).
inline void board_clock(int n = 1) {
    for (int i = 0; i < n; i++) {
        hw.cycles++;
        if (hw_cart.has_cpu_clock) hw_cart_cpu_clock();
    }
}

// The CPU cycles after the last write until the board's IRQ output rises,
// counting the cycle that raises it; -1 when it stays low for `limit` cycles.
inline int board_cycles_to_irq(int limit) {
    for (int n = 1; n <= limit; n++) {
        board_clock();
        if (hw_cart.irq_out) return n;
    }
    return -1;
}
