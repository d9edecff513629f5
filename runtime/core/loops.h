// Counting the passes of a repeating loop: one rule for interpreter runs of
// PRG ROM code and for compiled code.
//
// A loop here is a backward branch at `end` to `head` with nothing between
// but instructions that read at most and change only registers and flags
// (see cpu_loop_shape): no jump, no branch, no write. Control that arrives
// at head through that branch therefore either runs the body straight to
// the branch again, or leaves the loop: through the branch falling through,
// or through an interrupt. Each way out drops the watch, so two arrivals
// compared are always the two ends of one straight pass. A pass that ran
// only quiet cycles (see hw_fast_state), took exactly the body's own cycle
// count and ended in the state it began with (or a countdown's state one
// step on) is repeated by every further pass, and the passes that still
// fit in the quiet stretch are counted at once.
#pragma once
#include <cstdint>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/hints.h"

struct cpu_loop_watch_state {
    uint16_t head, end;    // end 0: none (a loop's branch lies in PRG ROM)
    uint8_t counts;        // this run may count passes
    uint8_t rejected;      // the loop cannot repeat in this stretch
    cpu_state regs;        // the state at the last arrival
    uint64_t cycles;       // the count at the last arrival
    uint64_t lag;          // the quiet stretch of the last arrival
};
extern cpu_loop_watch_state cpu_loop_watch;

// The watched loop came round straight in its stretch: count what repeats.
void cpu_loop_repeat();

// A backward branch at `end` has just landed at pc: the loop it closes is
// watched from here, or has come round.
CYC_INLINE void cpu_loop_arrive(uint16_t end) {
    cpu_loop_watch_state &w = cpu_loop_watch;
    if (!w.counts) return;
    const uint64_t lag = hw_fast.lag_from;
    if (w.lag == lag && w.head == cpu.pc && w.end == end) {
        if (!w.rejected) cpu_loop_repeat();
        return;
    }
    w.head = cpu.pc;
    w.end = end;
    w.rejected = lag == UINT64_MAX;
    w.regs = cpu;
    w.cycles = hw.cycles;
    w.lag = lag;
}

// Control left the watched loop (a branch fell through, an interrupt was
// taken): the next arrival starts a new watch.
inline void cpu_loop_leave() { cpu_loop_watch.end = 0; }

// Each interpreter run and each run of compiled code starts with no loop
// watched; `counts` false lets every pass of this run run.
void cpu_loop_forget(bool counts);

// Whether the code from `head` to the branch at `end` has a repeating
// loop's shape; `byte` reads the code (-1: unknown). `step_op` 0 asks for
// the shape alone, else for a countdown by that INX, DEX, INY or DEY, which
// must come last, closed by BNE, with no other instruction touching its
// register.
bool cpu_loop_shape(uint16_t head, uint16_t end, uint8_t step_op, int (*byte)(uint16_t addr, const void *ctx),
                    const void *ctx);

// The cycles of one straight pass of a loop of that shape, from `head`
// through its branch at `end`, taken, with X and Y as given at head and
// the zero page as it is: read forms of the 6502 take a cycle more where
// the index carries into the high byte, and so does a taken branch whose
// target lies on another page than the instruction after it. -1 where a
// read's crossing hangs on an index register written earlier in the pass.
int cpu_loop_pass_cycles(uint16_t head, uint16_t end, uint8_t x, uint8_t y, const uint8_t *zero_page,
                         int (*byte)(uint16_t addr, const void *ctx), const void *ctx);
