// Single translated instructions for the snippet harness: each one is a
// window function made by the translator's emitter for one instruction at a
// chosen address, in a slot whose other bytes are snippet_fill's.
#pragma once
#include <cstdint>

#include "generated/native.h"

struct snippet {
    uint16_t addr;       // the instruction's address (an entry of fn)
    uint8_t bytes[3];    // its bytes (len of them)
    uint8_t len;
    uint16_t exit_from;  // stores from here on end the function
    cyc_native_chunk_fn fn;
};

extern const snippet SNIPPETS[];
extern const int SNIPPET_COUNT;

// The bytes of every PRG ROM address the snippet does not occupy.
inline uint8_t snippet_fill(uint16_t addr) { return (uint8_t)(((uint32_t)addr * 2654435761u) >> 24); }
