// The program's one clock: the high-resolution counter that paces the main
// loop and bounds the wait for a queued audio buffer. Tests install a reader
// of their own.
#pragma once
#include <cstdint>

struct app_clock {
    int64_t (*read)(void);  // counter ticks
    int64_t frequency;      // ticks per second
};

// The system's counter by default.
extern app_clock clock_source;

inline int64_t clock_now() { return clock_source.read(); }

// Elapsed milliseconds between two counter readings.
inline int64_t clock_ms(int64_t from, int64_t to)
{
    return (to - from) * 1000 / clock_source.frequency;
}
