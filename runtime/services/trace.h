// Instruction and cycle trace: a rolling hash of every traced cycle and,
// when a file is set, one text line per instruction and cycle.
#pragma once
#include <cstdint>

// Tracing is on when this equals 1.
extern uint8_t cyc_trace_enabled;
extern uint64_t cyc_trace_hash;
extern uint32_t cyc_trace_cycle;

// The combine every state hash folds its values in with.
inline uint64_t cyc_trace_mix(uint64_t h, uint64_t v) {
    return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void cyc_trace_access(uint16_t addr, uint8_t value, bool write);
void cyc_trace_dma(bool halt);
void cyc_trace_cycle_end(bool instr_done, uint8_t data_bus);
