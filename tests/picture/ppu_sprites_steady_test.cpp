// The sprite section of steadily rendered dots: the specialised per-dot path
// and the run of dots give exactly the record, picture-bus traffic and
// cartridge calls of the full sprite section, over sprite layouts that reach
// the overflow search, the wrap past sprite 63, 8x16 sprites, flips and
// leftover mid-line states.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_ppu.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu_unit.h"
#include "runtime/picture/ppu_sprites.h"

// ---- The cartridge and clock around the picture unit ----

namespace {
uint8_t chr[8192];
// Cartridge calls in order: kind << 16 | address.
uint32_t cart_log[4096];
unsigned cart_log_count;
void cart_note(uint32_t kind, uint16_t addr) {
    if (cart_log_count < sizeof cart_log / sizeof cart_log[0]) cart_log[cart_log_count] = kind << 16 | addr;
    cart_log_count++;
}
}  // namespace

void hw_zapper_pixel(int, int, uint16_t) {}
void cyc_render_background_output(uint32_t, uint8_t, bool) {}
uint8_t hw_cart_chr_read(uint16_t addr) {
    cart_note(1, addr);
    return chr[addr & 0x1FFF];
}
void hw_cart_ppu_data_read() {}
uint32_t hw_cart_chr_slot_index(uint16_t addr) {
    return hw_cart_chr_wrap(hw_cart.chr_off[(addr >> 10) & 7] | (addr & 0x3FFu));
}
void hw_cart_ppu_rd(bool) {}
void hw_cart_ppu_addr_watched(uint16_t addr) { cart_note(2, addr); }
uint32_t hw_cart_nt_a10(uint16_t addr) { return addr & 0x400; }
bool hw_cart_nt_read(uint16_t addr, bool reading, uint8_t &) {
    cart_note(reading ? 3 : 4, addr);
    return false;
}
bool hw_cart_nt_write(uint16_t, uint8_t) { return false; }
uint32_t hw_cart_nt_index(uint16_t addr) {
    cart_note(5, addr);
    return addr & 0x7FF;
}
void hw_clock_run_ticks(int) {}

namespace {

enum layout { NONE, FEW_WITH_ZERO, EIGHT_THEN_DIAGONAL, NINE, ALL, RANDOM };

// Fills sprite memory for line `line` with the given layout.
void fill_oam(layout kind, uint16_t line, unsigned h, std::mt19937 &rng) {
    for (int i = 0; i < 256; i++) ppu.oam[i] = (uint8_t)rng();
    auto place = [&](int s, bool in_range) {
        ppu.oam[4 * s] = in_range ? (uint8_t)(line - rng() % h) : (uint8_t)(line + h + rng() % 40);
    };
    for (int s = 0; s < 64; s++) place(s, false);
    switch (kind) {
    case NONE:
        break;
    case FEW_WITH_ZERO:
        place(0, true);
        place(17, true);
        place(63, true);
        break;
    case EIGHT_THEN_DIAGONAL:
        // Eight found, then tile, attribute and X bytes that pass the Y test
        // while the search steps diagonally.
        for (int s = 0; s < 8; s++) place(3 * s + 1, true);
        for (int i = 4 * 25; i < 256; i++)
            if (i % 4) ppu.oam[i] = (uint8_t)(line - rng() % h);
        break;
    case NINE:
        for (int s = 0; s < 9; s++) place(5 * s + 2, true);
        break;
    case ALL:
        for (int s = 0; s < 64; s++) place(s, true);
        break;
    case RANDOM:
        for (int s = 0; s < 64; s++) ppu.oam[4 * s] = (uint8_t)(line - 20 + rng() % 40);
        break;
    }
}

// A record in steady rendering: the mask and its copies agree and are
// settled, no corruption armed, NTSC. leftover randomises the evaluation
// fields as a line cut in the middle might leave them.
void steady_record(std::mt19937 &rng, bool leftover) {
    std::memset(&ppu, 0, sizeof ppu);
    for (int i = 0; i < 32; i++) ppu.oam2[i] = (uint8_t)rng();
    uint8_t show = (uint8_t)(1 + rng() % 3);
    ppu.show_bg = ppu.eval_bg = ppu.instant_bg = show & 1;
    ppu.show_spr = ppu.eval_spr = ppu.instant_spr = show >> 1;
    ppu.render_count = 5;
    ppu.sprite16 = rng() & 1;
    ppu.sprite_table = rng() & 1;
    ppu.bg_table = rng() & 1;
    ppu.v = (uint16_t)(rng() & 0x7FFF);
    ppu.t = (uint16_t)(rng() & 0x7FFF);
    ppu.par_chr = (uint16_t)(rng() & 0x1FFF);
    ppu.vbus = (uint16_t)(rng() & 0x3FFF);
    ppu.octal_latch = (uint8_t)rng();
    ppu.oam_buffer = (uint8_t)rng();
    ppu.oam_buffer_in = (uint8_t)rng();
    ppu.oamc_index = (uint8_t)(rng() % 33);
    ppu.rl[1] = ppu.rl[3] = ppu.wl[1] = ppu.wl[3] = 1;
    if (leftover) {
        ppu.oam_addr = (uint8_t)rng();
        ppu.oam2_addr = (uint8_t)(rng() % 40);
        ppu.oam2_full = rng() & 1;
        ppu.oam2_reset = (uint8_t)(rng() % 4);
        ppu.eval_tick = (uint8_t)rng();
        ppu.eval_wrapped = rng() & 1;
        ppu.eval_nine = rng() & 1;
        ppu.eval_odd_corrupt = rng() % 4 == 0;
        ppu.next_has_s0 = rng() & 1;
        ppu.overflow = rng() & 1;
        ppu.sprite_row = (uint16_t)rng();
    }
}

// The parts of a steady dot and half dot that touch the sprite fields, with
// the sprite section given by section.
template <class F>
void dot_pair(uint16_t line, uint16_t d, F section) {
    ppu.scanline = line;
    ppu.dot = d;
    ppu.overflow_late = ppu.overflow;
    ppu.oam_latch = ppu.oam_buffer;
    ppu.rd = !(d & 1);
    ppu.ale = d & 1;
    if (ppu.oam2_reset) ppu.oam2_reset--;
    section(line, d);
    hw_cart_ppu_addr_watch(ppu.vbus);
    if (ppu.oam2_reset && --ppu.oam2_reset == 0) {
        ppu.oam2_addr = 0;
        ppu.oam2_full = 0;
    }
    if (ppu.commit) ppu_bg_commit();
    ppu.oam_buffer = ppu.oam_buffer_in;
    ppu.ale = 0;
}

// The name of the first field where two records differ.
std::string first_difference(const ppu_state &a, const ppu_state &b) {
    const uint8_t *x = (const uint8_t *)&a, *y = (const uint8_t *)&b;
    for (size_t i = 0; i < sizeof(ppu_state); i++) {
        if (x[i] == y[i]) continue;
        for (const ppu_field &f : ppu_fields)
            if (i >= f.offset && i < f.offset + f.size) return f.name;
        return "byte " + std::to_string(i);
    }
    return "";
}

struct outcome {
    ppu_state state;
    unsigned calls;
    uint32_t log[4096];
};

void reset_machine() {
    std::memset(&hw, 0, sizeof hw);
    std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
    std::memset(&hw_cart, 0, sizeof hw_cart);
    hw_cart.chr_data = chr;
    hw_cart.chr_size = 8192;
    for (int i = 0; i < 8; i++) hw_cart.chr_off[i] = (uint32_t)i * 1024;
    // Every picture-bus address reaches the watch.
    hw_cart.watches_ppu_address = 1;
    cart_log_count = 0;
}

void save(outcome &o) {
    o.state = ppu;
    o.calls = cart_log_count;
    std::memcpy(o.log, cart_log, sizeof cart_log);
}

const layout layouts[] = {NONE, FEW_WITH_ZERO, EIGHT_THEN_DIAGONAL, NINE, ALL, RANDOM};
const uint16_t lines[] = {0, 1, 100, 239, 261};

}  // namespace

TEST(PpuSpriteSteady, DotPathEqualsFullSection) {
    std::mt19937 rng(2024);
    for (int i = 0; i < 8192; i++) chr[i] = (uint8_t)rng();
    bool saw_overflow = false, saw_wrap = false, saw_s0 = false, saw_eight = false;
    for (layout kind : layouts) {
        for (uint16_t line : lines) {
            for (int round = 0; round < 6; round++) {
                const bool leftover = round >= 2;
                const uint16_t start = leftover ? (uint16_t)(rng() % 341) : 0;
                reset_machine();
                steady_record(rng, leftover);
                fill_oam(kind, line, ppu.sprite16 ? 16 : 8, rng);
                // Both paths in lockstep, compared after every dot.
                static ppu_state full, fast;
                full = fast = ppu;
                const uint8_t overflow_before = ppu.overflow;
                bool same = true;
                for (uint16_t d = start; d <= 340 && same; d++) {
                    ppu = full;
                    cart_log_count = 0;
                    dot_pair(line, d, [](uint16_t, uint16_t) { ppu_sprite_section(); });
                    full = ppu;
                    const unsigned full_calls = cart_log_count;
                    uint32_t full_log[64];
                    std::memcpy(full_log, cart_log, sizeof full_log);

                    ppu = fast;
                    cart_log_count = 0;
                    dot_pair(line, d, ppu_sprite_section_steady);
                    fast = ppu;

                    SCOPED_TRACE("layout " + std::to_string(kind) + " line " + std::to_string(line) +
                                 " start " + std::to_string(start) + " dot " + std::to_string(d));
                    EXPECT_EQ(first_difference(full, fast), "");
                    ASSERT_LE(full_calls, 64u);
                    ASSERT_EQ(full_calls, cart_log_count);
                    EXPECT_EQ(std::memcmp(full_log, cart_log, full_calls * sizeof cart_log[0]), 0);
                    same = !::testing::Test::HasFailure();

                    if (d == 256 && line < 240) {
                        saw_overflow |= full.overflow && !overflow_before;
                        saw_wrap |= full.eval_wrapped != 0;
                        saw_eight |= full.oam2_full != 0;
                    }
                    if (d == 257) saw_s0 |= full.cur_has_s0 != 0;
                }
                if (!same) return;
            }
        }
    }
    // The layouts reach the cases they are meant for.
    EXPECT_TRUE(saw_overflow);
    EXPECT_TRUE(saw_wrap);
    EXPECT_TRUE(saw_s0);
    EXPECT_TRUE(saw_eight);
}

TEST(PpuSpriteSteady, RunEqualsDotByDot) {
    std::mt19937 rng(77);
    for (int i = 0; i < 8192; i++) chr[i] = (uint8_t)rng();
    // Runs of one line: whole phases, pieces cut at odd and even dots, the
    // evaluation boundaries, and runs that reach into the fetch (done dot by
    // dot inside).
    struct span {
        uint16_t from, to;  // inclusive
    };
    const span fixed[] = {{0, 256}, {0, 0},     {1, 64},    {63, 66},   {65, 256},  {66, 66},
                          {67, 200}, {254, 256}, {321, 340}, {339, 340}, {250, 330}, {0, 340}};
    for (layout kind : layouts) {
        for (uint16_t line : lines) {
            for (int round = 0; round < 24; round++) {
                span s;
                if (round < (int)(sizeof fixed / sizeof fixed[0])) {
                    s = fixed[round];
                } else {
                    s.from = (uint16_t)(rng() % 341);
                    s.to = (uint16_t)(s.from + rng() % (341 - s.from));
                }
                const bool leftover = round % 3 != 0;
                reset_machine();
                steady_record(rng, leftover);
                fill_oam(kind, line, ppu.sprite16 ? 16 : 8, rng);
                const ppu_state before = ppu;
                static outcome per_dot, run;

                uint8_t late = ppu.overflow;
                for (uint16_t d = s.from; d <= s.to; d++) {
                    late = ppu.overflow;
                    ppu.oam_latch = ppu.oam_buffer;
                    if (ppu.oam2_reset) ppu.oam2_reset--;
                    ppu.dot = d;
                    ppu.rd = !(d & 1);
                    ppu.ale = d & 1;
                    ppu_sprite_section_steady(line, d);
                    if (ppu.oam2_reset && --ppu.oam2_reset == 0) {
                        ppu.oam2_addr = 0;
                        ppu.oam2_full = 0;
                    }
                    ppu.oam_buffer = ppu.oam_buffer_in;
                }
                save(per_dot);

                ppu = before;
                cart_log_count = 0;
                // The fetch inside a run sees the strobes of its dots as a
                // caller would leave them; only runs without the fetch are
                // exact without that, so those carry the per-dot strobes.
                uint8_t got;
                if (s.from <= 320 && s.to >= 257) {
                    got = ppu.overflow;
                    for (uint16_t d = s.from; d <= s.to; d++) {
                        ppu.dot = d;
                        ppu.rd = !(d & 1);
                        ppu.ale = d & 1;
                        got = ppu_sprite_section_steady_run(line, d, 1);
                    }
                } else {
                    got = ppu_sprite_section_steady_run(line, s.from, (uint16_t)(s.to - s.from + 1));
                    // The per-dot reference left the last dot's position and
                    // strobes in the record.
                    ppu.dot = per_dot.state.dot;
                    ppu.rd = per_dot.state.rd;
                    ppu.ale = per_dot.state.ale;
                }
                save(run);

                SCOPED_TRACE("layout " + std::to_string(kind) + " line " + std::to_string(line) + " dots " +
                             std::to_string(s.from) + "-" + std::to_string(s.to));
                EXPECT_EQ(first_difference(per_dot.state, run.state), "");
                EXPECT_EQ(late, got);
                ASSERT_EQ(per_dot.calls, run.calls);
                EXPECT_EQ(std::memcmp(per_dot.log, run.log, sizeof per_dot.log), 0);
            }
        }
    }
}
