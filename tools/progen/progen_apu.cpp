// The audio side of generated programs: channel registers, the frame
// counter and its IRQ, writes timed at its steps, and the sample channel
// with its DMA and IRQ.
#include "tools/progen/progen_gen.h"

void emit_apu_init(gen &g) {
    g.note("audio set-up");
    g.store_imm(0x4015, 0x0F);
    g.op(OP_STA_ZP, zp::SHADOW_4015);
    static const uint16_t regs[] = {0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007,
                                    0x4008, 0x400A, 0x400B, 0x400C, 0x400E, 0x400F};
    for (uint16_t r : regs) {
        if (g.rng.chance(1, 2)) g.store_imm(r, uint8_t(g.rng.below(256)));
    }
    g.store_imm(0x4010, uint8_t(g.rng.below(16)));
    g.op(OP_STA_ZP, zp::SHADOW_4010);
    g.store_imm(0x4012, uint8_t(g.rng.below(256)));
    g.store_imm(0x4013, uint8_t(g.rng.below(8)));
}

void block_apu(gen &g) {
    g.feature(F_APU);
    const int n = g.rng.range(1, 5);
    for (int i = 0; i < n; i++) {
        static const uint32_t w[4] = {12, 2, 1, 1};
        switch (g.rng.weighted(w, 4)) {
        case 0: {
            const uint16_t r = uint16_t(0x4000 + g.rng.below(0x14));
            g.store_imm(r, uint8_t(g.rng.below(256)));
            if (r == 0x4010) g.feature(F_DMC_IRQ);
            break;
        }
        case 1: {
            const uint8_t v = uint8_t(g.rng.below(256));
            g.op(OP_LDA_IMM, v);
            g.op(OP_STA_ABS, 0x4015);
            g.op(OP_STA_ZP, zp::SHADOW_4015);
            if (v & 0x10) g.feature(F_DMC_DMA);
            break;
        }
        case 2:
            g.op(OP_LDA_ABS, 0x4015);
            break;
        default:
            block_frame_irq(g);
            break;
        }
    }
}

// CPU cycles from a $4017 write to each step of the sequence, by region
// and mode (four and five steps).
static uint32_t frame_step(int region, bool five, int step) {
    static const uint32_t ntsc4[4] = {7457, 14913, 22371, 29829};
    static const uint32_t ntsc5[4] = {7457, 14913, 22371, 37281};
    static const uint32_t pal4[4] = {8313, 16627, 24939, 33253};
    static const uint32_t pal5[4] = {8313, 16627, 24939, 41565};
    const uint32_t *t = region ? (five ? pal5 : pal4) : (five ? ntsc5 : ntsc4);
    return t[step];
}

void block_frame_edge(gen &g) {
    g.feature(F_FRAME_EDGE);
    static const uint8_t modes[4] = {0x00, 0x40, 0x80, 0xC0};
    const uint8_t mode = modes[g.rng.below(4)];
    static const uint32_t sw[4] = {6, 3, 2, 1};
    const int step = int(g.rng.weighted(sw, 4));
    // The write lands a few cycles before, on or after the step: the
    // sequencer restarts 3 or 4 cycles after the $4017 write, the access
    // is the last cycle of the next instruction.
    const int jitter = g.rng.range(-6, 6);
    const uint32_t target = frame_step(g.region, mode & 0x80, step);
    const uint32_t delay = uint32_t(int(target) + 3 - 4 + jitter);
    g.op(OP_LDA_IMM, mode);
    g.op(OP_STA_ABS, 0x4017);
    if (mode == 0x00) g.feature(F_FRAME_IRQ);
    emit_delay(g, delay);
    switch (g.rng.range(0, 4)) {
    case 0:
        // The IRQ flag read as it is raised.
        g.op(OP_LDA_ABS, 0x4015);
        break;
    case 1: {
        // A length load as the length counters are clocked.
        static const uint16_t length[4] = {0x4003, 0x4007, 0x400B, 0x400F};
        g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
        g.op(OP_STA_ABS, length[g.rng.below(4)]);
        break;
    }
    case 2: {
        // Halt flags and envelopes as they are clocked.
        static const uint16_t ctrl[4] = {0x4000, 0x4004, 0x4008, 0x400C};
        g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
        g.op(OP_STA_ABS, ctrl[g.rng.below(4)]);
        break;
    }
    case 3:
        g.op(OP_LDA_IMM, modes[g.rng.below(4)]);
        g.op(OP_STA_ABS, 0x4017);
        break;
    default:
        g.op(OP_LDA_ZP, zp::SHADOW_4015);
        g.op(OP_STA_ABS, 0x4015);
        break;
    }
}

void block_dmc(gen &g) {
    g.feature(F_DMC_DMA);
    const bool irq = g.rng.chance(1, 2);
    const bool loop = !irq && g.rng.chance(1, 2);
    uint8_t rate = uint8_t(g.rng.below(16));
    if (irq && rate < 8) rate = uint8_t(rate + 8);  // short samples, the IRQ soon
    const uint8_t ctl = uint8_t((irq ? 0x80 : 0) | (loop ? 0x40 : 0) | rate);
    g.op(OP_LDA_IMM, ctl);
    g.op(OP_STA_ABS, 0x4010);
    g.op(OP_STA_ZP, zp::SHADOW_4010);
    if (irq) g.feature(F_DMC_IRQ);
    if (g.rng.chance(1, 3)) g.store_imm(0x4011, uint8_t(g.rng.below(128)));
    g.store_imm(0x4012, uint8_t(g.rng.below(256)));
    g.store_imm(0x4013, uint8_t(g.rng.chance(3, 4) ? g.rng.below(4) : g.rng.below(256)));
    const uint8_t enable = uint8_t(0x10 | g.rng.below(16));
    g.op(OP_LDA_IMM, enable);
    g.op(OP_STA_ABS, 0x4015);
    g.op(OP_STA_ZP, zp::SHADOW_4015);
    if (g.rng.chance(2, 3)) {
        // The sample is being read: bit 4 stays set while bytes remain.
        g.count_if(0x4015, 0x10, PROGEN_DMC_DMA);
    }
    // Reads the sample DMA may land on.
    const int n = g.rng.range(0, 4);
    for (int i = 0; i < n; i++) {
        static const uint16_t hot[] = {0x2002, 0x2007, 0x4016, 0x4017, 0x4015};
        g.op(OP_LDA_ABS, hot[g.rng.below(sizeof hot / sizeof hot[0])]);
        if (g.rng.chance(1, 2)) emit_delay(g, uint32_t(g.rng.range(2, 60)));
    }
}

void block_frame_irq(gen &g) {
    static const uint32_t w[4] = {5, 2, 2, 1};
    static const uint8_t modes[4] = {0x00, 0x40, 0x80, 0xC0};
    const uint8_t mode = modes[g.rng.weighted(w, 4)];
    g.op(OP_LDA_IMM, mode);
    g.op(OP_STA_ABS, 0x4017);
    if (mode == 0x00) g.feature(F_FRAME_IRQ);
    g.feature(F_APU);
}
