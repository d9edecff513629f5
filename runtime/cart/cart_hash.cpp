// The cartridge's part of the machine's state hash and register dump. The
// registers every board shares come first in the hash and last in the dump.
#include "runtime/cart/cart_hash.h"

#include "runtime/cart/cart.h"
#include "runtime/services/trace.h"

uint64_t hw_cart_state_hash(uint64_t seed) {
    const hw_cart_state &c = hw_cart;
    uint64_t h = 0;
    h = cyc_hash_poly(h, c.prg_off, 8);
    h = cyc_hash_poly(h, c.chr_off, 8);
    const uint8_t shared[] = {c.mirroring,  c.wram_readable, c.wram_writable, c.shift,      c.shift_count,
                              c.ctrl,       c.chr0,          c.chr1,          c.prg,        c.bank_select,
                              c.reg[0],     c.reg[1],        c.reg[2],        c.reg[3],     c.reg[4],
                              c.reg[5],     c.reg[6],        c.reg[7],        c.mirror_reg, c.ram_protect,
                              c.irq_latch,  c.irq_counter,   c.irq_reload,    c.irq_enable, c.irq_out,
                              c.a12,        c.latch};
    h = cyc_hash_poly(h, shared, sizeof shared);
    return cyc_trace_mix(seed, h);
}

void hw_cart_state_dump(FILE *file) {
    const hw_cart_state &c = hw_cart;
    for (int i = 0; i < 8; i++) std::fprintf(file, "cart.prg_off[%d] %06X\n", i, unsigned(c.prg_off[i]));
    for (int i = 0; i < 8; i++) std::fprintf(file, "cart.chr_off[%d] %06X\n", i, unsigned(c.chr_off[i]));
    std::fprintf(file, "cart.mirroring %02X\ncart.wram_readable %02X\ncart.wram_writable %02X\n", c.mirroring,
                 c.wram_readable, c.wram_writable);
    std::fprintf(file, "cart.shift %02X\ncart.shift_count %02X\ncart.ctrl %02X\ncart.chr0 %02X\ncart.chr1 %02X\n"
                       "cart.prg %02X\n",
                 c.shift, c.shift_count, c.ctrl, c.chr0, c.chr1, c.prg);
    std::fprintf(file, "cart.bank_select %02X\n", c.bank_select);
    for (int i = 0; i < 8; i++) std::fprintf(file, "cart.reg[%d] %02X\n", i, c.reg[i]);
    std::fprintf(file, "cart.mirror_reg %02X\ncart.ram_protect %02X\ncart.irq_latch %02X\ncart.irq_counter %02X\n"
                       "cart.irq_reload %02X\ncart.irq_enable %02X\ncart.irq_out %02X\ncart.a12 %02X\n"
                       "cart.latch %02X\n",
                 c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload, c.irq_enable, c.irq_out,
                 c.a12, c.latch);
}
