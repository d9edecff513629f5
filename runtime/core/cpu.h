// The 6502's register record and the CPU-side entry points shared by the
// interpreter, compiled program code, the run loop and the services.
#pragma once
#include <cstddef>
#include <cstdint>

struct cpu_state {
    uint16_t pc;
    uint8_t a, x, y, s;
    uint8_t c, z, i, d, v, n;
    uint8_t nmi_line;
    uint8_t nmi_edge;
    uint8_t nmi_pending;
    uint8_t irq_pending;
    uint8_t reset_pending;
    uint8_t jammed;
    uint8_t power_on_pending;
};
static_assert(sizeof(cpu_state) == 20, "cpu_state is saved whole");
static_assert(offsetof(cpu_state, a) == 2 && offsetof(cpu_state, c) == 6 && offsetof(cpu_state, n) == 11 &&
                  offsetof(cpu_state, nmi_line) == 12 && offsetof(cpu_state, power_on_pending) == 18,
              "cpu_state layout");

extern cpu_state cpu;

// True when a record from outside holds 0 or 1 in each flag and line, as
// the CPU only ever leaves them.
bool cpu_record_valid(const cpu_state &rec);

// Interrupt-poll flags passed with every CPU read and write cycle.
enum : int {
    CPU_POLL_FULL = 1,
    CPU_POLL_RAISE = 2,
    CPU_POLL_LAST = 4,
};

// Zeroes the record and arms the power-on reset.
void cpu_power_on();
// One idle cycle, then the reset form of the interrupt sequence (7 cycles).
void cpu_power_on_sequence();
// The NMI input as sampled by the clock; a rising level latches an edge.
void cpu_nmi_input(bool level);
// The six cycles of an interrupt sequence after the opcode fetch made by the
// caller at pc. brk: the sequence of the BRK instruction.
void cpu_interrupt(bool brk);
// The four cycles after a JAM opcode's fetch; leaves the CPU jammed.
void cpu_jam();
// One cycle of a jammed CPU: a read of $FFFF without interrupt polls.
void cpu_jam_cycle();
