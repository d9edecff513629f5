// The 2A03 audio unit: channels, frame counter, length counters, status
// register and the controller ports.
#include "runtime/core/apu.h"
#include "runtime/services/trace.h"

#include <cstring>

#include "runtime/cart/cart_cpu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"

apu_state apu;

#define APU_FIELD(f) {#f, offsetof(apu_state, f), sizeof(((apu_state *)0)->f)}
const apu_field apu_fields[APU_FIELD_COUNT] = {
    APU_FIELD(put),
    APU_FIELD(five_step),
    APU_FIELD(irq_inhibit),
    APU_FIELD(reset_delay),
    APU_FIELD(counter),
    APU_FIELD(quarter),
    APU_FIELD(half),
    APU_FIELD(frame_irq),
    APU_FIELD(frame_irq_clear),
    APU_FIELD(frame_irq_out),
    APU_FIELD(len),
    APU_FIELD(reg),
    APU_FIELD(dmc_irq_enable),
    APU_FIELD(dmc_loop),
    APU_FIELD(dmc_irq),
    APU_FIELD(dmc_rate),
    APU_FIELD(dmc_timer),
    APU_FIELD(dmc_level),
    APU_FIELD(dmc_sample_addr),
    APU_FIELD(dmc_sample_len),
    APU_FIELD(dmc_bytes),
    APU_FIELD(dmc_addr),
    APU_FIELD(dmc_buffer),
    APU_FIELD(dmc_shifter),
    APU_FIELD(dmc_have_buffer),
    APU_FIELD(dmc_out_silent),
    APU_FIELD(dmc_bits),
    APU_FIELD(dmc_silent),
    APU_FIELD(dmc_playing),
    APU_FIELD(dmc_enable),
    APU_FIELD(dmc_enable_delay),
    APU_FIELD(dmc_start_delay),
    APU_FIELD(dmc_dma_cooldown),
    APU_FIELD(implicit_abort),
    APU_FIELD(implicit_abort_armed),
    APU_FIELD(dmc_dma),
    APU_FIELD(dmc_dma_halt),
    APU_FIELD(oam_dma),
    APU_FIELD(oam_dma_first),
    APU_FIELD(oam_dma_halt),
    APU_FIELD(oam_dma_aligned),
    APU_FIELD(oam_dma_page),
    APU_FIELD(oam_dma_index),
    APU_FIELD(oam_dma_value),
    APU_FIELD(strobe),
    APU_FIELD(strobed),
    APU_FIELD(shift),
    APU_FIELD(shift_delay),
    APU_FIELD(buttons),
};
#undef APU_FIELD

const uint8_t length_table[32] = {
    10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
    12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30,
};
const uint16_t noise_period_table[16] = {
    4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068,
};
const uint16_t noise_period_table_pal[16] = {
    4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778,
};
const uint16_t dmc_rate_table[16] = {
    428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54,
};
const uint16_t dmc_rate_table_pal[16] = {
    398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50,
};

// Duty patterns, read from bit 7 down to bit 0 as the sequencer steps 0-7.
static const uint8_t duty_table[4] = {64, 96, 120, 159};

// ---------------------------------------------------------------------------
// Register writes

static void length_load(int ch, uint8_t value) {
    apu_length_unit &u = apu.len[ch];
    if (u.enabled) {
        u.reload_value = length_table[value >> 3];
        u.reload_pending = 1;
    }
}

static void write_status(uint8_t value) {
    apu.dmc_enable = (value >> 4) & 1;
    for (int i = 0; i < 4; i++) {
        uint8_t on = (value >> i) & 1;
        apu.len[i].enabled = on;
        if (!on) apu.len[i].counter = 0;
    }
    apu.dmc_enable_delay = apu.put ? 3 : 4;
    if (apu.dmc_enable) {
        if (apu.dmc_bytes == 0) {
            apu.dmc_bytes = apu.dmc_sample_len;
            apu.dmc_addr = apu.dmc_sample_addr;
            if (apu.dmc_silent) apu.dmc_start_delay = 2;
        }
        apu.dmc_irq = 0;
        // The reader would reload the buffer in the very cycle the channel
        // starts: one DMA cycle is taken at once (implicit abort).
        if ((!apu.put && apu.dmc_timer == 10) || (apu.put && apu.dmc_timer == 8))
            apu.implicit_abort_armed = 1;
    } else {
        apu.dmc_irq = 0;
        if (!apu.put && apu.dmc_timer == 2) apu.dmc_enable_delay = 6;
        if (apu.put && apu.dmc_timer == apu.dmc_rate) apu.dmc_enable_delay = 5;
    }
}

void apu_write(uint16_t addr, uint8_t value) {
    if (addr <= 0x400F && addr >= 0x4000) apu.reg[addr & 15] = value;
    const bool pal = hw_region_timing.pal != 0;
    switch (addr) {
    case 0x4001:
    case 0x4005:
        apu.pulse[(addr >> 2) & 1].sweep_reload = 1;
        break;
    case 0x4002:
    case 0x4006: {
        apu_pulse_state &p = apu.pulse[(addr >> 2) & 1];
        p.period = (uint16_t)((p.period & 0x700) | value);
        break;
    }
    case 0x4003:
    case 0x4007: {
        int ch = (addr >> 2) & 1;
        apu_pulse_state &p = apu.pulse[ch];
        length_load(ch, value);
        p.period = (uint16_t)((p.period & 0xFF) | ((value & 7) << 8));
        p.step = 0;
        p.env_start = 1;
        break;
    }
    case 0x400A:
        apu.triangle.period = (uint16_t)((apu.triangle.period & 0x700) | value);
        break;
    case 0x400B:
        length_load(2, value);
        apu.triangle.period = (uint16_t)((apu.triangle.period & 0xFF) | ((value & 7) << 8));
        apu.triangle.linear_reload = 1;
        break;
    case 0x400E:
        apu.noise.period = pal ? noise_period_table_pal[value & 15] : noise_period_table[value & 15];
        break;
    case 0x400F:
        length_load(3, value);
        apu.noise.env_start = 1;
        break;
    case 0x4010:
        apu.dmc_irq_enable = (value >> 7) & 1;
        apu.dmc_loop = (value >> 6) & 1;
        apu.dmc_rate = pal ? dmc_rate_table_pal[value & 15] : dmc_rate_table[value & 15];
        if (!(value & 0x80)) apu.dmc_irq = 0;
        break;
    case 0x4011:
        apu.dmc_level = value & 0x7F;
        break;
    case 0x4012:
        apu.dmc_sample_addr = (uint16_t)(0xC000 + value * 64);
        break;
    case 0x4013:
        apu.dmc_sample_len = (uint16_t)(value * 16 + 1);
        break;
    case 0x4014:
        apu.oam_dma = 1;
        apu.oam_dma_first = 1;
        apu.oam_dma_index = 0;
        apu.oam_dma_page = value;
        break;
    case 0x4015:
        write_status(value);
        break;
    case 0x4016:
        apu.strobe = value & 1;
        if (!apu.strobe) apu.strobed = 0;
        break;
    case 0x4017:
        apu.five_step = (value >> 7) & 1;
        apu.irq_inhibit = (value >> 6) & 1;
        if (value & 0x80) apu.quarter = apu.half = 1;
        if (value & 0x40) apu.frame_irq_out = apu.frame_irq = 0;
        apu.reset_delay = apu.put ? 3 : 4;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Reads

uint8_t apu_read_status() {
    uint8_t v = (uint8_t)(apu.dmc_irq << 7 | apu.frame_irq << 6 | (hw.internal_bus & 0x20));
    if (apu.dmc_enable && apu.dmc_bytes) v |= 0x10;
    for (int i = 0; i < 4; i++)
        if (apu.len[i].counter) v |= (uint8_t)(1 << i);
    hw.internal_bus = v;
    apu.frame_irq_clear = 1;
    return v;
}

uint8_t apu_read_controller(int port) {
    port &= 1;
    uint8_t bit = (apu.shift[port] >> 7) & 1;
    apu.shift_delay[port] = 2;
    apu.strobed = 0;
    return bit;
}

void hw_set_controller(int port, uint8_t buttons) { apu.buttons[port & 1] = buttons; }

void apu_sample_irq() {
    hw.irq_line = (apu.dmc_irq || apu.frame_irq_out || hw_cart_irq()) ? 1 : 0;
    if (apu.frame_irq && !apu.irq_inhibit) apu.frame_irq_out = 1;
}

bool apu_irq_output() { return apu.dmc_irq || apu.frame_irq_out; }

uint16_t apu_noise_lfsr() { return apu.noise.lfsr; }

// ---------------------------------------------------------------------------
// Channel units

static void envelope_clock(uint8_t reg, uint8_t &start, uint8_t &divider, uint8_t &decay) {
    uint8_t volume = reg & 15;
    if (start) {
        start = 0;
        decay = 15;
        divider = volume;
    } else if (divider) {
        divider--;
    } else {
        divider = volume;
        if (decay) decay--;
        else if (reg & 0x20) decay = 15;
    }
}

// The sweep unit's target period; pulse 1 negates in ones' complement.
static int sweep_target(int ch, uint8_t reg, int p) {
    int d = p >> (reg & 7);
    if (!(reg & 8)) return p + d;
    if (ch == 0) return (p - d < 2) ? 0 : p - d - 1;
    return (p - d <= 0) ? 0 : p - d;
}

static void sweep_clock(int ch) {
    apu_pulse_state &p = apu.pulse[ch];
    uint8_t reg = apu.reg[ch * 4 + 1];
    int s = reg & 7;
    uint8_t reload = (reg >> 4) & 7;
    if ((reg & 0x80) && s != 0 && p.sweep_divider == 0) {
        int target = sweep_target(ch, reg, p.period);
        if (p.period >= 8 && target <= 0x7FF) p.period = (uint16_t)target;
        p.sweep_divider = reload;
        p.sweep_reload = 0;
    } else if (p.sweep_divider == 0 || p.sweep_reload) {
        p.sweep_divider = reload;
        p.sweep_reload = 0;
    } else {
        p.sweep_divider--;
    }
}

static void quarter_clock() {
    envelope_clock(apu.reg[0], apu.pulse[0].env_start, apu.pulse[0].env_divider, apu.pulse[0].env_decay);
    envelope_clock(apu.reg[4], apu.pulse[1].env_start, apu.pulse[1].env_divider, apu.pulse[1].env_decay);
    envelope_clock(apu.reg[12], apu.noise.env_start, apu.noise.env_divider, apu.noise.env_decay);
    apu_triangle_state &t = apu.triangle;
    if (t.linear_reload) t.linear_counter = apu.reg[8] & 0x7F;
    else if (t.linear_counter) t.linear_counter--;
    if (!(apu.reg[8] & 0x80)) t.linear_reload = 0;
}

static void length_clock(bool half) {
    for (int i = 0; i < 4; i++) {
        apu_length_unit &u = apu.len[i];
        if (half) {
            bool reloaded = false;
            if (u.counter == 0 && u.reload_pending) {
                u.counter = u.reload_value;
                reloaded = true;
            } else {
                u.reload_pending = 0;
            }
            if (!u.enabled) u.counter = 0;
            else if (u.counter && !u.halt && !reloaded) u.counter--;
        } else if (u.reload_pending) {
            u.counter = u.reload_value;
            u.reload_pending = 0;
        }
    }
}

// The duty bit and the noise bit change every few cycles in no pattern a
// branch predictor follows: both gate the volume by a mask instead.
static inline uint8_t pulse_level(int ch) {
    const apu_pulse_state &p = apu.pulse[ch];
    uint8_t r0 = apu.reg[ch * 4];
    if (!apu.len[ch].counter) return 0;
    if (p.period < 8 || sweep_target(ch, apu.reg[ch * 4 + 1], p.period) >= 0x800) return 0;
    const unsigned duty = (duty_table[r0 >> 6] >> (7 - (p.step & 7))) & 1;
    const unsigned volume = (r0 & 0x10) ? (r0 & 15u) : (p.env_decay & 15u);
    return (uint8_t)(volume & (0u - duty));
}

static inline void levels(uint8_t out[5]) {
    out[0] = pulse_level(0);
    out[1] = pulse_level(1);
    out[2] = apu.triangle.output & 15;
    if (!apu.len[3].counter) {
        out[3] = 0;
    } else {
        const unsigned volume = (apu.reg[12] & 0x10) ? (apu.reg[12] & 15u) : (apu.noise.env_decay & 15u);
        out[3] = (uint8_t)(volume & ((apu.noise.lfsr & 1u) - 1u));
    }
    out[4] = apu.dmc_level & 0x7F;
}

void apu_channel_levels(uint8_t out[5]) { levels(out); }

static void channel_timers() {
    if (!apu.put) {
        for (int ch = 0; ch < 2; ch++) {
            apu_pulse_state &p = apu.pulse[ch];
            if (p.timer == 0) {
                p.timer = p.period;
                p.step = (p.step + 1) & 7;
            } else {
                p.timer--;
            }
        }
    }
    apu_noise_state &n = apu.noise;
    if (n.timer == 0) {
        n.timer = (uint16_t)(n.period - 1);
        int k = (apu.reg[14] & 0x80) ? 6 : 1;
        uint16_t feedback = (n.lfsr ^ (n.lfsr >> k)) & 1;
        n.lfsr = (uint16_t)((n.lfsr >> 1) | (feedback << 14));
    } else {
        n.timer--;
    }
    apu_triangle_state &t = apu.triangle;
    if (t.timer == 0) {
        t.timer = t.period;
        if (apu.len[2].counter && t.linear_counter) t.step = (t.step + 1) & 31;
    } else {
        t.timer--;
    }
    if (t.period > 1) {
        uint8_t s = t.step & 31;
        t.output = s < 16 ? (uint8_t)(15 - s) : (uint8_t)(s - 16);
    }
}

// ---------------------------------------------------------------------------
// The sample channel's output unit and reader, on get cycles.

static void dmc_get_cycle() {
    // Every loaded rate is even; a timer from elsewhere that would step past 0
    // is treated as expiring, so the channel can never stop for good.
    if (apu.dmc_timer > 2) {
        apu.dmc_timer -= 2;
        return;
    }
    apu.dmc_timer = apu.dmc_rate;
    if (!apu.dmc_out_silent) {
        if (apu.dmc_shifter & 1) {
            if (apu.dmc_level < 126) apu.dmc_level += 2;
        } else {
            if (apu.dmc_level >= 2) apu.dmc_level -= 2;
        }
    }
    apu.dmc_shifter >>= 1;
    if (apu.dmc_bits > 1) {
        apu.dmc_bits--;
        return;
    }
    apu.dmc_bits = 8;
    apu.dmc_out_silent = apu.dmc_have_buffer ? 0 : 1;
    if (apu.dmc_have_buffer) {
        apu.dmc_shifter = apu.dmc_buffer;
        apu.dmc_have_buffer = 0;
    }
    if (apu.dmc_bytes || apu.implicit_abort_armed) {
        if (!apu.dmc_dma && apu.dmc_dma_cooldown != 2) apu.dmc_dma = apu.dmc_dma_halt = 1;
        if (apu.implicit_abort_armed) {
            apu.implicit_abort = 1;
            apu.implicit_abort_armed = 0;
        }
        apu.dmc_silent = 0;
    } else {
        apu.dmc_silent = 1;
    }
}

// ---------------------------------------------------------------------------
// One CPU cycle

static void frame_counter_step() {
    int n = apu.counter;
    if (apu.reset_delay >= 0) {
        apu.reset_delay--;
        if (apu.reset_delay == -1) n = 0;
    }
    int c = n + 1;
    apu.counter = (uint16_t)c;
    const bool pal = hw_region_timing.pal != 0;
    const int q1 = pal ? 8313 : 7457;
    const int h1 = pal ? 16627 : 14913;
    const int q3 = pal ? 24939 : 22371;
    if (c == q1 || c == q3) {
        apu.quarter = 1;
    } else if (c == h1) {
        apu.quarter = apu.half = 1;
    } else if (!apu.five_step) {
        const int end = pal ? 33252 : 29828;
        if (c == end) {
            apu.frame_irq = 1;
        } else if (c == end + 1) {
            apu.quarter = apu.half = 1;
            apu.frame_irq = 1;
            if (!apu.irq_inhibit) apu.frame_irq_out = 1;
        } else if (c == end + 2) {
            apu.frame_irq = apu.irq_inhibit ? 0 : 1;
            if (!apu.irq_inhibit) apu.frame_irq_out = 1;
            apu.counter = 0;
        }
    } else {
        const int end = pal ? 41565 : 37281;
        if (c == end) {
            apu.quarter = apu.half = 1;
        } else if (c == end + 1) {
            apu.counter = 0;
        }
    }
}

void apu_cycle() {
    // Controller ports: a read shifts its register two cycles later.
    if (apu.strobe) {
        apu.shift_delay[0] = apu.shift_delay[1] = 0;
    } else {
        for (int p = 0; p < 2; p++) {
            if (apu.shift_delay[p] && --apu.shift_delay[p] == 0)
                apu.shift[p] = (uint8_t)(apu.shift[p] << 1 | 1);
        }
    }

    if (apu.put) {
        if (apu.frame_irq_clear) apu.frame_irq_out = apu.frame_irq = apu.frame_irq_clear = 0;
        if (apu.dmc_start_delay && --apu.dmc_start_delay == 0 && !apu.dmc_dma) {
            apu.dmc_dma = apu.dmc_dma_halt = 1;
            apu.dmc_silent = 0;
        }
    } else {
        if (apu.strobe) {
            if (!apu.strobed) {
                apu.strobed = 1;
                apu.shift[0] = apu.buttons[0];
                apu.shift[1] = apu.buttons[1];
            }
        } else {
            apu.strobed = 0;
        }
        dmc_get_cycle();
        apu.dmc_dma_cooldown = apu.dmc_dma_cooldown >= 2 ? (uint8_t)(apu.dmc_dma_cooldown - 2) : 0;
    }

    if (apu.dmc_enable_delay && --apu.dmc_enable_delay == 0) {
        apu.dmc_playing = apu.dmc_enable;
        if (!apu.dmc_playing) apu.dmc_bytes = 0;
    }

    frame_counter_step();

    const bool out = audio.enabled != 0;
    const bool half = apu.half != 0;
    if (apu.quarter) {
        apu.quarter = 0;
        if (out) quarter_clock();
    }
    if (half && out) {
        sweep_clock(0);
        sweep_clock(1);
    }
    if (half || apu.len[0].reload_pending || apu.len[1].reload_pending || apu.len[2].reload_pending ||
        apu.len[3].reload_pending)
        length_clock(half);
    apu.half = 0;
    apu.len[0].halt = (apu.reg[0] >> 5) & 1;
    apu.len[1].halt = (apu.reg[4] >> 5) & 1;
    apu.len[2].halt = (apu.reg[8] >> 7) & 1;
    apu.len[3].halt = (apu.reg[12] >> 5) & 1;

    if (out) {
        channel_timers();
        uint8_t lv[5];
        levels(lv);
        apu_audio_cycle(lv);
    }

    apu.put ^= 1;
}

// ---------------------------------------------------------------------------
// Power-on, state access, hash and dump

void apu_power_on() {
    memset(&apu, 0, sizeof apu);
    apu.put = 1;
    apu.reset_delay = -1;
    apu.dmc_rate = hw_region_timing.pal ? 398 : 428;
    apu.dmc_timer = 1022;
    apu.dmc_addr = 0xC000;
    apu.dmc_sample_addr = 0xC000;
    apu.dmc_sample_len = 1;
    apu.dmc_bits = 8;
    apu.dmc_silent = 1;
    apu.dmc_out_silent = 1;
    apu.noise.lfsr = 1;
    apu.noise.period = 4;
    apu.triangle.output = 15;
}

void *apu_state_ptr(size_t *size) {
    if (size) *size = sizeof apu;
    return &apu;
}

uint64_t apu_state_hash(uint64_t seed) {
    const uint8_t *base = (const uint8_t *)&apu;
    uint64_t h = 0;
    for (const apu_field &f : apu_fields) {
        uint64_t n = f.size ? f.size : 1;
        for (uint64_t i = 0; i < n; i++) h = h * 131 + base[f.offset + i];
    }
    return cyc_trace_mix(seed, h);
}

void apu_state_dump(FILE *file) {
    const uint8_t *base = (const uint8_t *)&apu;
    for (const apu_field &f : apu_fields) {
        fprintf(file, "apu.%s", f.name);
        uint64_t n = f.size ? f.size : 1;
        for (uint64_t i = 0; i < n; i++)
            fprintf(file, "%s%02X", (i == 0 || i == 32) ? " " : "", base[f.offset + i]);
        fprintf(file, "\n");
    }
}

void apu_debug_set_dmc_timer(uint16_t value) { apu.dmc_timer = value; }

void apu_debug_set_noise(uint16_t lfsr, uint16_t timer) {
    apu.noise.lfsr = lfsr;
    apu.noise.timer = timer;
}

void apu_debug_dmc(apu_dmc_debug_state *out) {
    out->dmc_addr = apu.dmc_addr;
    out->dmc_bytes = apu.dmc_bytes;
    out->dmc_timer = apu.dmc_timer;
    out->dmc_buffer = apu.dmc_buffer;
    out->dmc_have_buffer = apu.dmc_have_buffer;
    out->dmc_shifter = apu.dmc_shifter;
    out->dmc_bits = apu.dmc_bits;
    out->dmc_out_silent = apu.dmc_out_silent;
    out->dmc_playing = apu.dmc_playing;
    out->dmc_enable = apu.dmc_enable;
    out->dmc_dma = apu.dmc_dma;
}
