// The FM core on its own: envelope timing in samples against the rate
// formula (a rate R steps once every 2^(14 - R) samples at the odd multiples
// of 2^(13 - R) of the sample counter), attack, key-on reset, the wave and
// its frequency, modulator feedback, and a golden hash of a short tune.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "runtime/cart/opll.h"
#include "tests/test_machine.h"

namespace {

struct opll_deleter {
    void operator()(OPLL* o) const { OPLL_delete(o); }
};
using opll_ptr = std::unique_ptr<OPLL, opll_deleter>;

opll_ptr make_opll() {
    opll_ptr o(OPLL_new(3579545, 49716));
    EXPECT_TRUE(o);
    OPLL_setChipType(o.get(), OPLL_VRC7_TONE);
    OPLL_reset(o.get());
    OPLL_resetPatch(o.get(), OPLL_VRC7_TONE);
    OPLL_setMask(o.get(), 0x3FC0);
    return o;
}

// The user patch (registers 0-7) on channel 0 at volume 0, block 0.
void user_patch(OPLL* o, const uint8_t (&p)[8]) {
    for (uint32_t r = 0; r < 8; r++) OPLL_writeReg(o, r, p[r]);
    OPLL_writeReg(o, 0x30, 0x00);
    OPLL_writeReg(o, 0x10, 0x80);  // F-number $80: key code 0
}

void key(OPLL* o, bool on) { OPLL_writeReg(o, 0x20, on ? 0x10 : 0x00); }

const OPLL_SLOT& carrier(const OPLL* o) { return o->slot[1]; }

// Samples until the carrier's envelope state becomes `state`, -1 past `limit`.
int samples_to_state(OPLL* o, uint8_t state, int limit) {
    for (int n = 1; n <= limit; n++) {
        OPLL_calc(o);
        if (carrier(o).eg_state == state) return n;
    }
    return -1;
}

// The counter value of the n-th step (n >= 1) after counter c0 of a rate
// stepping at the odd multiples of 2^s.
uint32_t nth_step_counter(uint32_t c0, unsigned s, unsigned n) {
    const uint32_t unit = 1u << s;
    uint32_t k = 0;
    while ((2 * k + 1) * unit <= c0) k++;
    return (2 * (k + n - 1) + 1) * unit;
}

struct decay_case {
    uint8_t dr, sl, rr;
};

TEST(OpllEnvelope, DecayToSustainAndReleaseTiming) {
    const decay_case cases[] = {{12, 1, 12}, {10, 2, 9}, {8, 4, 11}, {6, 1, 10}, {11, 15, 8}};
    for (const decay_case& dc : cases) {
        opll_ptr o = make_opll();
        // Carrier: sustained tone, attack 15, the case's rates; the modulator
        // never attacks (silent).
        const uint8_t patch[8] = {0x21, 0x21, 0x3F, 0x00, 0x00, uint8_t(0xF0 | dc.dr), 0x0F,
                                  uint8_t(dc.sl << 4 | dc.rr)};
        user_patch(o.get(), patch);
        key(o.get(), true);
        // The first sample attacks at once; decay steps then land on the
        // odd multiples of 2^(13 - DR), one level each, up to SL x 8.
        const unsigned level = dc.sl * 8u;
        const int expect = int((1u << (13 - dc.dr)) * (2 * level - 1));
        EXPECT_EQ(samples_to_state(o.get(), OPLL_EG_SUSTAIN, 200000), expect) << "DR " << int(dc.dr);
        EXPECT_EQ(carrier(o.get()).env, level);
        // A sustained tone holds its level.
        for (int i = 0; i < 5000; i++) OPLL_calc(o.get());
        EXPECT_EQ(carrier(o.get()).env, level);
        // Key off: the release rate takes it on to 127.
        const uint32_t c0 = o->eg_counter;
        key(o.get(), false);
        const uint32_t done = nth_step_counter(c0, 13 - dc.rr, 127 - level);
        int n = 0;
        while (carrier(o.get()).env < 127 && n < 400000) {
            OPLL_calc(o.get());
            n++;
        }
        EXPECT_EQ(uint32_t(n), done - c0) << "RR " << int(dc.rr);
    }
}

TEST(OpllEnvelope, PercussiveToneDecaysAtReleaseRateAfterSustainLevel) {
    opll_ptr o = make_opll();
    const uint8_t patch[8] = {0x01, 0x01, 0x3F, 0x00, 0x00, 0xFC, 0x0F, 0x2A};  // EG type 0, SL 2, RR 10
    user_patch(o.get(), patch);
    key(o.get(), true);
    ASSERT_EQ(samples_to_state(o.get(), OPLL_EG_SUSTAIN, 10000), 2 * (2 * 16 - 1));
    const uint32_t c0 = o->eg_counter;
    const uint32_t done = nth_step_counter(c0, 3, 127 - 16);
    int n = 0;
    while (carrier(o.get()).env < 127 && n < 100000) {
        OPLL_calc(o.get());
        n++;
    }
    EXPECT_EQ(uint32_t(n), done - c0);
    EXPECT_EQ(carrier(o.get()).eg_state, OPLL_EG_SUSTAIN);  // still keyed on
}

TEST(OpllEnvelope, AttackRates) {
    int previous = 0;
    for (uint8_t ar = 15; ar >= 1; ar--) {
        opll_ptr o = make_opll();
        const uint8_t patch[8] = {0x21, 0x21, 0x3F, 0x00, 0x00, uint8_t(ar << 4), 0x0F, 0x0F};
        user_patch(o.get(), patch);
        key(o.get(), true);
        const int n = samples_to_state(o.get(), OPLL_EG_DECAY, 2000000);
        if (ar == 15) {
            EXPECT_EQ(n, 1);  // at once
        } else if (ar < 12) {
            // Each attack rate step halves the time (within the rounding of
            // the step pattern).
            EXPECT_GT(n, previous * 3 / 2) << "AR " << int(ar);
            EXPECT_LT(n, previous * 5 / 2) << "AR " << int(ar);
        }
        previous = n;
    }
    // Attack rate 0 never attacks: the operator stays silent.
    opll_ptr o = make_opll();
    const uint8_t silent[8] = {0x21, 0x21, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x0F};
    user_patch(o.get(), silent);
    key(o.get(), true);
    for (int i = 0; i < 20000; i++) EXPECT_EQ(OPLL_calc(o.get()), 0);
    EXPECT_EQ(carrier(o.get()).env, 127);
}

TEST(OpllEnvelope, KeyOnRestartsPhaseAndAttacksFromCurrentLevel) {
    opll_ptr o = make_opll();
    const uint8_t patch[8] = {0x21, 0x21, 0x3F, 0x00, 0x00, 0xA0, 0x0F, 0x05};  // AR 10, RR 5
    user_patch(o.get(), patch);
    key(o.get(), true);
    for (int i = 0; i < 3000; i++) OPLL_calc(o.get());
    key(o.get(), false);
    for (int i = 0; i < 3000; i++) OPLL_calc(o.get());
    const uint8_t released = carrier(o.get()).env;
    ASSERT_GT(released, 0);
    ASSERT_LT(released, 127);
    key(o.get(), true);
    EXPECT_EQ(carrier(o.get()).phase, 0u);
    EXPECT_EQ(carrier(o.get()).eg_state, OPLL_EG_ATTACK);
    OPLL_calc(o.get());
    // Multiple 1: the phase advances by F-number << block per sample.
    EXPECT_EQ(carrier(o.get()).phase, 0x80u);
    EXPECT_LE(carrier(o.get()).env, released);
}

// The modulator alone (its output read from the instance) at feedback fb.
std::vector<int32_t> modulator_wave(uint8_t fb, int samples) {
    opll_ptr o = make_opll();
    const uint8_t patch[8] = {0x21, 0x21, 0x00, fb, 0xF0, 0xF0, 0x0F, 0x0F};
    user_patch(o.get(), patch);
    OPLL_writeReg(o.get(), 0x10, 0x40);
    OPLL_writeReg(o.get(), 0x20, 0x12);  // block 1: 128 per sample, 4096 samples a cycle
    std::vector<int32_t> out;
    for (int i = 0; i < samples; i++) {
        OPLL_calc(o.get());
        out.push_back(o->slot[0].out[0]);
    }
    return out;
}

TEST(OpllWave, FeedbackZeroIsASineAndSevenIsNot) {
    const int n = 4096;
    const std::vector<int32_t> pure = modulator_wave(0, n);
    const std::vector<int32_t> fed = modulator_wave(7, n);
    double worst_pure = 0, worst_fed = 0;
    for (int i = 0; i < n; i++) {
        // Phase after sample i + 1 in 1024ths of a cycle: 128 x (i + 1) / 512.
        const double cycle = (128.0 * (i + 1)) / 524288.0;
        const unsigned idx = unsigned(cycle * 1024) & 1023;
        const double sine = 4096.0 * std::sin(2 * 3.14159265358979323846 * (idx + 0.5) / 1024);
        worst_pure = std::fmax(worst_pure, std::fabs(pure[i] - sine));
        worst_fed = std::fmax(worst_fed, std::fabs(fed[i] - sine));
    }
    EXPECT_LT(worst_pure, 4096 * 0.005);  // the tables' rounding only
    EXPECT_GT(worst_fed, 4096 * 0.25);    // feedback bends the wave
    for (int32_t v : fed) EXPECT_LE(std::abs(v), 4096);
}

TEST(OpllWave, CarrierFrequencyFollowsFnumBlockAndMultiple) {
    struct freq_case {
        uint16_t fnum;
        uint8_t block, mult;
    };
    static const uint8_t mult2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    for (const freq_case fc : {freq_case{0x120, 4, 1}, freq_case{0x1AC, 3, 2}, freq_case{0x0AC, 5, 0},
                               freq_case{0x100, 2, 15}}) {
        opll_ptr o = make_opll();
        const uint8_t patch[8] = {0x20, uint8_t(0x20 | fc.mult), 0x3F, 0x00, 0x00, 0xF0, 0x0F, 0x0F};
        user_patch(o.get(), patch);
        OPLL_writeReg(o.get(), 0x10, uint8_t(fc.fnum));
        OPLL_writeReg(o.get(), 0x20, uint8_t(0x10 | fc.block << 1 | fc.fnum >> 8));
        const int samples = 49716;
        int rises = 0;
        int16_t last = 0;
        for (int i = 0; i < samples; i++) {
            const int16_t v = OPLL_calc(o.get());
            if (last < 0 && v >= 0) rises++;
            last = v;
        }
        // f = F-number x 2^block x multiple x rate / 2^19, over one second.
        const double f = fc.fnum * double(1u << fc.block) * mult2[fc.mult] / 2 * 49716.0 / 524288.0;
        EXPECT_NEAR(rises, f, 1.5) << "fnum " << fc.fnum;
    }
}

TEST(OpllTune, GoldenHash) {
    opll_ptr o = make_opll();
    struct note {
        uint8_t ch, inst, fnum, block;
    };
    const note tune[] = {{0, 3, 0xAC, 4}, {1, 5, 0x58, 3}, {2, 12, 0xC0, 4}, {0, 3, 0xCC, 4},
                         {1, 9, 0x72, 3}, {2, 14, 0x90, 2}, {0, 3, 0xE5, 4}, {1, 7, 0x2A, 4}};
    uint64_t h = 0xCBF29CE484222325ull;
    for (const note& nt : tune) {
        OPLL_writeReg(o.get(), 0x30 + nt.ch, uint8_t(nt.inst << 4 | 2));
        OPLL_writeReg(o.get(), 0x10 + nt.ch, nt.fnum);
        OPLL_writeReg(o.get(), 0x20 + nt.ch, uint8_t(0x30 | nt.block << 1));
        for (int i = 0; i < 4000; i++) {
            const int16_t v = OPLL_calc(o.get());
            h = cyc_test_fnv(h, &v, sizeof v);
        }
        OPLL_writeReg(o.get(), 0x20 + nt.ch, uint8_t(0x20 | nt.block << 1));
        for (int i = 0; i < 1000; i++) {
            const int16_t v = OPLL_calc(o.get());
            h = cyc_test_fnv(h, &v, sizeof v);
        }
    }
    EXPECT_EQ(h, 0x9a3be3242665269full) << std::hex << "0x" << h;
}

}  // namespace
