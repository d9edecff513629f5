// Runs of PRG ROM code on the whole machine: counting the passes of a loop
// that repeats itself (an idle wait, a countdown) and asking the run loop
// only when its answer can have changed give the same machine, frame by
// frame and sample by sample, as the plain run that interprets every pass
// and asks after every instruction. Interrupts land inside the loops, so
// where they land shows every cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/run.h"
#include "tests/test_machine.h"
#include "tests/test_nrom.h"

namespace {

// Counts X down and Y up (with a read in the body) from starts that move
// every round, and runs a loop whose body reads through X and one closed by
// BPL (no countdowns: a BNE closes those). One round in 32 first waits for
// the NMI in an idle loop, and another then waits for the frame interrupt
// in an idle loop whose branch crosses a page. The NMI and IRQ handlers log
// where they interrupted.
std::vector<uint8_t> loops_program() {
    std::vector<uint8_t> code = {
        0x78,              // 8000 SEI
        0xD8,              // 8001 CLD
        0xA2, 0xFF,        // 8002 LDX #$FF
        0x9A,              // 8004 TXS
        0xA9, 0x80,        // 8005 LDA #$80
        0x8D, 0x00, 0x20,  // 8007 STA $2000   NMI on
        0xA9, 0x00,        // 800A LDA #0
        0x8D, 0x17, 0x40,  // 800C STA $4017   frame interrupt on
        0x58,              // 800F CLI
        0xA5, 0x11,        // 8010 LDA $11
        0x29, 0x1F,        // 8012 AND #$1F
        0xD0, 0x08,        // 8014 BNE $801E
        0xA9, 0x00,        // 8016 LDA #0
        0x85, 0x10,        // 8018 STA $10
        0xA5, 0x10,        // 801A LDA $10     idle until the NMI's flag
        0xF0, 0xFC,        // 801C BEQ $801A
        0xA6, 0x11,        // 801E LDX $11     X down to 0 (0: 256 passes)
        0xCA,              // 8020 DEX
        0xD0, 0xFD,        // 8021 BNE $8020
        0xA4, 0x12,        // 8023 LDY $12     Y up to 0 with a read and a NOP
        0xA5, 0x00,        // 8025 LDA $00
        0xEA,              // 8027 NOP
        0xC8,              // 8028 INY
        0xD0, 0xFA,        // 8029 BNE $8025
        0xA2, 0x40,        // 802B LDX #$40    the body reads through X
        0xBD, 0xF0, 0x02,  // 802D LDA $02F0,X crossing a page while X >= $10
        0xCA,              // 8030 DEX
        0xD0, 0xFA,        // 8031 BNE $802D
        0xE6, 0x11,        // 8033 INC $11
        0xC6, 0x12,        // 8035 DEC $12
        0xA5, 0x11,        // 8037 LDA $11
        0x29, 0x1F,        // 8039 AND #$1F
        0xC9, 0x04,        // 803B CMP #4
        0xD0, 0x03,        // 803D BNE $8042
        0x4C, 0xFA, 0x80,  // 803F JMP $80FA
        0x4C, 0xC0, 0x80,  // 8042 JMP $80C0
    };
    code.resize(0x50, 0xEA);
    const std::vector<uint8_t> nmi = {
        0x48,              // 8050 PHA
        0x8A,              // 8051 TXA
        0x48,              // 8052 PHA
        0x98,              // 8053 TYA
        0x48,              // 8054 PHA         Y X A P PCL PCH
        0xBA,              // 8055 TSX
        0xA4, 0x13,        // 8056 LDY $13
        0xBD, 0x01, 0x01,  // 8058 LDA $0101,X
        0x99, 0x00, 0x04,  // 805B STA $0400,Y interrupted Y
        0xBD, 0x02, 0x01,  // 805E LDA $0102,X
        0x99, 0x00, 0x05,  // 8061 STA $0500,Y interrupted X
        0xBD, 0x05, 0x01,  // 8064 LDA $0105,X
        0x99, 0x00, 0x06,  // 8067 STA $0600,Y interrupted address, low byte
        0xE6, 0x13,        // 806A INC $13
        0xE6, 0x10,        // 806C INC $10
        0x68,              // 806E PLA
        0xA8,              // 806F TAY
        0x68,              // 8070 PLA
        0xAA,              // 8071 TAX
        0x68,              // 8072 PLA
        0x40,              // 8073 RTI
    };
    code.insert(code.end(), nmi.begin(), nmi.end());
    code.resize(0x80, 0xEA);
    const std::vector<uint8_t> irq = {
        0x48,              // 8080 PHA
        0x8A,              // 8081 TXA
        0x48,              // 8082 PHA         X A P PCL PCH
        0xBA,              // 8083 TSX
        0xBD, 0x04, 0x01,  // 8084 LDA $0104,X
        0xA6, 0x15,        // 8087 LDX $15
        0x9D, 0x00, 0x07,  // 8089 STA $0700,X interrupted address, low byte
        0xE6, 0x15,        // 808C INC $15
        0xAD, 0x15, 0x40,  // 808E LDA $4015   acknowledge
        0xE6, 0x16,        // 8091 INC $16
        0x68,              // 8093 PLA
        0xAA,              // 8094 TAX
        0x68,              // 8095 PLA
        0x40,              // 8096 RTI
    };
    code.insert(code.end(), irq.begin(), irq.end());
    code.resize(0xB0, 0xEA);
    const std::vector<uint8_t> reset = {
        0xA9, 0x00,        // 80B0 LDA #0      empty logs, starts 0
        0x85, 0x11,        // 80B2 STA $11
        0x85, 0x12,        // 80B4 STA $12
        0x85, 0x13,        // 80B6 STA $13
        0x85, 0x15,        // 80B8 STA $15
        0x4C, 0x00, 0x80,  // 80BA JMP $8000
    };
    code.insert(code.end(), reset.begin(), reset.end());
    code.resize(0xC0, 0xEA);
    const std::vector<uint8_t> up_to_sign = {
        0xA0, 0x10,        // 80C0 LDY #$10    Y up until its sign bit: closed by BPL
        0xC8,              // 80C2 INY
        0x10, 0xFD,        // 80C3 BPL $80C2
        0x4C, 0x10, 0x80,  // 80C5 JMP $8010
    };
    code.insert(code.end(), up_to_sign.begin(), up_to_sign.end());
    code.resize(0xFA, 0xEA);
    const std::vector<uint8_t> wait_irq = {
        0xA9, 0x00,        // 80FA LDA #0
        0x85, 0x16,        // 80FC STA $16
        0xA5, 0x16,        // 80FE LDA $16     idle until the IRQ's flag
        0xF0, 0xFC,        // 8100 BEQ $80FE   taken across a page
        0x4C, 0x10, 0x80,  // 8102 JMP $8010
    };
    code.insert(code.end(), wait_irq.begin(), wait_irq.end());
    std::vector<uint8_t> image = cyc_test_nrom(code);
    uint8_t *vectors = image.data() + 16 + 0x3FFA;
    vectors[0] = 0x50;  // NMI $8050
    vectors[2] = 0xB0;  // reset $80B0
    vectors[4] = 0x80;  // IRQ $8080
    return image;
}

struct frame_record {
    uint64_t machine;
    std::vector<int16_t> audio;
};

std::vector<frame_record> run(const std::vector<uint8_t> &image, uint8_t phase, uint16_t slow, int frames,
                              unsigned region = 0) {
    std::vector<frame_record> out;
    hw_slow_paths = slow;
    EXPECT_TRUE(cyc_test_boot(image, phase, 0, region));
    EXPECT_TRUE(apu_audio_enable(true, 48000));
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        frame_record r{cyc_test_machine_hash(), {}};
        int16_t buf[2048];
        for (size_t n; (n = apu_audio_read(buf, 2048)) != 0;) r.audio.insert(r.audio.end(), buf, buf + n);
        out.push_back(r);
    }
    apu_audio_enable(false, 0);
    hw_slow_paths = 0;
    return out;
}

TEST(InterpLoops, RepeatedPassesMatchThePlainRun) {
    const std::vector<uint8_t> image = loops_program();
    // The output filters carry their state over a power-on: both runs start
    // from the same.
    const apu_audio_state filters = audio;
    for (uint8_t phase : {0, 2}) {
        SCOPED_TRACE(phase);
        audio = filters;
        const std::vector<frame_record> plain = run(image, phase, HW_SLOW_INTERP_RUNS, 40);
        // The interrupts landed inside the loops the run may count: in the
        // countdowns and the idle waits, both the plain and the crossing one.
        bool in_down = false, in_up = false, in_wait = false, in_crossing = false;
        for (int i = 0; i < hw.ram[0x13]; i++) {
            const uint8_t at = hw.ram[0x600 + i];
            in_down = in_down || at == 0x20 || at == 0x21;
            in_up = in_up || (at >= 0x25 && at <= 0x29);
            in_wait = in_wait || at == 0x1A || at == 0x1C;
        }
        for (int i = 0; i < hw.ram[0x15]; i++) {
            const uint8_t at = hw.ram[0x700 + i];
            in_crossing = in_crossing || at == 0xFE || at == 0x00;
        }
        EXPECT_TRUE(in_down);
        EXPECT_TRUE(in_up);
        EXPECT_TRUE(in_wait);
        EXPECT_TRUE(in_crossing);
        audio = filters;
        const std::vector<frame_record> fast = run(image, phase, 0, 40);
        ASSERT_EQ(plain.size(), fast.size());
        for (size_t f = 0; f < plain.size(); f++) {
            ASSERT_EQ(plain[f].machine, fast[f].machine) << "frame " << f;
            ASSERT_EQ(plain[f].audio, fast[f].audio) << "frame " << f;
        }
    }
}

// Loops whose passes leave the loop between two arrivals at its head with
// the registers they had: a constant-count delay routine called from a
// loop that works in RAM, and an inner countdown that restarts from the
// same value inside an outer loop counting in RAM. Every pass between two
// arrivals runs other code (the RAM writes among it), so none of them may
// be counted as a repeat of the loop.
struct excursion {
    const char *name;
    std::vector<uint8_t> code;  // at $8000; the reset vector points here
};

std::vector<excursion> excursions() {
    // delay at $8040: LDY #2 / DEY / BNE / RTS
    const std::vector<uint8_t> delay = {0xA0, 0x02, 0x88, 0xD0, 0xFD, 0x60};
    std::vector<excursion> out = {
        {"DelayInLoopClosedByJmp",
         {
             0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // 8000 SEI CLD LDX #$FF TXS
             0xE6, 0x20,                    // 8005 INC $20
             0x20, 0x40, 0x80,              // 8007 JSR $8040
             0x4C, 0x05, 0x80,              // 800A JMP $8005
         }},
        {"DelayInLoopClosedByDecBne",
         {
             0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // 8000 SEI CLD LDX #$FF TXS
             0xE6, 0x20,                    // 8005 INC $20
             0x20, 0x40, 0x80,              // 8007 JSR $8040
             0xC6, 0x21,                    // 800A DEC $21
             0xD0, 0xF7,                    // 800C BNE $8005
             0xE6, 0x22,                    // 800E INC $22
             0x4C, 0x05, 0x80,              // 8010 JMP $8005
         }},
        {"DelayInLoopClosedByCall",
         {
             0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // 8000 SEI CLD LDX #$FF TXS
             0x20, 0x20, 0x80,              // 8005 JSR $8020
             0x4C, 0x05, 0x80,              // 8008 JMP $8005
         }},
        {"InnerCountdownInOuterRamLoop",
         {
             0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // 8000 SEI CLD LDX #$FF TXS
             0xA9, 0x10,                    // 8005 LDA #$10
             0x85, 0x21,                    // 8007 STA $21
             0xE6, 0x20,                    // 8009 INC $20
             0xA2, 0x02,                    // 800B LDX #2
             0xCA,                          // 800D DEX
             0xD0, 0xFD,                    // 800E BNE $800D
             0xC6, 0x21,                    // 8010 DEC $21
             0xD0, 0xF5,                    // 8012 BNE $8009
             0xE6, 0x22,                    // 8014 INC $22
             0x4C, 0x05, 0x80,              // 8016 JMP $8005
         }},
    };
    // The called routine of the call-closed loop: INC $20, the delay, RTS.
    std::vector<uint8_t> &call = out[2].code;
    call.resize(0x20, 0xEA);
    for (uint8_t b : {0xE6, 0x20, 0x20, 0x40, 0x80, 0x60}) call.push_back(b);
    for (excursion &e : out) {
        e.code.resize(0x40, 0xEA);
        e.code.insert(e.code.end(), delay.begin(), delay.end());
    }
    return out;
}

class LoopExcursions : public testing::TestWithParam<excursion> {};

TEST_P(LoopExcursions, PassesThatLeaveTheLoopAreAllRun) {
    const std::vector<uint8_t> image = cyc_test_nrom(GetParam().code);
    const apu_audio_state filters = audio;
    for (unsigned region : {0u, 1u})
        for (uint8_t phase = 0; phase < (region ? 5 : 4); phase++) {
            SCOPED_TRACE((region ? "PAL phase " : "NTSC phase ") + std::to_string(phase));
            audio = filters;
            const std::vector<frame_record> plain = run(image, phase, HW_SLOW_ALL, 6, region);
            const uint8_t counter = hw.ram[0x20];
            audio = filters;
            const std::vector<frame_record> fast = run(image, phase, 0, 6, region);
            EXPECT_EQ(counter, hw.ram[0x20]);
            for (size_t f = 0; f < plain.size(); f++) ASSERT_EQ(plain[f].machine, fast[f].machine) << "frame " << f;
        }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LoopExcursions, testing::ValuesIn(excursions()),
                         [](const testing::TestParamInfo<excursion> &i) { return std::string(i.param.name); });

}  // namespace
