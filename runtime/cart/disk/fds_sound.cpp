// The disk system's wavetable channel: a 64-step table of 6-bit samples at a
// 12-bit frequency, a volume envelope, a frequency-modulation unit with its
// own 64-step table and envelope, and a master volume. Self-contained: it is
// clocked once per CPU cycle and hands out its output level.
#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/disk/fds_internal.h"
#include "runtime/core/record_fields.h"
#include "runtime/services/ring.h"

namespace {

// Profile flags (outside the saved record).
bool audio_variant = false;
bool hardware_output = false;
uint32_t wave_steps = 0;
uint32_t mod_steps = 0;
double filter_y = 0.0;
// One-pole low-pass at 2 kHz at the NTSC CPU rate: 1 - exp(-2 pi 2000 / (21477272 / 12)).
const double FILTER_K = 0.006996619374217472;

// Counter change for each 3-bit modulation table entry. Entry 4 never adds its 0, because
// fds_audio_clock resets the counter to 0 for that entry.
constexpr int8_t MOD_STEP[8] = {0, 1, 2, 4, 0, -4, -2, -1};
// Master volume numerators for level_of's divisor 1152. At gain 32 and sample 63, master 0 gives
// 32*36*63/1152 = 63 and master 1 gives 42.
constexpr uint8_t MASTER[4] = {36, 24, 17, 14};

fds_sound_state& S() { return hw_cart.fds_sound; }

// Envelope reload in CPU cycles: speed 0 at the power-on master speed 232 gives 8*232 = 1856.
// Master speed 0 yields 0, but envelope_clock returns before the timer is touched then.
uint32_t env_period(uint8_t speed) { return (uint32_t(speed) * 8 + 8) * S().master_speed; }

// The pitch offset the modulation makes of its counter, its gain and the
// wave frequency.
constexpr int32_t mod_pitch(int8_t counter, uint8_t gain, uint16_t wave_freq) {
    const int16_t cg = int16_t(counter * int(gain));
    // The product in 16ths rounds down here. A nonzero remainder then adds 2 (or -1 for a negative
    // counter), unless bit 11 of the product is set. For example, counter 10 and gain 20 give 200,
    // so t = 12, the remainder is 8, and t becomes 14.
    int16_t t = int16_t(cg >> 4);
    const int r = cg & 0xF;
    if (r != 0 && !(cg & 0x800)) t = int16_t(t + (counter >= 0 ? 2 : -1));
    if (t >= 192) {
        t = int16_t(t - 256);
    } else if (t < -64) {
        t = int16_t(t + 256);
    }
    // Scales by the wave frequency and divides by 64, rounding by bit 5. With t = 14 and frequency
    // 256, x = 3584, 3584 >> 6 = 56, and bit 5 is 0, so the offset is 56.
    const int32_t x = int32_t(t) * int32_t(wave_freq);
    return (x >> 6) + ((x >> 5) & 1);
}

// mod_out is a cached value read by every clock, so it must be recomputed after a counter, gain or
// wave-frequency change for that change to bend the pitch.
void update_mod_out() {
    fds_sound_state& s = S();
    s.mod_out = mod_pitch(s.mod_counter, s.mod_gain, s.wave_freq);
}

// The output level of a sample at a volume gain and master volume.
constexpr uint8_t level_of(uint32_t gain, uint32_t master, uint32_t sample) {
    // Gain is clamped to 32 because a direct register write may store up to 63. The loudest case
    // returns the sample unchanged.
    return uint8_t((gain < 32 ? gain : 32) * master * sample / 1152);
}

// One envelope's cycle; true when its timer expired.
bool envelope_clock(uint8_t speed, uint8_t& gain, uint8_t off, uint8_t inc, uint32_t& timer, uint16_t unit) {
    if (off || S().master_speed == 0) return false;
    // A timer already at 0 wraps to the top of its range here and runs a full count before
    // expiring.
    if (--timer != 0) return false;
    timer = env_period(speed);
    // The envelope moves gain only within 0-32 and pushes to the ring only on a change. Expiry is
    // still reported when gain stays put.
    if (inc && gain < 32) {
        gain++;
        cyc_ring_push(CYC_RING_FDS_ENV, unit, gain);
    } else if (!inc && gain > 0) {
        gain--;
        cyc_ring_push(CYC_RING_FDS_ENV, unit, gain);
    }
    return true;
}

uint8_t wave_level(uint8_t sample) {
    const fds_sound_state& s = S();
    return level_of(s.vol_gain, MASTER[s.master_vol & 3], sample);
}

// 16-bit phase accumulator: each carry out advances the position by one, so frequency 1024 steps
// the table every 64 calls.
void wave_step(int32_t f) {
    fds_sound_state& s = S();
    const uint32_t acc = uint32_t(s.wave_acc) + uint32_t(f);
    s.wave_acc = uint16_t(acc);
    if (acc > 0xFFFF) {
        s.wave_pos = (s.wave_pos + 1) & 63;
        wave_steps++;
    }
}

// The extremes of the pitch offset: the counter runs -64..63 and the gain
// 0-63, and the highest wave frequency, $FFF, makes the widest offsets.
struct pitch_range {
    int32_t lo, hi;
};
// Brute force over all 8192 counter and gain pairs at compile time. The record check rejects any
// mod_out outside these extremes.
constexpr pitch_range PITCH_RANGE = [] {
    pitch_range r{0, 0};
    for (int c = -64; c < 64; c++) {
        for (int g = 0; g < 64; g++) {
            const int32_t p = mod_pitch(int8_t(c), uint8_t(g), 0xFFF);
            r.lo = p < r.lo ? p : r.lo;
            r.hi = p > r.hi ? p : r.hi;
        }
    }
    return r;
}();

static_assert(MASTER[0] > MASTER[1] && MASTER[1] > MASTER[2] && MASTER[2] > MASTER[3],
              "master volume 0 is the loudest");

#define SOUND_BOUND(f, max) CYC_RECORD_BOUND(fds_sound_state, f, max)
// Every value the sound leaves in its unsigned fields: samples of 6 bits and
// modulation steps of 3; flags 0 or 1, padding 0; speeds and gains of 6
// bits (a gain set directly may pass the envelope's 32); frequencies of 12
// bits; table positions 0-63; the master volume 0-3; the output level at
// most the loudest sample's. The envelope timers take any value (one that
// is 0 when decremented wraps), as do the raw registers, the master speed
// and the phase accumulators.
const cyc_record_bound SOUND_BOUNDS[] = {
    SOUND_BOUND(wave, 63),
    SOUND_BOUND(wave_write, 1),
    SOUND_BOUND(vol_speed, 63),
    SOUND_BOUND(vol_gain, 63),
    SOUND_BOUND(vol_off, 1),
    SOUND_BOUND(vol_inc, 1),
    SOUND_BOUND(mod_speed, 63),
    SOUND_BOUND(mod_gain, 63),
    SOUND_BOUND(mod_off, 1),
    SOUND_BOUND(mod_inc, 1),
    SOUND_BOUND(wave_freq, 0xFFF),
    SOUND_BOUND(mod_freq, 0xFFF),
    SOUND_BOUND(env_disabled, 1),
    SOUND_BOUND(halt, 1),
    SOUND_BOUND(master_vol, 3),
    SOUND_BOUND(mod_disabled, 1),
    SOUND_BOUND(mod_pos, 63),
    SOUND_BOUND(mod_table, 7),
    SOUND_BOUND(pad0, 0),
    SOUND_BOUND(wave_pos, 63),
    SOUND_BOUND(wave_out, level_of(32, MASTER[0], 63)),
    SOUND_BOUND(pad1, 0),
};
#undef SOUND_BOUND

}  // namespace

// Checks a record such as a restored one: the signed counter and mod_out here, and the unsigned
// fields through SOUND_BOUNDS.
bool fds_sound_record_valid(const fds_sound_state& rec) {
    // The counter is folded into -64..63 by every step and write.
    if (rec.mod_counter < -64 || rec.mod_counter > 63) return false;
    if (rec.mod_out < PITCH_RANGE.lo || rec.mod_out > PITCH_RANGE.hi) return false;
    return cyc_record_within(&rec, SOUND_BOUNDS, sizeof SOUND_BOUNDS / sizeof SOUND_BOUNDS[0]);
}

void fds_audio_set_profile(uint32_t profile) {
    // Profiles 1 and 2 select the variant wave timing and register effects, and only profile 2
    // filters the output. Any other value clears both flags.
    audio_variant = profile == 1 || profile == 2;
    hardware_output = profile == 2;
}

void fds_audio_power_on() {
    S().master_speed = 232;
    wave_steps = mod_steps = 0;
    filter_y = 0.0;
}

// Envelopes, then modulation, then the wave run in that order, so a mod_out recomputed earlier in
// the cycle already bends this cycle's frequency.
void fds_audio_clock() {
    fds_sound_state& s = S();
    if (!s.env_disabled && !s.halt) {
        envelope_clock(s.vol_speed, s.vol_gain, s.vol_off, s.vol_inc, s.vol_timer, 0);
        if (envelope_clock(s.mod_speed, s.mod_gain, s.mod_off, s.mod_inc, s.mod_timer, 1)) update_mod_out();
    }
    if (!s.mod_disabled && s.mod_freq != 0) {
        const uint32_t acc = uint32_t(s.mod_acc) + s.mod_freq;
        s.mod_acc = uint16_t(acc);
        if (acc > 0xFFFF) {
            const uint8_t step = s.mod_table[s.mod_pos & 63] & 7;
            // Any step other than 4 adds to the counter, and the sum folds into -64..63; for
            // example, 63 + 2 = 65 becomes -63.
            int c = step == 4 ? 0 : s.mod_counter + MOD_STEP[step];
            if (c >= 64) c -= 128;
            if (c < -64) c += 128;
            s.mod_counter = int8_t(c);
            s.mod_pos = (s.mod_pos + 1) & 63;
            mod_steps++;
            update_mod_out();
        }
    }
    // A negative mod_out can make f zero or negative, and the wave then does not advance that
    // cycle.
    const int32_t f = int32_t(s.wave_freq) + s.mod_out;
    // In the variant, the output holds its last level while wave RAM is writable, and the position
    // advances unless halted.
    if (audio_variant) {
        if (!s.wave_write) s.wave_out = wave_level(s.wave[s.wave_pos & 63]);
        if (!s.halt && f > 0) wave_step(f);
    } else if (s.halt) {
        s.wave_pos = 0;
        s.wave_out = wave_level(s.wave[0]);
    } else {
        s.wave_out = wave_level(s.wave[s.wave_pos & 63]);
        if (f > 0 && !s.wave_write) wave_step(f);
    }
}

void fds_audio_write(uint16_t addr, uint8_t value) {
    fds_sound_state& s = S();
    if (addr >= 0x4040 && addr <= 0x407F) {
        if (s.wave_write) s.wave[addr & 63] = value & 63;
        return;
    }
    if (addr < 0x4080 || addr > 0x408A) return;
    s.regs[addr - 0x4080] = value;
    switch (addr) {
    case 0x4080:
    // Bits 0-5 are the speed, bit 6 selects increase and bit 7 turns the envelope off. With bit 7
    // set, the gain takes the speed bits directly, up to 63.
    case 0x4084: {
        const bool vol = addr == 0x4080;
        uint8_t& speed = vol ? s.vol_speed : s.mod_speed;
        speed = value & 63;
        (vol ? s.vol_inc : s.mod_inc) = value >> 6 & 1;
        (vol ? s.vol_off : s.mod_off) = value >> 7;
        (vol ? s.vol_timer : s.mod_timer) = env_period(speed);
        if (value & 0x80) (vol ? s.vol_gain : s.mod_gain) = value & 63;
        if (!vol || audio_variant) update_mod_out();
        break;
    }
    case 0x4082:
        // Outside the variant, a new wave frequency reaches mod_out only at the next modulation
        // step, modulation-envelope expiry, or $4084/$4085 write.
        s.wave_freq = uint16_t((s.wave_freq & 0xF00) | value);
        if (audio_variant) update_mod_out();
        break;
    case 0x4083:
        s.env_disabled = value >> 6 & 1;
        s.halt = value >> 7;
        if (audio_variant && s.halt) s.wave_pos = 0;
        if (s.env_disabled) {
            s.vol_timer = env_period(s.vol_speed);
            s.mod_timer = env_period(s.mod_speed);
        }
        s.wave_freq = uint16_t((s.wave_freq & 0xFF) | (value & 0xF) << 8);
        if (audio_variant) update_mod_out();
        break;
    case 0x4085:
        // A 7-bit signed counter: bit 6 is sign-extended and bit 7 dropped, so $40 gives -64 and
        // $3F gives 63.
        s.mod_counter = int8_t(uint8_t(value << 1)) >> 1;
        update_mod_out();
        break;
    case 0x4086:
        s.mod_freq = uint16_t((s.mod_freq & 0xF00) | value);
        break;
    case 0x4087:
        s.mod_freq = uint16_t((s.mod_freq & 0xFF) | (value & 0xF) << 8);
        s.mod_disabled = value >> 7;
        if (s.mod_disabled) s.mod_acc = 0;
        break;
    case 0x4088:
        // Each write fills two consecutive entries and advances by two, so 32 writes cover all 64
        // entries.
        if (s.mod_disabled) {
            s.mod_table[s.mod_pos & 63] = value & 7;
            s.mod_table[(s.mod_pos + 1) & 63] = value & 7;
            s.mod_pos = (s.mod_pos + 2) & 63;
        }
        break;
    case 0x4089:
        s.master_vol = value & 3;
        s.wave_write = value >> 7;
        break;
    case 0x408A:
        s.master_speed = value;
        break;
    default:
        break;
    }
}

// Returns false, leaving value untouched, for any address it does not serve. Outside write mode, a
// wave RAM read returns the sample at the current position whatever the address.
bool fds_audio_read(uint16_t addr, uint8_t& value) {
    const fds_sound_state& s = S();
    uint8_t v;
    if (addr >= 0x4040 && addr <= 0x407F) {
        v = s.wave_write ? s.wave[addr & 63] : s.wave[s.wave_pos & 63];
    } else if (addr == 0x4090) {
        v = s.vol_gain;
    } else if (addr == 0x4092) {
        v = s.mod_gain;
    } else {
        return false;
    }
    // Only the low 6 bits come from the sound unit; the caller's top 2 bits are kept.
    value = uint8_t((value & 0xC0) | (v & 0x3F));
    return true;
}

double fds_audio_level() {
    if (!hardware_output) return S().wave_out * 0.004;
    // Each call moves the filter the fraction FILTER_K toward the scaled level, so the 2 kHz
    // cutoff holds only at one call per CPU cycle.
    filter_y = filter_y + (S().wave_out * 0.00566917917977328 - filter_y) * FILTER_K;
    return filter_y;
}

void fds_audio_frame_end() {
    if (wave_steps || mod_steps) {
        // The modulation count is clamped to fit its 16-bit argument, and a frame without steps
        // pushes nothing.
        cyc_ring_push(CYC_RING_FDS_AUDIO, uint16_t(mod_steps < 65535 ? mod_steps : 65535), wave_steps);
    }
    wave_steps = mod_steps = 0;
}

size_t cyc_fds_audio_state(uint8_t* out) {
    // A null buffer asks for the size, which is always 171 bytes.
    if (!out) return 171;
    const fds_sound_state& s = S();
    // The buffer is zeroed so the unused bytes 101-104 read 0; values are stored little-endian at
    // fixed offsets.
    std::memset(out, 0, 171);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) out[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, s.vol_speed, 1);
    put(1, s.vol_gain, 1);
    put(2, s.vol_off, 1);
    put(3, s.vol_inc, 1);
    put(4, s.wave_freq, 2);
    put(6, s.vol_timer, 4);
    put(10, s.master_speed, 1);
    put(11, s.mod_speed, 1);
    put(12, s.mod_gain, 1);
    put(13, s.mod_off, 1);
    put(14, s.mod_inc, 1);
    put(15, s.mod_freq, 2);
    put(17, s.mod_timer, 4);
    // The master speed is stored twice, at offsets 10 and 21.
    put(21, s.master_speed, 1);
    put(22, uint8_t(s.mod_counter), 1);
    put(23, s.mod_disabled, 1);
    put(24, s.mod_pos, 1);
    put(25, s.mod_acc, 2);
    std::memcpy(out + 27, s.mod_table, 64);
    put(91, uint32_t(s.mod_out), 4);
    put(95, s.wave_write, 1);
    put(96, s.env_disabled, 1);
    put(97, s.halt, 1);
    put(98, s.master_vol, 1);
    put(99, s.wave_acc, 2);
    put(105, s.wave_pos, 1);
    put(106, s.wave_out, 1);
    std::memcpy(out + 107, s.wave, 64);
    return 171;
}

void fds_audio_state_dump(FILE* out) {
    const fds_sound_state& s = S();
    fprintf(out,
            "fds.vol speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u\n"
            "fds.mod speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u counter=%d disabled=%u pos=%u acc=%04X out=%d\n"
            "fds.sound master_speed=%02X env_disabled=%u halt=%u master_vol=%u wave_write=%u pos=%u acc=%04X out=%u\n",
            unsigned(s.vol_speed), unsigned(s.vol_gain), unsigned(s.vol_off), unsigned(s.vol_inc),
            unsigned(s.wave_freq), unsigned(s.vol_timer), unsigned(s.mod_speed), unsigned(s.mod_gain),
            unsigned(s.mod_off), unsigned(s.mod_inc), unsigned(s.mod_freq), unsigned(s.mod_timer),
            int(s.mod_counter), unsigned(s.mod_disabled), unsigned(s.mod_pos), unsigned(s.mod_acc), int(s.mod_out),
            unsigned(s.master_speed), unsigned(s.env_disabled), unsigned(s.halt), unsigned(s.master_vol),
            unsigned(s.wave_write), unsigned(s.wave_pos), unsigned(s.wave_acc), unsigned(s.wave_out));
    fprintf(out, "fds.wave");
    for (uint8_t w : s.wave) fprintf(out, " %02X", unsigned(w));
    fprintf(out, "\nfds.mod_table ");
    for (uint8_t m : s.mod_table) fprintf(out, "%u", unsigned(m));
    fprintf(out, "\n");
}
