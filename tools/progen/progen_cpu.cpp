// The CPU blocks of the main loop: data operations, loops, calls, routines
// in RAM and in switchable banks, stack windows, interrupt-disable windows,
// BRK and the unstable stores on safe targets.
#include <algorithm>

#include "tools/progen/progen_gen.h"

void block_memops(gen &g) {
    const int n = g.rng.range(2, 8);
    for (int i = 0; i < n; i++) emit_memop(g);
}

void block_reg_loop(gen &g) { emit_reg_loop(g, g.rng.chance(2, 5)); }

void block_ram_loop(gen &g) { emit_ram_loop(g); }

void block_call(gen &g) {
    const int n = g.rng.range(1, 2);
    for (int i = 0; i < n; i++) emit_call(g);
}

void block_ram_call(gen &g) {
    if (g.ram_routines.empty()) return;
    const int which = int(g.rng.below(uint32_t(g.ram_routines.size())));
    if (g.rng.chance(2, 3)) {
        std::vector<uint16_t> mine;
        for (const ram_patch &p : g.ram_patches)
            if (p.routine == which) mine.push_back(p.addr);
        if (!mine.empty()) {
            const uint16_t at = mine[g.rng.below(uint32_t(mine.size()))];
            if (g.rng.chance(1, 3)) {
                // The frame count: a value that moves every frame.
                g.op(OP_LDA_ZP, PROGEN_NMI);
            } else {
                g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
            }
            g.op(OP_STA_ABS, at);
            g.feature(F_SMC);
        }
    }
    g.op_label(OP_JSR, g.ram_routines[size_t(which)].label);
    g.add_cost(g.ram_routines[size_t(which)].cycles);
    g.op(OP_INC_ZP, PROGEN_RAM_CALLS);
    g.feature(F_RAM_CODE);
}

// The interrupt-disable state the main loop keeps outside its windows.
static void restore_i(gen &g) { g.op(g.main_cli ? OP_CLI : OP_SEI); }

void block_stack(gen &g) {
    const int kind = g.rng.range(0, 3);
    if (kind == 3) {
        // Balanced pushes and pulls at the usual stack.
        g.op(OP_PHA);
        g.op(OP_PHP);
        g.op(OP_TXA);
        g.op(OP_PHA);
        emit_memop(g);
        g.op(OP_TSX);
        g.op(OP_TXS);
        g.op(OP_PLA);
        g.op(OP_TAX);
        g.op(OP_PLP);
        g.op(OP_PLA);
        restore_i(g);
        return;
    }
    // A window with S moved: saved first, restored last, the saved byte
    // cleared to mark the window closed.
    g.op(OP_TSX);
    g.op(OP_STX_ZP, zp::SAVE_S);
    if (kind == 2) {
        // TAS: S = A & X; the store hits a data byte on the same page.
        const mem_range &r = pick_range(g, true, false);
        const uint8_t k = uint8_t(g.rng.below(0x80));
        uint16_t base = addr_in(g, r, true);
        base = uint16_t((base & 0xFF00) | (base & 0x7F));
        g.op(OP_LDY_IMM, k);
        g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
        g.op(OP_LDX_IMM, uint8_t(g.rng.below(256)));
        g.op(0x9B, base);  // TAS abs,Y
        g.feature(F_TAS);
        g.feature(F_UNOFFICIAL);
    } else {
        g.op(OP_LDX_IMM, uint8_t(g.rng.below(kind == 0 ? 8 : 256)));
        g.op(OP_TXS);
        g.feature(F_STACK_WRAP);
    }
    const int pushes = g.rng.range(2, 9);
    for (int i = 0; i < pushes; i++) {
        g.op(g.rng.chance(2, 3) ? OP_PHA : OP_PHP);
        if (g.rng.chance(1, 4)) emit_memop(g);
    }
    if (g.rng.chance(1, 3) && !g.leaves.empty()) {
        const routine &r = g.leaves[g.rng.below(uint32_t(g.leaves.size()))];
        g.op_label(OP_JSR, r.label);
        g.add_cost(r.cycles);
    }
    if (g.rng.chance(1, 4)) emit_brk(g);
    for (int i = 0; i < pushes; i++) g.op(g.rng.chance(2, 3) ? OP_PLA : OP_PLP);
    g.op(OP_LDX_ZP, zp::SAVE_S);
    g.op(OP_TXS);
    g.op(OP_LDA_IMM, 0);
    g.op(OP_STA_ZP, zp::SAVE_S);
    restore_i(g);
}

void block_iflag(gen &g) {
    g.feature(F_IFLAG);
    switch (g.rng.range(0, 4)) {
    case 0:
        // CLI right before SEI: a pending IRQ is taken between them.
        g.op(OP_SEI);
        emit_memop(g);
        g.op(OP_CLI);
        g.op(OP_SEI);
        emit_memop(g);
        break;
    case 1: {
        // A window with the other state.
        g.op(g.main_cli ? OP_SEI : OP_CLI);
        const int n = g.rng.range(1, 5);
        for (int i = 0; i < n; i++) emit_memop(g);
        break;
    }
    case 2: {
        // PLP sets or clears I; the change lands one instruction late.
        g.feature(F_PLP);
        g.op(OP_PHP);
        uint8_t flags = uint8_t(g.rng.below(256) & ~0x08);
        g.op(OP_LDA_IMM, flags);
        g.op(OP_PHA);
        g.op(OP_PLP);
        emit_memop(g);
        emit_memop(g);
        g.op(OP_PLP);
        break;
    }
    case 3: {
        // RTI to the next instruction with I chosen: RTI's change is at once.
        g.feature(F_RTI);
        const int target = g.label();
        g.op_label_byte(OP_LDA_IMM, target, true);
        g.op(OP_PHA);
        g.op_label_byte(OP_LDA_IMM, target, false);
        g.op(OP_PHA);
        g.op(OP_LDA_IMM, uint8_t(g.rng.below(256) & ~0x08));
        g.op(OP_PHA);
        g.op(OP_RTI);
        g.bind(target);
        emit_memop(g);
        break;
    }
    default:
        g.op(OP_CLI);
        g.op(OP_NOP);
        g.op(OP_SEI);
        g.op(OP_CLI);
        emit_memop(g);
        break;
    }
    restore_i(g);
}

void block_brk(gen &g) {
    const int n = g.rng.range(1, 2);
    for (int i = 0; i < n; i++) {
        emit_brk(g);
        if (g.rng.chance(1, 2)) emit_memop(g);
    }
}

void block_sh_ops(gen &g) {
    g.feature(F_SH_OPS);
    g.feature(F_UNOFFICIAL);
    const mem_range &r = pick_range(g, true, false);
    const uint16_t base0 = addr_in(g, r, true);
    const uint8_t hi = uint8_t(base0 >> 8);
    // Either no page crossing, or one where the stored value keeps the high
    // byte: the address is then the ordinary one whichever way the AND with
    // the high byte lands.
    const bool cross = g.rng.chance(1, 3);
    const uint8_t k = uint8_t(g.rng.range(cross ? 0x80 : 0x00, cross ? 0xFF : 0x7F));
    const uint16_t base = cross ? uint16_t((base0 & 0xFF00) | (0x80 + g.rng.below(0x80)))
                                : uint16_t((base0 & 0xFF00) | g.rng.below(0x80));
    const uint16_t after = uint16_t(base + k);
    if (after > r.hi) return;
    const uint8_t keep = uint8_t(uint8_t(hi + 1) | g.rng.below(256));
    switch (g.rng.range(0, 3)) {
    case 0:  // SHY abs,X
        g.op(OP_LDX_IMM, k);
        g.op(OP_LDY_IMM, keep);
        g.op(0x9C, base);
        break;
    case 1:  // SHX abs,Y
        g.op(OP_LDY_IMM, k);
        g.op(OP_LDX_IMM, keep);
        g.op(0x9E, base);
        break;
    case 2:  // SHA abs,Y
        g.op(OP_LDY_IMM, k);
        g.op(OP_LDA_IMM, keep);
        g.op(OP_LDX_IMM, uint8_t(keep | g.rng.below(256)));
        g.op(0x9F, base);
        break;
    default: {  // SHA (zp),Y through a write pointer set here
        const uint8_t slot = uint8_t(zp::WPTR + 2 * g.rng.below(4));
        g.store_imm(slot, uint8_t(base));
        g.store_imm(uint8_t(slot + 1), uint8_t(base >> 8));
        g.op(OP_LDY_IMM, k);
        g.op(OP_LDA_IMM, keep);
        g.op(OP_LDX_IMM, uint8_t(keep | g.rng.below(256)));
        g.op(0x93, slot);
        break;
    }
    }
}

void block_bank_call(gen &g) {
    const int n = g.rng.range(1, 3);
    for (int i = 0; i < n; i++) {
        const unsigned slot = g.rng.below(g.bank_slots);
        unsigned bank;
        uint16_t entry;
        if (g.board.windows.empty()) {
            // NROM: every bank is mapped where it lies.
            bank = g.rng.below(g.board.prg_banks - 1);
            entry = uint16_t(0x8000 + bank * 0x2000 + slot * 0x100);
        } else {
            const prg_window &w = g.board.windows[g.rng.below(uint32_t(g.board.windows.size()))];
            const unsigned banks = g.board.prg_banks - (w.kb == 16 ? 2 : 1);
            bank = g.rng.below(banks);
            if (w.kb == 16) bank &= ~1u;
            board_select_prg(g, w, bank);
            entry = uint16_t(w.base + slot * 0x100);
        }
        g.op(OP_JSR, entry);
        g.clobbered |= REG_A | REG_X | REG_Y;
        if (bank < g.bank_costs.size() && slot < g.bank_costs[bank].size()) g.add_cost(g.bank_costs[bank][slot]);
        g.op(OP_INC_ZP, PROGEN_BANK_CALLS);
    }
    g.feature(F_BANK_CALLS);
}

void block_bank_read(gen &g) {
    const int n = g.rng.range(1, 2);
    for (int i = 0; i < n; i++) {
        uint16_t base = 0x8000;
        uint32_t span = 0x6000;
        if (!g.board.windows.empty()) {
            const prg_window &w = g.board.windows[g.rng.below(uint32_t(g.board.windows.size()))];
            const unsigned banks = g.board.prg_banks - (w.kb == 16 ? 2 : 1);
            unsigned bank = g.rng.below(banks);
            if (w.kb == 16) bank &= ~1u;
            board_select_prg(g, w, bank);
            base = w.base;
            span = w.kb * 1024u;
        }
        const int reads = g.rng.range(1, 4);
        for (int j = 0; j < reads; j++) {
            const uint16_t addr = uint16_t(base + g.rng.below(span - 0x100));
            static const uint8_t forms[] = {OP_LDA_ABS, OP_LDA_ABX, OP_LDA_ABY, 0xAF /*LAX abs*/, 0x4D /*EOR abs*/};
            uint8_t op = forms[g.rng.below(sizeof forms)];
            if (op == 0xAF && !g.free(REG_X)) op = OP_LDA_ABS;
            g.op(op, addr);
            if (g.rng.chance(1, 2)) emit_memop(g);
        }
    }
    g.feature(F_BANK_READS);
}
