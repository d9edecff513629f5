// The emission layer every unit writes code through: each instruction is
// checked against the loop counters it must not change and counted into the
// unit's cycle estimate.
#include <stdexcept>

#include "tools/progen/progen_gen.h"

void gen::op(uint8_t opcode) { op(opcode, 0); }

void gen::op(uint8_t opcode, uint16_t operand) {
    const uint8_t w = asm_writes(opcode) & (REG_A | REG_X | REG_Y);
    if (w & locked) throw std::logic_error("progen: an operation would change a loop counter");
    if (asm_is_jam(opcode)) throw std::logic_error("progen: a JAM opcode in the code");
    clobbered |= w;
    a->ins(opcode, operand);
    add_cost(uint64_t(asm_cycles(opcode)));
    const uint8_t mode = ASM_OPS[opcode].mode;
    if (operand >= 0x8000 && (mode == AM_ABS || mode == AM_ABX || mode == AM_ABY)) rom_operands.push_back(operand);
}

void gen::op_label(uint8_t opcode, int l) {
    a->ins_label(opcode, l);
    // A branch is counted taken.
    add_cost(uint64_t(asm_cycles(opcode) + (ASM_OPS[opcode].mode == AM_REL ? 1 : 0)));
}

void gen::op_label_byte(uint8_t opcode, int l, bool high) {
    const uint8_t w = asm_writes(opcode) & (REG_A | REG_X | REG_Y);
    if (w & locked) throw std::logic_error("progen: an operation would change a loop counter");
    clobbered |= w;
    a->ins_label_byte(opcode, l, high);
    add_cost(2);
}

static const uint8_t STORE_ABS[3] = {OP_STA_ABS, OP_STX_ABS, OP_STY_ABS};

// Loads `value` for a store into a free register, A mostly: the register's
// index in A, X, Y order.
static size_t load_for_store(gen &g, uint8_t value) {
    static const uint8_t load[3] = {OP_LDA_IMM, OP_LDX_IMM, OP_LDY_IMM};
    const uint32_t w[3] = {6, g.free(REG_X) ? 1u : 0u, g.free(REG_Y) ? 1u : 0u};
    const size_t r = g.rng.weighted(w, 3);
    g.op(load[r], value);
    return r;
}

void gen::store_imm(uint16_t addr, uint8_t value) {
    static const uint8_t store_zp[3] = {OP_STA_ZP, OP_STX_ZP, OP_STY_ZP};
    const size_t r = load_for_store(*this, value);
    if (addr < 0x100) {
        op(store_zp[r], addr);
    } else {
        op(STORE_ABS[r], addr);
    }
}

void gen::store_imm_at(int l, uint8_t value) { op_label(STORE_ABS[load_for_store(*this, value)], l); }

void gen::close_loop(uint8_t branch, int head) {
    const int d = int(labels.addr(head)) - int(a->pc() + 2);
    if (d >= -128) {
        op_label(branch, head);
        return;
    }
    if (unit == UNIT_BANK) {
        // A bank routine runs at any window: no absolute jump inside it.
        failed = true;
        op_label(branch, head);
        return;
    }
    feature(F_JMP_LOOPS);
    const int skip = label();
    op_label(uint8_t(branch ^ 0x20), skip);
    op_label(OP_JMP, head);
    bind(skip);
}

void gen::count_if(uint16_t addr, uint8_t mask, uint8_t marker) {
    const int skip = label();
    op(OP_LDA_ABS, addr);
    op(OP_AND_IMM, mask);
    op_label(OP_BEQ, skip);
    op(OP_INC_ZP, marker);
    bind(skip);
}
