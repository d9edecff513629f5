// MMC3 and the boards that share its register file or its IRQ counter.
#include "runtime/cart/mmc3.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/cart/cart.h"
#include "runtime/core/clock.h"
#include "runtime/core/sync.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/trace.h"

void mmc3_apply() {
    hw_cart_state& c = hw_cart;
    // Bit 6 swaps the switchable R6 bank with the fixed second-last bank.
    map_prg8_swap(c.bank_select & 0x40, c.reg[6], c.reg[7], ~1u);

    // DxROM submapper 1: a fixed 32 KB.
    if (c.mapper == 206 && c.header.submapper == 1) map_prg32(0);

    // Bit 7 swaps the two 2 KB banks (R0, R1) with the four 1 KB banks.
    const int a = (c.bank_select & 0x80) ? 4 : 0;
    const int b = a ^ 4;
    uint8_t bank[8];
    bank[a] = c.reg[0] & 0xFE;
    bank[a + 1] = c.reg[0] | 1;
    bank[a + 2] = c.reg[1] & 0xFE;
    bank[a + 3] = c.reg[1] | 1;
    bank[b] = c.reg[2];
    bank[b + 1] = c.reg[3];
    bank[b + 2] = c.reg[4];
    bank[b + 3] = c.reg[5];

    const uint32_t cmask = c.chr_pages - 1;
    for (int slot = 0; slot < 8; slot++) {
        uint32_t v = bank[slot];
        if (c.mapper == 88 || c.mapper == 154) {
            // CHR A16 is wired to the picture unit's A12.
            v = (v & 0x3F) | (slot >= 4 ? 0x40 : 0);
        }
        if (c.mapper == 119) {
            // TQROM: bank bit 6 selects the 8 KB CHR RAM beside the CHR ROM.
            if (v & 0x40) {
                c.chr_off[slot] = c.chr_ram_offset + (v & 7) * 1024;
                c.chr_writable[slot] = 1;
            } else {
                c.chr_off[slot] = ((v & 0x3F) & cmask) << 10;
                c.chr_writable[slot] = 0;
            }
            continue;
        }
        c.chr_off[slot] = (v & cmask) << 10;
        c.chr_writable[slot] = c.chr_is_ram;
    }
}

void mmc3_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    switch (addr & 0xE001) {
    case 0x8000:
        c.bank_select = value;
        mmc3_apply();
        break;
    case 0x8001:
        c.reg[c.bank_select & 7] = value;
        mmc3_apply();
        break;
    case 0xA000:
        c.mirror_reg = value;
        // TxSROM takes its nametable pages from the CHR registers instead.
        if (c.mapper != 118) c.mirroring = (value & 1) ? 0 : 1;
        break;
    case 0xA001:
        c.ram_protect = value;
        c.wram_readable = (value >> 7) & 1;
        c.wram_writable = (value & 0xC0) == 0x80 ? 1 : 0;
        break;
    case 0xC000:
        c.irq_latch = value;
        break;
    case 0xC001:
        c.irq_counter = 0;
        c.irq_reload = 1;
        break;
    case 0xE000:
        c.irq_enable = 0;
        c.irq_out = 0;
        break;
    case 0xE001:
        c.irq_enable = 1;
        break;
    default:
        break;
    }
}

void mmc3_namco118_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    if (addr < 0x8000) return;
    // Board 154 drives one-screen mirroring from bit 6 of every write.
    if (c.mapper == 154) c.mirroring = (value & 0x40) ? 3 : 2;
    if (addr >= 0xA000) return;
    if ((addr & 1) == 0) {
        // No PRG mode bit and no CHR inversion on this chip.
        c.bank_select = value & 7;
    } else {
        const int r = c.bank_select & 7;
        c.reg[r] = value & (r < 6 ? 0x3F : 0x0F);
    }
    mmc3_apply();
}

void mmc3_reset() {
    hw_cart_state& c = hw_cart;
    switch (c.mapper) {
    case 4:
    case 118:
    case 119:
        c.bank_select = 0;
        for (int i = 0; i < 7; i++) c.reg[i] = 0;
        c.reg[7] = 1;
        c.irq_latch = c.irq_counter = c.irq_reload = c.irq_enable = c.irq_out = 0;
        c.a12 = 0;
        c.a12_low_cycle = 0;
        c.wram_readable = c.wram_writable = 1;
        mmc3_apply();
        // Vertical, matching a mirror register of 0.
        c.mirroring = 1;
        break;
    case 154:
        c.reg[7] = 1;
        mmc3_apply();
        c.mirroring = 2;
        break;
    default:  // 88, 95, 206: mirroring stays as the header says
        c.reg[7] = 1;
        mmc3_apply();
        break;
    }
}

static void mmc3_trace_clock() {
    static int on = -1;
    if (on < 0) on = std::getenv("CYC_MMC3_TRACE") ? 1 : 0;
    if (on != 1) return;
    std::fprintf(stderr, "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n", unsigned(cyc_trace_cycle),
                 unsigned(ppu.scanline), unsigned(ppu.dot), unsigned(hw_cart.irq_counter),
                 unsigned(hw_cart.irq_out), unsigned(ppu.vbus));
}

// The A12 follower itself, inlined into the MMC3's own counter: it runs on
// every A12 change while the picture unit renders.
__attribute__((always_inline)) static inline bool a12_counted_rise(uint16_t addr) {
    hw_cart_state& c = hw_cart;
    if ((addr & 0x1000) == 0) {
        if (c.a12) {
            c.a12 = 0;
            c.a12_low_cycle = hw_sync_dot_cycle();
        }
        return false;
    }
    if (c.a12) return false;
    c.a12 = 1;
    // The chip filters A12 rises that follow a low phase shorter than three
    // CPU cycles (the sprite fetches' short pulses).
    return hw_sync_dot_cycle() - c.a12_low_cycle >= 3;
}

bool mmc3_a12_counted_rise(uint16_t addr) { return a12_counted_rise(addr); }

void mmc3_ppu_addr(uint16_t addr) {
    hw_cart_state& c = hw_cart;
    if (!a12_counted_rise(addr)) return;

    if (c.irq_counter == 0 || c.irq_reload) {
        c.irq_counter = c.irq_latch;
    } else {
        c.irq_counter--;
    }
    if (c.irq_counter == 0 && c.irq_enable) {
        if (c.mapper == 48) {
            // TC0690 raises its IRQ 22 CPU cycles after the counted edge.
            if (!c.irq_out && !c.latch) c.latch = 22;
        } else {
            c.irq_out = 1;
        }
    }
    c.irq_reload = 0;
    mmc3_trace_clock();
}

void mmc3_tc0690_clock() {
    hw_cart_state& c = hw_cart;
    if (c.latch == 0) return;
    if (--c.latch == 0) c.irq_out = 1;
}

uint32_t mmc3_irq_quiet_cycles() {
    const hw_cart_state& c = hw_cart;
    // Only a CPU write clears the output or enables the counter.
    if (c.irq_out || !c.irq_enable) return UINT32_MAX;
    // Counted rises until the counter reaches 0: a reload (pending or from
    // 0) takes one rise and then latch more; otherwise counter more.
    const uint32_t rises =
        (c.irq_counter == 0 || c.irq_reload) ? (c.irq_latch == 0 ? 1u : 1u + c.irq_latch) : c.irq_counter;
    // The filter counts a rise only after A12 was low for three CPU cycles,
    // so counted rises are at least three cycles apart; the first may come
    // in the current cycle.
    return 3 * (rises - 1);
}
