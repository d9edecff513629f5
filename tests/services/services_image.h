// The services tests' own image: NROM with CHR RAM (or CHR ROM) and work
// RAM, whose program keeps the picture unit, NMI and CPU RAM busy.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/test_nrom.h"

// Reset: SEI; CLD; LDX #$FF; TXS; LDA #$80; STA $2000; LDA #$1E; STA $2001;
// then INC $10 and JMP back forever. NMI ($8020): INC $11; RTI.
inline std::vector<uint8_t> services_test_image(bool chr_rom = false) {
    std::vector<uint8_t> img = cyc_test_nrom({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x1E,
                                              0x8D, 0x01, 0x20, 0xE6, 0x10, 0x4C, 0x0F, 0x80},
                                             chr_rom);
    uint8_t *prg = img.data() + 16;
    const uint8_t nmi[] = {0xE6, 0x11, 0x40};
    std::copy(nmi, nmi + sizeof nmi, prg + 0x20);
    prg[0x3FFA] = 0x20;  // NMI vector $8020
    return img;
}

// NROM whose program keeps both DMA units and the pattern tables busy:
// the sample channel loops over PRG, and each NMI starts a sprite DMA,
// writes one byte into each 1 KB slot of the pattern tables ($0000, $0400,
// ... $1C00 get 0-7), and switches rendering on for the first lines of the
// picture (some 65 under NTSC, 20 under PAL: the rest of the frame runs
// blank, which keeps runs of many frames cheap). The CHR ROM, when there is
// one, is all $FF, so a write that reached it would show.
// Reset: SEI; CLD; LDX #$FF; TXS; $4010 = $4F; $4012 = 0; $4013 = 1;
// $4015 = $10; $2000 = $80; then INC $10 and JMP back forever.
// NMI ($8030): PHA; TXA; PHA; $4014 = 2; for X in 0-7: $2006 = X * 4,
// $2006 = 0, STX $2007; $2006 = 0 twice; $2001 = $1E; a wait of some 9000
// cycles (7 x 256 DEX); $2001 = 0; INC $11; PLA; TAX; PLA; RTI.
inline std::vector<uint8_t> services_dma_image(bool chr_rom = false) {
    std::vector<uint8_t> img = cyc_test_nrom({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x4F, 0x8D, 0x10, 0x40, 0xA9,
                                              0x00, 0x8D, 0x12, 0x40, 0xA9, 0x01, 0x8D, 0x13, 0x40, 0xA9, 0x10,
                                              0x8D, 0x15, 0x40, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xE6, 0x10, 0x4C,
                                              0x1E, 0x80},
                                             chr_rom);
    uint8_t *prg = img.data() + 16;
    const uint8_t nmi[] = {0x48, 0x8A, 0x48, 0xA9, 0x02, 0x8D, 0x14, 0x40, 0xA2, 0x00, 0x8A, 0x0A, 0x0A, 0x8D, 0x06, 0x20,
                           0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8E, 0x07, 0x20, 0xE8, 0xE0, 0x08, 0xD0, 0xED, 0xA9, 0x00, 0x8D,
                           0x06, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xA0, 0x07, 0xA2, 0x00, 0xCA, 0xD0,
                           0xFD, 0x88, 0xD0, 0xF8, 0xA9, 0x00, 0x8D, 0x01, 0x20, 0xE6, 0x11, 0x68, 0xAA, 0x68, 0x40};
    std::copy(nmi, nmi + sizeof nmi, prg + 0x30);
    prg[0x3FFA] = 0x30;  // NMI vector $8030
    if (chr_rom) std::fill(img.begin() + 16 + 16384, img.end(), uint8_t(0xFF));
    return img;
}
