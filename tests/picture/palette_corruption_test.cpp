// Palette corruption: armed by the register side, carried out at the next
// visible pixel only at CPU/picture alignment 2, with the combination table
// checked against rules written out here as text and evaluated separately.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "runtime/core/clock.h"
#include "runtime/picture/ppu_unit.h"
#include "tests/picture/ppu_fakes.h"

namespace {

// The combinations, one row per (pixel, v & 15), in the hardware's notation:
// a number is an old entry, $xx a constant, ~ & | as in C. Rows not listed
// change nothing.
struct Rule {
    int pixel, k;
    const char *text;
};
const Rule RULES[] = {
    {1, 0, "0=(1&13)|0; 4=5; 8=9; 12=13"},
    {1, 2, "2=(13|2)&3; 3=(2|1)&3; 6=(5|6)&7; 10=(9|10)&11; 14=13; 15=13"},
    {1, 3, "3=3&(1|13); 15=13"},
    {1, 4, "0=1; 4=(5&13)|4; 8=9; 12=13"},
    {1, 6, "2=(1|2)&3; 6=(7|6)&13; 7=(7|6)&5; 10=(9|10)&11; 14=13; 15=13"},
    {1, 7, "7=7&(5|13); 15=13"},
    {1, 8, "0=1; 4=5; 8=(9&13)|8; 12=13"},
    {1, 10, "2=(1|2)&3; 6=(6|13)&7; 10=(11|13)&10; 11=(10|9)&11; 14=13; 15=13"},
    {1, 11, "11=11&(9|13); 15=13"},
    {1, 12, "0=1; 4=5; 8=9; 12=13"},
    {1, 14, "2=(1|2)&3; 6=(6|13)&7; 10=(9|10)&11; 14=13; 15=13"},
    {1, 15, "15=13"},
    {2, 0, "0=(2&14)|0; 4=6; 8=10; 12=14"},
    {2, 1, "1=((1|2)&3)|14; 3=((2|14)|$3C)&3; 5=(7|6)&5; 9=(11|10)&9; 13=14; 15=14"},
    {2, 3, "3=3&(2|14); 15=14"},
    {2, 4, "0=2; 4=(6&14)|4; 8=10; 12=14"},
    {2, 5, "1=(1|2)&3; 5=5&(6|14); 7=(6|14)&7; 13=14; 15=14"},
    {2, 7, "7=7&(14|6)"},
    {2, 8, "0=2; 4=6; 8=(10&14)|8; 12=14"},
    {2, 9, "1=(1|2)&3; 5=(5|6)&7; 9=((10|14)|$01)&9; 11=((10|14)|$31)&11; 13=14; 15=14"},
    {2, 11, "11=11&(10|14); 15=14"},
    {2, 12, "0=2; 4=6; 8=10; 12=14"},
    {2, 13, "1=(1|2)&3; 5=(5|6)&7; 9=(9|10)&11; 13=14; 15=14"},
    {2, 15, "15=14"},
    {3, 0, "0=(0&15)|3; 4=4&7; 8=8&((((9|10)|11)|15)|$22); 12=15"},
    {3, 1, "1=(1|15)&3; 5=7; 9=11; 13=15"},
    {3, 2, "2=3; 6=7; 10=11; 14=15"},
    {3, 4, "0=0&((((~15|1)|2)|3)|$07); 4=4&(7|15); 8=8&((~12|11)|15); 12=(7&15)|12"},
    {3, 5, "1=3; 5=(5|15)&7; 9=11; 13=15"},
    {3, 6, "2=3; 6=(6|15)&7; 10=11; 14=15"},
    {3, 8, "0=0&((((~15|1)|2)|3)|$23); 4=7; 8=8&((15|11)|~12); 12=(11&15)|12"},
    {3, 9, "1=3; 5=7; 9=(9|15)&11; 13=15"},
    {3, 10, "2=3; 6=7; 10=(10|15)&11; 14=15"},
    {3, 12, "0=0&((((~15|1)|2)|3)|$37); 4=7; 8=8&(11|$2F); 12=15"},
    {3, 13, "1=3; 5=7; 9=11; 13=15"},
    {3, 14, "2=3; 6=7; 10=11; 14=15"},
};

// A small evaluator for the rule text: or of ands of unary terms.
struct Eval {
    const char *s;
    const uint8_t *p;
    void blank() {
        while (*s == ' ') s++;
    }
    int number() {
        int n = 0;
        while (isdigit((unsigned char)*s)) n = n * 10 + (*s++ - '0');
        return n;
    }
    uint8_t unary() {
        blank();
        if (*s == '~') {
            s++;
            return (uint8_t)~unary();
        }
        if (*s == '(') {
            s++;
            uint8_t v = either();
            blank();
            EXPECT_EQ(*s, ')');
            s++;
            return v;
        }
        if (*s == '$') {
            s++;
            return (uint8_t)strtol(s, (char **)&s, 16);
        }
        return p[number()];
    }
    uint8_t both() {
        uint8_t v = unary();
        for (blank(); *s == '&'; blank()) {
            s++;
            v &= unary();
        }
        return v;
    }
    uint8_t either() {
        uint8_t v = both();
        for (blank(); *s == '|'; blank()) {
            s++;
            v |= both();
        }
        return v;
    }
};

// The expected 32 entries after a corruption with pixel e at v & 15 = k.
void expected(const uint8_t old[32], int e, int k, uint8_t out[32]) {
    memcpy(out, old, 32);
    if (e == 0) {
        uint8_t a = old[k], b = old[k & 12], c = old[0];
        out[k] = (uint8_t)((a & b) | (a & c) | (b & c));
    } else {
        for (const Rule &r : RULES) {
            if (r.pixel != e || r.k != k) continue;
            Eval ev{r.text, old};
            while (*ev.s) {
                ev.blank();
                int entry = ev.number();
                EXPECT_EQ(*ev.s, '=') << r.text;
                ev.s++;
                out[entry] = ev.either();
                ev.blank();
                if (*ev.s == ';') ev.s++;
            }
        }
    }
    for (int i = 0; i < 32; i++) out[i] &= 0x3F;
}

}  // namespace

TEST(PaletteCorruption, TableForRandomPalettes) {
    fake_power_on(2, false);
    std::mt19937 rng(1234);
    for (int e = 0; e < 4; e++) {
        for (int k = 0; k < 16; k++) {
            for (int trial = 0; trial < 64; trial++) {
                uint8_t old[32], want[32];
                // Full bytes: the stored entries are six bits, but the
                // rules must mask whatever they combine.
                for (uint8_t &b : old) b = (uint8_t)(trial < 32 ? rng() & 0x3F : rng());
                expected(old, e, k, want);
                memcpy(ppu.palette, old, 32);
                ppu.v = (uint16_t)(0x2000 | k);
                ppu.palc_disabled = (uint8_t)(trial & 1);
                ppu.palc_v_left = (uint8_t)!(trial & 1);
                ppu_palette_corrupt((uint8_t)e);
                ASSERT_EQ(0, memcmp(ppu.palette, want, 32)) << "pixel " << e << " v&15 " << k << " trial " << trial;
                EXPECT_EQ(ppu.palc_disabled | ppu.palc_v_left, 0);
            }
        }
    }
}

TEST(PaletteCorruption, EdgeCasesOfTheTable) {
    fake_power_on(2, false);
    uint8_t p[32];
    for (int i = 0; i < 32; i++) p[i] = (uint8_t)(0x05 * i + 0x11);
    // Pixel 2, v & 15 = 0: entry 0 = (p2 & p14) | p0; 4, 8, 12 = p6, p10, p14.
    memcpy(ppu.palette, p, 32);
    ppu.v = 0x2000;
    ppu.palc_disabled = 1;
    ppu_palette_corrupt(2);
    EXPECT_EQ(ppu.palette[0], ((p[2] & p[14]) | p[0]) & 0x3F);
    EXPECT_EQ(ppu.palette[4], p[6] & 0x3F);
    EXPECT_EQ(ppu.palette[8], p[10] & 0x3F);
    EXPECT_EQ(ppu.palette[12], p[14] & 0x3F);
    // Sprite entries are only masked to six bits.
    for (int i = 16; i < 32; i++) EXPECT_EQ(ppu.palette[i], p[i] & 0x3F) << i;
    // Pixel 0, v & 15 = 5: entry 5 is the majority of p5, p4 and p0.
    memcpy(ppu.palette, p, 32);
    ppu.v = 0x2005;
    ppu.palc_v_left = 1;
    ppu_palette_corrupt(0);
    uint8_t a = p[5], b = p[4], c = p[0];
    EXPECT_EQ(ppu.palette[5], ((a & b) | (a & c) | (b & c)) & 0x3F);
    // Pixel 1 with v & 15 = 1 (k & 3 = pixel) changes nothing but the mask.
    memcpy(ppu.palette, p, 32);
    ppu.v = 0x2001;
    ppu.palc_disabled = 1;
    ppu_palette_corrupt(1);
    for (int i = 0; i < 32; i++) EXPECT_EQ(ppu.palette[i], p[i] & 0x3F) << i;
}

// On the whole unit: rendering off, v left at $3F05 and moved to $2005 by a
// $2006 write in the middle of a visible line arms the corruption; the next
// pixel (transparent, v & 15 = 5) changes entry 5 only at alignment 2.
TEST(PaletteCorruption, OnlyAtAlignmentTwo) {
    for (uint8_t align = 0; align < 4; align++) {
        fake_power_on(align, false);
        // Values whose majority (0) differs from every one of them.
        const uint8_t p0 = 0x0C, p4 = 0x12, p5 = 0x21;
        fake_set_ppu_addr(0x3F05);
        ppu.palette[0] = p0;
        ppu.palette[4] = p4;
        ppu.palette[5] = p5;
        fake_run_to(100, 40);
        fake_set_ppu_addr(0x2005);
        fake_cpu_idle(4);
        EXPECT_EQ(ppu.v, 0x2005) << int(align);
        EXPECT_EQ(ppu.palc_v_left, 0) << int(align);
        const uint8_t majority = (uint8_t)((p5 & p4) | (p5 & p0) | (p4 & p0));
        EXPECT_EQ(ppu.palette[5], align == 2 ? majority : p5) << int(align);
        EXPECT_EQ(ppu.palette[0], p0) << int(align);
        EXPECT_EQ(ppu.palette[4], p4) << int(align);
    }
}

// The same move outside a visible line, or with v outside the palette
// range beforehand, arms nothing.
TEST(PaletteCorruption, NotArmedOutsideItsConditions) {
    struct Case {
        uint16_t from;
        int line, dot;
    } cases[] = {{0x3F05, 245, 40}, {0x3F05, 100, 300}, {0x3F00, 100, 40}, {0x2105, 100, 40}};
    for (const Case &c : cases) {
        fake_power_on(2, false);
        fake_set_ppu_addr(c.from);
        ppu.palette[0] = 0x0C;
        ppu.palette[4] = 0x12;
        ppu.palette[5] = 0x21;
        fake_run_to(c.line, c.dot);
        fake_set_ppu_addr(0x2005);
        fake_cpu_idle(4);
        fake_run_to(120, 1);
        EXPECT_EQ(ppu.palette[5], 0x21) << std::hex << c.from << " " << std::dec << c.line << "," << c.dot;
    }
}
