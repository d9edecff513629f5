// A recording wave output and a hand-driven clock for the wave-output tests.
#pragma once
#include <string>
#include <vector>
#include "app/wave_out.h"

struct wave_fake {
    std::vector<std::u16string> devices;  // names, in the system's order
    bool event_fails = false;
    bool open_fails = false;
    int prepare_fails_at = -1;  // buffer whose preparation fails
    int write_fails_at = -1;    // zero-based write call that fails
    bool stuck = false;         // queued buffers never finish
    std::vector<std::string> calls;
    std::vector<int> queue;     // buffers held by the device, oldest first
    std::vector<std::vector<int16_t>> written;  // each write's values
    int writes = 0;
    int waits = 0;
    bool event_open = false;
};

extern wave_fake fake;

// Installs the fake table and clock with a fresh fake; restores the system's on end.
void wave_fake_install();
void wave_fake_remove();

// The fake clock in milliseconds (1 tick = 1 us).
void fake_clock_advance_ms(int ms);
int64_t fake_clock_ms();

// How many recorded calls start with the given text.
int fake_count(const std::string& prefix);
