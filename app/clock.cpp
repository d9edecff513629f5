/*
 * Supplies the default clock_source: QueryPerformanceCounter and its frequency on Windows,
 * elsewhere steady_clock nanoseconds at a fixed 1000000000 ticks per second; the frequency is read
 * once, during static initialization.
 */
#include "app/clock.h"
#ifdef _WIN32
#include <windows.h>

static int64_t counter()
{
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

static int64_t counter_frequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}
#else
#include <chrono>

static int64_t counter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static int64_t counter_frequency() { return 1000000000; }
#endif

app_clock clock_source = {counter, counter_frequency()};
