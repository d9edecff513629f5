// The 2A03 audio unit: channels, frame counter, length counters, status
// register and the controller ports.
#include "runtime/core/apu.h"
#include "runtime/services/trace.h"

#include <bit>
#include <cstring>

#include "runtime/cart/cart_cpu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/hints.h"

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
    apu_defer_flush();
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
    // The cartridge line is asked only when neither audio source holds it.
    hw.irq_line = (apu.dmc_irq | apu.frame_irq_out) ? 1 : (hw_cart_irq() ? 1 : 0);
    if (apu.frame_irq && !apu.irq_inhibit) apu.frame_irq_out = 1;
}

bool apu_irq_output() { return apu.dmc_irq || apu.frame_irq_out; }

uint16_t apu_noise_lfsr() {
    apu_defer_flush();
    return apu.noise.lfsr;
}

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

static inline void pulse_timer(apu_pulse_state &p) {
    if (p.timer == 0) {
        p.timer = p.period;
        p.step = (p.step + 1) & 7;
    } else {
        p.timer--;
    }
}

// One shift of the noise register: feedback from bit 0 and bit k (6 in the
// short mode, else 1) enters at bit 14.
static constexpr uint16_t lfsr_step(uint16_t lfsr, int k) {
    const uint16_t feedback = (lfsr ^ (lfsr >> k)) & 1;
    return (uint16_t)((lfsr >> 1) | (feedback << 14));
}

static void noise_step() {
    apu_noise_state &n = apu.noise;
    n.timer = (uint16_t)(n.period - 1);
    n.lfsr = lfsr_step(n.lfsr, (apu.reg[14] & 0x80) ? 6 : 1);
}

static inline void channel_timers() {
    if (!apu.put) {
        pulse_timer(apu.pulse[0]);
        pulse_timer(apu.pulse[1]);
    }
    if (apu.noise.timer == 0) noise_step();
    else apu.noise.timer--;
    apu_triangle_state &t = apu.triangle;
    if (t.timer == 0) {
        t.timer = t.period;
        if (apu.len[2].counter && t.linear_counter) t.step = (t.step + 1) & 31;
    } else {
        t.timer--;
    }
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

// ---------------------------------------------------------------------------
// One CPU cycle

// Frame counter values at which some step happens, for either region and
// either mode. Every other count only advances the counter, so one bit test
// decides whether the step table has to be consulted at all.
struct frame_event_bits {
    uint64_t bits[65537 / 64 + 1];
};
static constexpr frame_event_bits make_frame_event_bits() {
    frame_event_bits t{};
    const int events[] = {7457,  14913, 22371, 29828, 29829, 29830, 37281, 37282,
                          8313,  16627, 24939, 33252, 33253, 33254, 41565, 41566};
    for (int e : events) t.bits[e >> 6] |= 1ull << (e & 63);
    return t;
}

static constexpr frame_event_bits frame_events = make_frame_event_bits();
static inline bool frame_event_at(unsigned c) { return (frame_events.bits[c >> 6] >> (c & 63)) & 1; }

// The same steps in order, with 0 below and one past the largest count
// (65536) above. Counts strictly between two neighbours never step, so the
// common cycle only tests whether the count is still inside the gap the last
// test found: a fact about these constants, true whatever the record holds.
static constexpr uint32_t frame_marks[] = {0,     7457,  8313,  14913, 16627, 22371, 24939, 29828, 29829,
                                           29830, 33252, 33253, 33254, 37281, 37282, 41565, 41566, 65537};
static uint32_t quiet_from = 1, quiet_len = 7456;  // counts 1-7456

static void find_quiet_gap(unsigned c) {
    size_t i = 0;
    while (frame_marks[i + 1] <= c) i++;
    quiet_from = frame_marks[i] + 1;
    quiet_len = frame_marks[i + 1] - frame_marks[i] - 1;
}

static void frame_counter_event(int c) {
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

static inline void frame_counter_step() {
    int n = apu.counter;
    if (apu.reset_delay >= 0) {
        apu.reset_delay--;
        if (apu.reset_delay == -1) n = 0;
    }
    int c = n + 1;
    apu.counter = (uint16_t)c;
    if (frame_event_at((unsigned)c)) frame_counter_event(c);
}

// Controller ports: a read shifts its register two cycles later.
static void controller_shift() {
    if (apu.strobe) {
        apu.shift_delay[0] = apu.shift_delay[1] = 0;
    } else {
        for (int p = 0; p < 2; p++) {
            if (apu.shift_delay[p] && --apu.shift_delay[p] == 0)
                apu.shift[p] = (uint8_t)(apu.shift[p] << 1 | 1);
        }
    }
}

static void controller_load() {
    if (apu.strobe) {
        if (!apu.strobed) {
            apu.strobed = 1;
            apu.shift[0] = apu.buttons[0];
            apu.shift[1] = apu.buttons[1];
        }
    } else {
        apu.strobed = 0;
    }
}

static void put_cycle_work() {
    if (apu.frame_irq_clear) apu.frame_irq_out = apu.frame_irq = apu.frame_irq_clear = 0;
    if (apu.dmc_start_delay && --apu.dmc_start_delay == 0 && !apu.dmc_dma) {
        apu.dmc_dma = apu.dmc_dma_halt = 1;
        apu.dmc_silent = 0;
    }
}

// Quarter and half clocks and the length units' reloads.
static void frame_clocks(bool out) {
    // Envelopes, linear counter, sweeps and length counters feed the levels.
    apu_defer_flush();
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
}

// The rarely-active units, by the record bytes that wake them: controller
// strobe and shift delays, the frame-flag clear and the sample channel's
// start, enable and DMA delays, a pending frame-counter restart, pending
// quarter/half clocks and pending length reloads. The record is read as a
// few little-endian words; the masks keep exactly those bytes.
// The halt flags copy register bits at the end of every cycle. They are
// rewritten only when the registers differ from the copy last seen or a
// halt byte differs from what those registers give: both are read from the
// record, so a record replaced from outside is caught the same way.
static_assert(std::endian::native == std::endian::little, "record words are read little-endian");

static inline uint64_t record_word(size_t offset) {
    uint64_t v;
    memcpy(&v, (const uint8_t *)&apu + offset, sizeof v);
    return v;
}

static constexpr uint64_t byte_mask(size_t base, size_t offset, uint64_t bits = 0xFF) {
    return bits << (8 * (offset - base));
}

#define APU_OFF(f) offsetof(apu_state, f)
// The frame counter (between reset_delay and quarter) is stored every cycle:
// no word read here spans it, so the read never waits for that store.
static constexpr size_t wake_a = APU_OFF(quarter);
static constexpr size_t wake_b = APU_OFF(len[0].halt);
static constexpr size_t wake_c = APU_OFF(len[2].halt);
static constexpr size_t wake_d = APU_OFF(dmc_enable_delay);
static constexpr size_t wake_e = APU_OFF(shift_delay) + 2 - 8;
static constexpr size_t regs_lo = APU_OFF(reg);
static constexpr size_t regs_hi = APU_OFF(reg) + 8;
static_assert(APU_OFF(frame_irq_clear) - wake_a < 4 && APU_OFF(counter) + 2 <= wake_a &&
                  APU_OFF(len[1].reload_pending) - wake_b < 8 && APU_OFF(len[3].reload_pending) - wake_c < 8 &&
                  APU_OFF(dmc_dma_cooldown) - wake_d < 8 && APU_OFF(strobe) >= wake_e &&
                  wake_e + 8 <= sizeof(apu_state),
              "wake bytes within their words");
static constexpr uint32_t wake_a_mask = (uint32_t)(byte_mask(wake_a, APU_OFF(quarter)) |
                                                   byte_mask(wake_a, APU_OFF(half)) |
                                                   byte_mask(wake_a, APU_OFF(frame_irq_clear)));
static constexpr uint64_t wake_b_mask =
    byte_mask(wake_b, APU_OFF(len[0].reload_pending)) | byte_mask(wake_b, APU_OFF(len[1].reload_pending)) |
    byte_mask(wake_b, APU_OFF(len[0].halt)) | byte_mask(wake_b, APU_OFF(len[1].halt));
static constexpr uint64_t wake_c_mask =
    byte_mask(wake_c, APU_OFF(len[2].reload_pending)) | byte_mask(wake_c, APU_OFF(len[3].reload_pending)) |
    byte_mask(wake_c, APU_OFF(len[2].halt)) | byte_mask(wake_c, APU_OFF(len[3].halt));
static constexpr uint64_t wake_d_mask = byte_mask(wake_d, APU_OFF(dmc_enable_delay)) |
                                        byte_mask(wake_d, APU_OFF(dmc_start_delay)) |
                                        byte_mask(wake_d, APU_OFF(dmc_dma_cooldown));
static constexpr uint64_t wake_e_mask =
    byte_mask(wake_e, APU_OFF(strobe)) | byte_mask(wake_e, APU_OFF(strobed)) |
    byte_mask(wake_e, APU_OFF(shift_delay[0])) | byte_mask(wake_e, APU_OFF(shift_delay[1]));

// The registers last seen and the halt bytes they give, in the positions of
// the words at wake_b and wake_c (all zero: registers 0, halts 0).
static uint64_t seen_regs_lo, seen_regs_hi, seen_halts_b, seen_halts_c;

static void update_halts() {
    apu.len[0].halt = (apu.reg[0] >> 5) & 1;
    apu.len[1].halt = (apu.reg[4] >> 5) & 1;
    apu.len[2].halt = (apu.reg[8] >> 7) & 1;
    apu.len[3].halt = (apu.reg[12] >> 5) & 1;
    seen_regs_lo = record_word(regs_lo);
    seen_regs_hi = record_word(regs_hi);
    seen_halts_b = byte_mask(wake_b, APU_OFF(len[0].halt), apu.len[0].halt) |
                   byte_mask(wake_b, APU_OFF(len[1].halt), apu.len[1].halt);
    seen_halts_c = byte_mask(wake_c, APU_OFF(len[2].halt), apu.len[2].halt) |
                   byte_mask(wake_c, APU_OFF(len[3].halt), apu.len[3].halt);
}
#undef APU_OFF

static inline bool rare_work_due() {
    uint32_t a;
    memcpy(&a, (const uint8_t *)&apu + wake_a, sizeof a);
    // reset_delay is -1 when idle: a restart is pending while its sign bit is clear.
    return ((uint64_t)((a & wake_a_mask) | (~(uint32_t)(uint8_t)apu.reset_delay & 0x80)) |
            ((record_word(wake_b) ^ seen_halts_b) & wake_b_mask) |
            ((record_word(wake_c) ^ seen_halts_c) & wake_c_mask) | (record_word(wake_d) & wake_d_mask) |
            (record_word(wake_e) & wake_e_mask) | (record_word(regs_lo) ^ seen_regs_lo) |
            (record_word(regs_hi) ^ seen_regs_hi)) != 0;
}

// A count outside the last quiet gap: a step may be due (a frame step can
// raise only quarter/half here), and the next gap is looked up.
CYC_NOINLINE static void frame_count_reached(unsigned c, bool out) {
    if (frame_event_at(c)) {
        frame_counter_event((int)c);
        if (apu.quarter | apu.half) frame_clocks(out);
    }
    find_quiet_gap(c);
}

// Steps 1-8 of a cycle in full: controllers, put/get work, delays, frame
// counter and its clocks.
static void control_cycle_full(bool out) {
    if (apu.strobe | apu.shift_delay[0] | apu.shift_delay[1]) controller_shift();

    if (apu.put) {
        if (apu.frame_irq_clear | apu.dmc_start_delay) put_cycle_work();
    } else {
        if (apu.strobe | apu.strobed) controller_load();
        if (apu.dmc_timer > 2) apu.dmc_timer = (uint16_t)(apu.dmc_timer - 2);
        else dmc_get_cycle();
        if (apu.dmc_dma_cooldown)
            apu.dmc_dma_cooldown = apu.dmc_dma_cooldown >= 2 ? (uint8_t)(apu.dmc_dma_cooldown - 2) : 0;
    }

    if (apu.dmc_enable_delay && --apu.dmc_enable_delay == 0) {
        apu.dmc_playing = apu.dmc_enable;
        if (!apu.dmc_playing) apu.dmc_bytes = 0;
    }

    frame_counter_step();

    if (apu.quarter | apu.half | apu.len[0].reload_pending | apu.len[1].reload_pending |
        apu.len[2].reload_pending | apu.len[3].reload_pending)
        frame_clocks(out);
}

// While deferring, apu_owed cycles' channel work is owed; the first of
// them had put = owed_put (the pulse timers step on get cycles).
static bool deferring;
static uint8_t owed_put;

void apu_cycle() {
    const bool out = audio.enabled != 0;
    if (rare_work_due()) {
        control_cycle_full(out);
        update_halts();
    } else {
        // Nothing is pending: only the sample timer (on get cycles) and the
        // frame counter move.
        if (!apu.put) {
            if (apu.dmc_timer > 2) apu.dmc_timer = (uint16_t)(apu.dmc_timer - 2);
            else dmc_get_cycle();
        }
        const unsigned c = apu.counter + 1u;
        apu.counter = (uint16_t)c;
        if (c - quiet_from >= quiet_len) frame_count_reached(c, out);
    }

    if (out) {
        if (deferring) {
            if (apu_owed++ == 0) owed_put = apu.put;
        } else {
            channel_timers();
            const unsigned pulses = pulse_level(0) + pulse_level(1);
            const unsigned tnd = 3u * (apu.triangle.output & 15u) + 2u * noise_level() + (apu.dmc_level & 0x7Fu);
            apu_audio_mix(pulses, tnd);
        }
    }

    apu.put ^= 1;
}

// ---------------------------------------------------------------------------
// Deferred channel work

uint32_t apu_owed;

// No board of this runtime has expansion sound (its level is always 0), so
// the mix of an owed cycle needs only the audio unit's own channels.
void apu_defer_begin() {
    // Work owed from an earlier stretch runs before the conditions change.
    apu_defer_flush();
    deferring = !(hw_slow_paths & HW_SLOW_AUDIO_PER_CYCLE) && audio.enabled;
}

void apu_defer_end() {
    apu_defer_flush();
    deferring = false;
}

uint32_t apu_quiet_cycles() {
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

// A timer that reloads period after reaching 0, run for the given number
// of its clocks; each reload steps the sequencer.
static inline void pulse_advance(uint16_t &timer, unsigned &step, uint16_t period, uint32_t clocks) {
    if (clocks <= timer) {
        timer = (uint16_t)(timer - clocks);
        return;
    }
    const uint32_t rest = clocks - timer - 1u, len = period + 1u;
    if (rest < len) {
        // One reload: the common case of a stretch shorter than a period.
        step = (step + 1u) & 7u;
        timer = (uint16_t)(period - rest);
        return;
    }
    step = (step + 1u + rest / len) & 7u;
    timer = (uint16_t)(period - rest % len);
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
    unsigned step0 = p0.step, step1 = p1.step;

    apu_noise_state &nz = apu.noise;
    const unsigned noise_vol = noise_volume();
    const int k = (apu.reg[14] & 0x80) ? 6 : 1;
    const uint16_t noise_reload = (uint16_t)(nz.period - 1);
    uint16_t noise_timer = nz.timer, lfsr = nz.lfsr;

    apu_triangle_state &t = apu.triangle;
    const bool tri_moves = apu.len[2].counter && t.linear_counter;
    const bool tri_outputs = t.period > 1;
    const uint16_t tri_period = t.period;
    uint16_t tri_timer = t.timer;
    unsigned tri_step = t.step;
    unsigned tri_out = t.output;

    const unsigned dmc = apu.dmc_level & 0x7Fu;

    // c cycles in which no sounding channel's timer expires and the
    // triangle's step does not move: the timers advance in closed form (the
    // noise shift register still steps at every expiry).
    auto skip = [&](uint32_t c) {
        const uint32_t gets = put ? c / 2 : (c + 1) / 2;
        pulse_advance(timer0, step0, period0, gets);
        pulse_advance(timer1, step1, period1, gets);
        if (c <= noise_timer) {
            noise_timer = (uint16_t)(noise_timer - c);
        } else {
            // The first expiry, then one every reload + 1 cycles.
            const uint32_t left = c - noise_timer - 1u, len = noise_reload + 1u;
            if (left < len) {
                lfsr = lfsr_step(lfsr, k);
                noise_timer = (uint16_t)(noise_reload - left);
            } else {
                lfsr = lfsr_advance(lfsr, k, 1u + left / len);
                noise_timer = (uint16_t)(noise_reload - left % len);
            }
        }
        unsigned tri_unused = 0;
        pulse_advance(tri_timer, tri_unused, tri_period, c);
        put ^= c & 1;
    };

    if (vol0 == 0 && vol1 == 0 && noise_vol == 0 && !tri_moves) {
        // No channel's output can change: the mixer indices are those of the
        // first cycle throughout.
        skip(n);
        if (tri_outputs) tri_out = triangle_steps[tri_step & 31];
        apu_audio_mix_run(0, 3u * (tri_out & 15u) + dmc, n);
        n = 0;
    }

    // Cycles with equal mixer indices go to the mixer as one run.
    unsigned run_pulses = 0, run_tnd = 0;
    uint32_t run = 0;
    while (n) {
        if (!put) {
            if (timer0 == 0) {
                timer0 = period0;
                step0 = (step0 + 1) & 7;
            } else {
                timer0--;
            }
            if (timer1 == 0) {
                timer1 = period1;
                step1 = (step1 + 1) & 7;
            } else {
                timer1--;
            }
        }
        if (noise_timer == 0) {
            noise_timer = noise_reload;
            lfsr = lfsr_step(lfsr, k);
        } else {
            noise_timer--;
        }
        if (tri_timer == 0) {
            tri_timer = tri_period;
            if (tri_moves) tri_step = (tri_step + 1) & 31;
        } else {
            tri_timer--;
        }
        if (tri_outputs) tri_out = triangle_steps[tri_step & 31];
        const unsigned pulses = (vol0 & duty0[step0 & 7]) + (vol1 & duty1[step1 & 7]);
        const unsigned tnd = 3u * (tri_out & 15u) + 2u * (noise_vol & ((lfsr & 1u) - 1u)) + dmc;
        put ^= 1;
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
            // The triangle's step moves only on an expiry, and none falls
            // here while it moves.
            skip(same);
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
    p0.step = (uint8_t)step0;
    p1.timer = timer1;
    p1.step = (uint8_t)step1;
    nz.timer = noise_timer;
    nz.lfsr = lfsr;
    t.timer = tri_timer;
    t.step = (uint8_t)tri_step;
    t.output = (uint8_t)tri_out;
}

// ---------------------------------------------------------------------------
// Power-on, state access, hash and dump

void apu_power_on() {
    apu_defer_flush();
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
    apu_defer_flush();
    if (size) *size = sizeof apu;
    return &apu;
}

uint64_t apu_state_hash(uint64_t seed) {
    apu_defer_flush();
    const uint8_t *base = (const uint8_t *)&apu;
    uint64_t h = 0;
    for (const apu_field &f : apu_fields) {
        uint64_t n = f.size ? f.size : 1;
        for (uint64_t i = 0; i < n; i++) h = h * 131 + base[f.offset + i];
    }
    return cyc_trace_mix(seed, h);
}

void apu_state_dump(FILE *file) {
    apu_defer_flush();
    const uint8_t *base = (const uint8_t *)&apu;
    for (const apu_field &f : apu_fields) {
        fprintf(file, "apu.%s", f.name);
        uint64_t n = f.size ? f.size : 1;
        for (uint64_t i = 0; i < n; i++)
            fprintf(file, "%s%02X", (i == 0 || i == 32) ? " " : "", base[f.offset + i]);
        fprintf(file, "\n");
    }
}

void apu_debug_set_dmc_timer(uint16_t value) {
    apu_defer_flush();
    apu.dmc_timer = value;
}

void apu_debug_set_noise(uint16_t lfsr, uint16_t timer) {
    apu_defer_flush();
    apu.noise.lfsr = lfsr;
    apu.noise.timer = timer;
}

void apu_debug_dmc(apu_dmc_debug_state *out) {
    apu_defer_flush();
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
