// Counting the passes of a repeating loop (see loops.h).
#include "runtime/core/loops.h"

#include <cstring>
#include <initializer_list>

cpu_loop_watch_state cpu_loop_watch;

namespace {

// The instructions a repeating loop's body may hold: they read at most and
// change only registers and flags. By opcode: the length (0: none of
// these), whether X or Y takes part (an index, a source or a target), and
// whether the instruction writes X or Y.
enum : uint8_t { LOOP_LEN = 3, LOOP_X = 4, LOOP_Y = 8, LOOP_WX = 16, LOOP_WY = 32 };
struct loop_ops {
    uint8_t op[256];
};

constexpr loop_ops make_loop_ops() {
    loop_ops t{};
    const uint8_t X = LOOP_X, Y = LOOP_Y, WX = LOOP_X | LOOP_WX, WY = LOOP_Y | LOOP_WY;
    // The read modes of the logic/arithmetic group: IZX ZP IMM ABS IZY ZPX ABY ABX.
    for (int base : {0x00, 0x20, 0x40, 0x60, 0xC0, 0xE0}) {
        const uint8_t modes[8] = {2 | X, 2, 2, 3, 2 | Y, 2 | X, 3 | Y, 3 | X};
        for (int m = 0; m < 8; ++m) t.op[base + 1 + 4 * m] = modes[m];
    }
    struct entry {
        uint8_t op, use;
    };
    const entry list[] = {
        // Loads, compares and bit tests.
        {0xA1, 2 | X}, {0xA5, 2}, {0xA9, 2}, {0xAD, 3}, {0xB1, 2 | Y}, {0xB5, 2 | X}, {0xB9, 3 | Y}, {0xBD, 3 | X},
        {0xA2, 2 | WX}, {0xA6, 2 | WX}, {0xAE, 3 | WX}, {0xB6, 2 | WX | Y}, {0xBE, 3 | WX | Y},
        {0xA0, 2 | WY}, {0xA4, 2 | WY}, {0xAC, 3 | WY}, {0xB4, 2 | X | WY}, {0xBC, 3 | X | WY},
        {0xA3, 2 | WX}, {0xA7, 2 | WX}, {0xAF, 3 | WX}, {0xB3, 2 | WX | Y}, {0xB7, 2 | WX | Y}, {0xBF, 3 | WX | Y},
        {0xE0, 2 | X}, {0xE4, 2 | X}, {0xEC, 3 | X}, {0xC0, 2 | Y}, {0xC4, 2 | Y}, {0xCC, 3 | Y},
        {0x24, 2}, {0x2C, 3},
        // Unofficial immediates.
        {0x0B, 2}, {0x2B, 2}, {0x4B, 2}, {0x6B, 2}, {0x8B, 2 | X}, {0xAB, 2 | WX}, {0xCB, 2 | WX}, {0xEB, 2},
        // NOPs that read.
        {0x80, 2}, {0x82, 2}, {0x89, 2}, {0xC2, 2}, {0xE2, 2}, {0x04, 2}, {0x44, 2}, {0x64, 2},
        {0x14, 2 | X}, {0x34, 2 | X}, {0x54, 2 | X}, {0x74, 2 | X}, {0xD4, 2 | X}, {0xF4, 2 | X},
        {0x0C, 3}, {0x1C, 3 | X}, {0x3C, 3 | X}, {0x5C, 3 | X}, {0x7C, 3 | X}, {0xDC, 3 | X}, {0xFC, 3 | X},
        // Implied and accumulator forms.
        {0x18, 1}, {0x38, 1}, {0x58, 1}, {0x78, 1}, {0xB8, 1}, {0xD8, 1}, {0xF8, 1},
        {0xAA, 1 | WX}, {0xA8, 1 | WY}, {0x8A, 1 | X}, {0x98, 1 | Y}, {0xBA, 1 | WX}, {0x9A, 1 | X},
        {0xE8, 1 | WX}, {0xC8, 1 | WY}, {0xCA, 1 | WX}, {0x88, 1 | WY},
        {0xEA, 1}, {0x1A, 1}, {0x3A, 1}, {0x5A, 1}, {0x7A, 1}, {0xDA, 1}, {0xFA, 1},
        {0x0A, 1}, {0x2A, 1}, {0x4A, 1}, {0x6A, 1},
    };
    for (const entry &e : list) t.op[e.op] = e.use;
    return t;
}

constexpr loop_ops loop_body_ops = make_loop_ops();

// The byte at addr in a page quiet reads take, or -1.
int quiet_byte(uint16_t addr, const void *) {
    const uint8_t *page = hw_fast.page[addr >> HW_FAST_PAGE_SHIFT];
    return page ? page[addr & 0x7FFu] : -1;
}

}  // namespace

bool cpu_loop_shape(uint16_t head, uint16_t end, uint8_t step_op, int (*byte)(uint16_t addr, const void *ctx),
                    const void *ctx) {
    if (head < 0x8000) return false;
    const uint8_t reg = step_op == 0xE8 || step_op == 0xCA ? LOOP_X : LOOP_Y;
    uint16_t a = head;
    int last = -1;
    for (int n = 0; a != end; ++n) {
        const int op = byte(a, ctx);
        if (n == 8 || op < 0 || loop_body_ops.op[op] == 0) return false;
        if (step_op && last >= 0 && (loop_body_ops.op[last] & reg)) return false;
        last = op;
        a = (uint16_t)(a + (loop_body_ops.op[op] & LOOP_LEN));
        if (a < head || a > end) return false;
    }
    const int op = byte(end, ctx);
    if (!step_op) return op >= 0 && (op & 0x1F) == 0x10;
    return op == 0xD0 && last == step_op;
}

int cpu_loop_pass_cycles(uint16_t head, uint16_t end, uint8_t x, uint8_t y, const uint8_t *zero_page,
                         int (*byte)(uint16_t addr, const void *ctx), const void *ctx) {
    int cycles = 0;
    uint8_t written = 0;
    for (uint16_t a = head; a != end;) {
        const uint8_t op = (uint8_t)byte(a, ctx), use = loop_body_ops.op[op];
        const int len = use & LOOP_LEN, bbb = (op >> 2) & 7;
        int index = -1;   // the register a crossing read indexes by: 0 X, 1 Y
        uint8_t low = 0;  // the low byte of the base address
        if (len == 1) {
            cycles += 2;
        } else if (len == 2) {
            // By bits 2-4: immediate (or (zp,X) for the odd columns), zero
            // page, immediate, -, (zp),Y, zero page indexed.
            static const int by_mode[8] = {0, 3, 2, 0, 5, 4, 0, 0};
            cycles += bbb == 0 ? ((op & 1) ? 6 : 2) : by_mode[bbb];
            if (bbb == 4) {
                index = 1;
                low = zero_page[(uint8_t)byte((uint16_t)(a + 1), ctx)];
            }
        } else {
            cycles += 4;
            if (bbb != 3) {
                index = bbb == 6 || op == 0xBE || op == 0xBF ? 1 : 0;
                low = (uint8_t)byte((uint16_t)(a + 1), ctx);
            }
        }
        if (index >= 0) {
            if (written & (index ? LOOP_WY : LOOP_WX)) return -1;
            if (low + (index ? y : x) > 0xFF) cycles += 1;
        }
        written |= use & (LOOP_WX | LOOP_WY);
        a = (uint16_t)(a + len);
    }
    // The closing branch, taken: a cycle more when it crosses a page.
    const uint16_t next = (uint16_t)(end + 2);
    return cycles + (((next ^ head) & 0xFF00) ? 4 : 3);
}

void cpu_loop_forget(bool counts) {
    cpu_loop_watch = cpu_loop_watch_state{};
    cpu_loop_watch.counts = counts ? 1 : 0;
    cpu_loop_watch.rejected = 1;
}

// The pass between the last two arrivals ran straight and only quiet cycles
// (no full cycle, so nothing outside the CPU moved and no interrupt was
// taken). If it ended in the state it began with, each further pass repeats
// it exactly, and the passes that still fit in the stretch are counted at
// once. So are those of a countdown pass, which only steps X or Y by one and
// sets N and Z from it, up to the last one its BNE takes. The bus record is
// what the last pass left, as each of them would leave it. PRG ROM is never
// written in a stretch: the bytes read now are those the pass ran.
CYC_NOINLINE void cpu_loop_repeat() {
    cpu_loop_watch_state &w = cpu_loop_watch;
    cpu_state was = w.regs;
    uint8_t *reg = nullptr, step_op = 0;
    if (cpu.x != was.x) {
        reg = &cpu.x;
        step_op = cpu.x == (uint8_t)(was.x + 1) ? 0xE8 : cpu.x == (uint8_t)(was.x - 1) ? 0xCA : 0;
        was.x = cpu.x;
    } else if (cpu.y != was.y) {
        reg = &cpu.y;
        step_op = cpu.y == (uint8_t)(was.y + 1) ? 0xC8 : cpu.y == (uint8_t)(was.y - 1) ? 0x88 : 0;
        was.y = cpu.y;
    }
    if (reg) {
        was.n = cpu.n;
        was.z = cpu.z;
    }
    const uint64_t pass = hw.cycles - w.cycles;
    if (!pass || (reg && !step_op) || memcmp(&was, &cpu, sizeof cpu) != 0 ||
        !cpu_loop_shape(w.head, w.end, step_op, quiet_byte, nullptr) ||
        (int64_t)pass != cpu_loop_pass_cycles(w.head, w.end, cpu.x, cpu.y, hw.ram, quiet_byte, nullptr)) {
        w.rejected = 1;
        return;
    }
    // A pass starting at count c is quiet while its last cycle is:
    // c + pass - 1 + 1 < until.
    uint64_t passes = hw_fast.until > hw.cycles + 1 ? (hw_fast.until - 1 - hw.cycles) / pass : 0;
    if (reg) {
        // The passes whose BNE still finds the register nonzero.
        const bool up = step_op == 0xE8 || step_op == 0xC8;
        const unsigned taken = up ? 0xFFu - *reg : *reg - 1u;
        if (passes > taken) passes = taken;
        *reg = (uint8_t)(up ? *reg + passes : *reg - passes);
        cpu.n = *reg >> 7;
    }
    hw.cycles += passes * pass;
    w.regs = cpu;
    w.cycles = hw.cycles;
}
