#include "tests/cart/cart_fakes.h"

#include "runtime/cart/cart.h"
#include "runtime/cart/discrete.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/mmc3.h"
#include "runtime/core/clock.h"
#include "runtime/picture/ppu.h"

hw_state hw;
ppu_state ppu;

std::vector<fake_board_call> fake_board_calls;

void fake_reset() { fake_board_calls.clear(); }

static void rec(const char* fn, uint16_t addr = 0, uint8_t value = 0) {
    fake_board_calls.push_back({fn, addr, value});
}

// The NROM layout, as every board without a case of its own gets it.
void nrom_reset() {
    rec("nrom_reset");
    map_prg32(0);
    map_chr8(0);
}
void uxrom_reset() { rec("uxrom_reset"); }
void cnrom_reset() { rec("cnrom_reset"); }
void axrom_reset() { rec("axrom_reset"); }
void gxrom_reset() { rec("gxrom_reset"); }
void discrete_reset() {
    rec("discrete_reset");
    map_prg32(0);
    map_chr8(0);
}
void uxrom_write(uint8_t value) { rec("uxrom_write", 0, value); }
void cnrom_write(uint8_t value) { rec("cnrom_write", 0, value); }
void axrom_write(uint8_t value) { rec("axrom_write", 0, value); }
void gxrom_write(uint8_t value) { rec("gxrom_write", 0, value); }
void action52_write(uint16_t addr, uint8_t value) { rec("action52_write", addr, value); }
bool discrete_write_early(uint16_t addr, uint8_t value) {
    rec("discrete_write_early", addr, value);
    return false;
}
void discrete_write(uint16_t addr, uint8_t value) { rec("discrete_write", addr, value); }
void oeka_apply() { rec("oeka_apply"); }
void irem77_chr(uint8_t bank) { rec("irem77_chr", 0, bank); }
void oeka_ppu_addr(uint16_t addr) { rec("oeka_ppu_addr", addr); }
uint8_t ntdec2722_read(uint16_t addr) {
    rec("ntdec2722_read", addr);
    return 0x5A;
}
void ntdec2722_clock() { rec("ntdec2722_clock"); }
bool discrete_chr_disabled(uint16_t addr, uint8_t* value) {
    rec("discrete_chr_disabled", addr);
    (void)value;
    return false;
}

void mmc1_write(uint16_t addr, uint8_t value) { rec("mmc1_write", addr, value); }
void mmc1_apply() { rec("mmc1_apply"); }
void mmc1_reset() {
    rec("mmc1_reset");
    map_prg32(0);
    map_chr8(0);
}
void mmc1_ppu_addr(uint16_t addr) { rec("mmc1_ppu_addr", addr); }

void mmc3_write(uint16_t addr, uint8_t value) { rec("mmc3_write", addr, value); }
void mmc3_namco118_write(uint16_t addr, uint8_t value) { rec("mmc3_namco118_write", addr, value); }
void mmc3_apply() { rec("mmc3_apply"); }
void mmc3_reset() {
    rec("mmc3_reset");
    map_prg32(0);
    map_chr8(0);
}
void mmc3_ppu_addr(uint16_t addr) { rec("mmc3_ppu_addr", addr); }
void mmc3_tc0690_clock() { rec("mmc3_tc0690_clock"); }
