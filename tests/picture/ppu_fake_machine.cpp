// The machine records around the picture unit, for the tests that compile
// the unit's sources without the rest of the runtime.
#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/background.h"
#include "runtime/picture/ppu.h"

hw_state hw;
hw_region_timing_state hw_region_timing;
hw_extra_timing_state hw_extra_timing;
uint16_t hw_slow_paths;
uint8_t hw_isolated;
uint8_t cyc_cpu_inside_callback;
hw_cart_state hw_cart;
uint32_t hw_cart_chr_alloc = 8192;
hw_zapper_state hw_zapper;
uint8_t hw_frame_done;
uint8_t hw_frame_end_hit;
uint8_t hw_observe_hit;
int hw_observe_line = -1;
bool cyc_background_enabled;
uint8_t cyc_background_pipe[4];
