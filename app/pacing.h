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

// The end of the iteration that began at base: while the program's clock
// reads below the deadline, sleeps 1 ms (through sleep_ms) and reads it
// again. Returns the next iteration's base.
double pacing_wait(double base, void (*sleep_ms)(int ms));

// The main loop from the schedule's base: while pump delivers the pending
// messages without the quit message, one iterate (at most one frame), then
// the wait for its deadline.
void pacing_run(double base, bool (*pump)(void), void (*iterate)(void), void (*sleep_ms)(int ms));
