// VRC6 sound: two pulses with eight duty settings and a digitized mode,
// and a sawtooth built from an 8-bit accumulator.
#include "runtime/cart/sound.h"

void vrc6_sound_write(unsigned ch, unsigned index, uint8_t value) {
    hw_cart_state& c = hw_cart;
    // Three bytes per channel: byte 0 holds volume, duty and the digitized bit (the sawtooth's
    // rate), byte 1 the period's low 8 bits, byte 2 its high 4 bits and the enable bit 7.
    c.vrc6_regs[(ch % 3) * 3 + index % 3] = value;
    if (index == 2 && !(value & 0x80)) {
        // Disabling a channel resets its sequence.
        if (ch < 2) {
            c.vrc6_step[ch] = 15;
        } else {
            c.vrc6_step[2] = 0;
            c.vrc6_accumulator = 0;
        }
    }
}

void vrc6_sound_clock() {
    hw_cart_state& c = hw_cart;
    const uint8_t ctrl = c.vrc6_control;
    if (ctrl & 1) return;  // halt
    // Control bit 2 shifts the 12-bit period right by 8, else bit 1 by 4; a period of 0x123 with
    // bit 1 reloads as 0x12.
    const unsigned shift = (ctrl & 4) ? 8 : (ctrl & 2) ? 4 : 0;
    for (unsigned ch = 0; ch < 3; ch++) {
        const uint8_t* r = &c.vrc6_regs[ch * 3];
        if (c.vrc6_timer[ch]) {
            c.vrc6_timer[ch]--;
            continue;
        }
        c.vrc6_timer[ch] = uint16_t((((r[2] & 15u) << 8) | r[1]) >> shift);
        if (!(r[2] & 0x80)) continue;
        if (ch < 2) {
            c.vrc6_step[ch] = uint8_t((c.vrc6_step[ch] - 1) & 15);
        } else {
            const uint8_t old = c.vrc6_step[2];
            const uint8_t step = uint8_t(old + 1);
            // The sawtooth step runs 0-13 and adds its rate after each odd step, so 7 additions
            // per cycle before the reset at step 14.
            if (step >= 14) {
                c.vrc6_step[2] = 0;
                c.vrc6_accumulator = 0;
            } else {
                c.vrc6_step[2] = step;
                if (old & 1) c.vrc6_accumulator = uint8_t(c.vrc6_accumulator + (r[0] & 63));
            }
        }
    }
}

double vrc6_sound_level() {
    const hw_cart_state& c = hw_cart;
    unsigned sum = 0;
    for (unsigned ch = 0; ch < 2; ch++) {
        const uint8_t* r = &c.vrc6_regs[ch * 3];
        if (!(r[2] & 0x80)) continue;
        // A pulse outputs its volume when the digitized bit is set or its step is at most the
        // duty; duty 3 is high on steps 0-3, 4 of 16.
        if ((r[0] & 0x80) || (c.vrc6_step[ch] & 15u) <= ((r[0] >> 4) & 7u)) sum += r[0] & 15u;
    }
    sum += c.vrc6_accumulator >> 3;
    return sum * -0.00992;
}
