#include "tools/translator/emit.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/core/interp.h"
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
        put(out, "    cpu_read(0x%02X, 0);\n", zp);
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
        if (always_fix)
            put(out, "    cpu_read((uint16_t)(0x%04X | (e & 0xFF)), 0);\n", base & 0xFF00);
        else
            put(out, "    if (0x%02X + cpu.%c > 0xFF) cpu_read((uint16_t)(0x%04X | (e & 0xFF)), 0);\n", base & 0xFF, r,
                base & 0xFF00);
        break;
    }
    case TM_IZX:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_read(0x%02X, 0);\n", zp);
        put(out, "    const uint8_t t = (uint8_t)(0x%02X + cpu.x);\n", zp);
        put(out, "    const uint8_t lo = cpu_read(t, 0);\n");
        put(out, "    const uint8_t hi = cpu_read((uint8_t)(t + 1), 0);\n");
        put(out, "    const uint16_t e = (uint16_t)(hi << 8 | lo);\n");
        break;
    case TM_IZY:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    const uint8_t lo = cpu_read(0x%02X, 0);\n", zp);
        put(out, "    const uint8_t hi = cpu_read(0x%02X, 0);\n", (uint8_t)(zp + 1));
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

void emit_body(const block &b) {
    std::string *out = b.out;
    const uint16_t a = b.a;
    const uint8_t opcode = b.byte(a);
    const trans_opcode &o = trans_op(opcode);
    const int len = trans_length(opcode);
    const uint16_t next = (uint16_t)(a + len);
    const uint16_t base = (uint16_t)(b.byte((uint16_t)(a + 2)) << 8 | b.byte((uint16_t)(a + 1)));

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
        put(out, "    uint8_t v = cpu_read(e, %d);\n", F_LAST_FULL);
        emit_read_hook(b, o.mode);
        put(out, "    %s(v);\n", o.op);
        b.go(next);
        break;
    case TK_STORE:
        emit_address(b, o.mode, true);
        put(out, "    cpu_write(e, %s, %d);\n", o.op, F_LAST_FULL);
        emit_write_exit(b, o.mode, next, true);
        break;
    case TK_RMW:
        emit_address(b, o.mode, true);
        put(out, "    const uint8_t m = cpu_read(e, 0);\n");
        put(out, "    cpu_write(e, m, 0);\n");
        put(out, "    const uint8_t r = %s(m);\n", o.op);
        put(out, "    cpu_write(e, r, %d);\n", F_LAST_FULL);
        emit_write_exit(b, o.mode, next, true);
        break;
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
        put(out, "    if (!(%s)) {\n    ", o.op);
        b.rom_cycle((uint16_t)(a + 1), F_LAST_FULL);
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
        // A loop that may come back to its own state hands its passes to
        // the counting rule the interpreter uses.
        if (loops_back(b, target)) put(out, "    cpu.pc = 0x%04X;\n    cpu_loop_arrive(0x%04X);\n", target, a);
        b.go(target);
        break;
    }
    case TK_JMP:
        b.rom_cycle((uint16_t)(a + 1), F0);
        b.rom_cycle((uint16_t)(a + 2), F_LAST_FULL);
        b.go(base);
        break;
    case TK_JMP_IND:
        b.rom_cycle((uint16_t)(a + 1), F0);
        b.rom_cycle((uint16_t)(a + 2), F0);
        put(out, "    const uint8_t lo = cpu_read(0x%04X, 0);\n", base);
        // The pointer's high byte never carries.
        put(out, "    const uint8_t hi = cpu_read(0x%04X, %d);\n", (base & 0xFF00) | ((base + 1) & 0xFF), F_LAST_FULL);
        put(out, "    cpu.pc = (uint16_t)(hi << 8 | lo);\n    return;\n");
        break;
    case TK_JSR: {
        const uint16_t ret = (uint16_t)(a + 2);
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_read((uint16_t)(0x100 | cpu.s), 0);\n");
        put(out, "    cpu_write((uint16_t)(0x100 | cpu.s), 0x%02X, 0);\n", ret >> 8);
        put(out, "    cpu.s--;\n");
        put(out, "    cpu_write((uint16_t)(0x100 | cpu.s), 0x%02X, 0);\n", ret & 0xFF);
        put(out, "    cpu.s--;\n");
        b.rom_cycle((uint16_t)(a + 2), F_LAST_FULL);
        b.go(base);
        break;
    }
    case TK_RTS:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_read((uint16_t)(0x100 | cpu.s), 0);\n");
        put(out, "    cpu.s++;\n");
        put(out, "    const uint8_t lo = cpu_read((uint16_t)(0x100 | cpu.s), 0);\n");
        put(out, "    cpu.s++;\n");
        put(out, "    const uint8_t hi = cpu_read((uint16_t)(0x100 | cpu.s), 0);\n");
        put(out, "    const uint16_t t = (uint16_t)(hi << 8 | lo);\n");
        put(out, "    cpu_read(t, %d);\n", F_LAST_FULL);
        put(out, "    cpu.pc = (uint16_t)(t + 1);\n");
        put(out, "    if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();\n    return;\n");
        break;
    case TK_RTI:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_read((uint16_t)(0x100 | cpu.s), 0);\n");
        put(out, "    cpu.s++;\n");
        put(out, "    cpu_set_p(cpu_read((uint16_t)(0x100 | cpu.s), 0));\n");
        put(out, "    cpu.s++;\n");
        put(out, "    const uint8_t lo = cpu_read((uint16_t)(0x100 | cpu.s), 0);\n");
        put(out, "    cpu.s++;\n");
        // P is restored before this cycle, so its poll sees the new I.
        put(out, "    const uint8_t hi = cpu_read((uint16_t)(0x100 | cpu.s), %d);\n", F_LAST_FULL);
        put(out, "    cpu.pc = (uint16_t)(hi << 8 | lo);\n    return;\n");
        break;
    case TK_PHA:
    case TK_PHP:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_write((uint16_t)(0x100 | cpu.s), %s, %d);\n", o.kind == TK_PHA ? "cpu.a" : "cpu_get_p(true)",
            F_LAST_FULL);
        put(out, "    cpu.s--;\n");
        b.go(next);
        break;
    case TK_PLA:
    case TK_PLP:
        b.rom_cycle((uint16_t)(a + 1), F0);
        put(out, "    cpu_read((uint16_t)(0x100 | cpu.s), 0);\n");
        put(out, "    cpu.s++;\n");
        // PLP: I changes after this poll.
        put(out, "    %s(cpu_read((uint16_t)(0x100 | cpu.s), %d));\n", o.kind == TK_PLA ? "op_lda" : "cpu_set_p",
            F_LAST_FULL);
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
        if (b.ram()) {
            put(out, "    if (cpu_begin_ram(0x%04X)) return;\n    {\n", a);
        } else if (n == 0) {
            put(out, "    if (cpu_begin(0x%04X, 0x%02X)) return;\n    {\n", a, opcode);
        } else {
            uint32_t bytes = 0;
            for (int i = n; i >= 0; i--) bytes = bytes << 8 | b.byte((uint16_t)(a + i));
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
