// Part of apu.cpp, included there only: the channels - envelope, sweep and
// length units, the levels the mixer reads, each channel's timer advanced by
// n cycles, and the sample channel's reader.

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

// A pulse is muted when its sweep target reaches $800. The target grows
// with the period for every sweep setting (p + (p >> s), p - (p >> s) and
// the ones' complement p - (p >> s) - 1 never decrease as p grows; the
// clamped negated targets are 0), so each setting mutes exactly the periods
// from one threshold up: the mute test is one comparison. Thresholds by
// channel and the sweep register's low nibble (shift, negate); 65536 = never.
struct sweep_thresholds {
    uint32_t from[2][16];
};
static constexpr int sweep_target_of(int ch, int sweep, uint32_t p) {
    const uint32_t d = p >> (sweep & 7);
    if (!(sweep & 8)) return (int)(p + d);
    return ch == 0 ? (int)(p - d) - 1 : (int)(p - d);
}
static constexpr sweep_thresholds make_sweep_thresholds() {
    sweep_thresholds t{};
    for (int ch = 0; ch < 2; ch++) {
        for (int sweep = 0; sweep < 16; sweep++) {
            uint32_t lo = 0, hi = 65536;  // first muted period lies in [lo, hi]
            while (lo < hi) {
                uint32_t mid = (lo + hi) / 2;
                if (sweep_target_of(ch, sweep, mid) >= 0x800) hi = mid;
                else lo = mid + 1;
            }
            t.from[ch][sweep] = lo;
        }
    }
    return t;
}
static constexpr sweep_thresholds sweep_mute = make_sweep_thresholds();
static_assert(sweep_mute.from[0][0] == 0x400 && sweep_mute.from[0][8] == 65536 && sweep_mute.from[1][9] == 0xFFF,
              "sweep mute thresholds");

// 0xFF where the duty pattern (reg >> 6) is high at sequencer step 0-7; the
// patterns 64, 96, 120, 159 are read from bit 7 down to bit 0.
struct duty_gates {
    uint8_t gate[32];
};
static constexpr duty_gates make_duty_gates() {
    duty_gates g{};
    const uint8_t patterns[4] = {64, 96, 120, 159};
    for (int d = 0; d < 4; d++)
        for (int step = 0; step < 8; step++) g.gate[d * 8 + step] = ((patterns[d] >> (7 - step)) & 1) ? 0xFF : 0;
    return g;
}
static constexpr duty_gates duty = make_duty_gates();

// A pulse channel's volume while it sounds (length counter running, not
// muted by its period or sweep), else 0.
static inline unsigned pulse_volume(int ch) {
    if (!apu.len[ch].counter) return 0;
    const apu_pulse_state &p = apu.pulse[ch];
    // Periods below 8 are muted as well: they wrap above every threshold.
    if ((uint32_t)p.period - 8u >= sweep_mute.from[ch][apu.reg[ch * 4 + 1] & 15] - 8u) return 0;
    const unsigned r0 = apu.reg[ch * 4];
    return (r0 & 0x10) ? (r0 & 15u) : (p.env_decay & 15u);
}

static inline unsigned noise_volume() {
    if (!apu.len[3].counter) return 0;
    const unsigned r = apu.reg[12];
    return (r & 0x10) ? (r & 15u) : (apu.noise.env_decay & 15u);
}

// The duty bit and the noise bit change every few cycles in no pattern a
// branch predictor follows: both gate the volume by a mask instead.
static inline unsigned pulse_level(int ch) {
    return pulse_volume(ch) & duty.gate[(apu.reg[ch * 4] >> 6) << 3 | (apu.pulse[ch].step & 7u)];
}

static inline unsigned noise_level() { return noise_volume() & ((apu.noise.lfsr & 1u) - 1u); }

static inline void levels(uint8_t out[5]) {
    out[0] = (uint8_t)pulse_level(0);
    out[1] = (uint8_t)pulse_level(1);
    out[2] = apu.triangle.output & 15;
    out[3] = (uint8_t)noise_level();
    out[4] = apu.dmc_level & 0x7F;
}

void apu_channel_levels(uint8_t out[5]) {
    apu_defer_flush();
    levels(out);
}

// The triangle's output for sequencer steps 0-31.
static const uint8_t triangle_steps[32] = {
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
};

// One shift of the noise register: feedback from bit 0 and bit k (6 in the
// short mode, else 1) enters at bit 14.
static constexpr uint16_t lfsr_step(uint16_t lfsr, int k) {
    const uint16_t feedback = (lfsr ^ (lfsr >> k)) & 1;
    return (uint16_t)((lfsr >> 1) | (feedback << 14));
}

// The noise shift register is linear over GF(2) while bit 15 is clear (it
// is cleared by the first step): 2^i steps are a 15x15 bit matrix. Each is
// kept as two tables, the images of the low 8 and the high 7 bits, for both
// feedback taps.
enum : int { LFSR_JUMPS = 17 };  // 1 to 65536 steps
struct lfsr_jump_table {
    uint16_t lo[2][LFSR_JUMPS][256];
    uint16_t hi[2][LFSR_JUMPS][128];
};

static constexpr uint16_t lfsr_apply(const uint16_t *image, uint16_t v) {
    uint16_t r = 0;
    for (int j = 0; j < 15; j++)
        if ((v >> j) & 1) r ^= image[j];
    return r;
}

static constexpr lfsr_jump_table make_lfsr_jumps() {
    lfsr_jump_table t{};
    for (int mode = 0; mode < 2; mode++) {
        const int k = mode ? 6 : 1;
        uint16_t image[15] = {};
        for (int j = 0; j < 15; j++) image[j] = lfsr_step((uint16_t)(1u << j), k);
        for (int i = 0; i < LFSR_JUMPS; i++) {
            for (int b = 0; b < 256; b++) t.lo[mode][i][b] = lfsr_apply(image, (uint16_t)b);
            for (int b = 0; b < 128; b++) t.hi[mode][i][b] = lfsr_apply(image, (uint16_t)(b << 8));
            uint16_t squared[15] = {};
            for (int j = 0; j < 15; j++) squared[j] = lfsr_apply(image, image[j]);
            for (int j = 0; j < 15; j++) image[j] = squared[j];
        }
    }
    return t;
}

static constexpr lfsr_jump_table lfsr_jumps = make_lfsr_jumps();

// The shift register after `steps` steps with feedback tap k.
static uint16_t lfsr_advance(uint16_t lfsr, int k, uint32_t steps) {
    if (steps && (lfsr & 0x8000u)) {
        lfsr = lfsr_step(lfsr, k);
        steps--;
    }
    const int mode = k == 6 ? 1 : 0;
    auto jump = [&](int i) { lfsr = lfsr_jumps.lo[mode][i][lfsr & 0xFF] ^ lfsr_jumps.hi[mode][i][lfsr >> 8]; };
    for (int i = 0; steps && i < LFSR_JUMPS - 1; i++, steps >>= 1)
        if (steps & 1) jump(i);
    for (; steps; steps--) jump(LFSR_JUMPS - 1);
    return lfsr;
}

// Each channel's timer advanced by n of its clocks, one routine per channel
// for a single cycle and for a whole stretch alike. A timer counts down and
// reloads its period after reaching 0; timer_advance gives the number of
// reloads, each of which steps the channel's sequencer.
static CYC_INLINE uint32_t timer_advance(uint16_t &timer, uint16_t period, uint32_t clocks) {
    if (clocks <= timer) {
        timer = (uint16_t)(timer - clocks);
        return 0;
    }
    const uint32_t rest = clocks - timer - 1u, len = period + 1u;
    if (rest < len) {
        // One reload: the common case of a stretch shorter than a period.
        timer = (uint16_t)(period - rest);
        return 1;
    }
    timer = (uint16_t)(period - rest % len);
    return 1u + rest / len;
}

// A pulse, clocked on get cycles only.
static CYC_INLINE void pulse_advance(uint16_t &timer, uint8_t &step, uint16_t period, uint32_t gets) {
    const uint32_t reloads = timer_advance(timer, period, gets);
    if (reloads) step = (uint8_t)((step + reloads) & 7u);
}

// The noise channel: its timer reloads period - 1, and each reload shifts
// the register with feedback tap k.
static CYC_INLINE void noise_advance(uint16_t &timer, uint16_t &lfsr, uint16_t reload, int k, uint32_t cycles) {
    const uint32_t shifts = timer_advance(timer, reload, cycles);
    if (shifts == 1)
        lfsr = lfsr_step(lfsr, k);
    else if (shifts)
        lfsr = lfsr_advance(lfsr, k, shifts);
}

// The triangle: its sequencer moves on a reload only while both of its
// counters are nonzero.
static CYC_INLINE void triangle_advance(uint16_t &timer, uint8_t &step, uint16_t period, bool moves,
                                        uint32_t cycles) {
    const uint32_t reloads = timer_advance(timer, period, cycles);
    if (moves && reloads) step = (uint8_t)((step + reloads) & 31u);
}

static CYC_INLINE int noise_tap() { return (apu.reg[14] & 0x80) ? 6 : 1; }
static CYC_INLINE bool triangle_moves() { return apu.len[2].counter && apu.triangle.linear_counter; }

// One cycle of the channels' timers.
static inline void channel_timers() {
    if (!apu.put) {
        pulse_advance(apu.pulse[0].timer, apu.pulse[0].step, apu.pulse[0].period, 1);
        pulse_advance(apu.pulse[1].timer, apu.pulse[1].step, apu.pulse[1].period, 1);
    }
    apu_noise_state &n = apu.noise;
    noise_advance(n.timer, n.lfsr, (uint16_t)(n.period - 1), noise_tap(), 1);
    apu_triangle_state &t = apu.triangle;
    triangle_advance(t.timer, t.step, t.period, triangle_moves(), 1);
    if (t.period > 1) t.output = triangle_steps[t.step & 31];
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
        // The output level steps: the owed cycles mix the level before it.
        apu_defer_flush();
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
