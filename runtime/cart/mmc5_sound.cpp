// MMC5 sound: two pulse channels like the console's (without sweep) with
// their own length and envelope clock, and an 8-bit PCM level written by
// the CPU or taken from program reads.
#include <cstring>

#include "runtime/cart/mmc5.h"
#include "runtime/cart/sound.h"

// One bit per step of the 8-step duty cycle.
static const uint8_t MMC5_DUTY[4] = {0x02, 0x06, 0x1E, 0xF9};
// The console's length-counter table.
static const uint8_t MMC5_LENGTHS[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                         12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
// The frame clock: lengths and envelopes step once per 7457 CPU cycles.
static const uint16_t MMC5_FRAME_PERIOD = 7457;

void mmc5_sound_reset() {
    hw_cart_state& c = hw_cart;
    std::memset(c.mmc5_pulse_regs, 0, offsetof(hw_cart_state, pad7) - offsetof(hw_cart_state, mmc5_pulse_regs));
    c.mmc5_pcm_level = 0xFF;
}

// Updates the PCM level from a written or read byte: 0 keeps the level and
// raises the IRQ flag.
static void pcm_byte(uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (value) c.mmc5_pcm_level = value;
    c.mmc5_pcm_irq = value == 0;
}

void mmc5_sound_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (addr >= 0x5000 && addr <= 0x5007) {
        const unsigned p = (addr >> 2) & 1, r = addr & 3;
        c.mmc5_pulse_regs[p][r] = value;
        if (r == 3) {
            if (c.mmc5_sound_enable & (1u << p)) c.mmc5_pulse_length[p] = MMC5_LENGTHS[value >> 3];
            c.mmc5_pulse_step[p] = 0;
            c.mmc5_pulse_start[p] = 1;
        }
        return;
    }
    switch (addr) {
    case 0x5010:
        c.mmc5_pcm_ctrl = value;  // bit 0 read mode, bit 7 IRQ enable
        break;
    case 0x5011:
        if (!(c.mmc5_pcm_ctrl & 1)) pcm_byte(value);
        break;
    case 0x5015:
        c.mmc5_sound_enable = value & 3;
        for (unsigned p = 0; p < 2; p++) {
            if (!(value & (1u << p))) c.mmc5_pulse_length[p] = 0;
        }
        break;
    default:
        break;
    }
}

bool mmc5_sound_read(uint16_t addr, uint8_t& value) {
    hw_cart_state& c = hw_cart;
    if (addr == 0x5015) {
        value = uint8_t((c.mmc5_pulse_length[0] ? 1 : 0) | (c.mmc5_pulse_length[1] ? 2 : 0));
        return true;
    }
    if (addr == 0x5010) {
        value = mmc5_sound_irq() ? 0x81 : 0x01;
        c.mmc5_pcm_irq = 0;
        return true;
    }
    return false;
}

void mmc5_sound_snoop(uint16_t addr, uint8_t value) {
    if ((hw_cart.mmc5_pcm_ctrl & 1) && addr >= 0x8000 && addr <= 0xBFFF) pcm_byte(value);
}

bool mmc5_sound_irq() { return hw_cart.mmc5_pcm_irq && (hw_cart.mmc5_pcm_ctrl & 0x80); }

// The length and envelope clock of one pulse.
static void pulse_frame(unsigned p) {
    hw_cart_state& c = hw_cart;
    const uint8_t r0 = c.mmc5_pulse_regs[p][0];
    const bool halt = r0 & 0x20;
    if (c.mmc5_pulse_length[p] && !halt) c.mmc5_pulse_length[p]--;
    if (c.mmc5_pulse_start[p]) {
        c.mmc5_pulse_start[p] = 0;
        c.mmc5_pulse_decay[p] = 15;
        c.mmc5_pulse_divider[p] = r0 & 15;
    } else if (c.mmc5_pulse_divider[p] == 0) {
        c.mmc5_pulse_divider[p] = r0 & 15;
        if (c.mmc5_pulse_decay[p]) {
            c.mmc5_pulse_decay[p]--;
        } else if (halt) {
            c.mmc5_pulse_decay[p] = 15;  // the loop flag shares the halt bit
        }
    } else {
        c.mmc5_pulse_divider[p]--;
    }
}

void mmc5_sound_clock() {
    hw_cart_state& c = hw_cart;
    bool frame = false;
    if (++c.mmc5_frame_counter >= MMC5_FRAME_PERIOD) {
        c.mmc5_frame_counter = 0;
        frame = true;
    }
    for (unsigned p = 0; p < 2; p++) {
        if (c.mmc5_pulse_timer[p] == 0) {
            const unsigned period = ((c.mmc5_pulse_regs[p][3] & 7u) << 8) | c.mmc5_pulse_regs[p][2];
            c.mmc5_pulse_timer[p] = uint16_t(period * 2 + 1);
            c.mmc5_pulse_step[p] = uint8_t((c.mmc5_pulse_step[p] + 1) & 7);
        } else {
            c.mmc5_pulse_timer[p]--;
        }
        if (frame) pulse_frame(p);
    }
}

double mmc5_sound_level() {
    const hw_cart_state& c = hw_cart;
    unsigned sum = 0;
    for (unsigned p = 0; p < 2; p++) {
        const uint8_t r0 = c.mmc5_pulse_regs[p][0];
        if (!c.mmc5_pulse_length[p] || !((MMC5_DUTY[r0 >> 6] >> (c.mmc5_pulse_step[p] & 7)) & 1)) continue;
        sum += (r0 & 0x10) ? (r0 & 15u) : (c.mmc5_pulse_decay[p] & 15u);
    }
    return -(sum * 0.00992 + c.mmc5_pcm_level * 0.004420049150665695);
}
