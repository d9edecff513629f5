// The two clock globals the event ring reads, without the rest of the machine.
#include "runtime/core/clock.h"

hw_state hw;
uint8_t hw_isolated;
