/*
 * Builds a 256-entry 6502 opcode table once, on first use, and answers per-opcode questions from
 * it. build() fills the table through put(), directly or through the alu, urmw and rmw helpers,
 * which place one operation at the fixed column offsets of an opcode row. It then checks that
 * every code was given, so a duplicate or a gap stops the process with a message the first time
 * the table is used. the_table() keeps the result in a function-local static, so trans_op,
 * trans_length and trans_falls_through all read that same table.
 */
#include "tools/translator/opcodes.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// op holds each opcode's entry; set records which codes have been filled, which is how put() finds
// duplicates and build() finds gaps.
struct table {
    trans_opcode op[256];
    bool set[256];

    // A code given twice stops the process with a message instead of letting the later entry
    // silently overwrite the earlier one.
    void put(int code, trans_kind kind, trans_mode mode, const char *what) {
        if (set[code]) {
            std::fprintf(stderr, "opcode table: $%02X given twice\n", code);
            std::abort();
        }
        op[code] = trans_opcode{kind, mode, what};
        set[code] = true;
    }
    // Places one operation in the eight read modes of a $20-wide opcode row; base $60 gives op_adc
    // at $61, $65, $69, $6D, $71, $75, $79 and $7D, where offset $09 is the immediate form.
    void alu(int base, const char *what) {
        put(base + 0x01, TK_READ, TM_IZX, what);
        put(base + 0x05, TK_READ, TM_ZP, what);
        put(base + 0x09, TK_IMM, TM_NONE, what);
        put(base + 0x0D, TK_READ, TM_ABS, what);
        put(base + 0x11, TK_READ, TM_IZY, what);
        put(base + 0x15, TK_READ, TM_ZPX, what);
        put(base + 0x19, TK_READ, TM_ABY, what);
        put(base + 0x1D, TK_READ, TM_ABX, what);
    }
    // The seven memory modes of the unofficial combined read-modify-writes; base $C0 gives m_dcp
    // at $C3, $C7, $CF, $D3, $D7, $DB and $DF.
    void urmw(int base, const char *what) {
        put(base + 0x03, TK_RMW, TM_IZX, what);
        put(base + 0x07, TK_RMW, TM_ZP, what);
        put(base + 0x0F, TK_RMW, TM_ABS, what);
        put(base + 0x13, TK_RMW, TM_IZY, what);
        put(base + 0x17, TK_RMW, TM_ZPX, what);
        put(base + 0x1B, TK_RMW, TM_ABY, what);
        put(base + 0x1F, TK_RMW, TM_ABX, what);
    }
    // The four memory modes of the shifts, rotates, INC and DEC; their accumulator forms are added
    // separately at offset $0A.
    void rmw(int base, const char *what) {
        put(base + 0x06, TK_RMW, TM_ZP, what);
        put(base + 0x0E, TK_RMW, TM_ABS, what);
        put(base + 0x16, TK_RMW, TM_ZPX, what);
        put(base + 0x1E, TK_RMW, TM_ABX, what);
    }
};

table build() {
    // Value-initialisation starts every set flag at false, which both the duplicate check and the
    // final completeness check rely on.
    table t{};
    t.alu(0x00, "op_ora");
    t.alu(0x20, "op_and");
    t.alu(0x40, "op_eor");
    t.alu(0x60, "op_adc");
    t.alu(0xC0, "op_cmp");
    t.alu(0xE0, "op_sbc");
    t.urmw(0x00, "m_slo");
    t.urmw(0x20, "m_rla");
    t.urmw(0x40, "m_sre");
    t.urmw(0x60, "m_rra");
    t.urmw(0xC0, "m_dcp");
    t.urmw(0xE0, "m_isc");
    t.rmw(0x00, "m_asl");
    t.rmw(0x20, "m_rol");
    t.rmw(0x40, "m_lsr");
    t.rmw(0x60, "m_ror");
    t.rmw(0xC0, "m_dec");
    t.rmw(0xE0, "m_inc");

    // Loads.
    t.put(0xA1, TK_READ, TM_IZX, "op_lda");
    t.put(0xA5, TK_READ, TM_ZP, "op_lda");
    t.put(0xA9, TK_IMM, TM_NONE, "op_lda");
    t.put(0xAD, TK_READ, TM_ABS, "op_lda");
    t.put(0xB1, TK_READ, TM_IZY, "op_lda");
    t.put(0xB5, TK_READ, TM_ZPX, "op_lda");
    t.put(0xB9, TK_READ, TM_ABY, "op_lda");
    t.put(0xBD, TK_READ, TM_ABX, "op_lda");
    t.put(0xA2, TK_IMM, TM_NONE, "op_ldx");
    t.put(0xA6, TK_READ, TM_ZP, "op_ldx");
    t.put(0xAE, TK_READ, TM_ABS, "op_ldx");
    // LDX indexes its zero-page form by Y because X is the register being loaded.
    t.put(0xB6, TK_READ, TM_ZPY, "op_ldx");
    t.put(0xBE, TK_READ, TM_ABY, "op_ldx");
    t.put(0xA0, TK_IMM, TM_NONE, "op_ldy");
    t.put(0xA4, TK_READ, TM_ZP, "op_ldy");
    t.put(0xAC, TK_READ, TM_ABS, "op_ldy");
    t.put(0xB4, TK_READ, TM_ZPX, "op_ldy");
    t.put(0xBC, TK_READ, TM_ABX, "op_ldy");
    t.put(0xA3, TK_READ, TM_IZX, "op_lax");
    t.put(0xA7, TK_READ, TM_ZP, "op_lax");
    t.put(0xAF, TK_READ, TM_ABS, "op_lax");
    t.put(0xB3, TK_READ, TM_IZY, "op_lax");
    t.put(0xB7, TK_READ, TM_ZPY, "op_lax");
    t.put(0xBF, TK_READ, TM_ABY, "op_lax");
    t.put(0xBB, TK_READ, TM_ABY, "op_las");

    // Compares and bit test.
    t.put(0xE0, TK_IMM, TM_NONE, "op_cpx");
    t.put(0xE4, TK_READ, TM_ZP, "op_cpx");
    t.put(0xEC, TK_READ, TM_ABS, "op_cpx");
    t.put(0xC0, TK_IMM, TM_NONE, "op_cpy");
    t.put(0xC4, TK_READ, TM_ZP, "op_cpy");
    t.put(0xCC, TK_READ, TM_ABS, "op_cpy");
    t.put(0x24, TK_READ, TM_ZP, "op_bit");
    t.put(0x2C, TK_READ, TM_ABS, "op_bit");

    // Unofficial immediates.
    t.put(0x0B, TK_IMM, TM_NONE, "op_anc");
    t.put(0x2B, TK_IMM, TM_NONE, "op_anc");
    t.put(0x4B, TK_IMM, TM_NONE, "op_alr");
    t.put(0x6B, TK_IMM, TM_NONE, "op_arr");
    t.put(0x8B, TK_IMM, TM_NONE, "op_ane");
    t.put(0xAB, TK_IMM, TM_NONE, "op_lxa");
    t.put(0xCB, TK_IMM, TM_NONE, "op_sbx");
    t.put(0xEB, TK_IMM, TM_NONE, "op_sbc");

    // NOPs with operands.
    for (int c : {0x80, 0x82, 0x89, 0xC2, 0xE2}) t.put(c, TK_IMM, TM_NONE, "op_nop");
    for (int c : {0x04, 0x44, 0x64}) t.put(c, TK_READ, TM_ZP, "op_nop");
    for (int c : {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4}) t.put(c, TK_READ, TM_ZPX, "op_nop");
    t.put(0x0C, TK_READ, TM_ABS, "op_nop");
    for (int c : {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}) t.put(c, TK_READ, TM_ABX, "op_nop");

    // Stores.
    const char *sax = "(uint8_t)(cpu.a & cpu.x)";
    // For stores, op holds the C++ expression of the stored value rather than an operation name;
    // sax stores A AND X.
    t.put(0x81, TK_STORE, TM_IZX, "cpu.a");
    t.put(0x85, TK_STORE, TM_ZP, "cpu.a");
    t.put(0x8D, TK_STORE, TM_ABS, "cpu.a");
    t.put(0x91, TK_STORE, TM_IZY, "cpu.a");
    t.put(0x95, TK_STORE, TM_ZPX, "cpu.a");
    t.put(0x99, TK_STORE, TM_ABY, "cpu.a");
    t.put(0x9D, TK_STORE, TM_ABX, "cpu.a");
    t.put(0x86, TK_STORE, TM_ZP, "cpu.x");
    t.put(0x8E, TK_STORE, TM_ABS, "cpu.x");
    t.put(0x96, TK_STORE, TM_ZPY, "cpu.x");
    t.put(0x84, TK_STORE, TM_ZP, "cpu.y");
    t.put(0x8C, TK_STORE, TM_ABS, "cpu.y");
    t.put(0x94, TK_STORE, TM_ZPX, "cpu.y");
    t.put(0x83, TK_STORE, TM_IZX, sax);
    t.put(0x87, TK_STORE, TM_ZP, sax);
    t.put(0x8F, TK_STORE, TM_ABS, sax);
    t.put(0x97, TK_STORE, TM_ZPY, sax);
    // The SH_* names select how the emitted code forms these stores; the mode records only their
    // base indexing.
    t.put(0x93, TK_SH, TM_IZY, "SH_A");
    t.put(0x9F, TK_SH, TM_ABY, "SH_A");
    t.put(0x9E, TK_SH, TM_ABY, "SH_X");
    t.put(0x9C, TK_SH, TM_ABX, "SH_Y");
    t.put(0x9B, TK_SH, TM_ABY, "SH_TAS");

    // Accumulator shifts.
    t.put(0x0A, TK_ACC, TM_NONE, "m_asl");
    t.put(0x2A, TK_ACC, TM_NONE, "m_rol");
    t.put(0x4A, TK_ACC, TM_NONE, "m_lsr");
    t.put(0x6A, TK_ACC, TM_NONE, "m_ror");

    // Implied.
    t.put(0x18, TK_IMPLIED, TM_NONE, "cpu.c = 0;");
    t.put(0x38, TK_IMPLIED, TM_NONE, "cpu.c = 1;");
    t.put(0x58, TK_IMPLIED, TM_NONE, "cpu.i = 0;");
    t.put(0x78, TK_IMPLIED, TM_NONE, "cpu.i = 1;");
    t.put(0xB8, TK_IMPLIED, TM_NONE, "cpu.v = 0;");
    t.put(0xD8, TK_IMPLIED, TM_NONE, "cpu.d = 0;");
    t.put(0xF8, TK_IMPLIED, TM_NONE, "cpu.d = 1;");
    t.put(0xAA, TK_IMPLIED, TM_NONE, "set_nz(cpu.x = cpu.a);");
    t.put(0xA8, TK_IMPLIED, TM_NONE, "set_nz(cpu.y = cpu.a);");
    t.put(0x8A, TK_IMPLIED, TM_NONE, "set_nz(cpu.a = cpu.x);");
    t.put(0x98, TK_IMPLIED, TM_NONE, "set_nz(cpu.a = cpu.y);");
    t.put(0xBA, TK_IMPLIED, TM_NONE, "set_nz(cpu.x = cpu.s);");
    t.put(0x9A, TK_IMPLIED, TM_NONE, "cpu.s = cpu.x;");
    t.put(0xE8, TK_IMPLIED, TM_NONE, "set_nz(++cpu.x);");
    t.put(0xC8, TK_IMPLIED, TM_NONE, "set_nz(++cpu.y);");
    t.put(0xCA, TK_IMPLIED, TM_NONE, "set_nz(--cpu.x);");
    t.put(0x88, TK_IMPLIED, TM_NONE, "set_nz(--cpu.y);");
    for (int c : {0xEA, 0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA}) t.put(c, TK_IMPLIED, TM_NONE, "");

    // Branches.
    t.put(0x10, TK_BRANCH, TM_NONE, "!cpu.n");
    t.put(0x30, TK_BRANCH, TM_NONE, "cpu.n");
    t.put(0x50, TK_BRANCH, TM_NONE, "!cpu.v");
    t.put(0x70, TK_BRANCH, TM_NONE, "cpu.v");
    t.put(0x90, TK_BRANCH, TM_NONE, "!cpu.c");
    t.put(0xB0, TK_BRANCH, TM_NONE, "cpu.c");
    t.put(0xD0, TK_BRANCH, TM_NONE, "!cpu.z");
    t.put(0xF0, TK_BRANCH, TM_NONE, "cpu.z");

    // Jumps, calls, returns and the stack.
    t.put(0x4C, TK_JMP, TM_NONE, "");
    t.put(0x6C, TK_JMP_IND, TM_NONE, "");
    t.put(0x20, TK_JSR, TM_NONE, "");
    t.put(0x60, TK_RTS, TM_NONE, "");
    t.put(0x40, TK_RTI, TM_NONE, "");
    t.put(0x48, TK_PHA, TM_NONE, "");
    t.put(0x08, TK_PHP, TM_NONE, "");
    t.put(0x68, TK_PLA, TM_NONE, "");
    t.put(0x28, TK_PLP, TM_NONE, "");
    t.put(0x00, TK_BRK, TM_NONE, "");
    for (int c : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2})
        t.put(c, TK_JAM, TM_NONE, "");

    // Runs after every put, so each of the 256 codes must have been given exactly once by the
    // calls above.
    for (int c = 0; c < 256; c++) {
        if (!t.set[c]) {
            std::fprintf(stderr, "opcode table: $%02X missing\n", c);
            std::abort();
        }
    }
    return t;
}

// The static is initialised once, on the first call, so build()'s checks also run only once.
const table &the_table() {
    static const table t = build();
    return t;
}

}  // namespace

// Since opcode is a uint8_t, the index is always within the 256 entries.
const trans_opcode &trans_op(uint8_t opcode) { return the_table().op[opcode]; }

// Counts the bytes from kind and mode. For example, $BD (LDA abs,X) is TK_READ with TM_ABX and
// gives 3, $B5 (LDA zp,X) gives 2, and $00 (BRK) falls to the default and gives 1.
int trans_length(uint8_t opcode) {
    const trans_opcode &o = trans_op(opcode);
    switch (o.kind) {
    case TK_IMM:
    case TK_BRANCH:
        return 2;
    case TK_JMP:
    case TK_JMP_IND:
    case TK_JSR:
        return 3;
    case TK_READ:
    case TK_STORE:
    case TK_RMW:
    case TK_SH:
        // Both indirect modes take a one-byte zero-page pointer, so like the zero-page modes they
        // are two bytes long.
        return (o.mode == TM_ABS || o.mode == TM_ABX || o.mode == TM_ABY) ? 3 : 2;
    default:
        return 1;
    }
}

// Branches and JSR count as falling through, so that the following instruction stays reachable;
// only the six kinds listed end straight-line flow.
bool trans_falls_through(uint8_t opcode) {
    switch (trans_op(opcode).kind) {
    case TK_JMP:
    case TK_JMP_IND:
    case TK_RTS:
    case TK_RTI:
    case TK_BRK:
    case TK_JAM:
        return false;
    default:
        return true;
    }
}
