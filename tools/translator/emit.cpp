#include "tools/translator/emit.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/core/loops.h"
#include "tools/translator/opcodes.h"

namespace {

constexpr auto &put = trans_put;

// Poll flags as the catalogue writes them.
constexpr int F0 = 0, F_FULL = 1, F_LAST = 4, F_LAST_FULL = 5, F_LAST_RAISE = 6;

struct block {
    std::string *out;
    const trans_pair_code &pair;
    uint16_t a;        // the instruction's address
    uint16_t lo, hi;   // the window's first and last address
    int begun = 0;     // stream bytes after the opcode that the start read (value in `s`)
    bool own_start = false;  // the body makes the start itself (see emit_function)
    int stream = 0;          // then: the stream bytes after the opcode that its start reads

    bool ram() const { return pair.ram_base >= 0; }
    uint16_t slot_base() const { return (uint16_t)(ram() ? pair.ram_base : 0x8000 + pair.slot * 0x1000); }
    uint32_t span() const { return ram() ? (uint32_t)pair.ram_size : 0x1000u; }
    bool in_slot(uint16_t x) const { return (uint16_t)(x - slot_base()) < span(); }
    uint32_t at(uint16_t x) const { return (uint16_t)(x - slot_base()) & (ram() ? 0xFFFFu : 0xFFFu); }
    uint8_t byte(uint16_t x) const { return pair.bytes[at(x)]; }

    // An instruction-stream read: with its translated value inside the
    // slot, through the ordinary bus read beyond it (the next slot may hold
    // any bank). RAM code reads RAM as it is: the view runs only while it
    // holds the translated bytes.
    std::string rom(uint16_t x, int f) const {
        char buf[64];
        if ((uint16_t)(x - a) >= 1 && (uint16_t)(x - a) <= begun) return "(uint8_t)s";
        if (in_slot(x) && !ram())
            std::snprintf(buf, sizeof buf, "cpu_read_rom(0x%04X, 0x%02X, %d)", x, byte(x), f);
        else
            std::snprintf(buf, sizeof buf, "cpu_read(0x%04X, %d)", x, f);
        return buf;
    }
    void rom_cycle(uint16_t x, int f) const {
        if ((uint16_t)(x - a) >= 1 && (uint16_t)(x - a) <= begun) return;
        put(out, "    %s;\n", rom(x, f).c_str());
    }

    // Control goes on at target: inside the window's own entries without
    // leaving the function, else through the run loop.
    void go(uint16_t target) const {
        if (target >= lo && target <= hi && pair.entry[at(target)])
            put(out, "    goto L%04X;\n", target);
        else
            put(out, "    cpu.pc = 0x%04X;\n    return;\n", target);
    }
    void leave(const char *cond, uint16_t next) const {
        put(out, "    if (%s) {\n        cpu.pc = 0x%04X;\n        return;\n    }\n", cond, next);
    }
};

// A data cycle: at an address the instruction keeps in CPU RAM (zero page,
// the stack, an absolute range below $2000) the inline RAM cycle, at any
// other the bus's.
std::string data_read(bool ram, const char *addr, int f) {
    char buf[96];
    if (ram) std::snprintf(buf, sizeof buf, "cpu_ram_read<%d>(%s)", f, addr);
    else std::snprintf(buf, sizeof buf, "cpu_read(%s, %d)", addr, f);
    return buf;
}

std::string data_write(bool ram, const char *addr, const char *value, int f) {
    char buf[128];
    if (ram) std::snprintf(buf, sizeof buf, "cpu_ram_write<%d>(%s, %s)", f, addr, value);
    else std::snprintf(buf, sizeof buf, "cpu_write(%s, %s, %d)", addr, value, f);
    return buf;
}

constexpr const char *STACK = "(uint16_t)(0x100 | cpu.s)";

// The byte at a translated address of the block's slot, -1 outside it.
int slot_byte(uint16_t addr, const void *ctx) {
    const block &b = *static_cast<const block *>(ctx);
    return b.in_slot(addr) ? b.byte(addr) : -1;
}

// A taken branch back to target that stays in the function, over a body the
// counting rule accepts (it checks the code again when it counts).
bool loops_back(const block &b, uint16_t target) {
    if (b.ram() || target > b.a || target < b.lo || !b.pair.entry[b.at(target)]) return false;
    return cpu_loop_shape(target, b.a, 0, slot_byte, &b);
}

// The cycles of a memory mode up to the data access; defines `e`, the
// effective address, and for the indirect modes `hi`. Read forms make the
// fix-up read only on a carry, stores and read-modify-writes always.
void emit_address(const block &b, trans_mode mode, bool always_fix) {
    std::string *out = b.out;
    const uint16_t a = b.a;
    const uint8_t zp = b.byte((uint16_t)(a + 1));
    const uint16_t base = (uint16_t)(b.byte((uint16_t)(a + 2)) << 8 | zp);
    switch (mode) {
    case TM_ZP:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    const uint16_t e = 0x%02X;\n", zp);
        break;
    case TM_ZPX:
    case TM_ZPY:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_ram_read<0>(0x%02X);\n", zp);
        put(out, "    const uint16_t e = (uint8_t)(0x%02X + cpu.%c);\n", zp, mode == TM_ZPX ? 'x' : 'y');
        break;
    case TM_ABS:
        b.rom_cycle((uint16_t)(a + 1), F0);
        b.rom_cycle((uint16_t)(a + 2), F0);
        put(out, "    const uint16_t e = 0x%04X;\n", base);
        break;
    case TM_ABX:
    case TM_ABY: {
        const char r = mode == TM_ABX ? 'x' : 'y';
        b.rom_cycle((uint16_t)(a + 1), F0);
        b.rom_cycle((uint16_t)(a + 2), F0);
        put(out, "    const uint16_t e = (uint16_t)(0x%04X + cpu.%c);\n", base, r);
        char fix[48];
        std::snprintf(fix, sizeof fix, "(uint16_t)(0x%04X | (e & 0xFF))", base & 0xFF00);
        const std::string read = data_read((base & 0xFF00) < 0x2000, fix, 0);
        if (always_fix)
            put(out, "    %s;\n", read.c_str());
        else
            put(out, "    if (0x%02X + cpu.%c > 0xFF) %s;\n", base & 0xFF, r, read.c_str());
        break;
    }
    case TM_IZX:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_ram_read<0>(0x%02X);\n", zp);
        put(out, "    const uint8_t t = (uint8_t)(0x%02X + cpu.x);\n", zp);
        put(out, "    const uint8_t lo = cpu_ram_read<0>(t);\n");
        put(out, "    const uint8_t hi = cpu_ram_read<0>((uint8_t)(t + 1));\n");
        put(out, "    const uint16_t e = (uint16_t)(hi << 8 | lo);\n");
        break;
    case TM_IZY:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    const uint8_t lo = cpu_ram_read<0>(0x%02X);\n", zp);
        put(out, "    const uint8_t hi = cpu_ram_read<0>(0x%02X);\n", (uint8_t)(zp + 1));
        put(out, "    const uint16_t e = (uint16_t)((hi << 8 | lo) + cpu.y);\n");
        if (always_fix)
            put(out, "    cpu_read((uint16_t)(hi << 8 | (e & 0xFF)), 0);\n");
        else
            put(out, "    if (lo + cpu.y > 0xFF) cpu_read((uint16_t)(hi << 8 | (e & 0xFF)), 0);\n");
        break;
    case TM_NONE:
        break;
    }
}

// Which addresses the mode can reach: 0 none of [from, $FFFF], 1 all of
// them, 2 some (decided at run time on e).
int reach(const block &b, trans_mode mode, uint16_t from) {
    const uint16_t base = (uint16_t)(b.byte((uint16_t)(b.a + 2)) << 8 | b.byte((uint16_t)(b.a + 1)));
    switch (mode) {
    case TM_ZP:
    case TM_ZPX:
    case TM_ZPY:
        return from <= 0xFF ? 2 : 0;
    case TM_ABS:
        return base >= from ? 1 : 0;
    case TM_ABX:
    case TM_ABY: {
        int above = 0;
        for (int i = 0; i < 256; i++) above += (uint16_t)(base + i) >= from;
        return above == 0 ? 0 : above == 256 ? 1 : 2;
    }
    default:
        return 2;
    }
}

// The mode's effective address lies in CPU RAM whatever the registers
// hold: zero page, or an absolute range that ends below $2000.
bool in_ram(const block &b, trans_mode mode) {
    if (mode == TM_ZP || mode == TM_ZPX || mode == TM_ZPY) return true;
    if (mode == TM_ABS || mode == TM_ABX || mode == TM_ABY) return reach(b, mode, 0x2000) == 0;
    return false;
}

// The write exit: a store that may have reached a bank register ends the
// function, so the run loop resolves the mapping again.
void emit_write_exit(const block &b, trans_mode mode, uint16_t next, bool address_known) {
    // A store that changed code a valid view was made from: this view may
    // be running stale code from here on, the run loop decides again.
    if (b.ram()) b.leave("cyc_ram_code_dirty", next);
    const int r = address_known ? reach(b, mode, b.pair.exit_from) : 2;
    if (r == 1) {
        put(b.out, "    cpu.pc = 0x%04X;\n    return;\n", next);
        return;
    }
    if (r == 2) {
        char cond[32];
        std::snprintf(cond, sizeof cond, "e >= 0x%04X", b.pair.exit_from);
        b.leave(cond, next);
    }
    b.go(next);
}

// The RAM read hook on the byte a data read returned: decided at
// translation time where the address range allows.
void emit_read_hook(const block &b, trans_mode mode) {
    int r = 2;
    if (mode == TM_ZP || mode == TM_ZPX || mode == TM_ZPY) r = 1;
    else if (mode == TM_ABS || mode == TM_ABX || mode == TM_ABY) {
        const int high = reach(b, mode, 0x2000);  // 1: never below $2000
        r = high == 1 ? 0 : high == 0 ? 1 : 2;
    }
    if (r == 0) return;
    put(b.out, "    if (%scyc_cpu_ram_read_policy) v = cyc_cpu_ram_read_policy(0x%04X, (uint16_t)(e & 0x7FF), v);\n",
        r == 2 ? "e < 0x2000 && " : "", b.a);
}

// The bytes a start reads: the opcode and the n stream bytes after it.
uint32_t start_bytes(const block &b, int n) {
    uint32_t bytes = 0;
    for (int i = n; i >= 0; i--) bytes = bytes << 8 | b.byte((uint16_t)(b.a + i));
    return bytes;
}

// A read, store or read-modify-write whose data cycles stay in CPU RAM, as
// one call: `e` and the dummy read's address come from the registers,
// which the start leaves alone.
void emit_ram_instruction(const block &b, const trans_opcode &o, uint16_t next) {
    std::string *out = b.out;
    const uint16_t a = b.a;
    const uint8_t zp = b.byte((uint16_t)(a + 1));
    const uint16_t base = (uint16_t)(b.byte((uint16_t)(a + 2)) << 8 | zp);
    const char *dummy = "-1";
    switch (o.mode) {
    case TM_ZP:
        put(out, "    const uint16_t e = 0x%02X;\n", zp);
        break;
    case TM_ZPX:
    case TM_ZPY:
        put(out, "    const uint16_t e = (uint8_t)(0x%02X + cpu.%c);\n", zp, o.mode == TM_ZPX ? 'x' : 'y');
        put(out, "    const int d = 0x%02X;\n", zp);
        dummy = "d";
        break;
    case TM_ABS:
        put(out, "    const uint16_t e = 0x%04X;\n", base);
        break;
    default: {
        // Absolute indexed: the page fix-up read, on a carry for reads.
        const char r = o.mode == TM_ABX ? 'x' : 'y';
        put(out, "    const uint16_t e = (uint16_t)(0x%04X + cpu.%c);\n", base, r);
        if (o.kind == TK_READ)
            put(out, "    const int d = 0x%02X + cpu.%c > 0xFF ? (0x%04X | (e & 0xFF)) : -1;\n", base & 0xFF, r,
                base & 0xFF00);
        else
            put(out, "    const int d = 0x%04X | (e & 0xFF);\n", base & 0xFF00);
        dummy = "d";
        break;
    }
    }
    const int n = b.stream;
    const uint32_t bytes = start_bytes(b, n);
    if (o.kind == TK_READ) {
        put(out, "    const int s = cpu_begin_ram_read<%d, %d>(0x%04X, 0x%0*X, %s, e);\n    if (s < 0) return;\n", n,
            F_LAST_FULL, a, 2 * (n + 1), bytes, dummy);
        put(out, "    uint8_t v = (uint8_t)s;\n");
        emit_read_hook(b, o.mode);
        put(out, "    %s(v);\n", o.op);
        b.go(next);
    } else if (o.kind == TK_STORE) {
        put(out, "    if (!cpu_begin_ram_write<%d, %d>(0x%04X, 0x%0*X, %s, e, %s)) return;\n", n, F_LAST_FULL, a,
            2 * (n + 1), bytes, dummy, o.op);
        emit_write_exit(b, o.mode, next, true);
    } else {
        put(out, "    if (!cpu_begin_ram_rmw<%d, %d, %s>(0x%04X, 0x%0*X, %s, e)) return;\n", n, F_LAST_FULL, o.op, a,
            2 * (n + 1), bytes, dummy);
        emit_write_exit(b, o.mode, next, true);
    }
}

void emit_body(const block &b) {
    std::string *out = b.out;
    const uint16_t a = b.a;
    const uint8_t opcode = b.byte(a);
    const trans_opcode &o = trans_op(opcode);
    const int len = trans_length(opcode);
    const uint16_t next = (uint16_t)(a + len);
    const uint16_t base = (uint16_t)(b.byte((uint16_t)(a + 2)) << 8 | b.byte((uint16_t)(a + 1)));

    if (b.own_start && (o.kind == TK_READ || o.kind == TK_STORE || o.kind == TK_RMW)) {
        emit_ram_instruction(b, o, next);
        return;
    }
    switch (o.kind) {
    case TK_IMPLIED:
        b.rom_cycle((uint16_t)(a + 1), F_LAST_FULL);
        if (o.op[0]) put(out, "    %s\n", o.op);
        b.go(next);
        break;
    case TK_ACC:
        b.rom_cycle((uint16_t)(a + 1), F_LAST_FULL);
        put(out, "    cpu.a = %s(cpu.a);\n", o.op);
        b.go(next);
        break;
    case TK_IMM:
        // The operand is the byte the read returns: an override of it counts.
        put(out, "    %s(%s);\n", o.op, b.rom((uint16_t)(a + 1), F_LAST_FULL).c_str());
        b.go(next);
        break;
    case TK_READ:
        emit_address(b, o.mode, false);
        put(out, "    uint8_t v = %s;\n", data_read(in_ram(b, o.mode), "e", F_LAST_FULL).c_str());
        emit_read_hook(b, o.mode);
        put(out, "    %s(v);\n", o.op);
        b.go(next);
        break;
    case TK_STORE:
        emit_address(b, o.mode, true);
        put(out, "    %s;\n", data_write(in_ram(b, o.mode), "e", o.op, F_LAST_FULL).c_str());
        emit_write_exit(b, o.mode, next, true);
        break;
    case TK_RMW: {
        emit_address(b, o.mode, true);
        const bool ram = in_ram(b, o.mode);
        put(out, "    const uint8_t m = %s;\n", data_read(ram, "e", F0).c_str());
        put(out, "    %s;\n", data_write(ram, "e", "m", F0).c_str());
        put(out, "    const uint8_t r = %s(m);\n", o.op);
        put(out, "    %s;\n", data_write(ram, "e", "r", F_LAST_FULL).c_str());
        emit_write_exit(b, o.mode, next, true);
        break;
    }
    case TK_SH: {
        const char r = o.mode == TM_ABX ? 'x' : 'y';
        if (o.mode == TM_IZY) {
            emit_address(b, o.mode, true);
            put(out, "    const uint16_t u = (uint16_t)(hi << 8 | (e & 0xFF));\n");
            put(out, "    uint8_t value;\n");
            put(out, "    const uint16_t w = sh_apply<%s>(hi, u, e, &value);\n", o.op);
        } else {
            b.rom_cycle((uint16_t)(a + 1), F0);
            b.rom_cycle((uint16_t)(a + 2), F0);
            put(out, "    const uint16_t e = (uint16_t)(0x%04X + cpu.%c);\n", base, r);
            put(out, "    const uint16_t u = (uint16_t)(0x%04X | (e & 0xFF));\n", base & 0xFF00);
            put(out, "    cpu_read(u, 0);\n");
            put(out, "    uint8_t value;\n");
            put(out, "    const uint16_t w = sh_apply<%s>(0x%02X, u, e, &value);\n", o.op, base >> 8);
        }
        // The exit tests the address actually written.
        put(out, "    cpu_write(w, value, %d);\n", F_LAST_FULL);
        if (b.ram()) b.leave("cyc_ram_code_dirty", next);
        char cond[32];
        std::snprintf(cond, sizeof cond, "w >= 0x%04X", b.pair.exit_from);
        b.leave(cond, next);
        b.go(next);
        break;
    }
    case TK_BRANCH: {
        const uint16_t target = (uint16_t)(next + (int8_t)b.byte((uint16_t)(a + 1)));
        // A loop that may come back to its own state hands its passes to
        // the counting rule the interpreter uses; falling through leaves it.
        const bool counted = loops_back(b, target);
        if (b.own_start) {
            // Not taken: the operand read ends it. Taken on the same page:
            // the operand read polls and the read of the next opcode's byte
            // ends it. The condition is on registers the start leaves alone.
            put(out, "    if (!(%s)) {\n", o.op);
            put(out, "        if (cpu_begin_reads<1, %d>(0x%04X, 0x%04X) < 0) return;\n    ", F_LAST_FULL, a,
                start_bytes(b, 1));
            if (counted) put(out, "    cpu_loop_leave();\n    ");
            b.go(next);
            put(out, "    }\n");
            put(out, "    if (cpu_begin_reads<2, %d, %d>(0x%04X, 0x%06X) < 0) return;\n", F_LAST, F_FULL, a,
                start_bytes(b, 2));
            if (counted) put(out, "    cpu.pc = 0x%04X;\n    cpu_loop_arrive(0x%04X);\n", target, a);
            b.go(target);
            break;
        }
        put(out, "    if (!(%s)) {\n    ", o.op);
        b.rom_cycle((uint16_t)(a + 1), F_LAST_FULL);
        if (counted) put(out, "        cpu_loop_leave();\n");
        put(out, "    ");
        b.go(next);
        put(out, "    }\n");
        b.rom_cycle((uint16_t)(a + 1), F_FULL);
        if ((target & 0xFF00) == (next & 0xFF00)) {
            b.rom_cycle(next, F_LAST);
        } else {
            b.rom_cycle(next, F0);
            b.rom_cycle((uint16_t)((next & 0xFF00) | (target & 0xFF)), F_LAST_RAISE);
        }
        if (counted) put(out, "    cpu.pc = 0x%04X;\n    cpu_loop_arrive(0x%04X);\n", target, a);
        b.go(target);
        break;
    }
    case TK_JMP:
        b.rom_cycle((uint16_t)(a + 1), F0);
        b.rom_cycle((uint16_t)(a + 2), F_LAST_FULL);
        b.go(base);
        break;
    case TK_JMP_IND: {
        b.rom_cycle((uint16_t)(a + 1), F0);
        b.rom_cycle((uint16_t)(a + 2), F0);
        // The pointer's high byte never carries.
        char lo[8], hi[8];
        std::snprintf(lo, sizeof lo, "0x%04X", base);
        std::snprintf(hi, sizeof hi, "0x%04X", (base & 0xFF00) | ((base + 1) & 0xFF));
        put(out, "    const uint8_t lo = %s;\n", data_read(base < 0x2000, lo, F0).c_str());
        put(out, "    const uint8_t hi = %s;\n", data_read(base < 0x2000, hi, F_LAST_FULL).c_str());
        put(out, "    cpu.pc = (uint16_t)(hi << 8 | lo);\n    return;\n");
        break;
    }
    case TK_JSR: {
        const uint16_t ret = (uint16_t)(a + 2);
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_ram_read<0>(%s);\n", STACK);
        put(out, "    cpu_ram_write<0>(%s, 0x%02X);\n", STACK, ret >> 8);
        put(out, "    cpu.s--;\n");
        put(out, "    cpu_ram_write<0>(%s, 0x%02X);\n", STACK, ret & 0xFF);
        put(out, "    cpu.s--;\n");
        b.rom_cycle((uint16_t)(a + 2), F_LAST_FULL);
        b.go(base);
        break;
    }
    case TK_RTS:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_ram_read<0>(%s);\n", STACK);
        put(out, "    cpu.s++;\n");
        put(out, "    const uint8_t lo = cpu_ram_read<0>(%s);\n", STACK);
        put(out, "    cpu.s++;\n");
        put(out, "    const uint8_t hi = cpu_ram_read<0>(%s);\n", STACK);
        put(out, "    const uint16_t t = (uint16_t)(hi << 8 | lo);\n");
        put(out, "    cpu_read(t, %d);\n", F_LAST_FULL);
        put(out, "    cpu.pc = (uint16_t)(t + 1);\n");
        put(out, "    if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();\n    return;\n");
        break;
    case TK_RTI:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_ram_read<0>(%s);\n", STACK);
        put(out, "    cpu.s++;\n");
        put(out, "    cpu_set_p(cpu_ram_read<0>(%s));\n", STACK);
        put(out, "    cpu.s++;\n");
        put(out, "    const uint8_t lo = cpu_ram_read<0>(%s);\n", STACK);
        put(out, "    cpu.s++;\n");
        // P is restored before this cycle, so its poll sees the new I.
        put(out, "    const uint8_t hi = cpu_ram_read<%d>(%s);\n", F_LAST_FULL, STACK);
        put(out, "    cpu.pc = (uint16_t)(hi << 8 | lo);\n    return;\n");
        break;
    case TK_PHA:
    case TK_PHP:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_ram_write<%d>(%s, %s);\n", F_LAST_FULL, STACK, o.kind == TK_PHA ? "cpu.a" : "cpu_get_p(true)");
        put(out, "    cpu.s--;\n");
        b.go(next);
        break;
    case TK_PLA:
    case TK_PLP:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_ram_read<0>(%s);\n", STACK);
        put(out, "    cpu.s++;\n");
        // PLP: I changes after this poll.
        put(out, "    %s(cpu_ram_read<%d>(%s));\n", o.kind == TK_PLA ? "op_lda" : "cpu_set_p", F_LAST_FULL, STACK);
        b.go(next);
        break;
    case TK_BRK:
        // BRK makes no cycle of its own after the opcode: the sequence does,
        // from pc (the instruction's address, set by cpu_begin).
        put(out, "    cpu_interrupt(true);\n    return;\n");
        break;
    case TK_JAM:
        put(out, "    cpu_jam();\n    return;\n");
        break;
    }
}

// How many instruction-stream bytes after the opcode the instruction reads
// first, one cycle after the other, and the last one's poll flags: the
// start makes those cycles with the opcode cycle. Branches (whose polls
// depend on the condition), BRK and JAM start with the opcode cycle alone.
int stream_start(uint8_t opcode, int *flags) {
    const trans_opcode &o = trans_op(opcode);
    *flags = F0;
    switch (o.kind) {
    case TK_IMPLIED:
    case TK_ACC:
    case TK_IMM:
        *flags = F_LAST_FULL;
        return 1;
    case TK_READ:
    case TK_STORE:
    case TK_RMW:
    case TK_SH:
        return o.mode == TM_ABS || o.mode == TM_ABX || o.mode == TM_ABY ? 2 : 1;
    case TK_JMP:
        *flags = F_LAST_FULL;
        return 2;
    case TK_JMP_IND:
        return 2;
    case TK_JSR:
    case TK_RTS:
    case TK_RTI:
    case TK_PHA:
    case TK_PHP:
    case TK_PLA:
    case TK_PLP:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

void trans_put(std::string *out, const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n >= (int)sizeof buf) n = (int)sizeof buf - 1;
    out->append(buf, (size_t)n);
}

bool trans_fits_slot(const trans_pair_code &pair, uint16_t addr) {
    const uint16_t base = (uint16_t)(0x8000 + pair.slot * 0x1000);
    if ((uint16_t)(addr - base) >= 0x1000) return false;
    const int len = trans_length(pair.bytes[addr & 0xFFF]);
    return (addr & 0xFFF) + len <= 0x1000;
}

void trans_emit_prologue(std::string *out) {
    out->append("#include \"generated/native_cycle.h\"\n\nusing namespace cpu_ops;\n");
}

namespace {

// A switch over the entries of [lo, hi], then one block per entry.
void emit_function(std::string *out, const char *name, const trans_pair_code &pair, uint16_t lo, uint16_t hi) {
    const block range{out, pair, lo, lo, hi};
    put(out, "\nstatic void %s() {\n    switch (cpu.pc) {\n", name);
    for (uint32_t x = lo; x <= hi; x++)
        if (pair.entry[range.at((uint16_t)x)]) put(out, "    case 0x%04X: goto L%04X;\n", x, x);
    put(out, "    default: return;\n    }\n");
    for (uint32_t x = lo; x <= hi; x++) {
        const uint16_t a = (uint16_t)x;
        block b{out, pair, a, lo, hi};
        if (!pair.entry[b.at(a)]) continue;
        const uint8_t opcode = b.byte(a);
        put(out, "L%04X:\n", a);
        // A hook site's plugins run between instructions in the run loop:
        // due, the function returns there; passed (or not due), the site is
        // spent for this arrival and the next arrival fires again.
        if (pair.site && pair.site[b.at(a)])
            put(out,
                "    if (cyc_hooks_armed) {\n"
                "        if (cyc_hooks_due(0x%04X)) {\n"
                "            cpu.pc = 0x%04X;\n"
                "            cyc_hook_hit = true;\n"
                "            return;\n"
                "        }\n"
                "        cyc_hook_passed = -1;\n"
                "    }\n",
                a, a);
        int flags = F0;
        int n = b.ram() ? 0 : stream_start(opcode, &flags);
        // Bytes past the slot belong to whatever bank is mapped there: the
        // start reads only translated bytes, so such an instruction reads
        // them one cycle at a time.
        if (n && !b.in_slot((uint16_t)(a + n))) n = 0;
        // The body starts the instruction itself: a branch whose operand
        // and next opcode byte lie in the slot and whose target is on the
        // next opcode's page (one start per outcome), and a read, store or
        // read-modify-write whose data cycles stay in CPU RAM (one call for
        // the whole instruction).
        const trans_opcode &o = trans_op(opcode);
        if (!b.ram() && o.kind == TK_BRANCH) {
            const uint16_t next = (uint16_t)(a + 2);
            const uint16_t target = (uint16_t)(next + (int8_t)b.byte((uint16_t)(a + 1)));
            b.own_start = b.in_slot(next) && (target & 0xFF00) == (next & 0xFF00);
        } else if (n && (o.kind == TK_READ || o.kind == TK_STORE || o.kind == TK_RMW) && in_ram(b, o.mode)) {
            b.own_start = true;
            b.stream = n;
        }
        if (b.own_start) {
            put(out, "    {\n");
        } else if (b.ram()) {
            put(out, "    if (cpu_begin_ram(0x%04X)) return;\n    {\n", a);
        } else if (n == 0) {
            put(out, "    if (cpu_begin(0x%04X, 0x%02X)) return;\n    {\n", a, opcode);
        } else {
            const uint32_t bytes = start_bytes(b, n);
            put(out, "    {\n    const int s = cpu_begin_reads<%d, %d>(0x%04X, 0x%0*X);\n    if (s < 0) return;\n", n,
                flags, a, 2 * (n + 1), bytes);
            b.begun = n;
        }
        emit_body(b);
        put(out, "    }\n");
    }
    put(out, "}\n");
}

}  // namespace

void trans_emit_window(std::string *out, const char *name, const trans_pair_code &pair, int w) {
    const uint16_t lo = (uint16_t)(0x8000 + pair.slot * 0x1000 + w * 0x400);
    emit_function(out, name, pair, lo, (uint16_t)(lo + 0x3FF));
}

void trans_emit_ram_view(std::string *out, const char *name, const trans_pair_code &pair) {
    emit_function(out, name, pair, (uint16_t)pair.ram_base, (uint16_t)(pair.ram_base + pair.ram_size - 1));
}
