// The lazy picture unit's calls into units that the clock tests fake: a
// picture unit that reports no quiet dots keeps the lazy clock within a dot
// of the per-tick one, and its runs are single dots.
#include "runtime/cart/cart_cpu.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/mmc3.h"
#include "runtime/core/interp.h"
#include "runtime/core/sync.h"
#include "runtime/picture/ppu.h"

void ppu_run(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        ppu_dot();
        ppu_half_dot();
    }
}

uint32_t ppu_quiet_dots() { return 0; }

// Every status read catches up: the logged order stays the per-tick one.
uint32_t ppu_status_hold_dots(bool, uint32_t, bool *more) {
    if (more) *more = false;
    return 0;
}
uint8_t ppu_status_value(uint8_t vblank) { return (uint8_t)(vblank << 7); }
void ppu_status_read_done(uint8_t) {}
void ppu_status_read_ahead_done(uint8_t, uint32_t) {}
// Every sprite-memory write catches up too.
bool ppu_oam_write_ahead(uint32_t, uint8_t) { return false; }
bool ppu_scroll_write_unseen(uint32_t) { return false; }
bool ppu_scroll_write_ahead(uint32_t, uint8_t) { return false; }
bool ppu_scroll_landing_ahead() { return false; }
bool ppu_write_hook_set() { return false; }

uint32_t mmc3_irq_quiet_cycles() { return 0; }

bool mmc1_a12_reaches_cpu() { return true; }

cyc_cpu_ram_read_policy_fn cyc_cpu_ram_read_policy;
cyc_cpu_rts_observer_fn cyc_cpu_rts_observer;
