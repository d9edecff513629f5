// Cycle-exact 6502 interpreter. Every cycle is one call of the per-cycle
// routines, so the bus sees each dummy read, dummy write and page-crossing
// fix-up read of the 2A03, and interrupts are polled where the chip polls
// them: a full poll on every instruction's last cycle unless noted.
#include "runtime/core/interp.h"

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/cpu_ops.h"
#include "runtime/core/loops.h"
#include "runtime/services/trace.h"

cyc_cpu_ram_read_policy_fn cyc_cpu_ram_read_policy = nullptr;
cyc_cpu_rts_observer_fn cyc_cpu_rts_observer = nullptr;
uint8_t cyc_cpu_inside_callback = 0;

namespace {

using namespace cpu_ops;

constexpr int P0 = 0;                                 // no poll
constexpr int P_LAST = CPU_POLL_FULL | CPU_POLL_LAST;  // full poll, last cycle

enum Mode { ZP, ZPX, ZPY, ABS, ABX, ABY, IZX, IZY };

template <int M>
constexpr uint16_t mode_len() {
    return (M == ABS || M == ABX || M == ABY) ? 3 : 2;
}

// The cycles of an addressing mode before its data access; returns the
// effective address. Read forms make the page-crossing read at the
// uncorrected address only when the index carried; write and
// read-modify-write forms always make it.
template <int M, bool always_fix>
inline uint16_t ea(uint16_t p) {
    if constexpr (M == ZP) {
        return cpu_read((uint16_t)(p + 1), P0);
    } else if constexpr (M == ZPX || M == ZPY) {
        uint8_t z = cpu_read((uint16_t)(p + 1), P0);
        cpu_read(z, P0);
        return (uint8_t)(z + (M == ZPX ? cpu.x : cpu.y));
    } else if constexpr (M == ABS) {
        uint8_t lo = cpu_read((uint16_t)(p + 1), P0);
        uint8_t hi = cpu_read((uint16_t)(p + 2), P0);
        return (uint16_t)(hi << 8 | lo);
    } else if constexpr (M == ABX || M == ABY) {
        uint8_t lo = cpu_read((uint16_t)(p + 1), P0);
        uint8_t hi = cpu_read((uint16_t)(p + 2), P0);
        uint8_t idx = M == ABX ? cpu.x : cpu.y;
        uint16_t e = (uint16_t)((hi << 8 | lo) + idx);
        uint16_t u = (uint16_t)(hi << 8 | (uint8_t)(lo + idx));
        if (always_fix || u != e) cpu_read(u, P0);
        return e;
    } else if constexpr (M == IZX) {
        uint8_t z = cpu_read((uint16_t)(p + 1), P0);
        cpu_read(z, P0);
        uint8_t t = (uint8_t)(z + cpu.x);
        uint8_t lo = cpu_read(t, P0);
        uint8_t hi = cpu_read((uint8_t)(t + 1), P0);
        return (uint16_t)(hi << 8 | lo);
    } else {
        uint8_t z = cpu_read((uint16_t)(p + 1), P0);
        uint8_t lo = cpu_read(z, P0);
        uint8_t hi = cpu_read((uint8_t)(z + 1), P0);
        uint16_t e = (uint16_t)((hi << 8 | lo) + cpu.y);
        uint16_t u = (uint16_t)(hi << 8 | (uint8_t)(lo + cpu.y));
        if (always_fix || u != e) cpu_read(u, P0);
        return e;
    }
}

// The data read of a read-type instruction; the RAM read hook may replace
// what the instruction sees (never what the bus saw).
template <int M>
CYC_INLINE uint8_t rd(uint16_t p) {
    uint16_t e = ea<M, false>(p);
    uint8_t v = cpu_read(e, P_LAST);
    if (cyc_cpu_ram_read_policy && e < 0x2000) v = cyc_cpu_ram_read_policy(p, (uint16_t)(e & 0x7FF), v);
    return v;
}

// Read-modify-write: the old value is written back before the result.
template <int M, uint8_t (*F)(uint8_t)>
inline void rmw(uint16_t p) {
    uint16_t e = ea<M, true>(p);
    uint8_t v = cpu_read(e, P0);
    cpu_write(e, v, P0);
    uint8_t r = F(v);
    cpu_write(e, r, P_LAST);
}

// SHA, SHX, SHY and TAS: the store form with the always-made fix-up read.
template <int M, int K>
inline uint16_t sh_store(uint16_t p) {
    uint8_t z = 0, lo, hi;
    if constexpr (M == IZY) {
        z = cpu_read((uint16_t)(p + 1), P0);
        lo = cpu_read(z, P0);
        hi = cpu_read((uint8_t)(z + 1), P0);
    } else {
        lo = cpu_read((uint16_t)(p + 1), P0);
        hi = cpu_read((uint16_t)(p + 2), P0);
    }
    uint8_t idx = M == ABX ? cpu.x : cpu.y;
    uint16_t e = (uint16_t)((hi << 8 | lo) + idx);
    uint16_t u = (uint16_t)(hi << 8 | (uint8_t)(lo + idx));
    cpu_read(u, P0);
    uint8_t value;
    e = sh_apply<K>(hi, u, e, &value);
    cpu_write(e, value, P_LAST);
    return mode_len<M>();
}

CYC_INLINE uint16_t branch(uint16_t p, bool taken) {
    if (!taken) {
        cpu_read((uint16_t)(p + 1), P_LAST);
        return (uint16_t)(p + 2);
    }
    // A taken branch polls on its operand cycle; a page-crossing one polls
    // again on its fix-up read, where it may raise but never clear.
    uint8_t off = cpu_read((uint16_t)(p + 1), CPU_POLL_FULL);
    uint16_t next = (uint16_t)(p + 2);
    uint16_t target = (uint16_t)(next + (int8_t)off);
    if ((target & 0xFF00) == (next & 0xFF00)) {
        cpu_read(next, CPU_POLL_LAST);
    } else {
        cpu_read(next, P0);
        cpu_read((uint16_t)((next & 0xFF00) | (target & 0xFF)), CPU_POLL_RAISE | CPU_POLL_LAST);
    }
    return target;
}

inline uint16_t stack() { return (uint16_t)(0x100 | cpu.s); }

}  // namespace

#define READ(opc, M, OP)     \
    case opc:                \
        OP(rd<M>(p));        \
        next = (uint16_t)(p + mode_len<M>()); \
        break;
#define IMM(opc, OP)                                  \
    case opc:                                         \
        OP(cpu_read((uint16_t)(p + 1), P_LAST));      \
        next = (uint16_t)(p + 2);                     \
        break;
#define RMW(opc, M, F)                        \
    case opc:                                 \
        rmw<M, F>(p);                         \
        next = (uint16_t)(p + mode_len<M>()); \
        break;
#define STORE(opc, M, VALUE)                          \
    case opc:                                         \
        cpu_write(ea<M, true>(p), (VALUE), P_LAST);   \
        next = (uint16_t)(p + mode_len<M>());         \
        break;
#define IMPLIED(opc, STMT)                       \
    case opc:                                    \
        cpu_read((uint16_t)(p + 1), P_LAST);     \
        STMT;                                    \
        next = (uint16_t)(p + 1);                \
        break;
#define ACC(opc, F) IMPLIED(opc, cpu.a = F(cpu.a))
#define BRANCH(opc, COND)                   \
    case opc:                               \
        next = branch(p, (COND));           \
        if (RUN) {                          \
            if (next <= p) {                \
                cpu.pc = next;              \
                cpu_loop_arrive(p);         \
                return;                     \
            }                               \
            cpu_loop_leave();               \
        }                                   \
        break;
#define JAM(opc)    \
    case opc:       \
        cpu_jam();  \
        return;

// The logic/arithmetic group shares its eight read modes.
#define ALU_GROUP(base, OP)   \
    READ(base + 0x01, IZX, OP) \
    READ(base + 0x05, ZP, OP)  \
    IMM(base + 0x09, OP)       \
    READ(base + 0x0D, ABS, OP) \
    READ(base + 0x11, IZY, OP) \
    READ(base + 0x15, ZPX, OP) \
    READ(base + 0x19, ABY, OP) \
    READ(base + 0x1D, ABX, OP)
// The unofficial read-modify-write group with the same seven memory modes.
#define URMW_GROUP(base, F)   \
    RMW(base + 0x03, IZX, F)  \
    RMW(base + 0x07, ZP, F)   \
    RMW(base + 0x0F, ABS, F)  \
    RMW(base + 0x13, IZY, F)  \
    RMW(base + 0x17, ZPX, F)  \
    RMW(base + 0x1B, ABY, F)  \
    RMW(base + 0x1F, ABX, F)
// The official shifts, increments and decrements.
#define RMW_GROUP(base, F)   \
    RMW(base + 0x06, ZP, F)  \
    RMW(base + 0x0E, ABS, F) \
    RMW(base + 0x16, ZPX, F) \
    RMW(base + 0x1E, ABX, F)

// One instruction at pc; inlined into the two entry points below. In a run
// of PRG ROM code (RUN), a backward branch looks for a repeating loop, and
// any other branch leaves the loop watched.
template <bool RUN>
static CYC_INLINE void interp_one() {
    const uint16_t p = cpu.pc;
    const uint8_t op = cpu_fetch(p);
    // An interrupt found pending at the fetch replaces the instruction; the
    // fetched opcode is dropped and pc stays on it.
    if (cpu.irq_pending | cpu.nmi_pending | cpu.reset_pending) {
        cpu_interrupt(false);
        return;
    }

    uint16_t next;
    switch (op) {
        ALU_GROUP(0x00, op_ora)
        ALU_GROUP(0x20, op_and)
        ALU_GROUP(0x40, op_eor)
        ALU_GROUP(0x60, op_adc)
        ALU_GROUP(0xC0, op_cmp)
        ALU_GROUP(0xE0, op_sbc)
        URMW_GROUP(0x00, m_slo)
        URMW_GROUP(0x20, m_rla)
        URMW_GROUP(0x40, m_sre)
        URMW_GROUP(0x60, m_rra)
        URMW_GROUP(0xC0, m_dcp)
        URMW_GROUP(0xE0, m_isc)
        RMW_GROUP(0x00, m_asl)
        RMW_GROUP(0x20, m_rol)
        RMW_GROUP(0x40, m_lsr)
        RMW_GROUP(0x60, m_ror)
        RMW_GROUP(0xC0, m_dec)
        RMW_GROUP(0xE0, m_inc)

        // Loads.
        READ(0xA1, IZX, op_lda)
        READ(0xA5, ZP, op_lda)
        IMM(0xA9, op_lda)
        READ(0xAD, ABS, op_lda)
        READ(0xB1, IZY, op_lda)
        READ(0xB5, ZPX, op_lda)
        READ(0xB9, ABY, op_lda)
        READ(0xBD, ABX, op_lda)
        IMM(0xA2, op_ldx)
        READ(0xA6, ZP, op_ldx)
        READ(0xAE, ABS, op_ldx)
        READ(0xB6, ZPY, op_ldx)
        READ(0xBE, ABY, op_ldx)
        IMM(0xA0, op_ldy)
        READ(0xA4, ZP, op_ldy)
        READ(0xAC, ABS, op_ldy)
        READ(0xB4, ZPX, op_ldy)
        READ(0xBC, ABX, op_ldy)
        READ(0xA3, IZX, op_lax)
        READ(0xA7, ZP, op_lax)
        READ(0xAF, ABS, op_lax)
        READ(0xB3, IZY, op_lax)
        READ(0xB7, ZPY, op_lax)
        READ(0xBF, ABY, op_lax)
        READ(0xBB, ABY, op_las)

        // Compares and bit test.
        IMM(0xE0, op_cpx)
        READ(0xE4, ZP, op_cpx)
        READ(0xEC, ABS, op_cpx)
        IMM(0xC0, op_cpy)
        READ(0xC4, ZP, op_cpy)
        READ(0xCC, ABS, op_cpy)
        READ(0x24, ZP, op_bit)
        READ(0x2C, ABS, op_bit)

        // Unofficial immediates.
        IMM(0x0B, op_anc)
        IMM(0x2B, op_anc)
        IMM(0x4B, op_alr)
        IMM(0x6B, op_arr)
        IMM(0x8B, op_ane)
        IMM(0xAB, op_lxa)
        IMM(0xCB, op_sbx)
        IMM(0xEB, op_sbc)

        // NOPs with operands: their read cycles, no effect.
        IMM(0x80, op_nop)
        IMM(0x82, op_nop)
        IMM(0x89, op_nop)
        IMM(0xC2, op_nop)
        IMM(0xE2, op_nop)
        READ(0x04, ZP, op_nop)
        READ(0x44, ZP, op_nop)
        READ(0x64, ZP, op_nop)
        READ(0x14, ZPX, op_nop)
        READ(0x34, ZPX, op_nop)
        READ(0x54, ZPX, op_nop)
        READ(0x74, ZPX, op_nop)
        READ(0xD4, ZPX, op_nop)
        READ(0xF4, ZPX, op_nop)
        READ(0x0C, ABS, op_nop)
        READ(0x1C, ABX, op_nop)
        READ(0x3C, ABX, op_nop)
        READ(0x5C, ABX, op_nop)
        READ(0x7C, ABX, op_nop)
        READ(0xDC, ABX, op_nop)
        READ(0xFC, ABX, op_nop)

        // Stores.
        STORE(0x81, IZX, cpu.a)
        STORE(0x85, ZP, cpu.a)
        STORE(0x8D, ABS, cpu.a)
        STORE(0x91, IZY, cpu.a)
        STORE(0x95, ZPX, cpu.a)
        STORE(0x99, ABY, cpu.a)
        STORE(0x9D, ABX, cpu.a)
        STORE(0x86, ZP, cpu.x)
        STORE(0x8E, ABS, cpu.x)
        STORE(0x96, ZPY, cpu.x)
        STORE(0x84, ZP, cpu.y)
        STORE(0x8C, ABS, cpu.y)
        STORE(0x94, ZPX, cpu.y)
        STORE(0x83, IZX, cpu.a & cpu.x)
        STORE(0x87, ZP, cpu.a & cpu.x)
        STORE(0x8F, ABS, cpu.a & cpu.x)
        STORE(0x97, ZPY, cpu.a & cpu.x)
        case 0x93: next = (uint16_t)(p + sh_store<IZY, SH_A>(p)); break;
        case 0x9F: next = (uint16_t)(p + sh_store<ABY, SH_A>(p)); break;
        case 0x9E: next = (uint16_t)(p + sh_store<ABY, SH_X>(p)); break;
        case 0x9C: next = (uint16_t)(p + sh_store<ABX, SH_Y>(p)); break;
        case 0x9B: next = (uint16_t)(p + sh_store<ABY, SH_TAS>(p)); break;

        // Accumulator shifts.
        ACC(0x0A, m_asl)
        ACC(0x2A, m_rol)
        ACC(0x4A, m_lsr)
        ACC(0x6A, m_ror)

        // Implied.
        IMPLIED(0x18, cpu.c = 0)
        IMPLIED(0x38, cpu.c = 1)
        IMPLIED(0x58, cpu.i = 0)
        IMPLIED(0x78, cpu.i = 1)
        IMPLIED(0xB8, cpu.v = 0)
        IMPLIED(0xD8, cpu.d = 0)
        IMPLIED(0xF8, cpu.d = 1)
        IMPLIED(0xAA, set_nz(cpu.x = cpu.a))
        IMPLIED(0xA8, set_nz(cpu.y = cpu.a))
        IMPLIED(0x8A, set_nz(cpu.a = cpu.x))
        IMPLIED(0x98, set_nz(cpu.a = cpu.y))
        IMPLIED(0xBA, set_nz(cpu.x = cpu.s))
        IMPLIED(0x9A, cpu.s = cpu.x)
        IMPLIED(0xE8, set_nz(++cpu.x))
        IMPLIED(0xC8, set_nz(++cpu.y))
        IMPLIED(0xCA, set_nz(--cpu.x))
        IMPLIED(0x88, set_nz(--cpu.y))
        IMPLIED(0xEA, (void)0)
        IMPLIED(0x1A, (void)0)
        IMPLIED(0x3A, (void)0)
        IMPLIED(0x5A, (void)0)
        IMPLIED(0x7A, (void)0)
        IMPLIED(0xDA, (void)0)
        IMPLIED(0xFA, (void)0)

        // Branches.
        BRANCH(0x10, !cpu.n)
        BRANCH(0x30, cpu.n)
        BRANCH(0x50, !cpu.v)
        BRANCH(0x70, cpu.v)
        BRANCH(0x90, !cpu.c)
        BRANCH(0xB0, cpu.c)
        BRANCH(0xD0, !cpu.z)
        BRANCH(0xF0, cpu.z)

        // Jumps, calls, returns and the stack.
        case 0x4C: {
            uint8_t lo = cpu_read((uint16_t)(p + 1), P0);
            uint8_t hi = cpu_read((uint16_t)(p + 2), P_LAST);
            next = (uint16_t)(hi << 8 | lo);
            break;
        }
        case 0x6C: {
            uint8_t lo = cpu_read((uint16_t)(p + 1), P0);
            uint8_t hi = cpu_read((uint16_t)(p + 2), P0);
            uint16_t t = (uint16_t)(hi << 8 | lo);
            uint8_t tlo = cpu_read(t, P0);
            // The pointer's high byte never carries.
            uint8_t thi = cpu_read((uint16_t)((t & 0xFF00) | ((t + 1) & 0xFF)), P_LAST);
            next = (uint16_t)(thi << 8 | tlo);
            break;
        }
        case 0x20: {
            uint8_t lo = cpu_read((uint16_t)(p + 1), P0);
            cpu_read(stack(), P0);
            uint16_t ret = (uint16_t)(p + 2);
            cpu_write(stack(), (uint8_t)(ret >> 8), P0);
            cpu.s--;
            cpu_write(stack(), (uint8_t)ret, P0);
            cpu.s--;
            uint8_t hi = cpu_read((uint16_t)(p + 2), P_LAST);
            next = (uint16_t)(hi << 8 | lo);
            break;
        }
        case 0x60: {
            cpu_read((uint16_t)(p + 1), P0);
            cpu_read(stack(), P0);
            cpu.s++;
            uint8_t lo = cpu_read(stack(), P0);
            cpu.s++;
            uint8_t hi = cpu_read(stack(), P0);
            uint16_t t = (uint16_t)(hi << 8 | lo);
            cpu_read(t, P_LAST);
            cpu.pc = (uint16_t)(t + 1);
            if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();
            return;
        }
        case 0x40: {
            cpu_read((uint16_t)(p + 1), P0);
            cpu_read(stack(), P0);
            cpu.s++;
            cpu_set_p(cpu_read(stack(), P0));
            cpu.s++;
            uint8_t lo = cpu_read(stack(), P0);
            cpu.s++;
            // P is restored before this cycle, so its poll sees the new I.
            uint8_t hi = cpu_read(stack(), P_LAST);
            next = (uint16_t)(hi << 8 | lo);
            break;
        }
        case 0x48:
            cpu_read((uint16_t)(p + 1), P0);
            cpu_write(stack(), cpu.a, P_LAST);
            cpu.s--;
            next = (uint16_t)(p + 1);
            break;
        case 0x08:
            cpu_read((uint16_t)(p + 1), P0);
            cpu_write(stack(), cpu_get_p(true), P_LAST);
            cpu.s--;
            next = (uint16_t)(p + 1);
            break;
        case 0x68:
            cpu_read((uint16_t)(p + 1), P0);
            cpu_read(stack(), P0);
            cpu.s++;
            set_nz(cpu.a = cpu_read(stack(), P_LAST));
            next = (uint16_t)(p + 1);
            break;
        case 0x28:
            cpu_read((uint16_t)(p + 1), P0);
            cpu_read(stack(), P0);
            cpu.s++;
            // I changes after this poll: it governs polls from the next
            // instruction on.
            cpu_set_p(cpu_read(stack(), P_LAST));
            next = (uint16_t)(p + 1);
            break;
        case 0x00:
            cpu_interrupt(true);
            return;

        JAM(0x02)
        JAM(0x12)
        JAM(0x22)
        JAM(0x32)
        JAM(0x42)
        JAM(0x52)
        JAM(0x62)
        JAM(0x72)
        JAM(0x92)
        JAM(0xB2)
        JAM(0xD2)
        JAM(0xF2)
    }
    cpu.pc = next;
}

void cpu_interp_step() { interp_one<false>(); }

void cpu_interp_run(bool (*more)(), bool rom) {
    if (!rom || (hw_slow_paths & HW_SLOW_INTERP_RUNS)) {
        do {
            interp_one<false>();
        } while (more());
        return;
    }
    // PRG ROM code: `more` can answer otherwise only after a full cycle
    // (which starts a new quiet stretch or none) or once pc leaves the
    // PRG ROM pages quiet reads take; until then it is not asked.
    uint64_t asked_in = 0;  // the stretch `more` last answered in; 0: none
    cpu_loop_forget(true);
    for (;;) {
        interp_one<true>();
        if (hw_fast.lag_from == asked_in && cpu.pc >= 0x8000 && hw_fast.page[cpu.pc >> HW_FAST_PAGE_SHIFT])
            continue;
        if (!more()) return;
        asked_in = hw_fast.lag_from == UINT64_MAX ? 0 : hw_fast.lag_from;
    }
}
