// Namco 163 sound: up to eight wavetable channels in the 128-byte sound
// RAM, one channel updated every 15 CPU cycles; the output holds the last
// updated channel's sample.
#include "runtime/cart/sound.h"

// Output gain by submapper (12, 12, 0, 12, 16.5 and 18.75 dB as
// 10^(dB / 20)), written out so every build mixes the same values.
static const double N163_GAIN[6] = {3.9810717055349722, 3.9810717055349722, 1.0,
                                    3.9810717055349722, 6.6834391756861455, 8.659643233600654};

static bool n163_sound_enabled() { return !(hw_cart.namco_regs[12] & 0x40); }

void n163_sound_clock() {
    hw_cart_state& c = hw_cart;
    if (!n163_sound_enabled()) return;
    if (++c.n163_tick <= 14) return;
    c.n163_tick = 0;
    uint8_t* ram = c.internal_ram;
    const unsigned ch = c.n163_channel & 7;
    uint8_t* r = &ram[0x40 + 8 * ch];
    const uint32_t freq = r[0] | uint32_t(r[2]) << 8 | uint32_t(r[4] & 3) << 16;
    const uint32_t length = (256u - (r[4] & 0xFC)) << 16;
    uint32_t phase = r[1] | uint32_t(r[3]) << 8 | uint32_t(r[5]) << 16;
    phase = (phase + freq) % length;
    r[1] = uint8_t(phase);
    r[3] = uint8_t(phase >> 8);
    r[5] = uint8_t(phase >> 16);
    const unsigned pos = ((phase >> 16) + r[6]) & 0xFF;
    const int sample = (ram[pos >> 1] >> ((pos & 1) * 4)) & 15;
    c.n163_output = int16_t((r[7] & 15) * (sample - 8));
    // Channels run from 7 down to 8 - count, count = ((RAM[$7F] >> 4) & 7) + 1.
    const unsigned last = 7 - ((ram[0x7F] >> 4) & 7);
    c.n163_channel = uint8_t(last < ch ? ch - 1 : 7);
}

double n163_sound_level() {
    const hw_cart_state& c = hw_cart;
    const unsigned sub = c.header.submapper;
    if (!n163_sound_enabled() || sub == 2 || sub > 5) return 0.0;
    return c.n163_output * N163_GAIN[sub] * 0.1488 / 225;
}
