// The data operations of every 6502 opcode, official and unofficial: what an
// instruction does to the registers with the byte it read, and the value a
// read-modify-write instruction writes back. The interpreter and compiled
// program code both use these, so the two cannot compute different results.
#pragma once
#include <cstdint>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"

namespace cpu_ops {

inline void set_nz(uint8_t v) {
    cpu.z = v == 0 ? 1 : 0;
    cpu.n = v >> 7;
}

// Read operations.
inline void op_ora(uint8_t v) { set_nz(cpu.a |= v); }
inline void op_and(uint8_t v) { set_nz(cpu.a &= v); }
inline void op_eor(uint8_t v) { set_nz(cpu.a ^= v); }
inline void op_adc(uint8_t v) { cpu_adc(v); }
inline void op_sbc(uint8_t v) { cpu_sbc(v); }
inline void compare(uint8_t reg, uint8_t v) {
    cpu.c = reg >= v ? 1 : 0;
    set_nz((uint8_t)(reg - v));
}
inline void op_cmp(uint8_t v) { compare(cpu.a, v); }
inline void op_cpx(uint8_t v) { compare(cpu.x, v); }
inline void op_cpy(uint8_t v) { compare(cpu.y, v); }
inline void op_bit(uint8_t v) {
    cpu.z = (cpu.a & v) == 0 ? 1 : 0;
    cpu.n = v >> 7;
    cpu.v = (v >> 6) & 1;
}
inline void op_lda(uint8_t v) { set_nz(cpu.a = v); }
inline void op_ldx(uint8_t v) { set_nz(cpu.x = v); }
inline void op_ldy(uint8_t v) { set_nz(cpu.y = v); }
inline void op_lax(uint8_t v) { set_nz(cpu.a = cpu.x = v); }
inline void op_las(uint8_t v) { set_nz(cpu.a = cpu.x = cpu.s = (uint8_t)(v & cpu.s)); }
inline void op_nop(uint8_t) {}
// Immediate-only operations.
inline void op_anc(uint8_t v) {
    set_nz(cpu.a &= v);
    cpu.c = cpu.n;
}
inline void op_alr(uint8_t v) {
    uint8_t t = cpu.a & v;
    cpu.c = t & 1;
    set_nz(cpu.a = (uint8_t)(t >> 1));
}
inline void op_arr(uint8_t v) {
    uint8_t t = cpu.a & v;
    cpu.a = (uint8_t)(t >> 1 | cpu.c << 7);
    set_nz(cpu.a);
    cpu.c = (cpu.a >> 6) & 1;
    cpu.v = ((cpu.a >> 6) ^ (cpu.a >> 5)) & 1;
}
inline void op_ane(uint8_t v) { set_nz(cpu.a = cpu.x & v); }
inline void op_lxa(uint8_t v) { set_nz(cpu.a = cpu.x = v); }
inline void op_sbx(uint8_t v) {
    int r = (cpu.a & cpu.x) - v;
    cpu.c = r >= 0 ? 1 : 0;
    set_nz(cpu.x = (uint8_t)r);
}

// Read-modify-write operations: return the value written.
inline uint8_t m_asl(uint8_t v) {
    cpu.c = v >> 7;
    uint8_t r = (uint8_t)(v << 1);
    set_nz(r);
    return r;
}
inline uint8_t m_lsr(uint8_t v) {
    cpu.c = v & 1;
    uint8_t r = (uint8_t)(v >> 1);
    set_nz(r);
    return r;
}
inline uint8_t m_rol(uint8_t v) {
    uint8_t r = (uint8_t)(v << 1 | cpu.c);
    cpu.c = v >> 7;
    set_nz(r);
    return r;
}
inline uint8_t m_ror(uint8_t v) {
    uint8_t r = (uint8_t)(v >> 1 | cpu.c << 7);
    cpu.c = v & 1;
    set_nz(r);
    return r;
}
inline uint8_t m_inc(uint8_t v) {
    uint8_t r = (uint8_t)(v + 1);
    set_nz(r);
    return r;
}
inline uint8_t m_dec(uint8_t v) {
    uint8_t r = (uint8_t)(v - 1);
    set_nz(r);
    return r;
}
inline uint8_t m_slo(uint8_t v) {
    uint8_t r = m_asl(v);
    op_ora(r);
    return r;
}
inline uint8_t m_rla(uint8_t v) {
    uint8_t r = m_rol(v);
    op_and(r);
    return r;
}
inline uint8_t m_sre(uint8_t v) {
    uint8_t r = m_lsr(v);
    op_eor(r);
    return r;
}
inline uint8_t m_rra(uint8_t v) {
    uint8_t r = m_ror(v);
    cpu_adc(r);
    return r;
}
inline uint8_t m_dcp(uint8_t v) {
    uint8_t r = (uint8_t)(v - 1);
    compare(cpu.a, r);
    return r;
}
inline uint8_t m_isc(uint8_t v) {
    uint8_t r = (uint8_t)(v + 1);
    cpu_sbc(r);
    return r;
}

enum ShKind { SH_A, SH_X, SH_Y, SH_TAS };

// SHA, SHX, SHY and TAS after their always-made fix-up read: the stored
// value is ANDed with the base's high byte + 1, unless DMA stole cycles just
// before that read. When the index carried (u != e), the store's high byte
// is ANDed with x (y for SHY). Returns the address written; sets *value.
template <int K>
inline uint16_t sh_apply(uint8_t hi, uint16_t u, uint16_t e, uint8_t *value) {
    uint8_t h = hw_dma_stalls != 0 ? 0xFF : (uint8_t)(hi + 1);
    uint8_t mask;
    if constexpr (K == SH_A) {
        *value = cpu.a & (cpu.x | 0xF5) & h;
        mask = cpu.x;
    } else if constexpr (K == SH_X) {
        *value = cpu.x & h;
        mask = cpu.x;
    } else if constexpr (K == SH_Y) {
        *value = cpu.y & h;
        mask = cpu.y;
    } else {
        cpu.s = cpu.a & cpu.x;
        *value = cpu.a & (cpu.x | 0xF5) & h;
        mask = cpu.x;
    }
    if (u != e) e = (uint16_t)((e & 0x00FF) | ((e >> 8) & mask) << 8);
    return e;
}

}  // namespace cpu_ops
