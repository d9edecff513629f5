// Control flow inside a unit: bounded loops counting in registers and in
// zero page, closed by branches, jumps and calls; calls; BRK; statements;
// and exact delays.
#include <vector>

#include "tools/progen/progen_gen.h"

uint8_t loop_counter(const gen &g) {
    switch (g.unit) {
    case UNIT_SUB: return uint8_t(COUNTER_SUB + g.depth);
    case UNIT_BANK: return uint8_t(COUNTER_BANK + g.depth);
    case UNIT_RAM: return uint8_t(COUNTER_RAM + g.depth);
    default: return uint8_t(COUNTER_MAIN + g.depth);
    }
}

// Loops a unit may nest; each level has its own counter byte.
static int max_depth(const gen &g) {
    switch (g.unit) {
    case UNIT_MAIN:
    case UNIT_SUB: return 3;
    case UNIT_BANK: return 2;
    case UNIT_RAM: return 1;
    default: return 0;
    }
}

// ---- Loops ----

// Passes of a loop, smaller the deeper it sits.
static unsigned loop_passes(gen &g, bool quiet) {
    if (g.mult >= 256) return unsigned(g.rng.range(1, 3));
    if (g.mult >= 16) return unsigned(g.rng.range(1, 8));
    if (g.mult > 1) return unsigned(g.rng.range(2, 16));
    static const uint32_t w[3] = {55, 30, 15};
    switch (g.rng.weighted(w, 3)) {
    case 0: return unsigned(g.rng.range(1, 16));
    case 1: return unsigned(g.rng.range(17, 64));
    default: return quiet ? unsigned(g.rng.range(65, 256)) : unsigned(g.rng.range(17, 48));
    }
}

static void quiet_body(gen &g) {
    const int n = g.rng.range(1, 4);
    for (int i = 0; i < n; i++) {
        if (g.rng.chance(1, 2)) {
            emit_reg_op(g);
        } else {
            emit_read(g, g.rng.chance(3, 4));
        }
    }
}

static void busy_body(gen &g, int statements) {
    for (int i = 0; i < statements; i++) emit_statement(g);
}

// A pass that stays in cycles the machine may run quietly (CPU RAM and ROM
// only) around a delay of constant count: a call of a delay routine, or an
// inner countdown that starts from the same value every pass. Between two
// arrivals at the delay's loop the code around it runs, mostly with
// operations that leave the registers as they were, so that each arrival
// finds the same registers.
static void excursion_body(gen &g) {
    const bool keeps = g.rng.chance(3, 4);
    for (int i = g.rng.range(0, 2); i > 0; i--) emit_ram_op(g, keeps);
    const bool x = g.free(REG_X), y = g.free(REG_Y);
    std::vector<const routine *> delays;
    for (const routine &r : g.leaves)
        if (!(r.clobbers & g.locked)) delays.push_back(&r);
    if ((x || y) && (delays.empty() || g.rng.chance(1, 2))) {
        const uint8_t reg = x && (!y || g.rng.chance(1, 2)) ? REG_X : REG_Y;
        const unsigned k = unsigned(g.rng.range(1, 4));
        g.op(reg == REG_X ? OP_LDX_IMM : OP_LDY_IMM, uint8_t(k));
        const int head = g.label();
        g.bind(head);
        g.op(reg == REG_X ? OP_DEX : OP_DEY);
        g.close_loop(OP_BNE, head);
        g.add_cost(5 * (k - 1));
        g.feature(F_REG_LOOPS);
    } else if (!delays.empty()) {
        const routine &r = *delays[g.rng.below(uint32_t(delays.size()))];
        g.op_label(OP_JSR, r.label);
        g.clobbered |= r.clobbers;
        g.add_cost(r.cycles);
        g.feature(F_CALL_LOOPS);
    }
    for (int i = g.rng.range(1, 2); i > 0; i--) emit_ram_op(g, keeps);
}

void emit_reg_loop(gen &g, bool quiet) {
    const bool x_free = g.free(REG_X), y_free = g.free(REG_Y);
    if ((!x_free && !y_free) || g.depth >= max_depth(g)) {
        emit_memop(g);
        return;
    }
    const uint8_t reg = (x_free && (!y_free || g.rng.chance(1, 2))) ? REG_X : REG_Y;
    const bool x = reg == REG_X;
    const uint8_t ld = x ? OP_LDX_IMM : OP_LDY_IMM;
    const uint8_t dec = x ? OP_DEX : OP_DEY, inc = x ? OP_INX : OP_INY;
    const uint8_t cmp = x ? OP_CPX_IMM : OP_CPY_IMM;
    enum { DOWN, UP, CMP_UP, CMP_DOWN, SIGN_PLUS, SIGN_MINUS, RESTART };
    static const uint32_t w[7] = {5, 3, 3, 2, 2, 2, 1};
    int shape = int(g.rng.weighted(w, 7));
    if (shape == RESTART && g.depth == 0) shape = DOWN;
    unsigned n = loop_passes(g, quiet);
    if (shape == SIGN_PLUS || shape == SIGN_MINUS) n = n > 128 ? 128 : n;
    uint8_t end = 0;
    switch (shape) {
    case DOWN: g.op(ld, uint8_t(n)); break;
    case UP: g.op(ld, uint8_t(256 - n)); break;
    case CMP_UP: g.op(ld, 0); break;
    case CMP_DOWN:
        end = uint8_t(g.rng.below(256));
        g.op(ld, uint8_t(end + n));
        break;
    case SIGN_PLUS: g.op(ld, uint8_t(n - 1)); break;
    case SIGN_MINUS: g.op(ld, uint8_t(256 - n)); break;
    default: n = 256; break;  // from whatever the register holds: at most 256
    }
    g.feature(F_REG_LOOPS);
    if (quiet) g.feature(F_QUIET_LOOPS);
    const int head = g.label();
    g.bind(head);
    const uint8_t saved_lock = g.locked;
    const uint64_t saved_mult = g.mult;
    g.locked |= reg;
    g.depth++;
    g.mult *= n;
    if (quiet || shape == RESTART) {
        quiet_body(g);
    } else {
        busy_body(g, g.rng.range(1, 3));
    }
    g.locked = saved_lock;
    switch (shape) {
    case DOWN:
    case RESTART: g.op(dec); g.close_loop(OP_BNE, head); break;
    case UP: g.op(inc); g.close_loop(OP_BNE, head); break;
    case CMP_UP: g.op(inc); g.op(cmp, uint8_t(n)); g.close_loop(OP_BNE, head); break;
    case CMP_DOWN: g.op(dec); g.op(cmp, end); g.close_loop(OP_BNE, head); break;
    case SIGN_PLUS: g.op(dec); g.close_loop(OP_BPL, head); break;
    default: g.op(inc); g.close_loop(OP_BMI, head); break;
    }
    g.mult = saved_mult;
    g.depth--;
}

void emit_ram_loop(gen &g) {
    if (g.depth >= max_depth(g)) {
        emit_memop(g);
        return;
    }
    const uint8_t counter = loop_counter(g);
    enum { DOWN, UP_CMP, JMP_CLOSED, CALL_CLOSED };
    uint32_t w[4] = {5, 3, 2, 2};
    if (g.unit == UNIT_BANK) w[JMP_CLOSED] = 0;
    if (g.unit != UNIT_MAIN) w[CALL_CLOSED] = 0;
    const int shape = int(g.rng.weighted(w, 4));
    unsigned n = loop_passes(g, false);
    if (n > 255) n = 255;
    g.store_imm(counter, shape == UP_CMP ? 0 : uint8_t(n));
    g.feature(F_RAM_LOOPS);
    const int head = g.label();
    g.bind(head);
    const uint64_t saved_mult = g.mult;
    g.depth++;
    g.mult *= n;
    if (g.rng.chance(1, 3)) {
        excursion_body(g);
    } else {
        busy_body(g, g.rng.range(1, 3));
    }
    switch (shape) {
    case DOWN:
        g.op(OP_DEC_ZP, counter);
        g.close_loop(OP_BNE, head);
        break;
    case UP_CMP:
        g.op(OP_INC_ZP, counter);
        if (g.free(REG_X) && g.rng.chance(1, 3)) {
            g.op(OP_LDX_ZP, counter);
            g.op(OP_CPX_IMM, uint8_t(n));
        } else {
            g.op(OP_LDA_ZP, counter);
            g.op(OP_CMP_IMM, uint8_t(n));
        }
        g.close_loop(OP_BNE, head);
        break;
    case JMP_CLOSED: {
        const int done = g.label();
        g.op(OP_DEC_ZP, counter);
        g.op_label(OP_BEQ, done);
        g.op_label(OP_JMP, head);
        g.bind(done);
        g.feature(F_JMP_LOOPS);
        break;
    }
    default:
        // The count is taken down by a subroutine; RTS keeps its flags.
        g.op_label(OP_JSR, g.dec_helpers[size_t(g.depth - 1)]);
        g.add_cost(6);
        g.close_loop(OP_BNE, head);
        g.feature(F_CALL_LOOPS);
        break;
    }
    g.mult = saved_mult;
    g.depth--;
}

// ---- Calls ----

void emit_call(gen &g) {
    std::vector<const routine *> c;
    const auto add = [&](const std::vector<routine> &list) {
        for (const routine &r : list)
            if (!(r.clobbers & g.locked)) c.push_back(&r);
    };
    add(g.leaves);
    if (g.unit == UNIT_MAIN || g.unit == UNIT_SUB) add(g.ram_routines);
    if (g.unit == UNIT_MAIN) add(g.subs);
    if (c.empty()) {
        emit_memop(g);
        return;
    }
    const routine &r = *c[g.rng.below(uint32_t(c.size()))];
    g.op_label(OP_JSR, r.label);
    g.clobbered |= r.clobbers;
    g.add_cost(r.cycles);
    g.feature(F_CALLS);
    if (g.depth > 0) g.feature(F_CALL_LOOPS);
    for (const routine &q : g.ram_routines) {
        if (&q == &r) g.feature(F_RAM_CODE);
    }
}

void emit_brk(gen &g) {
    g.op(OP_BRK);
    g.add_cost(120);  // the handler
    // The padding byte BRK skips; a JAM there shows a wrong return address.
    uint8_t pad = uint8_t(g.rng.below(256));
    if (g.rng.chance(1, 4)) pad = 0x02;
    g.a->data(&pad, 1, "BRK padding", true);
    g.feature(F_BRK);
}

void emit_statement(gen &g) {
    const bool can_loop = g.depth < max_depth(g);
    const uint32_t w[8] = {40, can_loop ? 14u : 0u, can_loop ? 10u : 0u, 14, 8, 2, 3, 3};
    switch (g.rng.weighted(w, 8)) {
    case 0: {
        const int n = g.rng.range(1, 3);
        for (int i = 0; i < n; i++) emit_memop(g);
        break;
    }
    case 1: emit_reg_loop(g, g.rng.chance(1, 3)); break;
    case 2: emit_ram_loop(g); break;
    case 3: emit_call(g); break;
    case 4: emit_reg_op(g); break;
    case 5: emit_brk(g); break;
    case 6:
        g.op(OP_PHP);
        emit_memop(g);
        g.op(OP_PLP);
        break;
    default:
        g.op(OP_PHA);
        emit_memop(g);
        g.op(OP_PLA);
        break;
    }
}

// ---- Exact delays ----

// A countdown loop of n passes (n 1-256) in `reg`, 5n + 1 cycles, placed so
// its branch does not cross a page (which would add a cycle per pass).
static uint32_t emit_countdown(gen &g, uint8_t reg, unsigned n, uint32_t room) {
    uint32_t spent = 0;
    while (((g.a->pc() + 2) >> 8) != ((g.a->pc() + 5) >> 8) && room - spent >= 5 * n + 3) {
        g.op(OP_NOP);
        spent += 2;
    }
    g.op(reg == REG_X ? OP_LDX_IMM : OP_LDY_IMM, uint8_t(n));
    const int head = g.label();
    g.bind(head);
    const uint64_t m = g.mult;
    g.mult = 0;  // counted below
    g.op(reg == REG_X ? OP_DEX : OP_DEY);
    g.op_label(OP_BNE, head);
    g.mult = m;
    g.add_cost(5 * n - 1);
    return spent + 5 * n + 1;
}

void emit_delay(gen &g, uint32_t cycles) {
    if (cycles == 1) cycles = 2;
    const uint8_t reg = g.free(REG_X) ? REG_X : REG_Y;
    g.feature(F_DELAYS);
    const bool nested = g.free(REG_X) && g.free(REG_Y);
    // Long waits: Y passes of an X countdown of 255, 1281 cycles a pass.
    if (nested && cycles > 2600) {
        const unsigned m = (cycles - 1300) / 1281 > 255 ? 255 : (cycles - 1300) / 1281;
        if (m >= 2) {
            g.op(OP_LDY_IMM, uint8_t(m));
            const int outer = g.label();
            g.bind(outer);
            const uint64_t saved = g.mult;
            g.mult = 0;
            uint32_t inner = emit_countdown(g, REG_X, 255, 1281 + 16);
            g.op(OP_DEY);
            g.op_label(OP_BNE, outer);
            g.mult = saved;
            // Padding NOPs inside the pass count m times.
            const uint32_t pass = inner + 2 + 3;
            const uint32_t total = 2 + m * pass - 1;
            g.add_cost(total);
            cycles = cycles > total ? cycles - total : 0;
            if (cycles == 1) cycles = 0;  // within a cycle of the target
        }
    }
    while (cycles >= 12) {
        unsigned n = (cycles - 1) / 5;
        if (n > 256) n = 256;
        uint32_t rest = cycles - (5 * n + 1);
        if (rest == 1) {
            n--;
            rest += 5;
        }
        cycles -= emit_countdown(g, reg, n, cycles);
    }
    if (cycles % 2 == 1 && cycles >= 3) {
        g.op(OP_NOP_ZP, zp::SCROLL_X);
        cycles -= 3;
    }
    while (cycles >= 2) {
        g.op(OP_NOP);
        cycles -= 2;
    }
}

