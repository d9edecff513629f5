// A scripted machine for the audio unit and DMA: a flat 64 KB memory, the
// internal registers at $4015-$4017, sprite memory behind $2004, and a clock
// that runs the audio cycle and the IRQ sample the way the real clock does
// (audio cycle right after the CPU's access, IRQ sample later in the cycle,
// DMA stolen in front of read cycles).
#pragma once
#include <cstdint>
#include <vector>

struct fake_access {
    uint64_t cycle;
    uint16_t addr;
    uint8_t value;
    bool write;
    bool dma;
};

extern uint8_t fake_mem[0x10000];
extern uint8_t fake_oam[256];
extern uint8_t fake_oam_addr;
extern std::vector<fake_access> fake_log;
extern bool fake_logging;
extern uint32_t fake_stolen;  // cycles stolen in front of the last CPU cycle
extern bool fake_cart_irq;
extern double fake_cart_level;

// Power-on: clears memory and records, one audio cycle as at machine power-on.
void fake_power_on(bool pal = false);
uint8_t fake_read(uint16_t addr);
void fake_write(uint16_t addr, uint8_t value);
// n idle read cycles of a harmless RAM address.
void fake_run(uint64_t n);
// Runs idle cycles until the next CPU access falls on the given phase.
void fake_align_put(bool put);
