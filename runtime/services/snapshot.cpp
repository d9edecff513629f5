// Machine snapshots, isolated scopes and committed calls. A scope takes a
// snapshot, runs routines with every clock stopped (the bus only counts
// cycles against the call's budget) and puts the snapshot back.
#include "runtime/services/snapshot.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"
#include "runtime/cart/cart_restore.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/core/apu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/ramview.h"
#include "runtime/core/run.h"
#include "runtime/services/hooks.h"
#include "runtime/services/ring.h"
#include "runtime/services/trace.h"

// ---------------------------------------------------------------------------
// Snapshots

// The sizes of the parts outside the fixed records, as the live machine has them.
static cyc_snapshot_sizes live_sizes() {
    // Finds the APU and disk-assistant record lengths by calling their state accessors with only
    // the size out-parameter; take and restore compare this against a snapshot's stored sizes, so
    // a cartridge with a different CHR RAM size makes both refuse.
    cyc_snapshot_sizes s;
    size_t n = 0;
    s.chr_ram = hw_cart.chr_ram_size;
    apu_state_ptr(&n);
    s.apu = n;
    s.fds_media = fds_media_snapshot_size();
    fds_hle_state_ptr(&n);
    s.fds_hle = n;
    s.cart_sound = hw_cart_sound_snapshot_size();
    s.ramview_validity = cyc_ramview_validity_size();
    return s;
}

// The owned buffers with their sizes; a buffer is at least one byte.
struct snapshot_buffer {
    // A pointer to member, so one seven-entry table drives allocation, freeing and any walk over
    // the owned buffers.
    uint8_t *cyc_snapshot::*data;
    uint64_t size;
};

// The cartridge buffer is always the full record size; the other six come from the sizes fixed at
// allocation. out must have room for all seven entries.
static void buffers_of(const cyc_snapshot *snap, snapshot_buffer out[7]) {
    const cyc_snapshot_sizes &s = snap->sizes;
    out[0] = {&cyc_snapshot::cart, sizeof(hw_cart_state)};
    out[1] = {&cyc_snapshot::chr_ram, s.chr_ram};
    out[2] = {&cyc_snapshot::apu, s.apu};
    out[3] = {&cyc_snapshot::fds_media, s.fds_media};
    out[4] = {&cyc_snapshot::fds_hle, s.fds_hle};
    out[5] = {&cyc_snapshot::cart_sound, s.cart_sound};
    out[6] = {&cyc_snapshot::ramview_validity, s.ramview_validity};
}

// Also frees a half-built snapshot: calloc zeroed every buffer pointer, and freeing a null pointer
// does nothing.
void cyc_snapshot_free(cyc_snapshot *snap) {
    if (!snap) return;
    snapshot_buffer bufs[7];
    buffers_of(snap, bufs);
    for (const snapshot_buffer &b : bufs) std::free(snap->*b.data);
    std::free(snap);
}

cyc_snapshot *cyc_snapshot_new() {
    cyc_snapshot *snap = static_cast<cyc_snapshot *>(std::calloc(1, sizeof(cyc_snapshot)));
    if (!snap) return nullptr;
    snap->sizes = live_sizes();
    snapshot_buffer bufs[7];
    buffers_of(snap, bufs);
    for (const snapshot_buffer &b : bufs) {
        // A zero-size part still gets one byte, so a null here means only that allocation failed;
        // take and restore test the size before copying.
        snap->*b.data = static_cast<uint8_t *>(std::calloc(b.size ? b.size : 1, 1));
        if (!(snap->*b.data)) {
            cyc_snapshot_free(snap);
            return nullptr;
        }
    }
    return snap;
}

bool cyc_snapshot_take(cyc_snapshot *snap) {
    // Refuses before copying anything. The cartridge record is copied whole, its buffer pointers
    // included.
    if (!snap || !(snap->sizes == live_sizes())) return false;
    snap->cpu = cpu;
    snap->hw = hw;
    snap->extra = hw_extra_timing;
    snap->zapper = hw_zapper;
    snap->region = hw_region_timing;
    std::memcpy(snap->cart, &hw_cart, sizeof hw_cart);
    // CHR RAM sits inside chr_data at chr_ram_offset, so only the RAM part is copied and CHR ROM
    // is left out.
    if (snap->sizes.chr_ram) std::memcpy(snap->chr_ram, hw_cart.chr_data + hw_cart.chr_ram_offset, snap->sizes.chr_ram);
    std::memcpy(snap->apu, apu_state_ptr(nullptr), snap->sizes.apu);
    fds_media_snapshot(snap->fds_media);
    if (snap->sizes.fds_hle) std::memcpy(snap->fds_hle, fds_hle_state_ptr(nullptr), snap->sizes.fds_hle);
    if (snap->sizes.cart_sound) hw_cart_sound_snapshot(snap->cart_sound);
    if (snap->sizes.ramview_validity) cyc_ramview_validity_get(snap->ramview_validity);
    snap->ppu = ppu;
    std::memcpy(snap->ramview_stats, cyc_ramview_stats, sizeof snap->ramview_stats);
    snap->ram_code_dirty = cyc_ram_code_dirty;
    snap->frame_done = hw_frame_done;
    snap->observe_hit = hw_observe_hit;
    snap->frame_end_hit = hw_frame_end_hit;
    snap->dma_stalls = hw_dma_stalls;
    return true;
}

static const hw_cart_state &snapshot_cart(const cyc_snapshot *snap) {
    return *reinterpret_cast<const hw_cart_state *>(snap->cart);
}

bool cyc_snapshot_restore(const cyc_snapshot *snap) {
    // Every check comes before the first write, so a refused restore leaves the machine untouched.
    if (!snap || !(snap->sizes == live_sizes()) || !hw_cart_record_fits(snapshot_cart(snap))) return false;
    cpu = snap->cpu;
    hw = snap->hw;
    hw_extra_timing = snap->extra;
    hw_zapper = snap->zapper;
    hw_region_timing = snap->region;
    hw_cart_record_put(snapshot_cart(snap));
    if (snap->sizes.chr_ram) std::memcpy(hw_cart.chr_data + hw_cart.chr_ram_offset, snap->chr_ram, snap->sizes.chr_ram);
    std::memcpy(apu_state_ptr(nullptr), snap->apu, snap->sizes.apu);
    fds_media_restore(snap->fds_media);
    if (snap->sizes.fds_hle) std::memcpy(fds_hle_state_ptr(nullptr), snap->fds_hle, snap->sizes.fds_hle);
    if (snap->sizes.cart_sound) hw_cart_sound_restore(snap->cart_sound);
    if (snap->sizes.ramview_validity) cyc_ramview_validity_set(snap->ramview_validity);
    ppu = snap->ppu;
    std::memcpy(cyc_ramview_stats, snap->ramview_stats, sizeof cyc_ramview_stats);
    cyc_ram_code_dirty = snap->ram_code_dirty;
    hw_frame_done = snap->frame_done;
    hw_observe_hit = snap->observe_hit;
    hw_frame_end_hit = snap->frame_end_hit;
    hw_dma_stalls = snap->dma_stalls;
    // Runs after the PPU record is replaced, so the picture unit drops what it derived from the
    // record it had before.
    ppu_state_reloaded();
    return true;
}

// Null for a null snapshot.
uint8_t *cyc_snapshot_cpu_ram(cyc_snapshot *snap) { return snap ? snap->hw.ram : nullptr; }

// The work RAM bytes a committed call keeps: the disk system's 32 KB, else
// the board's work RAM while it is enabled.
static size_t live_cart_ram_size() {
    // The disk system always counts 0x8000 (32768) bytes, whether or not work RAM is enabled; a
    // board counts its wram_size, clamped to the wram array it is stored in.
    if (hw_caps().disk_ram) return 0x8000;
    if (!hw_cart.wram_enabled) return 0;
    return hw_cart.wram_size < sizeof hw_cart.wram ? hw_cart.wram_size : sizeof hw_cart.wram;
}

uint8_t *cyc_snapshot_cart_ram(cyc_snapshot *snap, size_t *len) {
    if (len) *len = snap ? live_cart_ram_size() : 0;
    // The length comes from the live machine at the time of the call, while the pointer is into
    // the snapshot's copy of the cartridge record, at its wram field.
    return snap ? snap->cart + offsetof(hw_cart_state, wram) : nullptr;
}

// ---------------------------------------------------------------------------
// Isolated scopes

static bool s_open;
// Both this flag and s_open are cleared at the end of every scope.
static bool s_isolated_hooks;
static cyc_snapshot *s_snap;
// CPU cycles one isolated call may take before it fails; cyc_mod_set_call_budget replaces this
// value.
static uint64_t s_budget = 2000000;
static uint8_t s_trace_was;
// Accumulates across scopes and committed calls; nothing in this file resets it.
static cyc_mod_stats_record s_stats;

// The routines called in isolation this frame.
struct frame_call {
    uint16_t addr;
    uint32_t calls;
    uint32_t cycles;
};
// Caps both lists. Past 64 routines in a frame, the extra routines go unsummarized; once 64 failed
// routines are listed, a new one is printed again on each failure.
static constexpr int LISTED = 64;
static frame_call s_frame[LISTED];
static int s_frame_count;
// Routines whose failure has been reported.
static uint16_t s_failed[LISTED];
static int s_failed_count;

// The sentinel return address a call pushes: its RTS lands on $5FFF.
static constexpr uint16_t SENTINEL = 0x5FFE;

// The shared snapshot is reused while its sizes still match the machine, and reallocated
// otherwise.
bool cyc_mod_isolate_begin() {
    if (s_open) {
        std::fputs("[cyc mod] isolated scopes do not nest\n", stderr);
        return false;
    }
    if (!s_snap || !(s_snap->sizes == live_sizes())) {
        cyc_snapshot_free(s_snap);
        s_snap = cyc_snapshot_new();
        if (!s_snap) {
            std::fputs("[cyc mod] out of memory for the machine snapshot\n", stderr);
            return false;
        }
    }
    // Cannot fail here: the sizes were just checked, or were taken from the live machine.
    cyc_snapshot_take(s_snap);
    s_open = true;
    s_isolated_hooks = false;
    s_stats.scopes += 1;
    hw_isolated = 1;
    // No interrupt is taken inside the scope; the NMI input level stays.
    cpu.nmi_edge = cpu.nmi_pending = cpu.irq_pending = cpu.reset_pending = 0;
    hw.irq_line = 0;
    hw_frame_end_hit = hw_observe_hit = hw_frame_done = 0;
    // Hooks, ring pushes and tracing are silenced for the scope; cyc_mod_isolate_end undoes each
    // of them, restoring the saved trace flag.
    cyc_hooks_suspend(true);
    cyc_ring_muted = 1;
    s_trace_was = cyc_trace_enabled;
    cyc_trace_enabled = 0;
    return true;
}

static const char *failure_reason(int outcome) {
    switch (outcome) {
    case CYC_RUN_STOPPED: return "budget";
    case CYC_RUN_STACK: return "stack";
    default: return "jam";
    }
}

static bool listed(const uint16_t *list, int count, uint16_t addr) {
    for (int i = 0; i < count; i++)
        if (list[i] == addr) return true;
    return false;
}

// The call's share of this frame's summary.
static void count_frame_call(uint16_t addr, uint64_t cycles) {
    // Sums calls and cycles per address; cycles are truncated to 32 bits.
    for (int i = 0; i < s_frame_count; i++) {
        if (s_frame[i].addr == addr) {
            s_frame[i].calls += 1;
            s_frame[i].cycles += (uint32_t)cycles;
            return;
        }
    }
    if (s_frame_count < LISTED) s_frame[s_frame_count++] = frame_call{addr, 1, (uint32_t)cycles};
}

static void report_failure(uint16_t addr, int outcome, uint64_t cycles) {
    s_stats.failures += 1;
    // The ring record holds the address, the outcome and the cycles, saturated: 5,000,000,000
    // cycles is stored as 4294967295. Every failure is counted and recorded, but stderr gets only
    // the first failure of each listed address.
    cyc_ring_push_len(CYC_RING_MOD_FAIL, addr, (uint32_t)outcome, cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cycles);
    if (listed(s_failed, s_failed_count, addr)) return;
    if (s_failed_count < LISTED) s_failed[s_failed_count++] = addr;
    std::fprintf(stderr, "[cyc mod] isolated call to $%04X did not return (%s after %" PRIu64 " cycles, pc $%04X)\n",
                 addr, failure_reason(outcome), cycles, cpu.pc);
}

bool cyc_mod_call(uint16_t addr, cyc_mod_cpu_regs *regs) {
    if (!s_open) {
        std::fprintf(stderr, "[cyc mod] cyc_mod_call($%04X) outside cyc_mod_isolate_begin/end\n", addr);
        return false;
    }
    if (!regs) {
        std::fprintf(stderr, "[cyc mod] cyc_mod_call($%04X) without a register record\n", addr);
        return false;
    }
    // Builds the frame a JSR would have left. With s=$FD: $01FD=$5F, $01FC=$FE, S=$FB. With s=0,
    // the low byte wraps to $01FF. An RTS pops $5FFE and adds one, giving $5FFF, the stop address
    // passed to cyc_run_isolated.
    const uint8_t s = regs->s;
    cpu_set_p(regs->p);
    // The return address a JSR to the routine would have pushed.
    hw.ram[0x100 + s] = SENTINEL >> 8;
    hw.ram[0x100 + (uint8_t)(s - 1)] = SENTINEL & 0xFF;
    cpu.a = regs->a;
    cpu.x = regs->x;
    cpu.y = regs->y;
    cpu.s = (uint8_t)(s - 2);
    cpu.pc = addr;
    // Clears a jam left by an earlier call, so it does not stop this one.
    cpu.jammed = 0;
    hw_isolated_cycles = 0;
    hw_isolated_budget = s_budget;
    hw_frame_done = 0;
    const int outcome = cyc_run_isolated(SENTINEL + 1, s);
    const uint64_t cycles = hw_isolated_cycles;
    // Cleared on both sides of the run, so a frame end reached during the call does not stay set
    // inside the scope.
    hw_frame_done = 0;
    cyc_mod_regs(regs);
    s_stats.calls += 1;
    s_stats.cycles += cycles;
    // Unmuted only around the failure report, so its ring record lands; pushes are muted again for
    // the rest of the scope.
    cyc_ring_muted = 0;
    count_frame_call(addr, cycles);
    if (outcome != CYC_RUN_REACHED) report_failure(addr, outcome, cycles);
    cyc_ring_muted = 1;
    return outcome == CYC_RUN_REACHED;
}

void cyc_mod_isolate_end() {
    if (!s_open) return;
    // hw_isolated is not part of the snapshot, so it is cleared directly.
    hw_isolated = 0;
    // The snapshot fits unless the host loaded another cartridge inside the
    // scope: its bank maps would point into buffers that are gone.
    if (!cyc_snapshot_restore(s_snap))
        std::fputs("[cyc mod] the cartridge changed inside the isolated scope; the machine is not restored\n", stderr);
    // Set to 0 rather than to a saved value; cyc_mod_isolate_begin always set it to 1.
    cyc_ring_muted = 0;
    cyc_trace_enabled = s_trace_was;
    cyc_hooks_suspend(false);
    s_open = false;
    s_isolated_hooks = false;
}

bool cyc_mod_isolated() { return s_open; }

// Has no effect outside a scope; the scope's end turns hooks back on and clears the flag.
void cyc_mod_allow_isolated_hooks(bool allow) {
    if (!s_open) return;
    s_isolated_hooks = allow;
    cyc_hooks_suspend(!allow);
}

bool cyc_mod_hooks_allowed() { return !s_open || s_isolated_hooks; }

// Example: a budget of 0 becomes 1 cycle, so a call always fails at once rather than running
// unbounded.
void cyc_mod_set_call_budget(uint64_t cycles) { s_budget = cycles ? cycles : 1; }

void cyc_mod_stats(cyc_mod_stats_record *out) {
    if (out) *out = s_stats;
}

// One MOD_CALL record per listed routine (address, calls, cycles), then the list is emptied for
// the next frame.
void cyc_mod_frame_end() {
    for (int i = 0; i < s_frame_count; i++)
        cyc_ring_push_len(CYC_RING_MOD_CALL, s_frame[i].addr, s_frame[i].calls, s_frame[i].cycles);
    s_frame_count = 0;
}

// ---------------------------------------------------------------------------
// Committed calls

// The bytes the routine left, read before the scope's restore.
static uint8_t s_commit_ram[sizeof hw.ram];
static uint8_t s_commit_cart[sizeof hw_cart.wram];

// Opens a scope of its own and runs the routine on a copy of the registers. It refuses the result
// if any device register was stored to, captures RAM before the scope's restore, then replays only
// the bytes that changed onto the restored machine.
static bool call_commit(uint16_t addr, cyc_mod_cpu_regs *regs, bool hooked) {
    if (s_open) {
        std::fprintf(stderr, "[cyc mod] cyc_mod_call_commit($%04X) inside an isolated scope\n", addr);
        return false;
    }
    if (!regs) {
        std::fprintf(stderr, "[cyc mod] cyc_mod_call_commit($%04X) without a register record\n", addr);
        return false;
    }
    if (!cyc_mod_isolate_begin()) return false;
    cyc_mod_allow_isolated_hooks(hooked);
    // Reset before the call, so only stores made by this routine count.
    hw_isolated_io_writes = 0;
    // A copy, so a failed or refused call leaves the caller's record unchanged.
    cyc_mod_cpu_regs result = *regs;
    bool ok = cyc_mod_call(addr, &result);
    if (ok && hw_isolated_io_writes) {
        std::fprintf(stderr, "[cyc mod] committed call to $%04X stored to %" PRIu64 " device register(s); not committed\n",
                     addr, hw_isolated_io_writes);
        ok = false;
    }
    if (!ok) {
        cyc_mod_isolate_end();
        return false;
    }
    const size_t cart_bytes = live_cart_ram_size();
    // Has to come before cyc_mod_isolate_end, whose restore puts back the pre-call bytes.
    std::memcpy(s_commit_ram, hw.ram, sizeof s_commit_ram);
    std::memcpy(s_commit_cart, hw_cart.wram, cart_bytes);
    cyc_mod_isolate_end();
    // The restore put back every byte as it was before the call: what differs
    // now is what the routine changed. Watched code bytes tell the RAM views.
    for (uint32_t i = 0; i < sizeof s_commit_ram; i++)
        if (s_commit_ram[i] != hw.ram[i]) cyc_mod_poke((uint16_t)i, s_commit_ram[i]);
    // Disk RAM changes are written through cyc_mod_poke at $6000 plus the offset; board work RAM
    // is written straight into the cartridge record.
    for (uint32_t i = 0; i < cart_bytes; i++) {
        if (s_commit_cart[i] == hw_cart.wram[i]) continue;
        if (hw_caps().disk_ram)
            cyc_mod_poke((uint16_t)(0x6000 + i), s_commit_cart[i]);
        else
            hw_cart.wram[i] = s_commit_cart[i];
    }
    // Only A, X, Y and the flags are kept; S and PC stay as the restore left them.
    cpu.a = result.a;
    cpu.x = result.x;
    cpu.y = result.y;
    cpu_set_p(result.p);
    *regs = result;
    return true;
}

// No hooks act during the call.
bool cyc_mod_call_commit(uint16_t addr, cyc_mod_cpu_regs *regs) { return call_commit(addr, regs, false); }

// Hook sites and the return hook act during the call.
bool cyc_mod_call_commit_hooked(uint16_t addr, cyc_mod_cpu_regs *regs) { return call_commit(addr, regs, true); }
