// Part of apu.cpp, included there only: the deferred channel work and the
// quiet cycles' bookkeeping.

uint32_t apu_owed;

// Deferring needs a board without a clock of its own, and every board with
// expansion sound has one (its level stays 0 here), so the mix of an owed
// cycle needs only the audio unit's own channels.
void apu_defer_begin() {
    // Work owed from an earlier stretch runs before the conditions change.
    apu_defer_flush();
    deferring = !(hw_slow_paths & HW_SLOW_AUDIO_PER_CYCLE) && audio.enabled;
}

void apu_defer_end() {
    apu_defer_flush();
    deferring = false;
}

// Called by the clock before every cycle that may start a quiet stretch:
// the link-time optimiser inlines it there for both regions' clocks (left to
// itself it keeps one copy once two callers exist, which costs NTSC a few
// per cent of its speed).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__attribute__((always_inline)) uint32_t apu_quiet_cycles() {
    if (apu.oam_dma | apu.dmc_dma) return 0;
    if (audio.enabled && !deferring) return 0;
    if (rare_work_due()) return 0;
    // Calls whose frame count stays inside the present gap.
    const unsigned next = apu.counter + 1u;
    if (next - quiet_from >= quiet_len) return 0;
    const uint32_t frame = quiet_from + quiet_len - next;
    // Get calls that find the sample timer above 2; puts lie between them.
    const uint32_t gets = apu.dmc_timer > 2 ? (apu.dmc_timer - 1u) / 2u : 0u;
    const uint32_t timer = 2u * gets + (apu.put ? 1u : 0u);
    return frame < timer ? frame : timer;
}
#pragma GCC diagnostic pop

void apu_quiet_settle(uint32_t n) {
    const unsigned put = apu.put;
    const uint32_t gets = put ? n / 2u : (n + 1u) / 2u;
    apu.dmc_timer = (uint16_t)(apu.dmc_timer - 2u * gets);
    apu.counter = (uint16_t)(apu.counter + n);
    apu.put = (uint8_t)(put ^ (n & 1u));
    if (audio.enabled) {
        if (apu_owed == 0) owed_put = (uint8_t)put;
        apu_owed += n;
    }
}

// The owed cycles' channel work in order, as apu_cycle does it per cycle.
// Everything the levels read besides the timers is fixed until the next
// flush point, so volumes, duty rows, mutes and the sample level are taken
// once; the timers, steps and the shift register live in locals.
void apu_defer_run() {
    uint32_t n = apu_owed;
    apu_owed = 0;
    unsigned put = owed_put;

    apu_pulse_state &p0 = apu.pulse[0], &p1 = apu.pulse[1];
    const unsigned vol0 = pulse_volume(0), vol1 = pulse_volume(1);
    const uint8_t *duty0 = &duty.gate[(apu.reg[0] >> 6) << 3];
    const uint8_t *duty1 = &duty.gate[(apu.reg[4] >> 6) << 3];
    const uint16_t period0 = p0.period, period1 = p1.period;
    uint16_t timer0 = p0.timer, timer1 = p1.timer;
    uint8_t step0 = p0.step, step1 = p1.step;

    apu_noise_state &nz = apu.noise;
    const unsigned noise_vol = noise_volume();
    const int k = noise_tap();
    const uint16_t noise_reload = (uint16_t)(nz.period - 1);
    uint16_t noise_timer = nz.timer, lfsr = nz.lfsr;

    apu_triangle_state &t = apu.triangle;
    const bool tri_moves = triangle_moves();
    const bool tri_outputs = t.period > 1;
    const uint16_t tri_period = t.period;
    uint16_t tri_timer = t.timer;
    uint8_t tri_step = t.step;
    unsigned tri_out = t.output;

    const unsigned dmc = apu.dmc_level & 0x7Fu;

    // c cycles of every channel: the timers advance in closed form.
    auto advance = [&](uint32_t c) {
        const uint32_t gets = put ? c / 2 : (c + 1) / 2;
        pulse_advance(timer0, step0, period0, gets);
        pulse_advance(timer1, step1, period1, gets);
        noise_advance(noise_timer, lfsr, noise_reload, k, c);
        triangle_advance(tri_timer, tri_step, tri_period, tri_moves, c);
        put ^= c & 1;
    };

    if (vol0 == 0 && vol1 == 0 && noise_vol == 0 && !tri_moves) {
        // No channel's output can change: the mixer indices are those of the
        // first cycle throughout.
        advance(n);
        if (tri_outputs) tri_out = triangle_steps[tri_step & 31];
        apu_audio_mix_run(0, 3u * (tri_out & 15u) + dmc, n);
        n = 0;
    }

    // Cycles with equal mixer indices go to the mixer as one run.
    unsigned run_pulses = 0, run_tnd = 0;
    uint32_t run = 0;
    while (n) {
        advance(1);
        if (tri_outputs) tri_out = triangle_steps[tri_step & 31];
        const unsigned pulses = (vol0 & duty0[step0 & 7]) + (vol1 & duty1[step1 & 7]);
        const unsigned tnd = 3u * (tri_out & 15u) + 2u * (noise_vol & ((lfsr & 1u) - 1u)) + dmc;
        n--;
        // The following cycles in which no sounding channel's timer expires
        // keep these indices; they run in closed form. A pulse timer at t
        // expires on the (t + 1)-th get cycle from here.
        uint32_t same = n;
        if (vol0 && 2u * timer0 + put < same) same = 2u * timer0 + put;
        if (vol1 && 2u * timer1 + put < same) same = 2u * timer1 + put;
        if (noise_vol && noise_timer < same) same = noise_timer;
        if (tri_moves && tri_timer < same) same = tri_timer;
        if (same) {
            // No sounding channel's timer expires here, and the triangle's
            // step does not move.
            advance(same);
            n -= same;
        }
        if (pulses == run_pulses && tnd == run_tnd) {
            run += 1 + same;
        } else {
            if (run) apu_audio_mix_run(run_pulses, run_tnd, run);
            run_pulses = pulses;
            run_tnd = tnd;
            run = 1 + same;
        }
    }
    if (run) apu_audio_mix_run(run_pulses, run_tnd, run);

    p0.timer = timer0;
    p0.step = step0;
    p1.timer = timer1;
    p1.step = step1;
    nz.timer = noise_timer;
    nz.lfsr = lfsr;
    t.timer = tri_timer;
    t.step = tri_step;
    t.output = (uint8_t)tri_out;
}
