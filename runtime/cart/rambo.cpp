// Tengen RAMBO-1.
#include "runtime/cart/rambo.h"

#include "runtime/cart/cart.h"
#include "runtime/cart/mmc3.h"

void rambo_apply() {
    hw_cart_state& c = hw_cart;
    const uint8_t* r = c.rambo_regs;
    // Bit 6 of bank_select swaps the PRG layout that R6, R7 and R15 fill.
    map_prg8_swap(c.bank_select & 0x40, r[6], r[7], r[15]);
    // Bit 7 swaps the pattern halves; bit 5 splits R0 and R1 into 1 KB banks
    // with R8 and R9.
    const int a = (c.bank_select & 0x80) ? 4 : 0;
    // The pair R0/R1 fills half a, and R2-R5 fill the other half b. For example, bank_select $80
    // puts R0/R1 in slots 4-7.
    const int b = a ^ 4;
    uint8_t bank[8];
    if (c.bank_select & 0x20) {
        bank[a] = r[0];
        bank[a + 1] = r[8];
        bank[a + 2] = r[1];
        bank[a + 3] = r[9];
    } else {
        bank[a] = r[0] & 0xFE;
        // Without bit 5, each register covers 2 KB as an even/odd pair. For example, R0 = $13 maps
        // $12 and $13.
        bank[a + 1] = r[0] | 1;
        bank[a + 2] = r[1] & 0xFE;
        bank[a + 3] = r[1] | 1;
    }
    for (int i = 0; i < 4; i++) bank[b + i] = r[2 + i];
    for (int k = 0; k < 8; k++) {
        map_chr1(k, bank[k]);
        // Bit 7 of each bank is kept for board 158, where rambo_nt_a10 reads slots 0-3 as
        // nametable A10.
        c.rambo_ciram[k] = bank[k] >> 7;
    }
    // Board 158 takes its nametables from rambo_ciram instead, so only board 64 mirrors from bit
    // 0, inverted.
    if (c.mapper == 64) c.mirroring = uint8_t(~c.mirror_reg & 1);
}

// Seven registers under A AND $E001; $A001 decodes to none.
void rambo_write(uint16_t addr, uint8_t value) {
    hw_cart_state& c = hw_cart;
    switch (addr & 0xE001) {
    case 0x8000:
        c.bank_select = value;
        break;
    case 0x8001:
        c.rambo_regs[c.bank_select & 15] = value;
        break;
    case 0xA000:
        c.mirror_reg = value;
        break;
    case 0xC000:
        c.irq_latch = value;
        // The counter registers do not affect mapping, so these cases return without rebuilding
        // it.
        return;
    case 0xC001:
        c.rambo_cycle_mode = value & 1;
        c.irq_reload = 1;
        // Clearing the prescaler restarts the four-cycle count in cycle mode.
        c.rambo_prescaler = 0;
        return;
    case 0xE000:
        c.irq_enable = 0;
        c.irq_out = 0;
        // Disabling also acknowledges the IRQ and cancels one still counting down its delay.
        c.rambo_irq_delay = 0;
        return;
    case 0xE001:
        c.irq_enable = 1;
        return;
    default:  // $A001: no register
        return;
    }
    rambo_apply();
}

// One counter step; a counter at 0 raises the IRQ `delay` CPU cycles later.
static void rambo_step(uint8_t delay) {
    hw_cart_state& c = hw_cart;
    if (c.irq_reload) {
        // A reload sets bit 0 of a nonzero latch, so a latch of 4 loads 5. A latch of 0 loads 0.
        c.irq_counter = c.irq_latch ? uint8_t(c.irq_latch | 1) : 0;
    } else if (c.irq_counter == 0) {
        c.irq_counter = c.irq_latch;
    } else {
        c.irq_counter--;
    }
    c.irq_reload = 0;
    // An IRQ already pending or still delayed is not scheduled again.
    if (c.irq_counter == 0 && c.irq_enable && !c.irq_out && !c.rambo_irq_delay) c.rambo_irq_delay = delay;
}

void rambo_ppu_addr(uint16_t addr) {
    // In A12 mode the IRQ comes two CPU cycles after the counter hits 0.
    if (mmc3_a12_counted_rise(addr) && !hw_cart.rambo_cycle_mode) rambo_step(2);
}

void rambo_clock() {
    hw_cart_state& c = hw_cart;
    // The delay counts down before the prescaler steps. A step scheduled with a delay of 1 on one
    // call therefore raises irq_out on the next call.
    if (c.rambo_irq_delay && --c.rambo_irq_delay == 0) c.irq_out = 1;
    if (c.rambo_cycle_mode) {
        c.rambo_prescaler = (c.rambo_prescaler + 1) & 3;
        // In cycle mode the counter steps on every fourth call.
        if (c.rambo_prescaler == 0) rambo_step(1);
    }
}

uint32_t rambo_nt_a10(uint16_t addr) { return uint32_t(hw_cart.rambo_ciram[(addr >> 10) & 3] & 1) << 10; }
