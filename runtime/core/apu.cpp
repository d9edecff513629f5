// The 2A03 audio unit: register writes and reads, the controller ports, the
// frame counter and the CPU cycle, with the channels (apu_channels.h) and
// their deferred work (apu_defer.h) as part files of this one unit.
#include "runtime/core/apu.h"
#include "runtime/services/trace.h"

#include <bit>
#include <cstring>

#include "runtime/cart/cart_cpu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/hints.h"

apu_state apu;

#define APU_FIELD(f) CYC_RECORD_FIELD(apu_state, f)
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
// Channels

#include "runtime/core/apu_channels.h"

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

#include "runtime/core/apu_defer.h"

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

#define APU_BOUND(f, max) CYC_RECORD_BOUND(apu_state, f, max)
#define APU_LENGTH_BOUNDS(i)                                                                                  \
    APU_BOUND(len[i].counter, 254), APU_BOUND(len[i].halt, 1), APU_BOUND(len[i].reload_pending, 1),           \
        APU_BOUND(len[i].reload_value, 254), APU_BOUND(len[i].enabled, 1)
#define APU_PULSE_BOUNDS(i)                                                                                   \
    APU_BOUND(pulse[i].step, 7), APU_BOUND(pulse[i].env_start, 1), APU_BOUND(pulse[i].env_divider, 15),      \
        APU_BOUND(pulse[i].env_decay, 15), APU_BOUND(pulse[i].sweep_divider, 7), APU_BOUND(pulse[i].sweep_reload, 1)
// Every value the unit can leave in these bytes: flags 0 or 1; the length
// counters load from length_table (at most 254); the sequencers step modulo
// 8 and 32; envelopes count from a 4-bit volume, sweeps from a 3-bit period,
// the linear counter from 7 bits; the sample level moves in 0-127 and its
// bit count runs 8 down to 1; the delays start at their largest value and
// count down.
static const cyc_record_bound apu_bounds[] = {
    APU_BOUND(put, 1),
    APU_BOUND(five_step, 1),
    APU_BOUND(irq_inhibit, 1),
    APU_BOUND(quarter, 1),
    APU_BOUND(half, 1),
    APU_BOUND(frame_irq, 1),
    APU_BOUND(frame_irq_clear, 1),
    APU_BOUND(frame_irq_out, 1),
    APU_LENGTH_BOUNDS(0),
    APU_LENGTH_BOUNDS(1),
    APU_LENGTH_BOUNDS(2),
    APU_LENGTH_BOUNDS(3),
    APU_BOUND(dmc_irq_enable, 1),
    APU_BOUND(dmc_loop, 1),
    APU_BOUND(dmc_irq, 1),
    APU_BOUND(dmc_level, 127),
    APU_BOUND(dmc_have_buffer, 1),
    APU_BOUND(dmc_out_silent, 1),
    APU_BOUND(dmc_bits, 8),
    APU_BOUND(dmc_silent, 1),
    APU_BOUND(dmc_playing, 1),
    APU_BOUND(dmc_enable, 1),
    APU_BOUND(dmc_enable_delay, 6),
    APU_BOUND(dmc_start_delay, 2),
    APU_BOUND(dmc_dma_cooldown, 2),
    APU_BOUND(implicit_abort, 1),
    APU_BOUND(implicit_abort_armed, 1),
    APU_BOUND(dmc_dma, 1),
    APU_BOUND(dmc_dma_halt, 1),
    APU_BOUND(oam_dma, 1),
    APU_BOUND(oam_dma_first, 1),
    APU_BOUND(oam_dma_halt, 1),
    APU_BOUND(oam_dma_aligned, 1),
    APU_BOUND(strobe, 1),
    APU_BOUND(strobed, 1),
    APU_BOUND(shift_delay, 2),
    APU_PULSE_BOUNDS(0),
    APU_PULSE_BOUNDS(1),
    APU_BOUND(triangle.step, 31),
    APU_BOUND(triangle.linear_counter, 127),
    APU_BOUND(triangle.linear_reload, 1),
    APU_BOUND(triangle.output, 15),
    APU_BOUND(noise.env_start, 1),
    APU_BOUND(noise.env_divider, 15),
    APU_BOUND(noise.env_decay, 15),
};
#undef APU_PULSE_BOUNDS
#undef APU_LENGTH_BOUNDS
#undef APU_BOUND

bool apu_record_valid(const apu_state &rec) {
    // A $4017 write restarts the frame counter after 3 or 4 cycles; -1 is idle.
    if (rec.reset_delay < -1 || rec.reset_delay > 4) return false;
    // The sample channel's bit count is reloaded with 8 when it runs out.
    if (rec.dmc_bits == 0) return false;
    return cyc_record_within(&rec, apu_bounds, sizeof apu_bounds / sizeof apu_bounds[0]);
}

uint64_t apu_state_hash(uint64_t seed) {
    apu_defer_flush();
    return cyc_record_hash(&apu, apu_fields, APU_FIELD_COUNT, seed);
}

void apu_state_dump(FILE *file) {
    apu_defer_flush();
    cyc_record_dump(file, "apu", &apu, apu_fields, APU_FIELD_COUNT);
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
