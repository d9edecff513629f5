// The fast audio-unit step against the plain per-cycle model: the same
// record after every cycle and the same samples, under random register
// traffic, status and controller reads, DMA deliveries, expansion sound and
// records replaced from outside (as a state load does, with no call).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "tests/core/apu_fake_bus.h"
#include "tests/core/apu_reference.h"

namespace {

struct Rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(s >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

struct Case {
    const char *name;
    uint64_t seed;
    bool pal;
    int rate;             // 0: audio output off
    uint32_t write_every; // mean cycles between register writes
    uint32_t poke_every;  // mean cycles between outside changes of the record (0: none)
    bool expansion;       // a nonzero expansion level now and then
};

struct Trace {
    std::vector<uint64_t> per_cycle;  // record and ring position after each cycle
    std::vector<int16_t> samples;
    double filters[7];
    uint32_t count;
    double cycle_acc, level_sum;
};

uint64_t mix_in(uint64_t h, const void *p, size_t n) {
    const uint8_t *b = (const uint8_t *)p;
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// What a cycle leaves behind: the whole record and the ring position (the
// cycle a sample is completed in). The running average is compared once
// settled at the end, as runs of equal levels are added late.
uint64_t snapshot() {
    uint64_t h = 0xCBF29CE484222325ull;
    h = mix_in(h, &apu, sizeof apu);
    h = mix_in(h, &audio.write, sizeof audio.write);
    return h;
}

// Register values that reach the interesting paths often: short and long
// periods, sweeps that mute, constant and envelope volume, loop and halt.
uint8_t register_value(Rng &r, uint16_t addr) {
    switch (addr) {
    case 0x4017: return (uint8_t)(r.below(4) << 6);
    case 0x4015: return (uint8_t)(r.below(4) ? 0x1F : r.below(32));
    case 0x4016: return (uint8_t)r.below(2);
    case 0x4002: case 0x4006: case 0x400A: return (uint8_t)(r.below(3) ? r.next() : r.below(9));
    case 0x4003: case 0x4007: case 0x400B: case 0x400F: return (uint8_t)((r.next() & 0xF8) | r.below(3));
    case 0x4013: return (uint8_t)r.below(4);
    default: return (uint8_t)r.next();
    }
}

void outside_change(Rng &r) {
    uint8_t *rec = (uint8_t *)&apu;
    switch (r.below(5)) {
    case 4:  // a named field's byte set to a small value: flags, delays, halts
        rec[r.below((uint32_t)offsetof(apu_state, pulse))] = (uint8_t)r.below(3);
        break;
    case 0: {  // any byte of the record, as a loaded state may hold
        rec[r.below(sizeof apu)] = (uint8_t)r.next();
        break;
    }
    case 1: {  // a whole different record, then keep the phase legal
        for (size_t i = 0; i < sizeof apu; i++) rec[i] = (uint8_t)r.next();
        apu.put &= 1;
        break;
    }
    case 2:  // the sample DMA delivers a byte
        apu.dmc_buffer = (uint8_t)r.next();
        apu.dmc_have_buffer = 1;
        apu.dmc_dma = apu.dmc_dma_halt = 0;
        apu.dmc_dma_cooldown = 2;
        break;
    default:  // channel state only: levels change with no register write
        apu.pulse[r.below(2)].step = (uint8_t)r.below(8);
        apu.triangle.output = (uint8_t)r.below(16);
        apu.noise.lfsr = (uint16_t)r.next();
        apu.len[r.below(4)].counter = (uint8_t)r.below(3);
        apu.pulse[0].env_decay = (uint8_t)r.below(16);
        break;
    }
}

Trace run(const Case &c, bool reference, uint64_t cycles) {
    fake_power_on(c.pal);
    apu_set_console(0);
    if (c.rate) EXPECT_TRUE(apu_audio_enable(true, c.rate));
    else apu_audio_enable(false, 0);
    int16_t buf[4096];
    while (apu_audio_read(buf, 4096)) {
    }
    audio.hp1_x = audio.hp1_y = audio.hp2_x = audio.hp2_y = 0.0;
    audio.lp = audio.fc_x = audio.fc_y = 0.0;
    audio.write = audio.read = 0;

    Rng r{c.seed};
    Trace t;
    t.per_cycle.reserve(cycles);
    for (uint64_t i = 0; i < cycles; i++) {
        if (r.below(c.write_every) == 0) {
            uint16_t addr = (uint16_t)(0x4000 + r.below(0x18));
            if (addr != 0x4014) apu_write(addr, register_value(r, addr));
        }
        if (r.below(3000) == 0) apu_read_status();
        if (r.below(2000) == 0) apu_read_controller((int)r.below(2));
        if (r.below(5000) == 0) hw_set_controller((int)r.below(2), (uint8_t)r.next());
        if (c.poke_every && r.below(c.poke_every) == 0) outside_change(r);
        if (c.expansion && r.below(20000) == 0) fake_cart_level = r.below(2) ? 0.0 : 0.25 * r.below(4);
        if (reference) apu_reference_cycle();
        else apu_cycle();
        t.per_cycle.push_back(snapshot());
        size_t n;
        while ((n = apu_audio_read(buf, 4096)) > 0) t.samples.insert(t.samples.end(), buf, buf + n);
    }
    const double f[7] = {audio.hp1_x, audio.hp1_y, audio.hp2_x, audio.hp2_y, audio.lp, audio.fc_x, audio.fc_y};
    memcpy(t.filters, f, sizeof f);
    fake_cart_level = 0.0;
    apu_audio_enable(false, 0);
    t.count = audio.count;
    t.cycle_acc = audio.cycle_acc;
    t.level_sum = audio.level_sum;
    return t;
}

TEST(ApuFastStep, MatchesThePlainModelCycleForCycle) {
    const Case cases[] = {
        {"ntsc 48k music", 1, false, 48000, 400, 0, false},
        {"pal 44.1k music", 2, true, 44100, 400, 0, false},
        {"ntsc output off", 3, false, 0, 300, 0, false},
        {"ntsc busy writes", 4, false, 48000, 12, 0, false},
        {"ntsc loaded records", 5, false, 48000, 500, 300, false},
        {"pal loaded records", 6, true, 96000, 500, 300, false},
        {"ntsc off, loaded records", 7, false, 0, 500, 300, false},
        {"ntsc expansion sound", 8, false, 48000, 400, 20000, true},
        {"ntsc 8k rate", 9, false, 8000, 400, 20000, false},
    };
    const uint64_t cycles = 160000;  // more than five frame-counter sequences
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Trace want = run(c, true, cycles);
        Trace got = run(c, false, cycles);
        ASSERT_EQ(want.per_cycle.size(), got.per_cycle.size());
        for (size_t i = 0; i < want.per_cycle.size(); i++) {
            ASSERT_EQ(want.per_cycle[i], got.per_cycle[i]) << "first difference after cycle " << i;
        }
        if (c.rate) {
            EXPECT_GT(want.samples.size(), cycles * (uint64_t)c.rate / 1800000);
        }
        EXPECT_EQ(want.samples, got.samples);
        EXPECT_EQ(0, memcmp(want.filters, got.filters, sizeof want.filters));
        EXPECT_EQ(want.count, got.count);
        EXPECT_EQ(want.cycle_acc, got.cycle_acc);
        EXPECT_EQ(want.level_sum, got.level_sum);
    }
}

// A record replaced between two cycles, one byte at a time: the fast step
// must notice every change that matters, in the record and in the samples
// that follow.
TEST(ApuFastStep, EveryByteReplacedBetweenCycles) {
    const Case music = {"music", 11, false, 48000, 200, 0, false};
    static apu_audio_state audio_start, audio_want;
    for (uint64_t warm : {20001ull, 20002ull, 29826ull, 29827ull}) {
        run(music, false, warm);  // leaves output off: turn it on again below
        ASSERT_TRUE(apu_audio_enable(true, 48000));
        for (int i = 0; i < 100; i++) apu_cycle();
        const apu_state base = apu;
        for (size_t off = 0; off < sizeof(apu_state); off++) {
            for (uint8_t v : {0, 1, 2, 0x80, 0xFF}) {
                apu = base;
                apu_cycle();  // the fast step's own view now matches this record
                apu_audio_settle();
                const apu_state start = apu;
                audio_start = audio;
                ((uint8_t *)&apu)[off] = v;
                for (int i = 0; i < 120; i++) apu_reference_cycle();
                const apu_state want = apu;
                audio_want = audio;
                apu = start;
                audio = audio_start;
                ((uint8_t *)&apu)[off] = v;
                for (int i = 0; i < 120; i++) apu_cycle();
                apu_audio_settle();
                SCOPED_TRACE(testing::Message() << "warm " << warm << " byte " << off << " = " << (int)v);
                ASSERT_EQ(0, memcmp(&want, &apu, sizeof apu));
                ASSERT_EQ(audio_want.write, audio.write);
                ASSERT_EQ(0, memcmp(audio_want.ring, audio.ring, sizeof audio.ring));
                ASSERT_EQ(audio_want.count, audio.count);
                ASSERT_EQ(audio_want.level_sum, audio.level_sum);
                ASSERT_EQ(audio_want.cycle_acc, audio.cycle_acc);
            }
        }
    }
    apu_audio_enable(false, 0);
}

// The pulse level over every period and sweep setting (shift, negate,
// enable), including periods above 11 bits that only a loaded record holds.
TEST(ApuFastStep, PulseMuteMatchesThePlainModel) {
    fake_power_on(false);
    for (int ch = 0; ch < 2; ch++) {
        apu.len[ch].counter = 1;
        apu.reg[ch * 4] = 0xDF;  // 75% duty, constant volume 15
        apu.pulse[ch].step = 0;  // a high step of that duty
        for (uint32_t sweep = 0; sweep < 32; sweep++) {
            apu.reg[ch * 4 + 1] = (uint8_t)((sweep & 15) | (sweep & 16) << 3);
            for (uint32_t p = 0; p < 0x10000; p++) {
                apu.pulse[ch].period = (uint16_t)p;
                uint8_t got[5], want[5];
                apu_channel_levels(got);
                apu_reference_levels(want);
                ASSERT_EQ(want[ch], got[ch]) << "pulse " << ch + 1 << " period " << p << " sweep " << sweep;
            }
        }
    }
}

}  // namespace

namespace {

// The first call after a start state that does more than count: a get cycle
// finding the sample timer at 2 or below, or a frame count outside the gap
// between two steps (the steps of both modes and both regions bound the
// gaps).
uint32_t first_busy_call(const apu_state &s) {
    static const uint32_t steps[] = {7457,  14913, 22371, 29828, 29829, 29830, 37281, 37282,
                                     8313,  16627, 24939, 33252, 33253, 33254, 41565, 41566};
    uint32_t timer = s.dmc_timer, put = s.put, count = s.counter;
    for (uint32_t i = 0;; i++) {
        count++;
        for (uint32_t step : steps)
            if (count == step) return i;
        if (!put) {
            if (timer <= 2) return i;
            timer -= 2;
        }
        put ^= 1;
    }
}

}  // namespace

// Quiet cycles counted at once: the record after settling n of the counted
// calls equals the record after n calls of the per-cycle step, and the
// count stops exactly at the first call that does more.
TEST(ApuQuietCycles, SettlingEqualsTheCallsItStandsFor) {
    struct Start {
        uint16_t counter, dmc_timer;
        uint8_t put;
    };
    const Start starts[] = {
        {0, 428, 0},     {0, 428, 1},    {7400, 54, 0},  {7455, 1000, 1}, {7456, 1000, 0},
        {29000, 3, 0},   {29000, 3, 1},  {29000, 2, 1},  {29000, 2, 0},   {100, 0, 1},
        {14000, 999, 1}, {37000, 60, 0}, {22370, 80, 1}, {1, 4, 0},
    };
    for (const Start &st : starts) {
        SCOPED_TRACE(testing::Message() << "counter " << st.counter << " timer " << st.dmc_timer << " put "
                                        << (int)st.put);
        fake_power_on(false);
        apu.counter = st.counter;
        apu.dmc_timer = st.dmc_timer;
        apu.put = st.put;
        // The first call finds the frame counter in its gap (as after a
        // running cycle).
        apu_cycle();
        const apu_state start = apu;
        const uint32_t q = apu_quiet_cycles();
        EXPECT_EQ(q, first_busy_call(start));
        for (uint32_t n : {q, q / 2, q ? 1u : 0u}) {
            apu = start;
            apu_quiet_settle(n);
            const apu_state settled = apu;
            apu = start;
            for (uint32_t i = 0; i < n; i++) apu_cycle();
            EXPECT_EQ(0, memcmp(&settled, &apu, sizeof apu)) << "n " << n;
        }
    }
}

// Anything pending keeps every cycle on the per-cycle step.
TEST(ApuQuietCycles, NoneWhileWorkIsPending) {
    fake_power_on(false);
    apu.dmc_timer = 400;
    apu_cycle();
    ASSERT_GT(apu_quiet_cycles(), 0u);
    fake_write(0x4017, 0x00);  // a frame-counter restart is pending
    EXPECT_EQ(apu_quiet_cycles(), 0u);
    fake_power_on(false);
    apu.dmc_timer = 400;
    apu_cycle();
    fake_write(0x4014, 0x02);  // sprite DMA
    EXPECT_EQ(apu_quiet_cycles(), 0u);
}
