/*
 * Keeps the loop on a chain of deadlines in counter ticks: each wait derives the target from the
 * base, sleeps 1 ms at a time until the clock reaches it, then hands back the next base.
 */
#include "app/pacing.h"

#include "app/clock.h"

double pacing_target(double base, int64_t frequency)
{
    // For example, with a counter of 10,000,000 ticks per second the deadline lies about 166,393
    // ticks after base.
    return base + double(frequency) * PACING_PERIOD;
}

double pacing_next_base(double target, int64_t now, int64_t frequency)
{
    // Lateness is measured against the missed target, not against base.
    return double(now) - target > double(frequency) * PACING_LATE ? double(now) : target;
}

double pacing_wait(double base, void (*sleep_ms)(int ms))
{
    const double target = pacing_target(base, clock_source.frequency);
    int64_t now = clock_now();
    while (double(now) < target) {
        sleep_ms(1);
        now = clock_now();
    }
    return pacing_next_base(target, now, clock_source.frequency);
}

void pacing_run(double base, bool (*pump)(void), void (*iterate)(void), void (*sleep_ms)(int ms))
{
    while (pump()) {
        iterate();
        base = pacing_wait(base, sleep_ms);
    }
}
