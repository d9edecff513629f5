// Cartridge face towards the CPU bus and the master clock: reads and writes
// of $4020-$FFFF, the snoop on every read of $8000-$FFFF, the per-cycle board
// clocks and the IRQ output.
#pragma once
#include <cstdint>

// Cartridge side of a CPU read of $4020-$7FFF (board 5 also answers above).
// value holds the open-bus value on entry; true with value set when the
// cartridge drives the data bus.
bool hw_cart_cpu_read(uint16_t addr, uint8_t& value);
// Cartridge side of a CPU write of $4020-$FFFF (board 5 also sees lower ones).
void hw_cart_cpu_write(uint16_t addr, uint8_t value);
// A CPU store to addr in $6000-$7FFF reaches a register of the loaded
// board, not only its work RAM (an isolated call counts it as a device
// write); false for every other address.
bool hw_cart_window_register(uint16_t addr);
// Every CPU read of $8000-$FFFF, after the value is known.
void hw_cart_cpu_read_snoop(uint16_t addr, uint8_t value);
// First master tick of every CPU cycle, while hw_cart.has_cpu_clock is set.
void hw_cart_cpu_clock();
// Last master tick of every CPU cycle, while hw_cart.has_late_clock is set.
void hw_cart_cpu_clock_late();
// The cartridge IRQ output (level-sensitive).
bool hw_cart_irq();
