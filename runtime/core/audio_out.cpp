// Mixer, box-average resampler, NES/Famicom filter chains and the sample ring.
#include "runtime/core/audio_out.h"

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"
#include "runtime/core/apu.h"
#include "runtime/core/machine.h"

apu_audio_state audio;

// 0 automatic, 1 NES, 2 Famicom.
static int console_request;

// 1 / (2 pi f) for 90 Hz, 440 Hz, 14 kHz and 37 Hz.
static const double RC90 = 0.0017683882565766166;
static const double RC440 = 0.0003617157797543079;
static const double RC14K = 1.1368210220849678e-05;
static const double RC37 = 0.004301484948429608;

int apu_console() {
    if (console_request) return console_request;
    return hw_cart_famicom_only() ? 2 : 1;
}

void apu_set_console(int model) {
    apu_defer_flush();
    console_request = model;
    if (audio.enabled) audio.model = apu_console();
}

static void build_tables() {
    audio.pulse_table[0] = 0.0f;
    for (int n = 1; n < 31; n++) audio.pulse_table[n] = (float)(95.52 / (8128.0 / n + 100.0));
    audio.tnd_table[0] = 0.0f;
    for (int n = 1; n < 203; n++) audio.tnd_table[n] = (float)(163.67 / (24329.0 / n + 100.0));
}

// Cycles from now up to and including the one whose accumulator step
// reaches cycles per sample. Below that point every step of the accumulator
// is exact (its value is a multiple of the last bit of cycles per sample and
// smaller than it), so the step that reaches it is the first j with
// accumulator + j >= cycles per sample, and the rounded sum compares alike.
static uint32_t cycles_to_sample() {
    const double acc = audio.cycle_acc, cps = audio.cycles_per_sample;
    double gap = cps - acc;
    uint32_t j = gap > 1.0 ? (uint32_t)gap : 1u;
    while (acc + (double)j < cps) j++;
    while (j > 1 && acc + (double)(j - 1) >= cps) j--;
    return j;
}

bool apu_audio_enable(bool on, int rate) {
    // Owed cycles are mixed with the settings they ran under.
    apu_defer_flush();
    if (!on || rate <= 0) {
        if (audio.enabled) apu_audio_settle();
        audio.enabled = 0;
        return false;
    }
    double hz = cyc_cpu_hz();
    // A rate above the CPU rate cannot be produced by box averaging.
    if ((double)rate > hz) {
        if (audio.enabled) apu_audio_settle();
        audio.enabled = 0;
        return false;
    }
    audio.cycles_per_sample = hz / rate;
    audio.cycle_acc = 0.0;
    audio.level_sum = 0.0;
    audio.count = 0;
    audio.run_key = RUN_NONE;
    audio.sum_exact = 1;
    audio.until_sample = cycles_to_sample();
    audio.run_mark = audio.until_sample;
    audio.model = apu_console();
    double dt = 1.0 / rate;
    audio.a90 = RC90 / (dt + RC90);
    audio.a440 = RC440 / (dt + RC440);
    audio.a14k = dt / (RC14K + dt);
    audio.a37 = RC37 / (dt + RC37);
    build_tables();
    audio.enabled = 1;
    return true;
}

static void push(int16_t s) {
    uint16_t next = (audio.write + 1) & AUDIO_RING_MASK;
    if (next == audio.read) audio.read = (audio.write + 2) & AUDIO_RING_MASK;
    audio.ring[audio.write & AUDIO_RING_MASK] = s;
    audio.write = next;
}

static void emit(double x) {
    audio.hp1_y = (audio.hp1_y + x - audio.hp1_x) * audio.a90;
    audio.hp1_x = x;
    audio.hp2_y = (audio.hp2_y + audio.hp1_y - audio.hp2_x) * audio.a440;
    audio.hp2_x = audio.hp1_y;
    audio.lp = (audio.hp2_y - audio.lp) * audio.a14k + audio.lp;
    audio.fc_y = (audio.fc_y + x - audio.fc_x) * audio.a37;
    audio.fc_x = x;
    double out = (audio.model == 2 ? audio.fc_y : audio.lp) * 30000.0;
    if (out > 32767.0) out = 32767.0;
    if (out < -32768.0) out = -32768.0;
    push((int16_t)out);
}

void apu_debug_emit(double x) {
    apu_defer_flush();
    emit(x);
}

// The box average adds one level per cycle. While the expansion level is 0
// every level is a single-precision value of at least 2^-8 (or 0), so it is
// a multiple of 2^-31, and a sum of fewer than 2^21 levels below 1 is exact
// in double precision: adding a run of k equal levels as level x k gives the
// very same sum. Once a nonzero expansion level enters a sample's sum, the
// rest of that sample is added one cycle at a time as before.
void apu_audio_settle() {
    const uint32_t k = audio.run_mark - audio.until_sample;
    if (!k) return;
    audio.level_sum += audio.run_level * k;
    audio.count += k;
    audio.cycle_acc += (double)k;
    audio.run_mark = audio.until_sample;
}

static void start_run(uint32_t key, double level, bool exact) {
    apu_audio_settle();
    audio.run_level = level;
    if (!exact) audio.sum_exact = 0;
    audio.run_key = audio.sum_exact ? key : RUN_NONE;
}

// The cycle that completes a sample: its accumulator step is the one
// rounded step, taken exactly as the per-cycle form takes it.
static void sample_cycle() {
    const uint32_t k = audio.run_mark;
    audio.level_sum += audio.run_level * k;
    audio.count += k;
    if (k > 1) audio.cycle_acc += (double)(k - 1);
    audio.cycle_acc += 1.0;
    audio.cycle_acc -= audio.cycles_per_sample;
    double x = audio.level_sum / audio.count;
    emit(x);
    audio.level_sum = 0.0;
    audio.count = 0;
    audio.sum_exact = 1;
    audio.until_sample = cycles_to_sample();
    audio.run_mark = audio.until_sample;
}

void apu_audio_mix(unsigned pulses, unsigned tnd) {
    const double expansion = hw_cart_audio_level();
    const uint32_t key = pulses | tnd << 5;
    if (key != audio.run_key || expansion != 0.0) {
        float mix = audio.pulse_table[pulses] + audio.tnd_table[tnd];
        start_run(key, expansion + (double)mix, expansion == 0.0);
    }
    if (--audio.until_sample == 0) sample_cycle();
}

void apu_audio_mix_run(unsigned pulses, unsigned tnd, uint32_t cycles) {
    const uint32_t key = pulses | tnd << 5;
    while (cycles) {
        if (key != audio.run_key || hw_cart_audio_level() != 0.0) {
            apu_audio_mix(pulses, tnd);
            cycles--;
            continue;
        }
        // A cycle of the current run only counts down to the next sample.
        const uint32_t m = cycles < audio.until_sample ? cycles : audio.until_sample;
        audio.until_sample -= m;
        cycles -= m;
        if (audio.until_sample == 0) sample_cycle();
    }
}

void apu_audio_cycle(const uint8_t lv[5]) {
    // Levels from a loaded state are masked so the tables are never overrun.
    unsigned p = (unsigned)(lv[0] & 15) + (lv[1] & 15);
    unsigned tnd = 3u * (lv[2] & 15) + 2u * (lv[3] & 15) + (lv[4] & 0x7F);
    apu_audio_mix(p, tnd);
}

size_t apu_audio_queued() {
    apu_defer_flush();
    return (size_t)((audio.write - audio.read) & AUDIO_RING_MASK);
}

size_t apu_audio_read(int16_t *dst, size_t max) {
    apu_defer_flush();
    if (!dst) return 0;
    size_t n = 0;
    while (n < max && audio.read != audio.write) {
        dst[n++] = audio.ring[audio.read & AUDIO_RING_MASK];
        audio.read = (audio.read + 1) & AUDIO_RING_MASK;
    }
    return n;
}
