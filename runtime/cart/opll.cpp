// The FM synthesis core (see opll.h). Operators compute in the log domain:
// a quarter-wave table of -log2(sin) and a table of 2^-x turn a phase and an
// attenuation into a linear 13-bit output.
#include "runtime/cart/opll.h"

#include <cstring>
#include <new>

// Instrument 0 is the user patch (registers $00-$07).
const uint8_t OPLL_VRC7_PATCHES[16][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12}, {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27}, {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4}, {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17}, {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02}, {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16}, {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6}, {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},
};

// round(-log2(sin((i + 0.5) x pi / 512)) x 256): the first quarter of the
// wave in 1/256 steps of a halving.
static const uint16_t LOGSIN[256] = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869, 846, 825, 804, 785,
    767,  749,  732,  717,  701,  687,  672,  659,  646,  633,  621,  609, 598, 587, 576, 566, 556, 546, 536, 527,
    518,  509,  501,  492,  484,  476,  468,  461,  453,  446,  439,  432, 425, 418, 411, 405, 399, 392, 386, 380,
    375,  369,  363,  358,  352,  347,  341,  336,  331,  326,  321,  316, 311, 307, 302, 297, 293, 289, 284, 280,
    276,  271,  267,  263,  259,  255,  251,  248,  244,  240,  236,  233, 229, 226, 222, 219, 215, 212, 209, 205,
    202,  199,  196,  193,  190,  187,  184,  181,  178,  175,  172,  169, 167, 164, 161, 159, 156, 153, 151, 148,
    146,  143,  141,  138,  136,  134,  131,  129,  127,  125,  122,  120, 118, 116, 114, 112, 110, 108, 106, 104,
    102,  100,  98,   96,   94,   92,   91,   89,   87,   85,   83,   82,  80,  78,  77,  75,  74,  72,  70,  69,
    67,   66,   64,   63,   62,   60,   59,   57,   56,   55,   53,   52,  51,  49,  48,  47,  46,  45,  43,  42,
    41,   40,   39,   38,   37,   36,   35,   34,   33,   32,   31,   30,  29,  28,  27,  26,  25,  24,  23,  23,
    22,   21,   20,   20,   19,   18,   17,   17,   16,   15,   15,   14,  13,  13,  12,  12,  11,  10,  10,  9,
    9,    8,    8,    7,    7,    7,    6,    6,    5,    5,    5,    4,   4,   4,   3,   3,   3,   2,   2,   2,
    2,    1,    1,    1,    1,    1,    1,    1,    0,    0,    0,    0,   0,   0,   0,   0,
};

// round(2048 x 2^(-f / 256)).
static const uint16_t EXP2[256] = {
    2048, 2042, 2037, 2031, 2026, 2020, 2015, 2010, 2004, 1999, 1993, 1988, 1983, 1977, 1972, 1966, 1961, 1956, 1951,
    1945, 1940, 1935, 1930, 1924, 1919, 1914, 1909, 1904, 1898, 1893, 1888, 1883, 1878, 1873, 1868, 1863, 1858, 1853,
    1848, 1843, 1838, 1833, 1828, 1823, 1818, 1813, 1808, 1803, 1798, 1794, 1789, 1784, 1779, 1774, 1769, 1765, 1760,
    1755, 1750, 1746, 1741, 1736, 1732, 1727, 1722, 1717, 1713, 1708, 1704, 1699, 1694, 1690, 1685, 1681, 1676, 1672,
    1667, 1663, 1658, 1654, 1649, 1645, 1640, 1636, 1631, 1627, 1623, 1618, 1614, 1609, 1605, 1601, 1596, 1592, 1588,
    1584, 1579, 1575, 1571, 1566, 1562, 1558, 1554, 1550, 1545, 1541, 1537, 1533, 1529, 1525, 1520, 1516, 1512, 1508,
    1504, 1500, 1496, 1492, 1488, 1484, 1480, 1476, 1472, 1468, 1464, 1460, 1456, 1452, 1448, 1444, 1440, 1436, 1433,
    1429, 1425, 1421, 1417, 1413, 1409, 1406, 1402, 1398, 1394, 1391, 1387, 1383, 1379, 1376, 1372, 1368, 1364, 1361,
    1357, 1353, 1350, 1346, 1342, 1339, 1335, 1332, 1328, 1324, 1321, 1317, 1314, 1310, 1307, 1303, 1300, 1296, 1292,
    1289, 1286, 1282, 1279, 1275, 1272, 1268, 1265, 1261, 1258, 1255, 1251, 1248, 1244, 1241, 1238, 1234, 1231, 1228,
    1224, 1221, 1218, 1214, 1211, 1208, 1205, 1201, 1198, 1195, 1192, 1188, 1185, 1182, 1179, 1176, 1172, 1169, 1166,
    1163, 1160, 1157, 1154, 1150, 1147, 1144, 1141, 1138, 1135, 1132, 1129, 1126, 1123, 1120, 1117, 1114, 1111, 1108,
    1105, 1102, 1099, 1096, 1093, 1090, 1087, 1084, 1081, 1078, 1075, 1072, 1069, 1066, 1064, 1061, 1058, 1055, 1052,
    1049, 1046, 1044, 1041, 1038, 1035, 1032, 1030, 1027,
};

// Frequency multiple x 2 by the 4-bit field (1/2, 1, 2, ... 10, 10, 12, 12, 15, 15).
static const uint8_t MULT2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale attenuation in 0.75 dB by the top four F-number bits, at block 7.
static const uint8_t KSL_BASE[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
// Envelope steps taken on the eight sub-steps of a rate, by rate AND 3.
static const uint8_t EG_STEPS[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
// Vibrato: the F-number moves by its top three bits times this, halved,
// over eight steps.
static const int8_t VIBRATO[8] = {0, 1, 2, 1, 0, -1, -2, -1};

static const unsigned EG_MAX = 127;
static const unsigned TREMOLO_STEPS = 26;  // 0 up to 13 and back

OPLL* OPLL_new(uint32_t clk, uint32_t rate) {
    OPLL* opll = new (std::nothrow) OPLL;
    if (!opll) return nullptr;
    OPLL_init(opll, clk, rate);
    return opll;
}

void OPLL_init(OPLL* opll, uint32_t clk, uint32_t rate) {
    std::memset(opll, 0, sizeof *opll);
    opll->clk = clk;
    opll->rate = rate;
    opll->in_step = clk / 72;
    opll->out_step = rate;
    OPLL_reset(opll);
}

void OPLL_delete(OPLL* opll) { delete opll; }

void OPLL_setChipType(OPLL* opll, uint32_t type) { opll->chip_type = type; }

void OPLL_reset(OPLL* opll) {
    std::memset(opll->reg, 0, sizeof opll->reg);
    for (OPLL_SLOT& s : opll->slot) {
        s = OPLL_SLOT{};
        s.env = EG_MAX;
        s.eg_state = OPLL_EG_RELEASE;
    }
    opll->eg_counter = 0;
    opll->vibrato_phase = 0;
    opll->tremolo_phase = 0;
    opll->tremolo_level = 0;
}

void OPLL_resetPatch(OPLL* opll, uint32_t type) { opll->patch_set = type; }

void OPLL_setMask(OPLL* opll, uint32_t mask) { opll->mask = mask; }

void OPLL_writeReg(OPLL* opll, uint32_t reg, uint8_t value) {
    reg &= 63;
    const uint8_t old = opll->reg[reg];
    opll->reg[reg] = value;
    if (reg >= 0x20 && reg <= 0x28 && ((old ^ value) & 0x10)) {
        OPLL_SLOT* s = &opll->slot[2 * (reg - 0x20)];
        for (int k = 0; k < 2; k++) {
            if (value & 0x10) {
                // Key on: the wave restarts and the envelope attacks from
                // where it stands.
                s[k].phase = 0;
                s[k].eg_state = OPLL_EG_ATTACK;
            } else {
                s[k].eg_state = OPLL_EG_RELEASE;
            }
        }
    }
}

// The eight patch bytes of channel ch's instrument.
static const uint8_t* channel_patch(const OPLL* opll, unsigned ch) {
    const unsigned inst = opll->reg[0x30 + ch] >> 4;
    return inst == 0 ? opll->reg : OPLL_VRC7_PATCHES[inst];
}

// Envelope steps of rate `rk` (0-63) due at this counter value.
static unsigned eg_steps(unsigned rk, uint32_t counter) {
    if (rk == 0) return 0;
    const unsigned high = rk >> 2, low = rk & 3;
    if (high < 13) {
        const unsigned shift = 13 - high;
        if (counter & ((1u << shift) - 1)) return 0;
        return EG_STEPS[low][(counter >> shift) & 7];
    }
    return unsigned(EG_STEPS[low][counter & 7]) << (high - 12);
}

// The 6-bit envelope rate: 0 stays 0; otherwise 4 x rate plus the key code,
// whole with the KSR bit, its top two bits without.
static unsigned eg_rate(unsigned rate, unsigned kcode, bool ksr) {
    if (rate == 0) return 0;
    const unsigned rk = rate * 4 + (ksr ? kcode : kcode >> 2);
    return rk > 63 ? 63 : rk;
}

// One envelope sample of operator s. p0: its AM/VIB/EG-type/KSR/MULT byte;
// ad, sr: its AR/DR and SL/RR bytes; sus: the channel's sustain flag.
static void eg_step(OPLL_SLOT& s, uint32_t counter, uint8_t p0, uint8_t ad, uint8_t sr, unsigned kcode, bool sus) {
    const bool ksr = p0 & 0x10, sustained = p0 & 0x20;
    unsigned env = s.env & EG_MAX;
    switch (s.eg_state & 3) {
    case OPLL_EG_ATTACK: {
        const unsigned rk = eg_rate(ad >> 4, kcode, ksr);
        if (rk >= 60) {
            env = 0;
        } else if (const unsigned n = eg_steps(rk, counter)) {
            // The attack approaches 0 exponentially, at least one step.
            const unsigned drop = ((env + 1) * n + 15) >> 4;
            env = drop >= env ? 0 : env - drop;
        }
        if (env == 0) s.eg_state = OPLL_EG_DECAY;
        break;
    }
    case OPLL_EG_DECAY:
        env += eg_steps(eg_rate(ad & 15, kcode, ksr), counter);
        if (env >= (sr >> 4) * 8u) s.eg_state = OPLL_EG_SUSTAIN;
        break;
    case OPLL_EG_SUSTAIN:
        // A sustained tone holds; a percussive one decays at its release rate.
        if (!sustained) env += eg_steps(eg_rate(sr & 15, kcode, ksr), counter);
        break;
    default: {
        const unsigned rate = sus ? 5 : sustained ? (sr & 15u) : 7;
        env += eg_steps(eg_rate(rate, kcode, ksr), counter);
        break;
    }
    }
    s.env = uint8_t(env > EG_MAX ? EG_MAX : env);
}

// Linear output of operator s's wave at a 10-bit phase under an
// attenuation in envelope steps (envelope, level, key scale and tremolo
// added); `half` silences the negative half-wave, and a fully released
// envelope is silent.
static int32_t op_output(const OPLL_SLOT& s, uint32_t phase10, unsigned att, bool half) {
    const unsigned idx = phase10 & 1023;
    const bool negative = idx & 512;
    if ((half && negative) || s.env >= EG_MAX) return 0;
    const unsigned q = (idx & 256) ? 255 - (idx & 255) : (idx & 255);
    const unsigned x = LOGSIN[q] + (att << 4);
    const unsigned shift = x >> 8;
    const int32_t v = shift > 12 ? 0 : int32_t((EXP2[x & 255] << 1) >> shift);
    return negative ? -v : v;
}

// Key-scale attenuation in envelope steps.
static unsigned ksl_att(unsigned ksl, unsigned fnum, unsigned block) {
    if (ksl == 0) return 0;
    const int base = int(KSL_BASE[fnum >> 5]) - 8 * int(7 - block);
    if (base <= 0) return 0;
    return (unsigned(base) << 1) >> (3 - ksl);
}

// Phase increment per sample in 2^-19 cycles, vibrato applied.
static uint32_t phase_step(unsigned fnum, unsigned block, uint8_t p0, unsigned vib) {
    int f = int(fnum);
    if (p0 & 0x40) f += (int(fnum >> 6) * VIBRATO[vib]) >> 1;
    return (uint32_t(f) << block) * MULT2[p0 & 15] >> 1;
}

static int32_t channel_sample(OPLL* opll, unsigned ch) {
    const uint8_t* p = channel_patch(opll, ch);
    const unsigned fnum = opll->reg[0x10 + ch] | ((opll->reg[0x20 + ch] & 1u) << 8);
    const unsigned block = (opll->reg[0x20 + ch] >> 1) & 7;
    const bool sus = opll->reg[0x20 + ch] & 0x20;
    const unsigned kcode = (block << 1) | (fnum >> 8);
    const unsigned vib = (opll->vibrato_phase >> 10) & 7;
    const unsigned am = opll->tremolo_level & 15;
    OPLL_SLOT& mod = opll->slot[2 * ch];
    OPLL_SLOT& car = opll->slot[2 * ch + 1];
    const uint32_t counter = opll->eg_counter;

    eg_step(mod, counter, p[0], p[4], p[6], kcode, sus);
    eg_step(car, counter, p[1], p[5], p[7], kcode, sus);
    mod.phase = (mod.phase + phase_step(fnum, block, p[0], vib)) & 0x7FFFF;
    car.phase = (car.phase + phase_step(fnum, block, p[1], vib)) & 0x7FFFF;

    // Modulator: total level in 0.75 dB, feedback from its last two outputs.
    unsigned att = mod.env + (p[2] & 63u) * 2 + ksl_att(p[2] >> 6, fnum, block) + ((p[0] & 0x80) ? am : 0);
    const unsigned fb = p[3] & 7;
    const int32_t feedback = fb ? (mod.out[0] + mod.out[1]) >> (9 - fb) : 0;
    const int32_t m = op_output(mod, (mod.phase >> 9) + uint32_t(feedback), att, p[3] & 0x08);
    mod.out[1] = mod.out[0];
    mod.out[0] = m;

    // Carrier: the channel volume in 3 dB, phase-modulated by the modulator.
    att = car.env + (opll->reg[0x30 + ch] & 15u) * 8 + ksl_att(p[3] >> 6, fnum, block) + ((p[1] & 0x80) ? am : 0);
    const int32_t c = op_output(car, (car.phase >> 9) + uint32_t(m), att, p[3] & 0x10);
    car.out[1] = car.out[0];
    car.out[0] = c;
    return c;
}

int16_t OPLL_calc(OPLL* opll) {
    opll->eg_counter++;
    opll->vibrato_phase = (opll->vibrato_phase + 1) & 0x1FFF;
    opll->tremolo_phase = (opll->tremolo_phase + 1) % (TREMOLO_STEPS * 512);
    const unsigned t = opll->tremolo_phase >> 9;
    opll->tremolo_level = t <= 13 ? t : TREMOLO_STEPS - t;
    int32_t sum = 0;
    for (unsigned ch = 0; ch < 9; ch++) {
        const int32_t out = channel_sample(opll, ch);
        if (!(opll->mask & OPLL_MASK_CH(ch))) sum += out;
    }
    if (sum > 32767) sum = 32767;
    if (sum < -32768) sum = -32768;
    return int16_t(sum);
}
