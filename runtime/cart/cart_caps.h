// What the rest of the machine needs to know about the loaded board: the
// facts the clock, the lazy picture unit, the picture runs and the mixer
// act on, derived from the board number in one place.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"
#include "runtime/cart/mmc1.h"
#include "runtime/core/hints.h"

// How a board whose address watch runs lets the picture unit fall behind.
enum : uint8_t {
    HW_LAG_IN_STEP = 0,    // the watch must run in step with the CPU
    HW_LAG_COUNTED = 1,    // the watch reads only the cycle count and the IRQ is predictable (MMC3 family)
    HW_LAG_CHR_ONLY = 2,   // while the fetched pattern half moves only CHR banks (MMC1 family)
};

struct hw_cart_caps {
    uint16_t board;               // board number the record was derived for
    uint8_t sees_register_writes; // sees the CPU's writes to $2000-$401F
    uint8_t snoops_reads;         // acts on the CPU's reads of $8000-$FFFF
    uint8_t decodes_writes_early; // its decoder sees writes ahead of the work-RAM path
    uint8_t prg_ram_plain;        // $6000-$7FFF reach only work RAM (no register, no reader)
    uint8_t disk_ram;             // RAM over $6000-$DFFF, unbanked (the disk system)
    uint8_t follows_rd;           // follows the picture unit's read strobe
    uint8_t serves_nametables;    // may serve nametable reads and writes itself
    uint8_t own_nt_lines;         // drives nametable RAM A10/A11 itself
    uint8_t chr_direct;           // pattern reads have no side effect and no gap
    uint8_t watch_on_a12;         // the address watch acts only when A12 changes
    uint8_t watch_skips_same_a12; // ... and is not even called while A12 stays
    uint8_t watch_repeat_idle;    // the same address again changes nothing
    uint8_t watch_sets_mirroring; // the address watch may change the mirroring
    uint8_t lag;                  // HW_LAG_*: how a watching board follows a lagging picture unit
    uint8_t extra_scanlines;      // extra scanlines after line 240 are supported
    uint8_t famicom_sound;        // expansion sound that only the Famicom carried
};

// The record for a board number: a new board adds its case here.
hw_cart_caps hw_cart_caps_for(uint16_t board);

extern hw_cart_caps hw_cart_caps_cache;

// The loaded board's record. Derived again whenever the board number
// changes (a load, a restored state), so it never outlives its board.
inline const hw_cart_caps &hw_caps() {
    if (CYC_UNLIKELY(hw_cart_caps_cache.board != hw_cart.mapper))
        hw_cart_caps_cache = hw_cart_caps_for(hw_cart.mapper);
    return hw_cart_caps_cache;
}

// True for boards whose expansion sound existed only on the Famicom.
inline bool hw_cart_famicom_only() { return hw_caps().famicom_sound != 0; }

// The picture unit may fall behind the CPU on this board as it stands now:
// a board that watches the picture address must be able to follow along.
inline bool hw_cart_may_lag() {
    if (!hw_cart.watches_ppu_address) return true;
    switch (hw_caps().lag) {
    case HW_LAG_COUNTED: return true;
    case HW_LAG_CHR_ONLY: return !mmc1_a12_reaches_cpu();
    default: return false;
    }
}
