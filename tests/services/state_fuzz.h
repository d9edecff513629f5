// One fuzz input against the save-state reader: the input picks a machine
// (image and variant) and a list of changes to that machine's own image
// (bytes and words of its records, tags, lengths, whole sections, the
// image's end). The changed image is loaded: a refused one must leave the
// machine exactly as it was; an accepted one runs a frame, which must end
// within a bound of cycles and leave PRG and CHR ROM as they were, and is
// saved and loaded again. Written for a bounded mutation loop and for a
// libFuzzer target alike.
#pragma once
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/ring.h"
#include "runtime/services/state.h"
#include "runtime/services/trace.h"
#include "tests/services/state_image.h"

enum class state_fuzz_result { refused, accepted, broken };

struct state_fuzz_machine {
    std::vector<uint8_t> rom;
    bool pal;
    int zapper_port;  // 0 none
    int extra_lines;
};

// Reads the fuzz input a byte or a word at a time; zeros once it ends.
struct state_fuzz_input {
    const uint8_t *p;
    size_t n;
    bool more() const { return n != 0; }
    uint8_t byte() {
        if (!n) return 0;
        n--;
        return *p++;
    }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
};

inline void state_fuzz_boot(const state_fuzz_machine &m) {
    cyc_load_ines(m.rom.data(), m.rom.size());
    cyc_set_region(m.pal ? 1 : 0);
    cyc_power_on(0);
    cyc_run_power_on();
    if (m.zapper_port) {
        cyc_zapper_attach(unsigned(m.zapper_port));
        cyc_set_zapper(60, 70, 0);
    }
    if (m.extra_lines) cyc_set_extra_scanlines(unsigned(m.extra_lines));
}

// What a refused load must not touch: every record an image holds.
inline std::vector<uint8_t> state_fuzz_print() {
    std::vector<uint8_t> p;
    p.reserve(400000);
    const auto add = [&p](const void *data, size_t size) {
        const uint8_t *b = static_cast<const uint8_t *>(data);
        p.insert(p.end(), b, b + size);
    };
    add(&cpu, sizeof cpu);
    add(&hw, sizeof hw);
    add(&hw_cart, sizeof hw_cart);
    add(&ppu, sizeof ppu);
    add(&hw_zapper, sizeof hw_zapper);
    add(&hw_extra_timing, sizeof hw_extra_timing);
    add(&hw_region_timing, sizeof hw_region_timing);
    add(hw_frame_index, sizeof hw_frame_index);
    add(hw_frame_lines, sizeof hw_frame_lines);
    add(hw_frame_bg, sizeof hw_frame_bg);
    size_t n = 0;
    const void *apu_rec = apu_state_ptr(&n);
    add(apu_rec, n);
    add(&cyc_trace_hash, sizeof cyc_trace_hash);
    add(&cyc_trace_cycle, sizeof cyc_trace_cycle);
    add(&cyc_ring_frame, sizeof cyc_ring_frame);
    size_t chr = 0;
    if (const uint8_t *ram = cyc_chr_ram(&chr)) add(ram, chr);
    return p;
}

// PRG ROM and CHR ROM as the loaded buffers hold them: no state has them,
// so no load and no run after one may change them.
inline uint64_t state_fuzz_rom_hash() {
    const uint32_t chr_rom = hw_cart.chr_is_ram ? 0 : hw_cart.chr_ram_size ? hw_cart.chr_ram_offset : hw_cart_chr_alloc;
    uint64_t h = hw_cart.prg_data ? cyc_hash_poly(0, hw_cart.prg_data, hw_cart_prg_alloc) : 0;
    return cyc_trace_mix(h, hw_cart.chr_data ? cyc_hash_poly(0, hw_cart.chr_data, chr_rom) : 0);
}

// A frame of a machine fed any state must end within a bound of CPU cycles.
// The cycle trace's hook sees every cycle, those DMA steals included, so a
// frame that would never end (a unit waiting for a cycle that never comes)
// is left from there; the machine is then in the middle of a cycle and only
// good for a fresh boot.
struct state_fuzz_bound {
    std::jmp_buf escape;
    uint64_t cycles;
    uint64_t budget;
};
inline state_fuzz_bound s_state_fuzz_bound;

inline void state_fuzz_count_cycle(const cyc_trace_cycle_record *) {
    if (++s_state_fuzz_bound.cycles > s_state_fuzz_bound.budget) std::longjmp(s_state_fuzz_bound.escape, 1);
}

// Longer than any frame the machine can make: a PAL frame with every extra
// scanline the timing record allows, started from any picture position.
constexpr uint64_t STATE_FUZZ_FRAME_CYCLES = 150000;

// Runs `frames` frames, each within STATE_FUZZ_FRAME_CYCLES; false when one
// overran (the machine needs a fresh boot then).
inline bool state_fuzz_run_bounded(int frames) {
    const uint8_t tracing = cyc_trace_enabled;
    const cyc_trace_cycle_hook_fn hook = cyc_trace_cycle_hook;
    cyc_trace_enabled = 1;
    cyc_trace_cycle_hook = state_fuzz_count_cycle;
    s_state_fuzz_bound.budget = STATE_FUZZ_FRAME_CYCLES;
    bool ended = false;
    if (setjmp(s_state_fuzz_bound.escape) == 0) {
        for (int f = 0; f < frames; f++) {
            s_state_fuzz_bound.cycles = 0;
            cyc_run_frame();
        }
        ended = true;
    }
    cyc_trace_enabled = tracing;
    cyc_trace_cycle_hook = hook;
    return ended;
}

// An offset in a section, most often among a record's registers rather
// than in its large memories.
inline size_t state_fuzz_offset(uint32_t tag, size_t size, uint16_t w) {
    if (size == 0) return 0;
    if (tag == state_tag("CART") && size == sizeof(hw_cart_state) && (w & 1)) {
        const size_t regs = offsetof(hw_cart_state, wram_enabled);
        return (w & 2) ? (w >> 2) % offsetof(hw_cart_state, wram) : regs + (w >> 2) % (size - regs);
    }
    if (tag == state_tag("PPU ") && size == sizeof(ppu_state) && (w & 1)) return (w >> 1) % offsetof(ppu_state, oam);
    return w % size;
}

inline void state_fuzz_change(state_parts &parts, std::vector<uint8_t> &tail, int &cut, state_fuzz_input &in) {
    static const uint32_t tags[] = {state_tag("CPU "), state_tag("HW  "), state_tag("TIME"), state_tag("REGN"),
                                    state_tag("ZAPP"), state_tag("CART"), state_tag("CHRR"), state_tag("PPU "),
                                    state_tag("APU "), state_tag("TRAC"), state_tag("FDSM"), state_tag("HOST"),
                                    state_tag("MOD "), state_tag("END ")};
    static const uint32_t words[] = {0,      1,          0x7F,       0x80,       0xFF,  0x100, 0x3FF,
                                     0x400,  0xFFF,      0x1000,     0x2000,     0x4000, 0x7FFF, 0x8000,
                                     0xFFFF, 0x10000,    0x20000,    262,        263,   311,   312,
                                     340,    341,        0x40000000, 0x80000000, 0xFFFFFFFF};
    // Fields that size or index something: the likeliest to hurt.
    static const struct {
        const char *tag;
        size_t offset, width;
    } fields[] = {
        {"CART", offsetof(hw_cart_state, prg_off), 4},
        {"CART", offsetof(hw_cart_state, prg_off) + 28, 4},
        {"CART", offsetof(hw_cart_state, chr_off), 4},
        {"CART", offsetof(hw_cart_state, chr_off) + 20, 4},
        {"CART", offsetof(hw_cart_state, chr_ciram_mask), 1},
        {"CART", offsetof(hw_cart_state, chr_ram_offset), 4},
        {"CART", offsetof(hw_cart_state, chr_ram_size), 4},
        {"CART", offsetof(hw_cart_state, wram_size), 4},
        {"CART", offsetof(hw_cart_state, wram_bank), 4},
        {"CART", offsetof(hw_cart_state, mapper), 2},
        {"CART", offsetof(hw_cart_state, eeprom) + offsetof(hw_cart_eeprom, eeprom_size), 2},
        {"CART", offsetof(hw_cart_state, barcode) + offsetof(hw_cart_barcode, barcode_count), 4},
        {"CART", offsetof(hw_cart_state, bank_select), 1},
        {"CART", offsetof(hw_cart_state, chr_writable), 1},
        {"CART", offsetof(hw_cart_state, chr_writable) + 5, 1},
        {"CART", offsetof(hw_cart_state, mirroring), 1},
        {"HW  ", 0, 1},
        {"HW  ", 1, 1},
        {"PPU ", 0, 2},
        {"PPU ", 2, 2},
        {"PPU ", offsetof(ppu_state, fine_x), 1},
        {"PPU ", offsetof(ppu_state, oam2_addr), 1},
        {"PPU ", offsetof(ppu_state, oamc_index), 1},
        {"PPU ", offsetof(ppu_state, io_decay_next), 8},
        {"APU ", offsetof(apu_state, put), 1},
        {"APU ", offsetof(apu_state, oam_dma), 1},
        {"APU ", offsetof(apu_state, reset_delay), 1},
        {"APU ", offsetof(apu_state, counter), 2},
        {"APU ", offsetof(apu_state, dmc_bits), 1},
        {"APU ", offsetof(apu_state, pulse) + offsetof(apu_pulse_state, step), 1},
        {"APU ", offsetof(apu_state, triangle) + offsetof(apu_triangle_state, output), 1},
        {"TIME", 0, 2},
        {"TIME", 2, 2},
    };
    const uint8_t op = in.byte();
    if (op >= 0x80) {
        const auto &f = fields[in.byte() % (sizeof fields / sizeof fields[0])];
        const uint32_t v = in.byte() & 1 ? words[in.byte() % (sizeof words / sizeof words[0])] : in.word();
        state_section *s = parts.find(f.tag);
        for (size_t i = 0; s && i < f.width && f.offset + i < s->data.size(); i++)
            s->data[f.offset + i] = uint8_t(i < 4 ? v >> (8 * i) : 0);
        return;
    }
    if (parts.sections.empty()) return;
    state_section &s = parts.sections[in.byte() % parts.sections.size()];
    const size_t at = state_fuzz_offset(s.tag, s.data.size(), in.word());
    switch (op % 9) {
    case 0:
        if (!s.data.empty()) s.data[at] = in.byte();
        break;
    case 1:
        if (!s.data.empty()) s.data[at] ^= uint8_t(1u << (in.byte() & 7));
        break;
    case 2:
    case 3: {
        const uint32_t v = words[in.byte() % (sizeof words / sizeof words[0])];
        const size_t width = op % 9 == 2 ? 2 : 4;
        for (size_t i = 0; i < width && at + i < s.data.size(); i++) s.data[at + i] = uint8_t(v >> (8 * i));
        break;
    }
    case 4:
        s.tag = tags[in.byte() % (sizeof tags / sizeof tags[0])];
        break;
    case 5:
        s.data.resize(size_t(std::max<long>(0, long(s.data.size()) + int8_t(in.byte()))));
        break;
    case 6:
        if (in.byte() & 1)
            parts.sections.push_back(s);
        else
            parts.sections.erase(parts.sections.begin() + (&s - parts.sections.data()));
        break;
    case 7:
        tail.push_back(in.byte());
        break;
    default:
        cut = in.word();
        break;
    }
}

// The machines a fuzz input may pick, each with its own saved image.
inline state_fuzz_result state_fuzz_one(const std::vector<state_fuzz_machine> &machines,
                                        const std::vector<std::vector<uint8_t>> &images, const uint8_t *data,
                                        size_t size) {
    state_fuzz_input in{data, size};
    const size_t pick = in.byte() % machines.size();
    // The machine's own image puts every record back; only another
    // cartridge needs a load.
    static const state_fuzz_machine *loaded;
    if (loaded != &machines[pick]) {
        state_fuzz_boot(machines[pick]);
        loaded = &machines[pick];
    }
    if (!state_load_image(images[pick]).empty()) return state_fuzz_result::broken;
    const std::vector<uint8_t> before = state_fuzz_print();

    state_parts parts = state_split(images[pick]);
    std::vector<uint8_t> tail;
    int cut = 0;
    // Few changes at a time, so that many images pass every check and run.
    const int changes = 1 + in.byte() % 3;
    for (int k = 0; in.more() && k < changes; k++) state_fuzz_change(parts, tail, cut, in);
    if (in.byte() & 1) parts.head.version = in.byte() % 6;
    std::vector<uint8_t> changed = state_join(parts);
    changed.insert(changed.end(), tail.begin(), tail.end());
    if (cut > 0) changed.resize(changed.size() > size_t(cut) ? changed.size() - size_t(cut) : 0);

    const uint64_t rom = state_fuzz_rom_hash();
    if (!state_load_image(changed).empty())
        return state_fuzz_print() == before ? state_fuzz_result::refused : state_fuzz_result::broken;
    // An accepted state may hold any value the machine can reach: a frame
    // from there ends, and ROM stays ROM.
    if (!state_fuzz_run_bounded(1) || state_fuzz_rom_hash() != rom) {
        loaded = nullptr;
        return state_fuzz_result::broken;
    }
    const std::vector<uint8_t> again = state_save_image();
    if (!state_load_image(again).empty()) return state_fuzz_result::broken;
    return state_fuzz_result::accepted;
}
