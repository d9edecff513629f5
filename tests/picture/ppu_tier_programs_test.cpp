// Small programs on the whole machine, each run twice: with every tier on
// its plain path and with every fast tier allowed. Every frame's machine
// (picture, records, RAM, CPU, board) must be the same. Each program sweeps
// register writes across the dots where a picture path runs as a fast one,
// a cycle at a time from frame to frame, so every alignment of them is met.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "tests/test_machine.h"
#include "tests/test_nrom.h"

namespace {

// Loads the image under the region's timing, then the machine hash of each
// of `frames` frames; `at_end`, if given, sees the machine after each frame.
// The machine stays as the last frame left it.
std::vector<uint64_t> run_frames(const std::vector<uint8_t> &image, unsigned region, uint16_t slow, int frames,
                                 const std::function<void()> &at_end = nullptr) {
    std::vector<uint64_t> out;
    hw_slow_paths = slow;
    EXPECT_TRUE(cyc_load_ines(image.data(), image.size()));
    EXPECT_TRUE(cyc_set_region(region));
    cyc_power_on(0);
    cyc_run_power_on();
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        out.push_back(cyc_test_machine_hash());
        if (at_end) at_end();
    }
    hw_slow_paths = 0;
    cyc_set_region(0);
    return out;
}

void expect_same_frames(const std::vector<uint64_t> &plain, const std::vector<uint64_t> &fast) {
    ASSERT_EQ(plain.size(), fast.size());
    for (size_t f = 0; f < plain.size(); f++) ASSERT_EQ(plain[f], fast[f]) << "frame " << f;
}

// Pattern bytes for CHR ROM: every tile has opaque pixels.
void fill_chr(uint8_t *chr) {
    for (int i = 0; i < 8192; i++) chr[i] = (uint8_t)(i * 37 + (i >> 8));
}

// ---- A background table switch inside a fetch group (MMC3) ----

// Writes that put the background table at $1000 for a few dots: two
// stores six cycles apart, or a read-modify-write of $2000, which writes
// the value it read (the open bus, primed by a $2002 write) and the new
// value one cycle later, three dots apart.
struct table_switch {
    const char *name;
    std::vector<uint8_t> code;
};

void PrintTo(const table_switch &c, std::ostream *os) { *os << c.name; }

const table_switch table_switches[] = {
    {"StoresWithALoadBetween", {0xA9, 0x98, 0x8D, 0x00, 0x20, 0xA9, 0x88, 0x8D, 0x00, 0x20}},  // six cycles
    {"Lsr", {0xA9, 0x98, 0x8D, 0x02, 0x20, 0x4E, 0x00, 0x20}},  // $98, then $4C
    {"Asl", {0xA9, 0x90, 0x8D, 0x02, 0x20, 0x0E, 0x00, 0x20}},  // $90, then $20
    {"Inc", {0xA9, 0x9F, 0x8D, 0x02, 0x20, 0xEE, 0x00, 0x20}},  // $9F, then $A0
};

// MMC3 image (32 KB PRG, 8 KB CHR ROM), code in the fixed last bank.
// Sprites fetch from $1000 and the background from $0000, so A12 rises
// once a line, at the sprite fetch, and clocks the IRQ counter. The NMI
// arms the counter for an IRQ at line 7; that IRQ arms it for one at the
// end of line 10 and releases the main code, which waits 131 - k cycles
// (k = frame count & $7F), then makes the writes and runs into a slide of
// NOPs. A pattern fetch that sees the background table at $1000 while it
// is there is an extra A12 rise: it clocks the counter to 0 before the
// line ends, or the counter reaches 0 a line early. The IRQ handler logs
// where it interrupted the main code ($0200 + frame: low byte, $0300 +
// frame: high byte). Over the frames the writes sweep from line 10 dot
// ~185 back to line 9 dot ~150: the end of line 9's visible dots, its
// sprite fetch and prefetch, and line 10's visible dots.
std::vector<uint8_t> mmc3_table_switch_program(const table_switch &c) {
    std::vector<uint8_t> image(16 + 32768 + 8192, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x40, 0};
    memcpy(image.data(), header, 16);
    uint8_t *const prg = image.data() + 16 + 0x6000;  // $E000
    const auto at = [&](uint16_t addr, const std::vector<uint8_t> &bytes) {
        memcpy(prg + (addr - 0xE000), bytes.data(), bytes.size());
    };
    at(0xE000, {
        0x78,              // E000 SEI
        0xD8,              // E001 CLD
        0xA2, 0xFF,        // E002 LDX #$FF
        0x9A,              // E004 TXS
        0xA9, 0x00,        // E005 LDA #0
        0x8D, 0x00, 0x20,  // E007 STA $2000
        0x8D, 0x01, 0x20,  // E00A STA $2001
        0x8D, 0x00, 0xE0,  // E00D STA $E000   counter IRQ off
        0x85, 0x00,        // E010 STA $00     frame count
        0x85, 0x01,        // E012 STA $01     release flag
        0xA9, 0x40,        // E014 LDA #$40
        0x8D, 0x17, 0x40,  // E016 STA $4017   no frame interrupt
        0x2C, 0x02, 0x20,  // E019 BIT $2002
        0x10, 0xFB,        // E01C BPL $E019
        0x2C, 0x02, 0x20,  // E01E BIT $2002
        0x10, 0xFB,        // E021 BPL $E01E
        0xA9, 0x88,        // E023 LDA #$88    NMI, sprites at $1000, background at $0000
        0x8D, 0x00, 0x20,  // E025 STA $2000
        0xA9, 0x1E,        // E028 LDA #$1E    both shown, left column too
        0x8D, 0x01, 0x20,  // E02A STA $2001
        0x58,              // E02D CLI
        0x4C, 0x40, 0xE0,  // E02E JMP $E040
    });
    at(0xE040, {
        0xA5, 0x01,        // E040 LDA $01     wait for the first IRQ
        0xF0, 0xFC,        // E042 BEQ $E040
        0xA9, 0x00,        // E044 LDA #0
        0x85, 0x01,        // E046 STA $01
        0xA2, 0x0F,        // E048 LDX #15
        0xCA,              // E04A DEX
        0xD0, 0xFD,        // E04B BNE $E04A
        0xA5, 0x00,        // E04D LDA $00
        0x29, 0x7F,        // E04F AND #$7F
        0x85, 0x02,        // E051 STA $02     into the slide at $E100 + k
        0xA9, 0xE1,        // E053 LDA #$E1
        0x85, 0x03,        // E055 STA $03
        0x6C, 0x02, 0x00,  // E057 JMP ($0002)
    });
    at(0xE0C0, {
        0x48,              // E0C0 PHA         NMI
        0xE6, 0x00,        // E0C1 INC $00
        0xA9, 0x08,        // E0C3 LDA #8      IRQ at line 7
        0x8D, 0x00, 0xC0,  // E0C5 STA $C000
        0x8D, 0x01, 0xC0,  // E0C8 STA $C001
        0x8D, 0x01, 0xE0,  // E0CB STA $E001
        0xA9, 0x00,        // E0CE LDA #0
        0x85, 0x04,        // E0D0 STA $04     the next IRQ is the first
        0x68,              // E0D2 PLA
        0x40,              // E0D3 RTI
    });
    // A run of CMP #$C9 ending in CMP $EA: entered k bytes in, it takes
    // 131 - k cycles.
    memset(prg + 0x100, 0xC9, 128);
    at(0xE180, {0xC5, 0xEA});  // E180 CMP $EA
    at(0xE182, c.code);         // E182 the writes
    at((uint16_t)(0xE182 + c.code.size()), {
        0xA9, 0x88,        // LDA #$88    back to the frame's setting
        0x8D, 0x00, 0x20,  // STA $2000
        0x4C, 0x00, 0xE2,  // JMP $E200
    });
    memset(prg + 0x200, 0xEA, 0x1F0);  // E200 NOP ...
    at(0xE3F0, {0x4C, 0x40, 0xE0});    // E3F0 JMP $E040
    at(0xE400, {
        0x48,              // E400 PHA         IRQ
        0x8A,              // E401 TXA
        0x48,              // E402 PHA
        0x8D, 0x00, 0xE0,  // E403 STA $E000   acknowledge, off
        0xA5, 0x04,        // E406 LDA $04
        0xF0, 0x15,        // E408 BEQ $E41F
        0xBA,              // E40A TSX         the second: log the interrupted address
        0xBD, 0x04, 0x01,  // E40B LDA $0104,X
        0xA6, 0x00,        // E40E LDX $00
        0x9D, 0x00, 0x02,  // E410 STA $0200,X
        0xBA,              // E413 TSX
        0xBD, 0x05, 0x01,  // E414 LDA $0105,X
        0xA6, 0x00,        // E417 LDX $00
        0x9D, 0x00, 0x03,  // E419 STA $0300,X
        0x4C, 0x2F, 0xE4,  // E41C JMP $E42F
        0xE6, 0x04,        // E41F INC $04     the first: IRQ at the end of line 10
        0xA9, 0x02,        // E421 LDA #2
        0x8D, 0x00, 0xC0,  // E423 STA $C000
        0x8D, 0x01, 0xC0,  // E426 STA $C001
        0x8D, 0x01, 0xE0,  // E429 STA $E001
        0xE6, 0x01,        // E42C INC $01     release the main code
        0xEA,              // E42E NOP
        0x68,              // E42F PLA
        0xAA,              // E430 TAX
        0x68,              // E431 PLA
        0x40,              // E432 RTI
    });
    at(0xFFFA, {0xC0, 0xE0, 0x00, 0xE0, 0x00, 0xE4});
    fill_chr(image.data() + 16 + 32768);
    return image;
}

class BackgroundTableSwitch : public testing::TestWithParam<table_switch> {};

TEST_P(BackgroundTableSwitch, Mmc3CountsEveryPatternFetchAsThePlainPathDoes) {
    const table_switch &c = GetParam();
    const std::vector<uint8_t> image = mmc3_table_switch_program(c);
    constexpr int frames = 130;
    const std::vector<uint64_t> plain = run_frames(image, 0, HW_SLOW_ALL, frames);
    // The sweep crosses the writes' own rise: in some frames the IRQ comes
    // among the writes or right after them, in others at the end of the
    // line, in the slide.
    bool among = false, later = false;
    for (int f = 1; f <= frames; f++) {
        const uint16_t a = (uint16_t)(hw.ram[0x300 + f] << 8 | hw.ram[0x200 + f]);
        among = among || (a > 0xE182 && a <= 0xE182 + c.code.size());
        later = later || (a >= 0xE200 && a < 0xE3F0);
    }
    EXPECT_TRUE(among);
    EXPECT_TRUE(later);
    const std::vector<uint64_t> fast = run_frames(image, 0, 0, frames);
    expect_same_frames(plain, fast);
}

INSTANTIATE_TEST_SUITE_P(Writes, BackgroundTableSwitch, testing::ValuesIn(table_switches),
                         [](const testing::TestParamInfo<table_switch> &i) { return std::string(i.param.name); });

// ---- The first dot of the PAL sprite-memory refresh ----

// PAL NROM image. Nine sprites sit on lines 15-22, so the secondary memory
// holds eight of them on line 19. Every second NMI turns rendering on after
// line 265 and off again near the end of line 19 of the next frame, a cycle
// earlier each time over 16 steps, so that rendering stops at each step of
// the secondary index in the last slots of that line's sprite fetch; the
// NMIs between leave it off for a whole frame. Stopped with the index at
// $1F and the memory not full, the next refresh (line 265) starts there:
// its first dot steps the index past the end, the memory counts as full,
// and the refresh's clear writes only entry 0, keeping the sprites in the
// others.
std::vector<uint8_t> pal_refresh_program() {
    std::vector<uint8_t> code = {
        0x78,              // 8000 SEI
        0xD8,              // 8001 CLD
        0xA2, 0xFF,        // 8002 LDX #$FF
        0x9A,              // 8004 TXS
        0xA9, 0x00,        // 8005 LDA #0
        0x8D, 0x00, 0x20,  // 8007 STA $2000
        0x8D, 0x01, 0x20,  // 800A STA $2001
        0x85, 0x00,        // 800D STA $00     frame count
        0xA2, 0x00,        // 800F LDX #0
        0xA9, 0xF0,        // 8011 LDA #$F0    every sprite below the picture
        0x9D, 0x00, 0x02,  // 8013 STA $0200,X
        0xE8,              // 8016 INX
        0xD0, 0xFA,        // 8017 BNE $8013
        0xA2, 0x00,        // 8019 LDX #0
        0xA9, 0x0F,        // 801B LDA #15     but sprites 0-8: Y 15, tile 1, X 4 * number
        0x9D, 0x00, 0x02,  // 801D STA $0200,X
        0xA9, 0x01,        // 8020 LDA #1
        0x9D, 0x01, 0x02,  // 8022 STA $0201,X
        0xA9, 0x00,        // 8025 LDA #0
        0x9D, 0x02, 0x02,  // 8027 STA $0202,X
        0x8A,              // 802A TXA
        0x9D, 0x03, 0x02,  // 802B STA $0203,X
        0xE8, 0xE8, 0xE8, 0xE8,  // 802E INX x4
        0xE0, 0x24,        // 8032 CPX #36
        0xD0, 0xE5,        // 8034 BNE $801B
        0x2C, 0x02, 0x20,  // 8036 BIT $2002
        0x10, 0xFB,        // 8039 BPL $8036
        0x2C, 0x02, 0x20,  // 803B BIT $2002
        0x10, 0xFB,        // 803E BPL $803B
        0xA9, 0x02,        // 8040 LDA #2      sprite memory from page 2, in vertical blank
        0x8D, 0x14, 0x40,  // 8042 STA $4014
        0xA9, 0x80,        // 8045 LDA #$80    NMI on
        0x8D, 0x00, 0x20,  // 8047 STA $2000
        0x4C, 0x4A, 0x80,  // 804A JMP $804A
    };
    code.resize(0x60, 0xEA);
    const std::vector<uint8_t> nmi = {
        0xE6, 0x00,        // 8060 INC $00
        0xA5, 0x00,        // 8062 LDA $00
        0x4A,              // 8064 LSR A
        0xB0, 0x31,        // 8065 BCS $8098   odd count: rendering stays off
        0xA2, 0x6A,        // 8067 LDX #$6A    to line ~270
        0xA0, 0x03,        // 8069 LDY #3
        0xCA,              // 806B DEX
        0xD0, 0xFD,        // 806C BNE $806B
        0x88,              // 806E DEY
        0xD0, 0xFA,        // 806F BNE $806B
        0xA9, 0x1E,        // 8071 LDA #$1E    rendering on
        0x8D, 0x01, 0x20,  // 8073 STA $2001
        0xA2, 0x1E,        // 8076 LDX #$1E    to the end of line 19 of the next frame
        0xA0, 0x06,        // 8078 LDY #6
        0xCA,              // 807A DEX
        0xD0, 0xFD,        // 807B BNE $807A
        0x88,              // 807D DEY
        0xD0, 0xFA,        // 807E BNE $807A
        0xA5, 0x00,        // 8080 LDA $00
        0x4A,              // 8082 LSR A
        0x29, 0x0F,        // 8083 AND #$0F
        0x85, 0x02,        // 8085 STA $02     into the slide at $8100 + k
        0xA9, 0x81,        // 8087 LDA #$81
        0x85, 0x03,        // 8089 STA $03
        0x6C, 0x02, 0x00,  // 808B JMP ($0002)
    };
    code.insert(code.end(), nmi.begin(), nmi.end());
    code.resize(0x98, 0xEA);
    code.push_back(0x40);  // 8098 RTI
    code.resize(0x100, 0xEA);
    // CMP #$C9 ... CMP $EA: entered k bytes in, 67 - k cycles.
    code.insert(code.end(), 64, 0xC9);
    const std::vector<uint8_t> off = {
        0xC5, 0xEA,        // 8140 CMP $EA
        0xA9, 0x00,        // 8142 LDA #0      rendering off
        0x8D, 0x01, 0x20,  // 8144 STA $2001
        0x40,              // 8147 RTI
    };
    code.insert(code.end(), off.begin(), off.end());
    std::vector<uint8_t> image = cyc_test_nrom(code, true);
    uint8_t *const vectors = image.data() + 16 + 0x3FFA;
    vectors[0] = 0x60;  // NMI $8060
    fill_chr(image.data() + 16 + 16384);
    return image;
}

TEST(PalRefresh, FirstDotStepsTheSecondaryIndexAsThePlainPathDoes) {
    const std::vector<uint8_t> image = pal_refresh_program();
    constexpr int frames = 130;
    // Frames that end with rendering off and the secondary index at $1F,
    // the memory not full: the next refresh starts there.
    int at_last_entry = 0;
    const auto count = [&at_last_entry] {
        at_last_entry += !ppu.show_bg && !ppu.show_spr && ppu.oam2_addr == 31 && !ppu.oam2_full;
    };
    const std::vector<uint64_t> plain = run_frames(image, 1, HW_SLOW_ALL, frames, count);
    EXPECT_GT(at_last_entry, 0);
    const std::vector<uint64_t> fast = run_frames(image, 1, 0, frames);
    expect_same_frames(plain, fast);
}

// ---- A status read answered ahead of a lagging evaluation (NTSC) ----

// Rendering switched on early in a line, off again 48 dots later, before
// the secondary memory's reset at dot 63, and on once more 24 dots after
// that: the clear has stepped the secondary index on, and the evaluation
// starts with the index where the clear left it, near the end, so that a
// few sprites in range fill the memory and the next one sets the
// overflow flag. A read of $2000 (open bus) brings the picture unit in
// step after the last write has landed; the $2002 read after it comes while
// the picture unit lags again, and may be answered ahead only when the flag
// cannot rise before the read. Six sprites cover each line from 19 to 50.
// The NMI turns rendering off, waits to about line 20, then k * 5 cycles
// more (k = frame count & $7F), and makes the writes and the read, logging
// the status byte.
std::vector<uint8_t> overflow_read_ahead_program() {
    std::vector<uint8_t> code = {
        0x78,              // 8000 SEI
        0xD8,              // 8001 CLD
        0xA2, 0xFF,        // 8002 LDX #$FF
        0x9A,              // 8004 TXS
        0xA9, 0x00,        // 8005 LDA #0
        0x8D, 0x00, 0x20,  // 8007 STA $2000
        0x8D, 0x01, 0x20,  // 800A STA $2001
        0x85, 0x00,        // 800D STA $00     frame count
        0x85, 0x01,        // 800F STA $01     log index
        0xA2, 0x00,        // 8011 LDX #0
        0xA9, 0xF0,        // 8013 LDA #$F0    every sprite below the picture
        0x9D, 0x00, 0x02,  // 8015 STA $0200,X
        0xE8,              // 8018 INX
        0xD0, 0xFA,        // 8019 BNE $8015
        0xA9, 0x12,        // 801B LDA #$12    but sprites 0-23 at Y 18 + 8 * (n / 6):
        0xA0, 0x06,        // 801D LDY #6      six on every line from 19 to 50
        0x9D, 0x00, 0x02,  // 801F STA $0200,X
        0xE8, 0xE8, 0xE8, 0xE8,  // 8022 INX x4
        0x88,              // 8026 DEY
        0xD0, 0xF6,        // 8027 BNE $801F
        0x18,              // 8029 CLC
        0x69, 0x08,        // 802A ADC #8
        0xE0, 0x60,        // 802C CPX #$60
        0xD0, 0xED,        // 802E BNE $801D
        0x2C, 0x02, 0x20,  // 8030 BIT $2002
        0x10, 0xFB,        // 8033 BPL $8030
        0x2C, 0x02, 0x20,  // 8035 BIT $2002
        0x10, 0xFB,        // 8038 BPL $8035
        0xA9, 0x80,        // 803A LDA #$80    NMI on
        0x8D, 0x00, 0x20,  // 803C STA $2000
        0x4C, 0x3F, 0x80,  // 803F JMP $803F
    };
    code.resize(0x60, 0xEA);
    const std::vector<uint8_t> nmi = {
        0xA9, 0x00,        // 8060 LDA #0      rendering off
        0x8D, 0x01, 0x20,  // 8062 STA $2001
        0xA9, 0x02,        // 8065 LDA #2      sprite memory from page 2
        0x8D, 0x14, 0x40,  // 8067 STA $4014
        0xE6, 0x00,        // 806A INC $00
        0xA0, 0x12,        // 806C LDY #18     to about line 20
        0xA2, 0x32,        // 806E LDX #50
        0xCA,              // 8070 DEX
        0xD0, 0xFD,        // 8071 BNE $8070
        0x88,              // 8073 DEY
        0xD0, 0xF8,        // 8074 BNE $806E
        0xA5, 0x00,        // 8076 LDA $00
        0x29, 0x7F,        // 8078 AND #$7F
        0xAA,              // 807A TAX
        0xE8,              // 807B INX
        0xCA,              // 807C DEX         k * 5 cycles more
        0xD0, 0xFD,        // 807D BNE $807C
        0xA9, 0x18,        // 807F LDA #$18
        0xA2, 0x00,        // 8081 LDX #0
        0x8D, 0x01, 0x20,  // 8083 STA $2001   on
        0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,  // 8086 12 cycles
        0x8E, 0x01, 0x20,  // 808C STX $2001   off, 48 dots later
        0xEA, 0xEA,        // 808F 4 cycles
        0x8D, 0x01, 0x20,  // 8091 STA $2001   on again, 24 dots after
        0xEA, 0xEA,        // 8094 4 cycles
        0xAD, 0x00, 0x20,  // 8096 LDA $2000   the picture unit in step past the write's delay
    };
    code.insert(code.end(), nmi.begin(), nmi.end());
    code.insert(code.end(), 25, 0xEA);  // 8099 50 cycles
    const std::vector<uint8_t> read = {
        0xAD, 0x02, 0x20,  // 80B2 LDA $2002
        0xA6, 0x01,        // 80B5 LDX $01
        0x9D, 0x00, 0x03,  // 80B7 STA $0300,X
        0xE6, 0x01,        // 80BA INC $01
        0x40,              // 80BC RTI
    };
    code.insert(code.end(), read.begin(), read.end());
    std::vector<uint8_t> image = cyc_test_nrom(code, true);
    image[16 + 0x3FFA] = 0x60;  // NMI $8060
    fill_chr(image.data() + 16 + 16384);
    return image;
}

TEST(OverflowReadAhead, StatusReadSeesTheFlagTheEvaluationSets) {
    const std::vector<uint8_t> image = overflow_read_ahead_program();
    constexpr int frames = 130;
    const std::vector<uint64_t> plain = run_frames(image, 0, HW_SLOW_ALL, frames);
    // Some logged read saw the overflow flag, some did not.
    int with = 0, without = 0;
    for (int i = 0; i < frames - 1; i++) ((hw.ram[0x300 + i] & 0x20) ? with : without) += 1;
    EXPECT_GT(with, 0);
    EXPECT_GT(without, 0);
    const std::vector<uint64_t> fast = run_frames(image, 0, 0, frames);
    expect_same_frames(plain, fast);
}

}  // namespace
