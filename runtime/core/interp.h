// The cycle-exact 6502 interpreter and the two optional CPU callbacks that
// the interpreter and compiled program code call.
#pragma once
#include <cstdint>
#include <cstdio>

// Takes the address of the reading instruction, the CPU RAM index (0-$7FF)
// and the byte read; returns the byte the instruction uses instead.
typedef uint8_t (*cyc_cpu_ram_read_policy_fn)(uint16_t pc, uint16_t index, uint8_t value);
// Called after every RTS, once pc holds the return address.
typedef void (*cyc_cpu_rts_observer_fn)();

// Both null unless installed.
extern cyc_cpu_ram_read_policy_fn cyc_cpu_ram_read_policy;
extern cyc_cpu_rts_observer_fn cyc_cpu_rts_observer;

// Nonzero while a mod callback runs from inside an instruction: the RAM-read
// filter before the instruction uses the byte, the return hook while the
// run of the RTS goes on in its caller (the picture unit may lag), the
// picture-memory write hook inside a $2006/$2007 write. The machine is then
// no state an image can hold or replace. A depth, since callbacks may nest;
// one scope object around each such call keeps it.
extern uint8_t cyc_cpu_inside_callback;
struct cyc_cpu_callback_scope {
    cyc_cpu_callback_scope() { cyc_cpu_inside_callback += 1; }
    ~cyc_cpu_callback_scope() { cyc_cpu_inside_callback -= 1; }
    cyc_cpu_callback_scope(const cyc_cpu_callback_scope &) = delete;
    cyc_cpu_callback_scope &operator=(const cyc_cpu_callback_scope &) = delete;
};

// The rule of the calls that must not run inside an instruction: those that
// hold an image of the machine or put one in place, and those that free or
// replace the cartridge's or the machine's memory or power it on. The rest
// of the instruction, in its caller's locals and the quiet cycles' pages
// into PRG ROM, would run on what replaced it. True (refused) while such a
// callback runs, after one line on standard error naming the call; the
// caller then returns its own error result.
inline bool cyc_cpu_refuse_inside(const char *unit, const char *call) {
    if (!cyc_cpu_inside_callback) return false;
    std::fprintf(stderr, "[cyc %s] %s inside an instruction (from a hook the CPU calls)\n", unit, call);
    return true;
}

// Runs one instruction, or the interrupt sequence that replaces it, at pc.
void cpu_interp_step();
// Runs instructions as cpu_interp_step does, one after another for as long
// as `more` answers true (asked after each). PRG ROM code (`rom`: `more`
// answers for PRG ROM code and reads nothing a quiet cycle can change) may
// skip the question while nothing can have changed its answer, and counts
// the repeats of a loop that comes back to the state it left in one go.
void cpu_interp_run(bool (*more)(), bool rom);
