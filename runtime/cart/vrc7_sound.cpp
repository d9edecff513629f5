// VRC7 sound: six FM channels of the FM core (opll.h) behind an address and
// a data port, with a mute bit that also resets the core. The core runs one
// sample per 36 CPU cycles (3,579,545 Hz / 72); the record holds the
// register shadow, the sample clock and the last sample, and the core
// instance lives beside it.
#include <cstdio>

#include "runtime/cart/opll.h"
#include "runtime/cart/sound.h"

static const uint32_t VRC7_CHIP_CLOCK = 3579545;
static const uint32_t VRC7_RATE = 49716;
// The sample clock in units where a CPU cycle adds VRC7_PHASE_STEP.
static const uint64_t VRC7_PHASE_STEP = 39374995;
static const uint64_t VRC7_PHASE_SAMPLE = 1417500000;
// Channels 6-8 and the rhythm voices do not exist on the VRC7.
static const uint32_t VRC7_MASK = 0x3FC0;

OPLL* (*vrc7_core_new)(uint32_t clk, uint32_t rate) = OPLL_new;

// The core instance: null unless a board 85 cartridge was powered on.
static OPLL* vrc7_opll;
// A core made by the loader before it lets the previous cartridge go; the
// next board-85 power-on takes it when it finds no core, else frees it.
static OPLL* vrc7_spare;

static void vrc7_report_no_core() { std::fputs("Unable to allocate VRC7 sound core\n", stderr); }

// The registers the VRC7 passes to its core: the user patch, the test
// register and channels 0-5.
static bool vrc7_core_register(unsigned r) {
    return r <= 0x07 || r == 0x0F || (r >= 0x10 && r <= 0x15) || (r >= 0x20 && r <= 0x25) ||
           (r >= 0x30 && r <= 0x35);
}

// The core set up as the VRC7's: chip type, patch ROM, channel mask; the
// vibrato phase runs on through the reset.
static void vrc7_core_setup() {
    const uint32_t vibrato = vrc7_opll->vibrato_phase;
    OPLL_setChipType(vrc7_opll, OPLL_VRC7_TONE);
    OPLL_reset(vrc7_opll);
    OPLL_resetPatch(vrc7_opll, OPLL_VRC7_TONE);
    OPLL_setMask(vrc7_opll, VRC7_MASK);
    vrc7_opll->vibrato_phase = vibrato;
    vrc7_opll->in_step = vrc7_opll->out_step;
}

bool vrc7_sound_reserve() {
    if (!vrc7_spare) vrc7_spare = vrc7_core_new(VRC7_CHIP_CLOCK, VRC7_RATE);
    if (vrc7_spare) return true;
    vrc7_report_no_core();
    return false;
}

bool vrc7_sound_reset(bool create) {
    if (create) {
        if (hw_cart.mapper != 85) {
            OPLL_delete(vrc7_opll);
            vrc7_opll = nullptr;
            return true;
        }
        // A core already there is brought back to its power-on state, never
        // given up for a new one that might not be had; the loader's spare
        // is then not needed.
        if (vrc7_opll) {
            OPLL_delete(vrc7_spare);
        } else {
            vrc7_opll = vrc7_spare ? vrc7_spare : vrc7_core_new(VRC7_CHIP_CLOCK, VRC7_RATE);
            if (!vrc7_opll) {
                vrc7_report_no_core();
                return false;
            }
        }
        vrc7_spare = nullptr;
        OPLL_init(vrc7_opll, VRC7_CHIP_CLOCK, VRC7_RATE);
    }
    if (!vrc7_opll) return true;
    vrc7_core_setup();
    hw_cart_vrc7& v = hw_cart.vrc7;
    v.output = 0;
    v.address = 0;
    for (uint8_t& r : v.reg) r = 0;
    return true;
}

const OPLL* vrc7_sound_core() { return vrc7_opll; }

void vrc7_sound_write(uint8_t value) {
    hw_cart_vrc7& v = hw_cart.vrc7;
    const unsigned r = v.address;
    if (r >= sizeof v.reg) return;
    v.reg[r] = value;
    if (vrc7_opll && vrc7_core_register(r)) OPLL_writeReg(vrc7_opll, r, value);
}

void vrc7_sound_clock() {
    hw_cart_vrc7& v = hw_cart.vrc7;
    if (!vrc7_opll || hw_cart.header.submapper == 1) return;
    v.phase += VRC7_PHASE_STEP;
    if (v.phase < VRC7_PHASE_SAMPLE) return;
    // A loaded state may hold any count: what stays over is below a sample.
    v.phase = (v.phase - VRC7_PHASE_SAMPLE) % VRC7_PHASE_SAMPLE;
    const bool muted = hw_cart.ctrl & 0x40;
    if (muted) {
        vrc7_opll->tremolo_phase = 0;
        vrc7_opll->tremolo_level = 0;
    }
    v.output = OPLL_calc(vrc7_opll);
    if (muted || (v.reg[0x0F] & 4)) v.output = 0;
}

double vrc7_sound_level() { return hw_cart.vrc7.output * (-1.0 / 32768); }

size_t hw_cart_sound_snapshot_size() { return vrc7_opll ? sizeof(OPLL) : 0; }

void hw_cart_sound_snapshot(void* dst) {
    if (vrc7_opll) *static_cast<OPLL*>(dst) = *vrc7_opll;
}

void hw_cart_sound_restore(const void* src) {
    if (vrc7_opll) *vrc7_opll = *static_cast<const OPLL*>(src);
}

void hw_cart_sound_reloaded() {
    if (!vrc7_opll) return;
    // A save file holds the register shadow only: the core is set up again
    // and the shadow replayed into it in ascending order.
    const hw_cart_vrc7 saved = hw_cart.vrc7;
    vrc7_core_setup();
    hw_cart.vrc7 = saved;
    for (unsigned r = 0; r < sizeof saved.reg; r++) {
        if (vrc7_core_register(r)) OPLL_writeReg(vrc7_opll, r, saved.reg[r]);
    }
}
