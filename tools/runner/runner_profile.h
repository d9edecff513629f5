// The profile of a run: every (4 KB PRG bank, CPU slot, address) at which
// the interpreter executed an instruction in PRG ROM, the input from which
// the translator learns instruction starts its descent cannot find.
#pragma once
#include <cstdint>

struct runner_output;

// Starts counting interpreted PRG ROM instructions (after the image loaded).
void runner_profile_start();
// Writes one line "BANK SLOT ADDRESS" (hexadecimal) per address counted to
// an opened output; false when a write failed (the output keeps the reason).
bool runner_profile_write(runner_output *out);

// The largest profile the writer makes for an image of prg_pages 4 KB PRG
// banks, and so the most a reader of such a profile reads.
uint64_t runner_profile_bound(uint64_t prg_pages);
