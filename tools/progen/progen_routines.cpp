// The routines blocks call: register-only delay routines, subroutines of
// the fixed bank, the count-down helpers that close loops, the routines of
// the switchable banks and the routines copied to RAM.
#include <algorithm>
#include <string>

#include "tools/progen/progen_gen.h"

void make_leaves(gen &g) {
    g.unit = UNIT_LEAF;
    const int count = g.rng.range(5, 8);
    for (int i = 0; i < count; i++) {
        routine r;
        r.label = g.label("leaf" + std::to_string(i));
        g.bind(r.label);
        // Clobbers, cost and multiplier are cleared for each leaf, so one leaf's totals never
        // carry into the next.
        g.clobbered = 0;
        g.cost = 0;
        g.mult = 1;
        const unsigned n = unsigned(g.rng.range(1, 40));
        // The first two are the plain countdowns callers rely on most.
        const int kind = i < 2 ? i : g.rng.range(0, 5);
        switch (kind) {
        case 0:
        case 1: {
            const uint8_t reg = kind == 0 ? REG_Y : REG_X;
            g.op(reg == REG_X ? OP_LDX_IMM : OP_LDY_IMM, uint8_t(n));
            const int head = g.a->here();
            g.op(reg == REG_X ? OP_DEX : OP_DEY);
            g.op_label(OP_BNE, head);
            // One DEX or DEY plus a taken BNE is costed at 5 cycles, so n = 40 gives 200.
            g.add_cost(5 * n);
            break;
        }
        case 2: {
            // The count runs in A, pushed first and pulled after, so the caller's A is kept. Each
            // pass of SEC, SBC #1 and BNE is costed at 7 cycles.
            g.op(OP_PHA);
            g.op(OP_LDA_IMM, uint8_t(n));
            const int head = g.a->here();
            g.op(OP_SEC);
            g.op(0xE9, 1);  // SBC #1
            g.op_label(OP_BNE, head);
            g.op(OP_PLA);
            g.add_cost(7 * n);
            break;
        }
        case 3: {
            const int k = g.rng.range(0, 6);
            for (int j = 0; j < k; j++) g.op(OP_NOP);
            break;
        }
        case 4: {
            // X reaches the stack through A and comes back through A. X is kept, but A ends
            // holding X's old value.
            g.op(OP_TXA);
            g.op(OP_PHA);
            g.op(OP_LDX_IMM, uint8_t(n));
            const int head = g.a->here();
            g.op(OP_DEX);
            g.op_label(OP_BNE, head);
            g.op(OP_PLA);
            g.op(OP_TAX);
            g.add_cost(5 * n);
            break;
        }
        default: {
            g.op(OP_TYA);
            g.op(OP_PHA);
            // BPL loops until Y goes negative, so the masked count gives count + 1 passes. Count 3
            // runs with Y at 3, 2, 1 and 0 and exits at $FF, which is the extra 5. Without the
            // mask, a count of $81 would exit after a single pass.
            g.op(OP_LDY_IMM, uint8_t(n & 0x7F));
            const int head = g.a->here();
            g.op(OP_DEY);
            g.op_label(OP_BPL, head);
            g.op(OP_PLA);
            g.op(OP_TAY);
            g.add_cost(5 * (n & 0x7F) + 5);
            break;
        }
        }
        g.op(OP_RTS);
        // Both figures are whatever the ops above recorded in g.
        r.clobbers = g.clobbered;
        r.cycles = uint32_t(g.cost);
        g.leaves.push_back(r);
    }
    g.feature(F_DELAYS);
}

// A routine body of a few statements; `save` keeps A, X and Y for the caller.
static void routine_body(gen &g, int statements, bool save) {
    if (save) {
        g.op(OP_PHA);
        g.op(OP_TXA);
        g.op(OP_PHA);
        g.op(OP_TYA);
        g.op(OP_PHA);
    }
    for (int i = 0; i < statements; i++) emit_statement(g);
    if (save) {
        // Pulls in the reverse of the pushes, so Y and X come back through A and A is pulled last.
        g.op(OP_PLA);
        g.op(OP_TAY);
        g.op(OP_PLA);
        g.op(OP_TAX);
        g.op(OP_PLA);
    }
}

// Each unit starts with nothing locked or clobbered, depth 0, multiplier 1, zero cost and no
// failure.
static void begin_unit(gen &g, unit_kind u) {
    g.unit = u;
    g.locked = 0;
    g.clobbered = 0;
    g.depth = 0;
    g.mult = 1;
    g.cost = 0;
    g.failed = false;
}

void make_subs(gen &g) {
    const int count = g.rng.range(3, 6);
    for (int i = 0; i < count; i++) {
        begin_unit(g, UNIT_SUB);
        routine r;
        r.label = g.label("sub" + std::to_string(i));
        g.bind(r.label);
        // A routine that saves its registers reports no clobbers to its callers.
        const bool save = g.rng.chance(1, 4);
        routine_body(g, g.rng.range(2, 5), save);
        g.op(OP_RTS);
        r.clobbers = save ? 0 : g.clobbered;
        r.cycles = uint32_t(g.cost);
        g.subs.push_back(r);
    }
}

void make_dec_helpers(gen &g) {
    begin_unit(g, UNIT_LEAF);
    for (int d = 0; d < 3; d++) {
        // dec_helpers[d] decrements the counter at COUNTER_MAIN + d.
        const int l = g.label("count_down" + std::to_string(d));
        g.bind(l);
        g.op(OP_DEC_ZP, uint8_t(COUNTER_MAIN + d));
        g.op(OP_RTS);
        g.dec_helpers.push_back(l);
    }
}

void make_bank_routine(gen &g) {
    begin_unit(g, UNIT_BANK);
    // The mark and feature flags let a rejected try be undone as if it had never been emitted.
    const asm_section::mark_t m = g.a->mark();
    bool saved_features[F_COUNT];
    std::copy(g.features, g.features + F_COUNT, saved_features);
    for (int tries = 0; tries < 4; tries++) {
        // Tries 0 and 1 ask for 1 to 3 statements, and tries 2 and 3 ask for 1 to 2.
        routine_body(g, g.rng.range(1, 3 - tries / 2), false);
        g.op(OP_RTS);
        // A try is kept only when nothing failed and its length counted from the mark is under
        // $F0.
        if (!g.failed && g.a->pc() - m.bytes - g.a->origin() < 0xF0) return;
        g.a->rollback(m);
        std::copy(saved_features, saved_features + F_COUNT, g.features);
        begin_unit(g, UNIT_BANK);
    }
    // After four rejected tries, one memory operation and RTS are emitted with no failure or
    // length check.
    emit_memop(g);
    g.op(OP_RTS);
}

void make_ram_routines(gen &g) {
    const int count = g.rng.range(2, 4);
    for (int i = 0; i < count; i++) {
        begin_unit(g, UNIT_RAM);
        const asm_section::mark_t m = g.a->mark();
        // The mark and the patch count let an overflowing or failed routine remove both its bytes
        // and its patch entries. Routines built earlier stay.
        const size_t patches = g.ram_patches.size();
        routine r;
        r.label = g.label("ram" + std::to_string(i));
        g.bind(r.label);
        const int index = int(g.ram_routines.size());
        // The first routine is always the patched countdown.
        const int kind = i == 0 ? 0 : g.rng.range(1, 2);
        if (kind == 0) {
            // A countdown whose count another block rewrites: a delay that
            // changes from call to call.
            g.op(OP_LDX_IMM, uint8_t(g.rng.range(1, 255)));
            // pc - 1 is the immediate operand just written. index ties that patch to this routine.
            g.ram_patches.push_back({uint16_t(g.a->pc() - 1), index});
            const int head = g.a->here();
            g.op(OP_DEX);
            g.op_label(OP_BNE, head);
            // The count changes at run time, so the cost assumes 128 passes of 5 cycles, which is
            // 640.
            g.add_cost(5 * 128);
        } else if (kind == 1) {
            g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
            g.ram_patches.push_back({uint16_t(g.a->pc() - 1), index});
            emit_memop(g);
            g.op(OP_LDA_ABS, read_address(g));
            // The low byte of the read address: any address is safe to read.
            g.ram_patches.push_back({uint16_t(g.a->pc() - 2), index});
            routine_body(g, g.rng.range(1, 2), false);
        } else {
            routine_body(g, g.rng.range(1, 3), false);
            g.op(OP_EOR_IMM, uint8_t(g.rng.below(256)));
            g.ram_patches.push_back({uint16_t(g.a->pc() - 1), index});
        }
        g.op(OP_RTS);
        if (g.a->overflowed() || g.failed) {
            g.a->rollback(m);
            g.ram_patches.resize(patches);
            break;
        }
        // A and X are always reported as clobbered: kind 0 loads X, and kinds 1 and 2 change A.
        r.clobbers = uint8_t(g.clobbered | REG_A | REG_X);
        r.cycles = uint32_t(g.cost);
        g.ram_routines.push_back(r);
        // No more routines are added once fewer than 48 bytes of RAM code space remain.
        if (g.a->used() > RAM_CODE_SIZE - 48) break;
    }
}

