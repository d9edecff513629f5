// Function hook sites: routine entries the generated program declares, at
// which the registered function-entry plugins run before the routine's
// first instruction and may handle the routine themselves.
#pragma once
#include <cstdint>

#include "generated/native.h"

// The run loop consults the sites only while this is set.
extern bool cyc_hooks_armed;
// Stop request to the compiled-code and RAM-view loops.
extern bool cyc_hook_hit;
// Address whose sites already ran for the next instruction; -1 none.
extern int cyc_hook_passed;

// The site table validation takes: the generated one. Tests may point these
// at sites of their own before validating.
extern const cyc_native_hook_site *cyc_hooks_sites;
extern uint32_t cyc_hooks_site_count;

// Attaches the registered plugins to the sites; 1 when every plugin found
// its site and no site has too many, else 0 (the sites stay disarmed).
int cyc_hooks_validate();
bool cyc_hooks_due(uint16_t pc);
void cyc_hooks_fire(uint16_t pc);
// Isolated scopes suspend the sites.
void cyc_hooks_suspend(bool suspended);
void cyc_hooks_frame_end();

struct cyc_hook_stats_record {
    uint64_t calls;
    uint64_t handled;
    uint64_t guard_misses;
};
// A negative site gives the totals of all sites.
void cyc_hooks_stats(int site, cyc_hook_stats_record *out);
