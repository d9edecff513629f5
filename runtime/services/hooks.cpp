// Function hook sites: validation attaches the registered plugins to the
// declared sites; while one attached plugin is enabled, the run loop asks
// before every instruction whether a site lies at the program counter.
#include "runtime/services/hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/checksum.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/services/registry.h"
#include "runtime/services/ring.h"

bool cyc_hooks_armed = false;
bool cyc_hook_hit = false;
int cyc_hook_passed = -1;

const cyc_native_hook_site *cyc_hooks_sites = cyc_native_hook_sites;
uint32_t cyc_hooks_site_count = cyc_native_hook_site_count;

static constexpr int SITE_PLUGINS = 8;
static constexpr unsigned GUARD_MAX = 16;

struct cyc_hook_site_state {
    int32_t plugins[SITE_PLUGINS];  // indexes into the plugin registry
    int32_t plugin_count;
    uint32_t frame_calls;
    uint32_t frame_handled;
    uint64_t calls;
    uint64_t handled;
    uint64_t guard_misses;
};

// The table the last validation took, and its state.
static const cyc_native_hook_site *s_table;
static uint32_t s_site_count;
static cyc_hook_site_state *s_sites;
static uint8_t s_bits[65536 / 8];
static cyc_hook_stats_record s_total;
static bool s_validated;
static bool s_suspended;
// Validations so far: a plugin may validate again from inside a firing,
// which frees the state the firing walks.
static uint32_t s_validations;

static void update_armed() {
    cyc_hooks_armed = s_site_count != 0 && s_validated && !s_suspended && nes_mod_function_hooks_active() > 0;
    if (!cyc_hooks_armed) cyc_hook_passed = -1;
}

static const char *plugin_name(int index) {
    const char *name = nullptr;
    nes_mod_function_hook_at(index, &name, nullptr, nullptr, nullptr);
    return name ? name : "?";
}

static uint16_t plugin_addr(int index) {
    uint16_t addr = 0;
    nes_mod_function_hook_at(index, nullptr, &addr, nullptr, nullptr);
    return addr;
}

static void report_no_site(int plugin) {
    std::fprintf(stderr,
                 "[cyc hooks] plugin %s registered at $%04X: this program declares no such [[mod_function_hook]] "
                 "site (game.toml)\n",
                 plugin_name(plugin), plugin_addr(plugin));
}

// Attaches plugin to every site it names or, for unnamed sites, whose
// address it has; false when it found a site at another address or a full one.
static bool attach(int plugin, bool &attached) {
    const char *name = nullptr;
    uint16_t addr = 0;
    nes_mod_function_hook_at(plugin, &name, &addr, nullptr, nullptr);
    bool clean = true;
    for (uint32_t i = 0; i < s_site_count; i++) {
        const cyc_native_hook_site &site = s_table[i];
        if (site.name) {
            if (!name || std::strcmp(site.name, name) != 0) continue;
            if (site.addr != addr) {
                std::fprintf(stderr, "[cyc hooks] plugin %s registered at $%04X, but game.toml declares that site at $%04X\n",
                             name, addr, site.addr);
                clean = false;
                continue;
            }
        } else if (site.addr != addr) {
            continue;
        }
        cyc_hook_site_state &state = s_sites[i];
        if (state.plugin_count == SITE_PLUGINS) {
            std::fprintf(stderr, "[cyc hooks] more than %d plugins at site %s $%04X\n", SITE_PLUGINS,
                         site.name ? site.name : "", site.addr);
            clean = false;
            continue;
        }
        state.plugins[state.plugin_count++] = plugin;
        attached = true;
    }
    return clean;
}

int cyc_hooks_validate() {
    s_validations += 1;
    std::free(s_sites);
    s_sites = nullptr;
    s_table = cyc_hooks_sites;
    s_site_count = cyc_hooks_site_count;
    std::memset(s_bits, 0, sizeof s_bits);
    s_total = cyc_hook_stats_record{};
    bool clean = true;
    if (s_site_count == 0) {
        for (int p = 0; p < nes_mod_function_hook_count(); p++) {
            report_no_site(p);
            clean = false;
        }
    } else {
        s_sites = static_cast<cyc_hook_site_state *>(std::calloc(s_site_count, sizeof(cyc_hook_site_state)));
        if (!s_sites) {
            s_site_count = 0;
            clean = false;
        }
        for (uint32_t i = 0; i < s_site_count; i++) s_bits[s_table[i].addr >> 3] |= (uint8_t)(1u << (s_table[i].addr & 7));
        // A plugin's callback cannot run here, but the count is read afresh
        // for each plugin as everywhere else.
        for (int p = 0; s_sites && p < nes_mod_function_hook_count(); p++) {
            bool attached = false;
            clean &= attach(p, attached);
            if (!attached) {
                report_no_site(p);
                clean = false;
            }
        }
    }
    s_validated = clean;
    nes_mod_function_hooks_set_listener(update_armed);
    update_armed();
    return clean ? 1 : 0;
}

bool cyc_hooks_due(uint16_t pc) {
    return ((s_bits[pc >> 3] >> (pc & 7)) & 1) && pc != cyc_hook_passed && !cpu.nmi_pending && !cpu.irq_pending &&
           !cpu.reset_pending;
}

// The guarded bytes from the site's address on hold what the program was
// translated from: a patched or banked-out routine is not the routine.
static bool guard_holds(const cyc_native_hook_site &site) {
    if (site.guard_len > GUARD_MAX) return false;
    uint8_t bytes[GUARD_MAX];
    for (unsigned i = 0; i < site.guard_len; i++)
        if (!cyc_debug_peek((uint16_t)(site.addr + i), &bytes[i])) return false;
    return site.guard_len == 0 || hw_crc32(0, bytes, site.guard_len) == site.guard_crc;
}

// The routine ends as its RTS would, without a bus cycle.
static void emulated_rts() {
    const uint8_t lo = hw.ram[0x100 + (uint8_t)(cpu.s + 1)];
    const uint8_t hi = hw.ram[0x100 + (uint8_t)(cpu.s + 2)];
    cpu.s = (uint8_t)(cpu.s + 2);
    cpu.pc = (uint16_t)((hi << 8 | lo) + 1);
    if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();
}

void cyc_hooks_fire(uint16_t pc) {
    const uint32_t validations = s_validations;
    for (uint32_t i = 0; i < s_site_count; i++) {
        const cyc_native_hook_site &site = s_table[i];
        cyc_hook_site_state &state = s_sites[i];
        if (site.addr != pc || state.plugin_count == 0) continue;
        if (!guard_holds(site)) {
            state.guard_misses += 1;
            s_total.guard_misses += 1;
            continue;
        }
        for (int k = 0; k < state.plugin_count; k++) {
            uint32_t enabled = 0;
            nes_mod_function_entry_fn fn = nullptr;
            nes_mod_function_hook_at(state.plugins[k], nullptr, nullptr, &enabled, &fn);
            if (!enabled || !fn) continue;
            state.calls += 1;
            s_total.calls += 1;
            state.frame_calls += 1;
            const int handled = fn(pc);
            if (s_validations != validations) {
                // The plugin validated the sites again: the state walked
                // here is gone and the statistics start afresh. Its answer
                // still decides the routine; this arrival's firing ends.
                if (handled) emulated_rts();
                return;
            }
            if (handled) {
                state.handled += 1;
                s_total.handled += 1;
                state.frame_handled += 1;
                emulated_rts();
                return;
            }
            // A plugin that moved the program counter decided where to go.
            if (cpu.pc != pc) return;
        }
    }
}

void cyc_hooks_suspend(bool suspended) {
    s_suspended = suspended;
    update_armed();
}

void cyc_hooks_frame_end() {
    for (uint32_t i = 0; i < s_site_count; i++) {
        cyc_hook_site_state &state = s_sites[i];
        if (!state.frame_calls) continue;
        const uint32_t handled = state.frame_handled < 0xFFFF ? state.frame_handled : 0xFFFF;
        cyc_ring_push_len(CYC_RING_MOD_HOOK, s_table[i].addr, (i & 0xFFFF) | handled << 16, state.frame_calls);
        state.frame_calls = 0;
        state.frame_handled = 0;
    }
}

void cyc_hooks_stats(int site, cyc_hook_stats_record *out) {
    if (!out) return;
    if (site < 0) {
        *out = s_total;
    } else if ((uint32_t)site < s_site_count) {
        *out = cyc_hook_stats_record{s_sites[site].calls, s_sites[site].handled, s_sites[site].guard_misses};
    } else {
        *out = cyc_hook_stats_record{};
    }
}
