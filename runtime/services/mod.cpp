// Mod interface: memory, register and hook access, ROM-read overrides.
#include "runtime/services/mod.h"

#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"
#include "runtime/cart/cart_ppu.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/machine.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/snapshot.h"

static constexpr unsigned OVERRIDES = 64;
static cyc_mod_rom_read_override read_overrides[OVERRIDES];
static uint32_t read_override_count;
cyc_mod_rom_read_override *cyc_mod_rom_read_overrides = nullptr;

static cyc_mod_return_hook_fn s_return_hook;
static cyc_cpu_ram_read_policy_fn s_ram_read_hook;

// ---------------------------------------------------------------------------
// Hooks

// The RTS observer while a return hook is installed.
static void returned() {
    if (!s_return_hook || !cyc_mod_hooks_allowed()) return;
    const cyc_cpu_callback_scope inside;
    s_return_hook();
}

void cyc_mod_set_return_hook(cyc_mod_return_hook_fn hook) {
    s_return_hook = hook;
    cyc_cpu_rts_observer = hook ? returned : nullptr;
}

// The RAM-read policy while a filter is installed.
static uint8_t filtered(uint16_t pc, uint16_t index, uint8_t value) {
    const cyc_cpu_callback_scope inside;
    return s_ram_read_hook(pc, index, value);
}

// Not suppressed inside isolated scopes: a filter that must not act there
// asks cyc_mod_isolated itself.
void cyc_mod_set_ram_read_hook(cyc_cpu_ram_read_policy_fn filter) {
    s_ram_read_hook = filter;
    cyc_cpu_ram_read_policy = filter ? filtered : nullptr;
}

// ---------------------------------------------------------------------------
// Memory

uint8_t cyc_mod_peek(uint16_t addr) {
    uint8_t v = 0;
    return cyc_debug_peek(addr, &v) ? v : 0;
}

bool cyc_mod_peek_ok(uint16_t addr, uint8_t *out) { return out && cyc_debug_peek(addr, out); }

// A store into a watched code byte tells the RAM views first.
static void store_watched(uint8_t &byte, uint32_t index, uint8_t value) {
    if (hw_code_watch[index] && byte != value) hw_code_write(index, value);
    byte = value;
}

// Every change below that alters what a read returns first goes through
// hw_reads_changed, whatever callback it comes from: the fast paths drop
// what they kept of the old bytes.

bool cyc_mod_poke(uint16_t addr, uint8_t value) {
    if (addr < 0x2000) {
        const uint32_t index = addr & 0x7FFu;
        hw_reads_changed();
        store_watched(hw.ram[index], index, value);
        return true;
    }
    if (hw_caps().disk_ram) {
        // The disk system's 32 KB of RAM at $6000-$DFFF, watched like CPU RAM.
        if (addr < 0x6000 || addr >= 0xE000) return false;
        const uint32_t offset = addr - 0x6000u;
        hw_reads_changed();
        store_watched(hw_cart.wram[offset], 0x800u + offset, value);
        return true;
    }
    if (addr < 0x6000 || addr >= 0x8000 || !hw_cart.wram_enabled || hw_cart.wram_size == 0) return false;
    // Past the board's write protection, as the programmer's probe would.
    hw_reads_changed();
    hw_cart.wram[((addr & 0x1FFFu) + hw_cart.wram_bank) % hw_cart.wram_size] = value;
    return true;
}

uint8_t *cyc_mod_prg_data_rw(size_t *size) {
    if (size) *size = 0;
    if (cyc_mod_isolated() || hw_caps().disk_ram || !hw_cart.prg_data) return nullptr;
    hw_prg_modified = 1;
    // The caller writes once this returns; the fast paths read PRG ROM where
    // it lies, so this mark covers those writes.
    hw_reads_changed();
    if (size) *size = hw_cart.prg_size;
    return hw_cart.prg_data;
}

bool cyc_mod_apply_cart_payload(const uint8_t *payload, size_t size) {
    const size_t prg = hw_cart.prg_size, chr = hw_cart.header.chr_rom;
    if (cyc_mod_isolated() || !payload || hw_caps().disk_ram || !hw_cart.prg_data || size != prg + chr ||
        (chr != 0 && !hw_cart.chr_data))
        return false;
    hw_reads_changed();
    if (std::memcmp(hw_cart.prg_data, payload, prg) != 0) {
        std::memcpy(hw_cart.prg_data, payload, prg);
        hw_prg_modified = 1;
    }
    if (chr != 0) {
        std::memcpy(hw_cart.chr_data, payload + prg, chr);
        ppu_state_reloaded();
    }
    return true;
}

bool cyc_mod_chr_poke(uint16_t addr, uint8_t value) {
    const int slot = (addr >> 10) & 7;
    if (addr > 0x1FFF || cyc_mod_isolated() || !hw_cart.chr_writable[slot] || !hw_cart.chr_data) return false;
    const uint32_t index = hw_cart_chr_slot_index(addr);
    if (index >= hw_cart_chr_alloc) return false;
    hw_reads_changed();
    hw_cart.chr_data[index] = value;
    ppu_state_reloaded();
    return true;
}

// ---------------------------------------------------------------------------
// Registers

void cyc_mod_regs(cyc_mod_cpu_regs *out) {
    if (!out) return;
    out->a = cpu.a;
    out->x = cpu.x;
    out->y = cpu.y;
    out->s = cpu.s;
    out->p = cpu_get_p(false);
    out->pc = cpu.pc;
}

void cyc_mod_set_regs(const cyc_mod_cpu_regs *in) {
    if (!in) return;
    cpu.a = in->a;
    cpu.x = in->x;
    cpu.y = in->y;
    cpu.s = in->s;
    cpu_set_p(in->p);
}

// ---------------------------------------------------------------------------
// ROM-read overrides

bool cyc_mod_set_rom_read_override(uint16_t addr, uint8_t value) {
    if (addr < 0x8000) return false;
    for (uint32_t i = 0; i < read_override_count; i++) {
        if (read_overrides[i].addr == addr) {
            hw_reads_changed();
            read_overrides[i].value = value;
            return true;
        }
    }
    if (read_override_count == OVERRIDES) return false;
    hw_reads_changed();
    read_overrides[read_override_count++] = cyc_mod_rom_read_override{addr, value};
    cyc_mod_rom_read_overrides = read_overrides;
    return true;
}

unsigned cyc_mod_rom_read_override_count() { return read_override_count; }

void cyc_mod_clear_rom_read_overrides() {
    hw_reads_changed();
    read_override_count = 0;
    cyc_mod_rom_read_overrides = nullptr;
}
