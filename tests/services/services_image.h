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
