// Shared by the fuzz targets and their seed writer: a 6502 program compiled
// from fuzz bytes, cartridge images built around it for any row of the board
// table, and a machine run with the checks every target makes afterwards.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"

// One PRG page of 4 KB, copied into every page of the image, so the program
// runs at $F000 whichever page a board maps there.
constexpr size_t FUZZ_PAGE = 4096;
constexpr uint16_t FUZZ_IRQ = 0xFE0;  // page offset of the IRQ handler
constexpr uint16_t FUZZ_NMI = 0xFF0;  // page offset of the NMI handler (RTI)

// Compiles operations of three bytes (kind, a, v) into a loop at $F005; the
// program ends where the page is full. Kinds (k & 7):
//   0-2 write v to $8000-$FFFF: (k >> 3) picks the 1 KB block, a the low byte
//   3   write v to $4000-$7FFF: the audio unit and I/O, expansion area, work RAM
//   4   read anywhere: address (k >> 3) << 11 | a << 3 | v & 7
//   5   picture address (a & $3F, v), then a data read (k & 8) or write of a
//   6   write v to the picture unit's control (k & 8 clear) or mask register
//   7   let one IRQ in (k & 8), then wait about 9 x v cycles
inline void fuzz_compile_page(const uint8_t *ops, size_t size, uint8_t page[FUZZ_PAGE]) {
    size_t n = 0;
    auto emit = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) page[n++] = b;
    };
    for (size_t i = 0; i < FUZZ_PAGE; i++) page[i] = 0xEA;
    emit({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
    constexpr size_t longest = 13, room = FUZZ_IRQ - 3;
    for (size_t i = 0; i + 3 <= size && n + longest <= room; i += 3) {
        const uint8_t k = ops[i], a = ops[i + 1], v = ops[i + 2];
        uint16_t addr;
        switch (k & 7) {
        case 0: case 1: case 2:
            addr = uint16_t(0x8000 | (k >> 3) << 10 | a);
            emit({0xA9, v, 0x8D, uint8_t(addr), uint8_t(addr >> 8)});  // LDA #v STA addr
            break;
        case 3:
            addr = uint16_t(0x4000 | (k >> 3) << 9 | a);
            emit({0xA9, v, 0x8D, uint8_t(addr), uint8_t(addr >> 8)});
            break;
        case 4:
            addr = uint16_t((k >> 3) << 11 | a << 3 | (v & 7));
            emit({0xAD, uint8_t(addr), uint8_t(addr >> 8)});  // LDA addr
            break;
        case 5:
            emit({0xA9, uint8_t(a & 0x3F), 0x8D, 0x06, 0x20, 0xA9, v, 0x8D, 0x06, 0x20});
            if (k & 8) emit({0xAD, 0x07, 0x20});  // LDA $2007
            else emit({0xA9, a, 0x8D, 0x07, 0x20});
            break;
        case 6:
            emit({0xA9, v, 0x8D, uint8_t(k & 8 ? 0x01 : 0x00), 0x20});
            break;
        default:
            if (k & 8) emit({0x58});                          // CLI
            emit({0xA0, v, 0xEA, 0xEA, 0x88, 0xD0, 0xFB});  // LDY #v; NOP NOP DEY BNE
            break;
        }
    }
    emit({0x4C, 0x05, 0xF0});  // JMP $F005
    // IRQ: set I in the pushed flags, so the line, which nobody acknowledges,
    // lets the program go on: PHA TSX LDA $0102,X ORA #$04 STA $0102,X PLA RTI
    n = FUZZ_IRQ;
    emit({0x48, 0xBA, 0xBD, 0x02, 0x01, 0x09, 0x04, 0x9D, 0x02, 0x01, 0x68, 0x40});
    page[FUZZ_NMI] = 0x40;  // RTI
    n = 0xFFA;
    emit({uint8_t(FUZZ_NMI), 0xFF, 0x00, 0xF0, uint8_t(FUZZ_IRQ), 0xFF});
}

// Header layouts tried in turn until the loader takes one: the first from
// the two layout bytes, the rest fixed shapes that between them suit every
// board the loader accepts, the smallest last.
//   layout bits 0-2 PRG ROM 16 KB << n; bit 3 CHR RAM instead of ROM;
//          bits 4-6 CHR 8 KB << n (RAM at most 64 KB); bit 7 vertical
//   extra  bits 0-3 submapper; bit 4 battery; bit 5 four-screen;
//          bits 6-7 work RAM 0, 8, 32 or 128 KB
constexpr int FUZZ_LAYOUTS = 9;
constexpr int FUZZ_SMALL_CHR_ROM = 7;  // NES 2.0: 4 KB PRG ROM, 8 KB CHR ROM
constexpr int FUZZ_SMALL_CHR_RAM = 8;  // NES 2.0: 4 KB PRG ROM, 8 KB CHR RAM

// The image of one layout for board; false when the layout cannot express
// the board (iNES 1.0 holds board numbers up to 255).
inline bool fuzz_image(int board, uint8_t layout, uint8_t extra, int which, const uint8_t page[FUZZ_PAGE],
                       std::vector<uint8_t> *out) {
    // Header bytes 4, 5, 9 and 11 of the fixed layouts; NES 2.0 when byte 9
    // or 11 is set or the sizes are in units beyond iNES 1.0 (flagged).
    static const struct {
        bool nes2;
        uint8_t b4, b5, b9, b11;
    } fixed[FUZZ_LAYOUTS - 1] = {
        {false, 4, 1, 0, 0}, {false, 2, 1, 0, 0}, {false, 8, 0, 0, 0},    {false, 4, 0, 0, 0},
        {true, 8, 16, 0, 0}, {true, 8, 0, 0, 7},  {true, 0x30, 0x34, 0xFF, 0}, {true, 0x30, 0, 0x0F, 7},
    };
    if (which < 0 || which >= FUZZ_LAYOUTS) return false;
    uint8_t h[16] = {'N', 'E', 'S', 0x1A};
    bool nes2;
    if (which == 0) {
        static const uint8_t ram_nibbles[4] = {0, 7, 9, 11};
        const uint32_t prg16 = 1u << (layout & 7), chr8 = 1u << ((layout >> 4) & 7);
        nes2 = true;
        h[4] = uint8_t(prg16);
        h[9] = uint8_t(prg16 >> 8);
        if (layout & 8) {
            h[11] = uint8_t(7 + ((layout >> 4) & 3));  // 8-64 KB of CHR RAM
        } else {
            h[5] = uint8_t(chr8);
            h[9] |= uint8_t((chr8 >> 8) << 4);
        }
        h[6] = uint8_t((layout >> 7) | (extra & 0x10 ? 2 : 0) | (extra & 0x20 ? 8 : 0));
        h[8] = uint8_t((extra & 0x0F) << 4);
        const uint8_t ram = ram_nibbles[extra >> 6];
        h[10] = extra & 0x10 ? uint8_t(ram << 4) : ram;
    } else {
        const auto &f = fixed[which - 1];
        nes2 = f.nes2;
        h[4] = f.b4;
        h[5] = f.b5;
        h[6] = uint8_t(layout >> 7);
        h[9] = f.b9;
        h[11] = f.b11;
    }
    if (!nes2 && board > 255) return false;
    h[6] |= uint8_t((board & 0x0F) << 4);
    h[7] = uint8_t((board & 0xF0) | (nes2 ? 0x08 : 0));
    if (nes2) h[8] |= uint8_t(board >> 8);

    cyc_ines_header_facts facts;
    if (cyc_ines_check_header(h, &facts) != CYC_INES_OK) return false;
    out->assign(h, h + 16);
    out->resize(size_t(facts.image_size));
    const size_t prg = size_t(facts.prg_rom);
    for (size_t at = 0; at < prg; at += FUZZ_PAGE) std::memcpy(out->data() + 16 + at, page, FUZZ_PAGE);
    // CHR ROM: a fixed pattern, so that tiles and sprites have pixels.
    static uint8_t chr[FUZZ_PAGE];
    if (!chr[1])
        for (size_t i = 0; i < FUZZ_PAGE; i++) chr[i] = uint8_t((i * 0x9E3779B1u) >> 24);
    for (size_t at = 16 + prg; at < out->size(); at += FUZZ_PAGE)
        std::memcpy(out->data() + at, chr, std::min(FUZZ_PAGE, out->size() - at));
    return true;
}

// Loads the first layout the loader takes; false when it takes none.
inline bool fuzz_load_board(int board, uint8_t layout, uint8_t extra, const uint8_t page[FUZZ_PAGE]) {
    static std::vector<uint8_t> image;
    for (int which = 0; which < FUZZ_LAYOUTS; which++)
        if (fuzz_image(board, layout, extra, which, page, &image) && cyc_load_ines(image.data(), image.size()))
            return true;
    return false;
}

// Power-on under the given timing and phase, then frames; afterwards every
// bank map must still point inside its buffer.
inline void fuzz_run(unsigned region, uint8_t phase, int frames, uint8_t buttons) {
    cyc_set_region(region);
    cyc_power_on(phase);
    cyc_run_power_on();
    cyc_audio_enable(48000);
    static int16_t samples[4096];
    for (int f = 0; f < frames; f++) {
        cyc_set_controller(0, buttons);
        cyc_run_frame();
        while (cyc_audio_read(samples, 4096) > 0) {
        }
    }
    for (int i = 0; i < 8; i++) {
        const uint32_t e = hw_cart.prg_off[i];
        if (!(e & (HW_PRG_WRAM | HW_PRG_OPEN_BUS)) && (e | 0xFFFu) >= hw_cart_prg_alloc) __builtin_trap();
        if ((hw_cart.chr_off[i] | 0x3FFu) >= hw_cart_chr_alloc) __builtin_trap();
    }
}

// For the translator's readers: a 128 KB MMC3 image whose every page holds
// the program of no operations, loaded once; false when the loader refuses it.
inline bool fuzz_load_translator_image() {
    static const bool loaded = [] {
        uint8_t page[FUZZ_PAGE];
        fuzz_compile_page(nullptr, 0, page);
        return fuzz_load_board(4, 0x03, 0, page);
    }();
    return loaded;
}
