// Expansion sound: the sound units cartridges add to the console's audio,
// each in its own file, and the one mixing step that hands their level to
// the audio output. Register writes arrive through the boards' decoders;
// the units step in the cartridge's per-cycle clock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/cart/cart.h"

// ---- MMC5: two pulses and a PCM byte (mmc5_sound.cpp) ----
// The board's call points (writes, reads, the read snoop, the clock and the
// IRQ line) are declared in mmc5.h.
// Power-on: everything cleared, the PCM level at $FF.
void mmc5_sound_reset();
double mmc5_sound_level();

// ---- VRC6: two pulses and a sawtooth (vrc6_sound.cpp) ----
// Register `index` (0-2) of channel `ch` (0-2) was written.
void vrc6_sound_write(unsigned ch, unsigned index, uint8_t value);
void vrc6_sound_clock();
double vrc6_sound_level();

// ---- Sunsoft 5B: three tones, noise, envelope (s5b_sound.cpp) ----
void s5b_sound_reset();
// A write of the data port ($E000-$FFFF).
void s5b_sound_write(uint8_t value);
void s5b_sound_clock();
double s5b_sound_level();

// ---- Namco 163: up to eight wavetable channels (n163_sound.cpp) ----
void n163_sound_clock();
double n163_sound_level();

// ---- VRC7: six FM channels on the FM core (vrc7_sound.cpp) ----
struct OPLL;
// Makes a core (OPLL_new); a test points it at an allocator that fails.
extern OPLL* (*vrc7_core_new)(uint32_t clk, uint32_t rate);
// Makes the core the next board-85 power-on takes, while the previous
// cartridge is still loaded. False, reported on standard error, when it
// cannot be allocated.
bool vrc7_sound_reserve();
// create: a power-on (board 85's core put in its power-on state, made only
// when there is none yet; none for other boards); otherwise a reset of the
// existing core (the 0-to-1 change of the mute bit). False when board 85 had
// no core and none could be allocated (reported on standard error).
bool vrc7_sound_reset(bool create);
// A write of the data port ($9030) while not muted.
void vrc7_sound_write(uint8_t value);
void vrc7_sound_clock();
double vrc7_sound_level();
// The core, null unless board 85 was powered on with one.
const OPLL* vrc7_sound_core();
