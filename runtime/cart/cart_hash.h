// The cartridge's part of the machine's state hash and register dump: its
// bank maps and board registers, not its memories.
#pragma once
#include <cstdint>
#include <cstdio>

uint64_t hw_cart_state_hash(uint64_t seed);
void hw_cart_state_dump(FILE *file);
