// Fake clock and cartridge for the picture-unit tests: the unit's sources are
// compiled with these instead of the real machine.
#pragma once
#include <cstdint>

// Pattern memory seen by the fake cartridge (8 KB, CHR RAM).
extern uint8_t fake_chr[8192];
// Picture-bus addresses reported by the address watch (when enabled).
extern uint32_t fake_watch_count;
extern uint16_t fake_watch_last;

// Resets the machine records and powers on the picture unit.
void fake_power_on(uint8_t align, bool pal);
// One CPU cycle as the clock makes it: the outstanding ticks, then the
// access (read, write or none), then one tick.
uint8_t fake_cpu_read(uint16_t addr);
void fake_cpu_write(uint16_t addr, uint8_t value);
void fake_cpu_idle(int cycles);
// Sets the address through $2006 (two writes) and waits until it has landed.
void fake_set_ppu_addr(uint16_t addr);
// Runs whole dots (dot then half dot) outside any CPU cycle.
void fake_dots(long n);
// Runs dots until the unit stands at (line, dot).
void fake_run_to(int line, int dot);
