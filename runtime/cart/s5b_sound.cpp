// Sunsoft 5B sound: three square-wave tone channels, a 17-bit noise
// generator and a 32-level envelope, stepped once per 16 CPU cycles.
#include <cstring>

#include "runtime/cart/sound.h"

// Channel amplitudes by level: 0 and 1 silent, 1.5 dB per step up to 1.0
// at 31 (10^(-1.5 x (31 - i) / 20)), written out so every build mixes the
// same values.
static const double S5B_AMPLITUDE[32] = {
    0.0,                  0.0,                  0.006683439175686149, 0.007943282347242814,
    0.009440608762859235, 0.011220184543019636, 0.01333521432163324,  0.015848931924611134,
    0.018836490894898,    0.0223872113856834,   0.0266072505979881,   0.03162277660168379,
    0.037583740428844416, 0.0446683592150963,   0.053088444423098846, 0.06309573444801933,
    0.07498942093324558,  0.08912509381337455,  0.10592537251772889,  0.12589254117941673,
    0.14962356560944334,  0.1778279410038923,   0.21134890398366465,  0.251188643150958,
    0.29853826189179594,  0.35481338923357547,  0.4216965034285822,   0.5011872336272722,
    0.5956621435290105,   0.7079457843841379,   0.8413951416451951,   1.0,
};

void s5b_sound_reset() {
    std::memset(&hw_cart.s5b, 0, sizeof hw_cart.s5b);
    // The noise register starts at 1 because an all-zero register would only ever shift in zeros.
    // From 1, the first step gives 0x10000.
    hw_cart.s5b.lfsr_lo = 1;
}

void s5b_sound_write(uint8_t value) {
    hw_cart_s5b& s = hw_cart.s5b;
    // A select value past the end of reg is dropped, so a stray register number cannot write
    // outside the array.
    if (s.address >= sizeof s.reg) return;
    s.reg[s.address] = value;
    if (s.address == 13) {
        // A shape write restarts the envelope.
        s.up = (value >> 2) & 1;
        // Bit 2 picks the direction: a rising shape starts at level 0, a falling one at 31.
        s.env = s.up ? 0 : 31;
        s.hold = 0;
        s.count = 0;
    }
}

static void envelope_step(hw_cart_s5b& s) {
    const unsigned period = s.reg[11] | (s.reg[12] << 8);
    // Counts envelope steps, one per 16 CPU cycles. A period of 0 acts as 1, so the level moves
    // every step. A period of 3 moves it every third step.
    if (++s.count < (period ? period : 1)) return;
    s.count = 0;
    if (s.hold) return;
    const uint8_t env = s.env & 31;
    if (s.up ? env < 31 : env > 0) {
        s.env = uint8_t(s.up ? env + 1 : env - 1);
        return;
    }
    // The end of a ramp: the shape decides what follows.
    const uint8_t shape = s.reg[13];
    // With continue (bit 3) clear, every shape ends at 0 and stays there, whatever the direction.
    if (!(shape & 8)) {
        s.env = 0;
        s.hold = 1;
    } else if (shape & 1) {
        // Hold: the level freezes at 31 or 0. For a rising ramp, alternate clear keeps it at 31;
        // alternate set drops it to 0.
        s.env = ((shape >> 1) & 1) == s.up ? 0 : 31;
        s.hold = 1;
    } else if (shape & 2) {
        // Alternate without hold turns the ramp round from the end it reached, giving a triangle.
        s.up ^= 1;
    } else {
        // Otherwise the same ramp starts again from its first level, giving a sawtooth.
        s.env = s.up ? 0 : 31;
    }
}

static void noise_step(hw_cart_s5b& s) {
    // The noise advances only on every second step, which is 32 CPU cycles. The 5-bit period in
    // register 6 then divides it further.
    s.noise_divider ^= 1;
    if (s.noise_divider) return;
    const unsigned period = s.reg[6] & 31;
    if (++s.noise_counter < (period ? period : 1)) return;
    s.noise_counter = 0;
    const uint32_t lfsr = s.lfsr_lo | uint32_t(s.lfsr_hi & 1) << 16;
    // Bit 0 XOR bit 3 feeds in at bit 16 as the 17-bit value shifts right. The value is stored as
    // 16 low bits plus one high bit.
    const uint32_t next = (((lfsr >> 3) ^ lfsr) & 1) << 16 | (lfsr >> 1);
    s.lfsr_lo = uint16_t(next);
    s.lfsr_hi = uint8_t(next >> 16);
}

void s5b_sound_clock() {
    hw_cart_s5b& s = hw_cart.s5b;
    // The prescaler runs 0-15, and only the call that wraps it to 0 steps the units, so 16 calls
    // make one step.
    s.prescaler = uint8_t((s.prescaler + 1) & 15);
    if (s.prescaler) return;
    for (unsigned ch = 0; ch < 3; ch++) {
        // A 12-bit period: the fine byte plus the low 4 bits of the coarse register. For example,
        // 0x34 and 0x12 give 0x234. The output flips once per period, so one full square wave
        // takes two periods.
        const unsigned period = ((s.reg[2 * ch + 1] & 15u) << 8) | s.reg[2 * ch];
        if (++s.tone_counter[ch] >= (period ? period : 1)) {
            s.tone_counter[ch] = 0;
            s.tone_out ^= uint8_t(1u << ch);
        }
    }
    envelope_step(s);
    noise_step(s);
}

double s5b_sound_level() {
    const hw_cart_s5b& s = hw_cart.s5b;
    const uint8_t mix = s.reg[7];
    double sum = 0.0;
    for (unsigned ch = 0; ch < 3; ch++) {
        // A set mixer bit in register 7 forces that channel's tone term (bits 0-2) or noise term
        // (bits 3-5) to 1. A channel sounds only while both terms are 1.
        const bool tone = ((s.tone_out | mix) >> ch) & 1;
        const bool noise = ((mix >> (3 + ch)) | s.lfsr_lo) & 1;
        if (!tone || !noise) continue;
        const uint8_t vol = s.reg[8 + ch];
        // Bit 4 selects the envelope level. Otherwise the 4-bit volume v maps to level 2v+1: 15
        // gives 31, 1 gives 3, and 0 is silent.
        const unsigned v = (vol & 0x10) ? (s.env & 31u) : (vol & 15u) ? (vol & 15u) * 2 + 1 : 0;
        sum += S5B_AMPLITUDE[v];
    }
    return sum * 0.1488;
}
