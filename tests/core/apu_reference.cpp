// The audio unit's per-cycle step written plainly, one unit after another,
// with one mixer level added per cycle: the model the fast step in apu.cpp
// must match byte for byte and sample for sample.
#include "tests/core/apu_reference.h"

#include "runtime/cart/cart.h"
#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"

// The mixer and box average in their plain form: one level added per cycle.
static void reference_mix(const uint8_t lv[5]) {
    // Pulse sum runs 0..30; the other index reaches 3*15 + 2*15 + 127 = 202 at most.
    unsigned p = (unsigned)(lv[0] & 15) + (lv[1] & 15);
    unsigned tnd = 3u * (lv[2] & 15) + 2u * (lv[3] & 15) + (lv[4] & 0x7F);
    float mix = audio.pulse_table[p] + audio.tnd_table[tnd];
    double level = hw_cart_audio_level() + (double)mix;
    // Box average: each cycle adds 1.0 to cycle_acc and its level to level_sum. With
    // cycles_per_sample at 37.29, the 38th cycle brings cycle_acc to 38.0, a sample is emitted and
    // 0.71 carries over, so the next sample comes 37 cycles later.
    audio.count += 1;
    audio.cycle_acc += 1.0;
    audio.level_sum += level;
    if (audio.cycle_acc >= audio.cycles_per_sample) {
        audio.cycle_acc -= audio.cycles_per_sample;
        double x = audio.level_sum / audio.count;
        apu_debug_emit(x);
        audio.level_sum = 0.0;
        audio.count = 0;
    }
}

// Duty patterns, read from bit 7 down to bit 0 as the sequencer steps 0-7.
static const uint8_t duty_table[4] = {64, 96, 120, 159};

// ---------------------------------------------------------------------------
// Channel units

static void envelope_clock(uint8_t reg, uint8_t &start, uint8_t &divider, uint8_t &decay) {
    // A set start flag reloads decay to 15 and the divider to the volume; otherwise the divider
    // counts down, and on reaching zero it reloads and decay steps down, wrapping to 15 only when
    // bit 5 is set.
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
    // For p = 100 and shift 2, d = 25: adding gives 125, negating gives 74 on pulse 1 and 75 on
    // pulse 2, and results at or below zero clamp to 0.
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
    // The period changes only when the sweep is enabled, the shift is nonzero and the divider is
    // at zero, and then only if the period is at least 8 and the target fits 11 bits.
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
    // The reload flag survives while bit 7 of the triangle's control register is set, so the
    // counter is reloaded at every quarter clock.
    if (t.linear_reload) t.linear_counter = apu.reg[8] & 0x7F;
    else if (t.linear_counter) t.linear_counter--;
    if (!(apu.reg[8] & 0x80)) t.linear_reload = 0;
}

static void length_clock(bool half) {
    for (int i = 0; i < 4; i++) {
        apu_length_unit &u = apu.len[i];
        if (half) {
            bool reloaded = false;
            // On a half clock a pending reload lands only on a zero counter, otherwise it is
            // dropped; a counter just reloaded is not decremented in the same clock, and a
            // disabled channel is forced to 0.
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
    // The target is checked even with the sweep disabled, so a period whose target would reach
    // $800 stays silent.
    if (p.period < 8 || sweep_target(ch, apu.reg[ch * 4 + 1], p.period) >= 0x800) return 0;
    const unsigned duty = (duty_table[r0 >> 6] >> (7 - (p.step & 7))) & 1;
    const unsigned volume = (r0 & 0x10) ? (r0 & 15u) : (p.env_decay & 15u);
    // 0u - duty is all ones when the duty bit is 1 and zero otherwise.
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
        // LFSR bit 0 set gives a mask of 0 (silent); bit 0 clear gives all ones (full volume).
        out[3] = (uint8_t)(volume & ((apu.noise.lfsr & 1u) - 1u));
    }
    out[4] = apu.dmc_level & 0x7F;
}


static void channel_timers() {
    // Pulse timers step only on get cycles, once every two calls; noise and triangle step on every
    // call.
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
        // Reloading period - 1 makes the shift happen every period calls: period 4 fires at timer
        // 0, then counts 3, 2, 1, 0.
        n.timer = (uint16_t)(n.period - 1);
        // Bit 7 of $400E takes feedback from bit 6 instead of bit 1; feedback enters at bit 14.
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
    // A period of 0 or 1 leaves the output frozen at its last value.
    if (t.period > 1) {
        uint8_t s = t.step & 31;
        // Steps 0-15 give 15 down to 0, steps 16-31 give 0 up to 15.
        t.output = s < 16 ? (uint8_t)(15 - s) : (uint8_t)(s - 16);
    }
}

// ---------------------------------------------------------------------------
// The sample channel's output unit and reader, on get cycles.

static void dmc_get_cycle() {
    // Every loaded rate is even; a timer from elsewhere that would step past 0
    // is treated as expiring, so the channel can never stop for good.
    if (apu.dmc_timer > 2) {
        // Two per get cycle: a timer of 428 reaches 2 after 213 get cycles and fires on the 214th,
        // 428 calls in all.
        apu.dmc_timer -= 2;
        return;
    }
    apu.dmc_timer = apu.dmc_rate;
    // The level moves by 2 and stays within 0..127; a silent output leaves it unchanged.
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
    // After eight bits a new output cycle begins: the buffer becomes the shifter, or the output
    // goes silent when there is none.
    apu.dmc_bits = 8;
    apu.dmc_out_silent = apu.dmc_have_buffer ? 0 : 1;
    if (apu.dmc_have_buffer) {
        apu.dmc_shifter = apu.dmc_buffer;
        apu.dmc_have_buffer = 0;
    }
    if (apu.dmc_bytes || apu.implicit_abort_armed) {
        // A new DMA is requested only if none is active and the cooldown is not exactly 2.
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
    // reset_delay counts down from a restart; when it reaches -1 the count restarts from 0, so
    // this cycle counts 1.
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
    // These only raise flags; apu_reference_cycle acts on them after the step.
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
        // The five-step sequence raises no frame IRQ.
        const int end = pal ? 41565 : 37281;
        if (c == end) {
            apu.quarter = apu.half = 1;
        } else if (c == end + 1) {
            apu.counter = 0;
        }
    }
}

void apu_reference_levels(uint8_t out[5]) { levels(out); }

void apu_reference_cycle() {
    // Controller ports: a read shifts its register two cycles later.
    if (apu.strobe) {
        apu.shift_delay[0] = apu.shift_delay[1] = 0;
    } else {
        for (int p = 0; p < 2; p++) {
            // A read sets a delay; when it reaches 0 the register shifts left, filling with 1, and
            // a held strobe cancels pending shifts.
            if (apu.shift_delay[p] && --apu.shift_delay[p] == 0)
                apu.shift[p] = (uint8_t)(apu.shift[p] << 1 | 1);
        }
    }

    // Put cycles clear a requested frame IRQ and count down the delayed start of the sample DMA.
    if (apu.put) {
        if (apu.frame_irq_clear) apu.frame_irq_out = apu.frame_irq = apu.frame_irq_clear = 0;
        if (apu.dmc_start_delay && --apu.dmc_start_delay == 0 && !apu.dmc_dma) {
            apu.dmc_dma = apu.dmc_dma_halt = 1;
            apu.dmc_silent = 0;
        }
    } else {
        if (apu.strobe) {
            // The strobe latches the buttons once, on the first get cycle it is held; strobed
            // stays set until the strobe drops.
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

    // A delayed enable or disable takes effect when its count reaches 0; disabling clears the
    // bytes left.
    if (apu.dmc_enable_delay && --apu.dmc_enable_delay == 0) {
        apu.dmc_playing = apu.dmc_enable;
        if (!apu.dmc_playing) apu.dmc_bytes = 0;
    }

    frame_counter_step();

    const bool out = audio.enabled != 0;
    const bool half = apu.half != 0;
    if (apu.quarter) {
        apu.quarter = 0;
        // Envelopes, the linear counter and sweeps are clocked only while output is on; length
        // counters are clocked regardless.
        if (out) quarter_clock();
    }
    if (half && out) {
        sweep_clock(0);
        sweep_clock(1);
    }
    // Length counters are also visited off half clocks when a reload is pending.
    if (half || apu.len[0].reload_pending || apu.len[1].reload_pending || apu.len[2].reload_pending ||
        apu.len[3].reload_pending)
        length_clock(half);
    apu.half = 0;
    // Halt flags are taken from the registers after the length clock, so a register write changes
    // halt from the next cycle's clock onward.
    apu.len[0].halt = (apu.reg[0] >> 5) & 1;
    apu.len[1].halt = (apu.reg[4] >> 5) & 1;
    apu.len[2].halt = (apu.reg[8] >> 7) & 1;
    apu.len[3].halt = (apu.reg[12] >> 5) & 1;

    if (out) {
        channel_timers();
        uint8_t lv[5];
        levels(lv);
        reference_mix(lv);
    }

    // The phase alternates on every call: even calls are get cycles, odd calls put cycles,
    // counting from put = 0.
    apu.put ^= 1;
}

