// Instruction and cycle trace: a rolling hash of every traced instruction and
// bus cycle and, when a file is set, one text line per instruction and cycle;
// plus the hash combine and byte polynomial every state hash is built from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// What the cycle hook sees of one traced cycle.
struct cyc_trace_cycle_record {
    uint32_t cycle;      // cyc_trace_cycle
    uint16_t addr;       // the cycle's first bus access
    uint8_t value;
    uint8_t data_bus;    // bus value at the end of the cycle
    char kind;           // '-' no access, 'R' read, 'W' write
    uint8_t is_dma;
    uint8_t is_halt;     // a DMA halt or dummy cycle
    uint8_t instr_done;  // the cycle ended an instruction or interrupt sequence
};
static_assert(sizeof(cyc_trace_cycle_record) == 12, "cyc_trace_cycle_record layout");

// The record is valid during the call only.
typedef void (*cyc_trace_cycle_hook_fn)(const cyc_trace_cycle_record *record);

// Tracing is on when this equals 1. The bus, DMA and CPU call the trace
// entry points only then; the host sets these globals directly.
extern uint8_t cyc_trace_enabled;
extern uint64_t cyc_trace_hash;       // zeroed at power-on
extern uint32_t cyc_trace_cycle;      // traced cycles since power-on
extern FILE *cyc_trace_file;          // null: no lines
extern cyc_trace_cycle_hook_fn cyc_trace_cycle_hook;

// The combine every state hash folds its values in with.
inline uint64_t cyc_trace_mix(uint64_t h, uint64_t v) {
    return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

// The polynomial h = h * 131 + value over a run of values, from h.
template <typename T>
inline uint64_t cyc_hash_poly(uint64_t h, const T *values, size_t count) {
    for (size_t i = 0; i < count; ++i) h = h * 131 + values[i];
    return h;
}

// One traced instruction, at the start of its opcode fetch cycle; p with
// bits 4 and 5 clear.
void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
// Records the cycle's first bus access; later ones in the same cycle are ignored.
void cyc_trace_access(uint16_t addr, uint8_t value, bool write);
// Marks the current cycle as a DMA cycle (halt: a halt or dummy cycle).
void cyc_trace_dma(bool halt);
// Ends a traced cycle: hook, hash, line, then the next cycle number.
void cyc_trace_cycle_end(bool instr_done, uint8_t data_bus);
