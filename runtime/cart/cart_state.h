// The cartridge's share of the machine's state hash and text dump: the
// register state of the board, not its memories.
#pragma once
#include <cstdint>
#include <cstdio>

// cyc_trace_mix(seed, h) with h folded from the board's register state.
uint64_t hw_cart_state_hash(uint64_t seed);
// One "cart.<key> <value>" line per field, into an open text file.
void hw_cart_state_dump(FILE* f);
