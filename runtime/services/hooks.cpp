// No hook site exists yet: the sites never arm.
#include "runtime/services/hooks.h"

bool cyc_hooks_armed = false;
bool cyc_hook_hit = false;
int cyc_hook_passed = -1;

bool cyc_hooks_due(uint16_t) { return false; }
void cyc_hooks_fire(uint16_t) {}
void cyc_hooks_frame_end() {}
