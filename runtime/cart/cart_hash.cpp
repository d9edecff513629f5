// The cartridge's part of the machine's state hash and register dump: the
// registers every board shares and the fields and blocks of each board
// family, not the memories.
#include "runtime/cart/cart_hash.h"

#include <cstddef>

#include "runtime/cart/cart.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/cart/opll.h"
#include "runtime/cart/sound.h"
#include "runtime/services/trace.h"

namespace {

// h := h x 131 + v, modulo 2^64, one value at a time.
struct cart_fold {
    uint64_t h = 0;
    void add(uint64_t v) { h = cyc_hash_poly(h, &v, 1); }
    // Each byte of a block of the record, in address order.
    void bytes(const void* p, size_t n) { h = cyc_hash_poly(h, static_cast<const uint8_t*>(p), n); }
    template <typename T, size_t N>
    void all(const T (&values)[N]) {
        h = cyc_hash_poly(h, values, N);
    }
};

// Boards whose VRC-style CHR registers and 16-bit IRQ fields are hashed.
bool hashes_vrc_fields(uint16_t m) {
    switch (m) {
    case 16: case 21: case 22: case 23: case 24: case 25: case 26: case 65: case 67: case 73:
    case 80: case 82: case 85: case 153: case 157: case 159: case 207: case 552:
        return true;
    default:
        return false;
    }
}

// The same fields in the dump; the Taito X1 boards keep their RAM keys there
// and leave them out.
bool dumps_vrc_fields(uint16_t m) {
    return hashes_vrc_fields(m) && m != 80 && m != 82 && m != 207 && m != 552;
}

bool bandai_eeprom_board(uint16_t m) { return m == 16 || m == 153 || m == 157 || m == 159; }

// The byte registers every board hashes and dumps, after the bank maps, in
// their order.
struct byte_field {
    const char* key;
    size_t offset;
};
#define CART_FIELD(name) {#name, offsetof(hw_cart_state, name)}
#define CART_REG(i) {"reg[" #i "]", offsetof(hw_cart_state, reg) + i}
const byte_field kSharedBytes[] = {
    CART_FIELD(mirroring), CART_FIELD(wram_readable), CART_FIELD(wram_writable), CART_FIELD(shift),
    CART_FIELD(shift_count), CART_FIELD(ctrl), CART_FIELD(chr0), CART_FIELD(chr1), CART_FIELD(prg),
    CART_FIELD(bank_select), CART_REG(0), CART_REG(1), CART_REG(2), CART_REG(3), CART_REG(4), CART_REG(5),
    CART_REG(6), CART_REG(7), CART_FIELD(mirror_reg), CART_FIELD(ram_protect), CART_FIELD(irq_latch),
    CART_FIELD(irq_counter), CART_FIELD(irq_reload), CART_FIELD(irq_enable), CART_FIELD(irq_out), CART_FIELD(a12),
    CART_FIELD(latch),
};
#undef CART_FIELD
#undef CART_REG

uint8_t shared_byte(const byte_field& f) { return reinterpret_cast<const uint8_t*>(&hw_cart)[f.offset]; }

// The FM core's state beyond the register shadow, everything its next
// samples depend on: per operator its envelope level and phase, its wave
// phase and its last two outputs (the feedback); then the envelope counter,
// the tremolo phase and level, and the vibrato phase.
void fold_fm_core(cart_fold& f, const OPLL& core) {
    for (const OPLL_SLOT& s : core.slot) {
        f.add(s.env);
        f.add(s.eg_state);
        f.add(s.phase);
        f.add(uint32_t(s.out[0]));
        f.add(uint32_t(s.out[1]));
    }
    f.add(core.eg_counter);
    f.add(core.tremolo_phase);
    f.add(core.tremolo_level);
    f.add(core.vibrato_phase);
}

}  // namespace

uint64_t hw_cart_state_hash(uint64_t seed) {
    const hw_cart_state& c = hw_cart;
    const uint16_t m = c.mapper;
    cart_fold f;
    f.all(c.prg_off);
    f.all(c.chr_off);
    for (const byte_field& b : kSharedBytes) f.add(shared_byte(b));
    if (m == 9 || m == 10 || m == 96) {
        f.add(c.pattern_pending);
        f.add(c.pattern_addr);
    }
    if (m == 5) {
        f.bytes(&c.mmc5_prg_mode, HW_CART_MMC5_BLOCK);
    } else if (hashes_vrc_fields(m)) {
        f.all(c.vrc_chr);
        f.add(c.irq_latch16);
        f.add(c.irq_counter16);
        f.add(uint64_t(int64_t(c.irq_prescaler)));
        f.add(c.irq_mode);
        f.add(c.last_write_cycle);
        if (m == 24 || m == 26) {
            for (int ch = 0; ch < 3; ch++) {
                for (int r = 0; r < 3; r++) f.add(c.vrc6_regs[ch * 3 + r]);
                f.add(c.vrc6_timer[ch]);
                f.add(c.vrc6_step[ch]);
            }
            f.add(c.vrc6_control);
            f.add(c.vrc6_accumulator);
        }
    }
    // The disk system folds its own state in.
    if (m == 20) f.h = fds_state_hash(f.h);
    if (m == 85) {
        f.add(c.vrc7.address);
        f.add(c.vrc7.phase);
        f.add(uint16_t(c.vrc7.output));
        f.all(c.vrc7.reg);
        if (const OPLL* core = vrc7_sound_core()) fold_fm_core(f, *core);
    }
    if (m == 19 || m == 210) {
        f.bytes(c.namco_regs, HW_CART_NAMCO_BLOCK);
        f.add(c.chr_ciram_mask);
    } else if (m == 18) {
        f.bytes(c.jaleco_prg, HW_CART_JALECO_BLOCK);
    } else if (m == 64 || m == 158) {
        f.bytes(c.rambo_regs, HW_CART_RAMBO_BLOCK);
    }
    if (bandai_eeprom_board(m)) {
        f.bytes(c.eeprom, sizeof c.eeprom);
        if (m == 157) f.bytes(&c.barcode, sizeof c.barcode);
    } else if (m == 69) {
        f.bytes(&c.fme7, HW_CART_FME7_BLOCK);
    }
    return cyc_trace_mix(seed, f.h);
}

void hw_cart_state_dump(FILE* out) {
    const hw_cart_state& c = hw_cart;
    const uint16_t m = c.mapper;
    if (m == 20) {
        fds_state_dump(out);
        fds_audio_state_dump(out);
    }
    if (m == 69) {
        const hw_cart_fme7& r = c.fme7;
        fprintf(out, "cart.fme7.command %X\n", unsigned(r.command));
        fprintf(out, "cart.fme7.prg %02X %02X %02X %02X\n", unsigned(r.prg[0]), unsigned(r.prg[1]),
                unsigned(r.prg[2]), unsigned(r.prg[3]));
        fprintf(out, "cart.fme7.mirror %u\n", unsigned(r.mirror));
        fprintf(out, "cart.fme7.irq_ctrl %02X\n", unsigned(r.irq_ctrl));
        fprintf(out, "cart.fme7.counter %04X\n", unsigned(r.counter));
        for (unsigned i = 0; i < 8; i++) fprintf(out, "cart.fme7.chr[%u] %02X\n", i, unsigned(r.chr[i]));
        const hw_cart_s5b& s = c.s5b;
        fprintf(out, "cart.5b.address %02X\n", unsigned(s.address));
        fprintf(out, "cart.5b.env %u up=%u hold=%u count=%u\n", unsigned(s.env), unsigned(s.up), unsigned(s.hold),
                unsigned(s.count));
        fprintf(out, "cart.5b.lfsr %05X\n", unsigned(s.lfsr_lo) | (unsigned(s.lfsr_hi & 1) << 16));
        for (unsigned i = 0; i < 16; i++) fprintf(out, "cart.5b.reg%X %02X\n", i, unsigned(s.reg[i]));
    }
    if (m == 85) {
        fprintf(out, "cart.vrc7.address %02X\n", unsigned(c.vrc7.address));
        fprintf(out, "cart.vrc7.phase %llu\n", (unsigned long long)c.vrc7.phase);
        fprintf(out, "cart.vrc7.output %d\n", int(c.vrc7.output));
        for (unsigned i = 0; i < 64; i++) fprintf(out, "cart.vrc7.reg%02X %02X\n", i, unsigned(c.vrc7.reg[i]));
    }
    if (m == 24 || m == 26) {
        fprintf(out, "cart.vrc6.control %u\n", unsigned(c.vrc6_control));
        fprintf(out, "cart.vrc6.accumulator %u\n", unsigned(c.vrc6_accumulator));
        for (unsigned ch = 0; ch < 3; ch++) {
            const uint8_t* r = &c.vrc6_regs[ch * 3];
            fprintf(out, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, unsigned(r[0]), unsigned(r[1]),
                    unsigned(r[2]), unsigned(c.vrc6_timer[ch]), unsigned(c.vrc6_step[ch]));
        }
    }
    if (dumps_vrc_fields(m)) {
        for (unsigned i = 0; i < 8; i++) fprintf(out, "cart.vrc_chr[%u] %03X\n", i, unsigned(c.vrc_chr[i]));
        fprintf(out, "cart.irq_latch16 %04X\n", unsigned(c.irq_latch16));
        fprintf(out, "cart.irq_counter16 %04X\n", unsigned(c.irq_counter16));
        fprintf(out, "cart.irq_prescaler %d\n", int(c.irq_prescaler));
        fprintf(out, "cart.irq_mode %u\n", unsigned(c.irq_mode));
    }
    if (m == 9 || m == 10) {
        fprintf(out, "cart.pattern_pending %u\n", unsigned(c.pattern_pending));
        fprintf(out, "cart.pattern_addr %04X\n", unsigned(c.pattern_addr));
    }
    for (int i = 0; i < 8; i++) fprintf(out, "cart.prg_off[%d] %06X\n", i, unsigned(c.prg_off[i]));
    for (int i = 0; i < 8; i++) fprintf(out, "cart.chr_off[%d] %06X\n", i, unsigned(c.chr_off[i]));
    for (const byte_field& b : kSharedBytes) fprintf(out, "cart.%s %02X\n", b.key, unsigned(shared_byte(b)));
}
