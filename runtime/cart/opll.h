// A two-operator FM synthesis core in the manner of the OPLL family, as the
// VRC7 uses it: nine channels of a modulator and a carrier, 15 ROM patches
// and one user patch, a four-phase envelope generator per operator,
// modulator feedback, tremolo and vibrato. One call of OPLL_calc produces
// one chip sample (chip clock / 72).
//
// The instance record is fixed-size and holds no pointer, so it can be
// copied out and back byte for byte.
#pragma once
#include <cstdint>

enum : uint8_t { OPLL_EG_ATTACK = 0, OPLL_EG_DECAY = 1, OPLL_EG_SUSTAIN = 2, OPLL_EG_RELEASE = 3 };

// The chip type the VRC7 selects, and its patch set.
enum : uint32_t { OPLL_VRC7_TONE = 1 };

// Mask bits: channel n is bit n (0-8); bits 9-13 the rhythm voices.
constexpr uint32_t OPLL_MASK_CH(unsigned n) { return 1u << n; }

struct OPLL_SLOT {
    uint32_t phase;     // 19-bit phase: one cycle of the wave is 2^19
    int32_t out[2];     // the last two outputs, newest first (feedback)
    uint8_t env;        // attenuation 0 (loudest) to 127, 0.375 dB per step
    uint8_t eg_state;   // OPLL_EG_*
    uint8_t pad[2];
};
static_assert(sizeof(OPLL_SLOT) == 16, "OPLL_SLOT layout");

struct OPLL {
    uint32_t clk;            // chip clock in Hz
    uint32_t rate;           // output rate in Hz
    uint32_t in_step;        // chip samples per second
    uint32_t out_step;       // output samples per second (equal: one chip sample per call)
    uint32_t chip_type;
    uint32_t patch_set;      // which patch ROM the instruments 1-15 use
    uint32_t mask;           // OPLL_MASK_CH bits of silenced channels
    uint32_t eg_counter;     // the envelope generator's sample counter
    uint32_t vibrato_phase;  // counts chip samples; 8 vibrato steps of 1024
    uint32_t tremolo_phase;  // counts chip samples; 26 tremolo steps of 512
    uint32_t tremolo_level;  // 0-13 envelope steps of tremolo attenuation
    uint8_t reg[64];         // the register file
    OPLL_SLOT slot[18];      // channel c: modulator 2c, carrier 2c + 1
};
static_assert(sizeof(OPLL) == 44 + 64 + 18 * 16, "OPLL layout");

// A new instance for a chip clock and output rate, reset; null when it
// cannot be allocated.
OPLL* OPLL_new(uint32_t clk, uint32_t rate);
// Puts an existing instance in the state OPLL_new gives a new one.
void OPLL_init(OPLL* opll, uint32_t clk, uint32_t rate);
void OPLL_delete(OPLL* opll);
void OPLL_setChipType(OPLL* opll, uint32_t type);
// Clears the register file, keys every operator off at full attenuation
// and restarts the envelope counter and the tremolo.
void OPLL_reset(OPLL* opll);
// Selects the patch ROM of a chip type for the instruments 1-15.
void OPLL_resetPatch(OPLL* opll, uint32_t type);
void OPLL_setMask(OPLL* opll, uint32_t mask);
void OPLL_writeReg(OPLL* opll, uint32_t reg, uint8_t value);
// One chip sample: the sum of the unmasked channels.
int16_t OPLL_calc(OPLL* opll);

// The patch ROM of the VRC7: 16 instruments of 8 bytes laid out as
// registers $00-$07 (instrument 0 is the user patch and stays zero here).
extern const uint8_t OPLL_VRC7_PATCHES[16][8];
