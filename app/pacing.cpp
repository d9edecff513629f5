#include "app/pacing.h"

double pacing_target(double base, int64_t frequency)
{
    return base + double(frequency) * PACING_PERIOD;
}

double pacing_next_base(double target, int64_t now, int64_t frequency)
{
    return double(now) - target > double(frequency) * PACING_LATE ? double(now) : target;
}
