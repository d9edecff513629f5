// No isolated call can be made yet: nothing to report per frame.
#include "runtime/services/snapshot.h"

void cyc_mod_frame_end() {}
