/*
 * Defines the board-handler entry points that the cartridge core links against. Nearly every
 * handler appends its name, address and value to fake_board_calls, so a test can read back which
 * handlers the core called, in what order and with what arguments. fake_reset empties that log so
 * a test can start from nothing. The reset and apply hooks that go through the NROM layout also
 * map PRG bank 0 with map_prg32 and CHR bank 0 with map_chr8, so the core finds mapped slots after
 * power-on or an apply. Read hooks give fixed results, and some also write a fixed byte into the
 * value they were handed. The file also defines the hw and ppu globals.
 */
#include "tests/cart/cart_fakes.h"

#include "runtime/cart/action53.h"
#include "runtime/cart/bandai.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/discrete.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/cart/irem.h"
#include "runtime/cart/jaleco.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/mmc2.h"
#include "runtime/cart/mmc3.h"
#include "runtime/cart/mmc5.h"
#include "runtime/cart/namco.h"
#include "runtime/cart/rambo.h"
#include "runtime/cart/sunsoft.h"
#include "runtime/cart/taito.h"
#include "runtime/cart/vrc.h"
#include "runtime/core/clock.h"
#include "runtime/core/interp.h"
#include "runtime/picture/ppu.h"

// The core's hardware and picture-unit globals are defined here, with no behaviour behind them.
hw_state hw;
ppu_state ppu;
// No CPU here: no load is ever made from inside an instruction.
uint8_t cyc_cpu_inside_callback;

std::vector<fake_board_call> fake_board_calls;

void fake_reset() { fake_board_calls.clear(); }

// Appends one entry per call, so the log keeps call order and repeated calls appear as duplicates.
// A caller that gives no address or value is logged with zeros for them.
static void rec(const char* fn, uint16_t addr = 0, uint8_t value = 0) {
    fake_board_calls.push_back({fn, addr, value});
}

// The NROM layout, as every board without a case of its own gets it.
void nrom_reset() {
    // The call is logged first, then bank 0 is mapped into both PRG and CHR, so the log entry does
    // not depend on the mapping calls.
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
// Logs the write and reports false, whatever the address or value.
bool discrete_write_early(uint16_t addr, uint8_t value) {
    rec("discrete_write_early", addr, value);
    return false;
}
void discrete_write(uint16_t addr, uint8_t value) { rec("discrete_write", addr, value); }
// Always false and never logged, so no address counts as a register window for this board family.
bool discrete_window_register(uint16_t) { return false; }
void oeka_apply() { rec("oeka_apply"); }
void irem77_chr(uint8_t bank) { rec("irem77_chr", 0, bank); }
void oeka_ppu_addr(uint16_t addr) { rec("oeka_ppu_addr", addr); }
// Logs the address and always returns 0x5A, a fixed byte a test can check the core passed through.
uint8_t ntdec2722_read(uint16_t addr) {
    rec("ntdec2722_read", addr);
    return 0x5A;
}
void ntdec2722_clock() { rec("ntdec2722_clock"); }
// The value pointer is left untouched, and false is returned after the address is logged.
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
void mmc5_reset() {
    rec("mmc5_reset");
    map_prg32(0);
    map_chr8(0);
}
void mmc5_write(uint16_t addr, uint8_t value) { rec("mmc5_write", addr, value); }
// Logs the incoming value and returns CART_READ_GO_ON without changing the value.
cart_read_result mmc5_read(uint16_t addr, uint8_t& value) {
    rec("mmc5_read", addr, value);
    return CART_READ_GO_ON;
}
void mmc5_read_snoop(uint16_t addr, uint8_t value) { rec("mmc5_read_snoop", addr, value); }
void mmc5_clock() { rec("mmc5_clock"); }
// Follows hw_cart.irq_out, so a test raises or drops this line by setting that field directly
// rather than through a logged call.
bool mmc5_irq() { return hw_cart.irq_out != 0; }
uint8_t mmc5_chr_read(uint16_t addr) {
    rec("mmc5_chr_read", addr);
    return 0;
}
bool mmc5_nt_read(uint16_t addr, bool reading, uint8_t& value) {
    // The bool reading is stored in the value slot, so the log shows 1 for a read and 0 otherwise;
    // the value reference is not written.
    rec("mmc5_nt_read", addr, reading);
    (void)value;
    return true;
}
bool mmc5_nt_write(uint16_t addr, uint8_t value) {
    rec("mmc5_nt_write", addr, value);
    return true;
}
// Keeps the low 10 bits of the address, e.g. 0x2C05 & 0x3FF = 0x005, so the index is always below
// 0x400. Nothing is logged.
uint32_t hw_cart_mmc5_chr_index(uint16_t addr) { return addr & 0x3FFu; }
void mmc3_namco118_write(uint16_t addr, uint8_t value) { rec("mmc3_namco118_write", addr, value); }
void mmc3_apply() { rec("mmc3_apply"); }
void mmc3_reset() {
    rec("mmc3_reset");
    map_prg32(0);
    map_chr8(0);
}
void mmc3_ppu_addr(uint16_t addr) { rec("mmc3_ppu_addr", addr); }
void mmc3_tc0690_clock() { rec("mmc3_tc0690_clock"); }

// The ASIC families: every entry point records its call; the power-on
// layouts map the NROM layout so the core's own checks see mapped slots.
static void fake_layout(const char* fn) {
    rec(fn);
    map_prg32(0);
    map_chr8(0);
}
void mmc2_write(uint16_t addr, uint8_t value) { rec("mmc2_write", addr, value); }
void mmc2_chr_apply() { rec("mmc2_chr_apply"); }
void mmc2_reset() { fake_layout("mmc2_reset"); }
void mmc2_fetch_end() {
    rec("mmc2_fetch_end");
    // Clears hw_cart.pattern_pending after logging, so the core sees no pending pattern fetch once
    // this hook returns.
    hw_cart.pattern_pending = 0;
}
// Logs the address and reports false for every address.
bool mmc3_a12_counted_rise(uint16_t addr) {
    rec("mmc3_a12_counted_rise", addr);
    return false;
}

// Neither VRC2 query is logged, and both answer false for any input.
bool vrc2_board() { return false; }
bool vrc2_latch_at(uint16_t) { return false; }
void vrc24_write(uint16_t addr, uint8_t value) { rec("vrc24_write", addr, value); }
void vrc6_write(uint16_t addr, uint8_t value) { rec("vrc6_write", addr, value); }
void vrc7_write(uint16_t addr, uint8_t value) { rec("vrc7_write", addr, value); }
void vrc3_write(uint16_t addr, uint8_t value) { rec("vrc3_write", addr, value); }
void vrc1_write(uint16_t addr, uint8_t value) { rec("vrc1_write", addr, value); }
void vrc24_apply() { rec("vrc24_apply"); }
void vrc6_apply() { rec("vrc6_apply"); }
void vrc7_apply() { rec("vrc7_apply"); }
void vrc_reset() { fake_layout("vrc_reset"); }
cart_read_result vrc24_read(uint16_t addr, uint8_t& value) {
    rec("vrc24_read", addr, value);
    return CART_READ_GO_ON;
}
bool vrc24_write_early(uint16_t addr, uint8_t value) {
    rec("vrc24_write_early", addr, value);
    return false;
}
void vrc_irq_clock() { rec("vrc_irq_clock"); }
void vrc3_clock() { rec("vrc3_clock"); }
// Logs the address and returns 0x400 whatever the address is.
uint32_t vrc6_nt_a10(uint16_t addr) {
    rec("vrc6_nt_a10", addr);
    return 0x400;
}
bool vrc6_nt_read(uint16_t addr, uint8_t& value) {
    rec("vrc6_nt_read", addr, value);
    // The log entry takes the value as received; the value is only overwritten with 0x66
    // afterwards, and true is returned.
    value = 0x66;
    return true;
}
bool vrc6_nt_write(uint16_t addr, uint8_t value) {
    rec("vrc6_nt_write", addr, value);
    return true;
}

void fme7_write(uint16_t addr, uint8_t value) { rec("fme7_write", addr, value); }
void fme7_apply() { rec("fme7_apply"); }
cart_read_result fme7_read(uint16_t addr, uint8_t& value) {
    rec("fme7_read", addr, value);
    // Records the caller's value before replacing it with 0x69, then reports CART_READ_DRIVEN.
    value = 0x69;
    return CART_READ_DRIVEN;
}
void fme7_clock() { rec("fme7_clock"); }
void sunsoft3_write(uint16_t addr, uint8_t value) { rec("sunsoft3_write", addr, value); }
void sunsoft3_clock() { rec("sunsoft3_clock"); }
void sunsoft4_write(uint16_t addr, uint8_t value) { rec("sunsoft4_write", addr, value); }
void sunsoft4_apply() { rec("sunsoft4_apply"); }
bool sunsoft4_nt_read(uint16_t addr, uint8_t& value) {
    rec("sunsoft4_nt_read", addr, value);
    return false;
}
// Takes no arguments, so its log entry always has address and value 0.
bool sunsoft4_nt_write() {
    rec("sunsoft4_nt_write");
    return false;
}
void sunsoft_reset() { fake_layout("sunsoft_reset"); }

void namco_write(uint16_t addr, uint8_t value) { rec("namco_write", addr, value); }
void namco_apply() { rec("namco_apply"); }
void namco_low_write(uint16_t addr, uint8_t value) { rec("namco_low_write", addr, value); }
cart_read_result namco_low_read(uint16_t addr, uint8_t& value) {
    rec("namco_low_read", addr, value);
    // Overwrites the value with 0x19 after logging and reports CART_READ_DRIVEN.
    value = 0x19;
    return CART_READ_DRIVEN;
}
void namco163_wram_write(uint16_t addr, uint8_t value) { rec("namco163_wram_write", addr, value); }
void namco163_clock() { rec("namco163_clock"); }
uint32_t namco163_nt_a10(uint16_t addr) {
    rec("namco163_nt_a10", addr);
    return 0;
}
bool namco163_nt_read(uint16_t addr, uint8_t& value) {
    rec("namco163_nt_read", addr, value);
    return false;
}
// Only the address is logged; the value slot stays 0.
bool namco163_nt_write(uint16_t addr) {
    rec("namco163_nt_write", addr);
    return false;
}
void namco109_write(uint16_t addr, uint8_t value) { rec("namco109_write", addr, value); }
void namco_reset() { fake_layout("namco_reset"); }

void bandai_write(uint16_t addr, uint8_t value) { rec("bandai_write", addr, value); }
bool bandai_window_register(uint16_t) { return false; }
// The apply hook goes through fake_layout, so every call logs "bandai_apply" and remaps bank 0 in
// PRG and CHR.
void bandai_apply() { fake_layout("bandai_apply"); }
cart_read_result bandai_read(uint16_t addr, uint8_t& value) {
    rec("bandai_read", addr, value);
    // Logs the read and reports CART_READ_OPEN, leaving the value as it was.
    return CART_READ_OPEN;
}
void bandai_clock() { rec("bandai_clock"); }
void bandai_ppu_addr(uint16_t addr) { rec("bandai_ppu_addr", addr); }

void jaleco_write(uint16_t addr, uint8_t value) { rec("jaleco_write", addr, value); }
void jaleco_apply() { fake_layout("jaleco_apply"); }
void jaleco_clock() { rec("jaleco_clock"); }

void irem_g101_write(uint16_t addr, uint8_t value) { rec("irem_g101_write", addr, value); }
void irem_g101_apply() { rec("irem_g101_apply"); }
void irem_h3001_write(uint16_t addr, uint8_t value) { rec("irem_h3001_write", addr, value); }
void irem_h3001_apply() { rec("irem_h3001_apply"); }
void irem_h3001_clock() { rec("irem_h3001_clock"); }
void irem_reset() { fake_layout("irem_reset"); }

void taito_write(uint16_t addr, uint8_t value) { rec("taito_write", addr, value); }
void taito_apply() { fake_layout("taito_apply"); }
void taito_x1_write(uint16_t addr, uint8_t value) { rec("taito_x1_write", addr, value); }
bool taito_x1_register(uint16_t) { return false; }
// Same pattern as bandai_read: logs, leaves the value alone and reports CART_READ_OPEN.
cart_read_result taito_x1_read(uint16_t addr, uint8_t& value) {
    rec("taito_x1_read", addr, value);
    return CART_READ_OPEN;
}
void taito_x1_apply() { fake_layout("taito_x1_apply"); }

void rambo_write(uint16_t addr, uint8_t value) { rec("rambo_write", addr, value); }
void rambo_apply() { fake_layout("rambo_apply"); }
void rambo_ppu_addr(uint16_t addr) { rec("rambo_ppu_addr", addr); }
void rambo_clock() { rec("rambo_clock"); }
// Logs the address and returns 0x400 for every address.
uint32_t rambo_nt_a10(uint16_t addr) {
    rec("rambo_nt_a10", addr);
    return 0x400;
}

void action53_write(uint16_t addr, uint8_t value) { rec("action53_write", addr, value); }
void action53_apply() { rec("action53_apply"); }
void action53_reset() { fake_layout("action53_reset"); }

// The disk system: the loader takes any non-empty disk image.
void fds_reset() { fake_layout("fds_reset"); }
void fds_cpu_write(uint16_t addr, uint8_t value) { rec("fds_cpu_write", addr, value); }
// Logs the read and reports false, leaving the value unchanged.
bool fds_cpu_read(uint16_t addr, uint8_t& value) {
    rec("fds_cpu_read", addr, value);
    return false;
}
void fds_hle_snoop(uint16_t addr) { rec("fds_hle_snoop", addr); }
void fds_cpu_clock() { rec("fds_cpu_clock"); }
bool fds_irq() { return false; }
double fds_audio_level() { return 0.0; }
// Returns the incoming hash as it is, so the disk system adds nothing to the state hash.
uint64_t fds_state_hash(uint64_t h) { return h; }
void fds_state_dump(FILE*) {}
void fds_audio_state_dump(FILE*) {}
// Resets the options to a value-initialized cyc_fds_options.
void cyc_fds_default_options(cyc_fds_options* options) { *options = cyc_fds_options{}; }
bool cyc_fds_load_media(const uint8_t* image, size_t size, const cyc_fds_options*) {
    rec("cyc_fds_load_media");
    // True only when the pointer is non-null and the size is non-zero. A null image or a size of 0
    // fails, the contents are never inspected, and the options are ignored.
    return image && size;
}
