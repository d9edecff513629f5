// The trace records nothing yet.
#include "runtime/services/trace.h"

uint8_t cyc_trace_enabled;
uint64_t cyc_trace_hash;
uint32_t cyc_trace_cycle;

void cyc_trace_instruction(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void cyc_trace_access(uint16_t, uint8_t, bool) {}
void cyc_trace_dma(bool) {}
void cyc_trace_cycle_end(bool, uint8_t) {}
