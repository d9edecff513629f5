// The profile of a run: every (4 KB PRG bank, CPU slot, address) at which
// the interpreter executed an instruction in PRG ROM, the input from which
// the translator learns instruction starts its descent cannot find.
#pragma once

// Starts counting interpreted PRG ROM instructions (after the image loaded).
void runner_profile_start();
// Writes one line "BANK SLOT ADDRESS" (hexadecimal) per address counted;
// false when the file cannot be written.
bool runner_profile_write(const char *path);
