// The 6502 opcode table of the translator: for each of the 256 opcodes the
// kind of instruction, its addressing mode, its length and the name of the
// shared data operation (or the statement) that the compiled code calls.
#pragma once
#include <cstdint>

enum trans_kind : uint8_t {
    TK_IMPLIED,   // one byte, a dummy read of the next byte, a statement
    TK_ACC,       // shift or rotate of A
    TK_IMM,       // immediate operand
    TK_READ,      // data read through a memory mode
    TK_STORE,     // store through a memory mode
    TK_RMW,       // read-modify-write through a memory mode
    TK_SH,        // SHA, SHX, SHY, TAS
    TK_BRANCH,
    TK_JMP,
    TK_JMP_IND,
    TK_JSR,
    TK_RTS,
    TK_RTI,
    TK_PHA,
    TK_PHP,
    TK_PLA,
    TK_PLP,
    TK_BRK,
    TK_JAM,
};

enum trans_mode : uint8_t { TM_NONE, TM_ZP, TM_ZPX, TM_ZPY, TM_ABS, TM_ABX, TM_ABY, TM_IZX, TM_IZY };

struct trans_opcode {
    trans_kind kind;
    trans_mode mode;
    // TK_IMPLIED: the statement; TK_ACC, TK_RMW: the m_* operation;
    // TK_IMM, TK_READ: the op_* operation; TK_STORE: the stored value;
    // TK_BRANCH: the condition that takes it; TK_SH: the SH_* kind.
    const char *op;
};

const trans_opcode &trans_op(uint8_t opcode);
// Bytes of the instruction as the translation sees them (BRK and the JAM
// opcodes count one byte: nothing after the opcode is read as an operand).
int trans_length(uint8_t opcode);
// True when control may go on at the next instruction after this one.
bool trans_falls_through(uint8_t opcode);
