// The main loop's schedule: one iteration per period of 1/60.0988 s on the
// program's clock, never extra iterations to catch up.
#pragma once
#include <cstdint>

// One frame period and the lateness after which the schedule restarts
// (three periods), in seconds.
constexpr double PACING_PERIOD = 0.016639267339780495;
constexpr double PACING_LATE = 0.049917802019341484;

// The deadline of the iteration that began at base, in counter ticks.
double pacing_target(double base, int64_t frequency);

// The next iteration's base once the counter reached now >= target: the
// target itself, or now when the iteration ended more than three periods
// late, so a late iteration restarts the schedule instead of being followed
// by a burst of short ones.
double pacing_next_base(double target, int64_t now, int64_t frequency);
