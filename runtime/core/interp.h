// The cycle-exact 6502 interpreter and the two optional CPU callbacks that
// the interpreter and compiled program code call.
#pragma once
#include <cstdint>

// Takes the address of the reading instruction, the CPU RAM index (0-$7FF)
// and the byte read; returns the byte the instruction uses instead.
typedef uint8_t (*cyc_cpu_ram_read_policy_fn)(uint16_t pc, uint16_t index, uint8_t value);
// Called after every RTS, once pc holds the return address.
typedef void (*cyc_cpu_rts_observer_fn)();

// Both null unless installed.
extern cyc_cpu_ram_read_policy_fn cyc_cpu_ram_read_policy;
extern cyc_cpu_rts_observer_fn cyc_cpu_rts_observer;

// Runs one instruction, or the interrupt sequence that replaces it, at pc.
void cpu_interp_step();
// Runs instructions as cpu_interp_step does, one after another for as long
// as `more` answers true (asked after each). PRG ROM code (`rom`: `more`
// answers for PRG ROM code and reads nothing a quiet cycle can change) may
// skip the question while nothing can have changed its answer, and counts
// the repeats of a loop that comes back to the state it left in one go.
void cpu_interp_run(bool (*more)(), bool rom);

// Compiled code's side of the same loop counting. A backward branch at
// `end`, whose loop the translation found made of the instructions a
// repeating loop may hold, has just landed at pc: passes that repeat are
// counted as in an interpreter run. Each run of compiled code starts with
// cpu_loop_forget, as each interpreter run starts with no loop watched;
// `counts` false (hook sites armed, which may stand inside a loop and must
// see each pass) lets every pass run.
void cpu_loop_arrive(uint16_t end);
void cpu_loop_forget(bool counts);
// Whether the code from `head` to the branch at `end` has a repeating
// loop's shape (see interp.cpp); `byte` reads the code (-1: unknown).
// `step_op` 0 asks for the shape alone, else for a countdown by that INX,
// DEX, INY or DEY.
bool cpu_loop_shape(uint16_t head, uint16_t end, uint8_t step_op, int (*byte)(uint16_t addr, const void *ctx),
                    const void *ctx);
