// Machine snapshots, and isolated and committed calls into game routines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/mod.h"

// The sizes of a snapshot's parts outside the fixed records.
struct cyc_snapshot_sizes {
    uint64_t chr_ram;
    uint64_t apu;
    uint64_t fds_media;
    uint64_t fds_hle;
    uint64_t cart_sound;
    uint64_t ramview_validity;
    bool operator==(const cyc_snapshot_sizes &) const = default;
};

// An in-memory copy of the machine: everything an isolated run can change.
// It holds neither PRG nor CHR ROM nor the frame outputs (no picture dot
// runs in isolation), and restores only onto the cartridge it was taken of.
struct cyc_snapshot {
    cpu_state cpu;
    hw_state hw;
    hw_extra_timing_state extra;
    hw_zapper_state zapper;
    hw_region_timing_state region;
    // Owned buffers.
    uint8_t *cart;         // the whole hw_cart record, work RAM included
    uint8_t *chr_ram;
    uint8_t *apu;
    uint8_t *fds_media;
    uint8_t *fds_hle;
    uint8_t *cart_sound;
    uint8_t *ramview_validity;
    // Their sizes, fixed when the snapshot is allocated.
    cyc_snapshot_sizes sizes;
    ppu_state ppu;
    uint64_t ramview_stats[7];
    uint8_t ram_code_dirty;
    uint8_t frame_done;
    uint8_t observe_hit;
    uint8_t frame_end_hit;
    uint32_t dma_stalls;
};

cyc_snapshot *cyc_snapshot_new();
void cyc_snapshot_free(cyc_snapshot *snap);
// Both copy nothing and return false when a size the snapshot was allocated
// for differs from the live machine's; restore also refuses a snapshot of
// another cartridge, whose bank maps would point into other buffers.
bool cyc_snapshot_take(cyc_snapshot *snap);
bool cyc_snapshot_restore(const cyc_snapshot *snap);
uint8_t *cyc_snapshot_cpu_ram(cyc_snapshot *snap);
uint8_t *cyc_snapshot_cart_ram(cyc_snapshot *snap, size_t *len);

// Isolated scopes: the machine runs game routines without any clock and is
// put back as it was when the scope closes.
bool cyc_mod_isolate_begin();
bool cyc_mod_call(uint16_t addr, cyc_mod_cpu_regs *regs);
void cyc_mod_isolate_end();
bool cyc_mod_isolated();
// Lets hook sites and the return hook act inside the open scope.
void cyc_mod_allow_isolated_hooks(bool allow);
// Whether mod hooks may act now: outside scopes, or in a scope that allowed them.
bool cyc_mod_hooks_allowed();
// CPU cycles one call may take before it fails (0 is taken as 1).
void cyc_mod_set_call_budget(uint64_t cycles);

// One routine in a scope of its own, keeping only the CPU RAM and work RAM
// bytes it changed and its A, X, Y and flags; refused when it stored to a
// device register. The hooked form lets hook sites and the return hook act.
bool cyc_mod_call_commit(uint16_t addr, cyc_mod_cpu_regs *regs);
bool cyc_mod_call_commit_hooked(uint16_t addr, cyc_mod_cpu_regs *regs);

struct cyc_mod_stats_record {
    uint64_t scopes;    // scopes opened, committed calls' included
    uint64_t calls;     // calls made inside scopes
    uint64_t failures;  // calls that did not return
    uint64_t cycles;    // CPU cycles of all calls
};
void cyc_mod_stats(cyc_mod_stats_record *out);

// Per-frame bookkeeping of isolated calls (run loop, every frame end).
void cyc_mod_frame_end();
