// Descriptor values and lookups of a build without translated banks: no
// compiled code exists, so every lookup fails and the interpreter runs.
#include "generated/native_none.h"

const cyc_native_ram_view *const cyc_native_ram_views[1] = {nullptr};
const uint32_t cyc_native_ram_view_count = 0;

static const cyc_native_view VIEWS[64][8] = {};

#include "generated/native_lookup.h"
