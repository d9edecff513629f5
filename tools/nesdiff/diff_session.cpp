// Differential runs (see diff_session.h).
#include "tools/nesdiff/diff_session.h"

#include <cstdio>
#include <cstring>

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/mod.h"
#include "runtime/services/state_hash.h"
#include "runtime/services/trace.h"
#include "tools/runner/runner_session.h"

namespace {

uint64_t fnv(uint64_t h, const void *data, size_t size) {
    const uint8_t *b = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; i++) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// A well-mixed 64-bit value of z.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The controller byte of a frame: the program may read the pads, and a
// byte that changes shows every read.
uint8_t buttons(uint64_t seed, int frame) {
    return (uint8_t)mix(seed + 0x9E3779B97F4A7C15ull * (uint64_t)(frame / 8 + 1));
}

// The audio output's filters keep their memory over a power-on: every run
// starts from the state the first found.
const apu_audio_state &pristine_audio() {
    static const apu_audio_state first = audio;
    return first;
}

// The mod changes of the run in progress.
struct mod_run {
    const diff_mods *plan = nullptr;
    uint64_t seed = 0;
    uint64_t calls = 0;  // callbacks seen
    int frame = 0;
};
mod_run s_mods;
uint64_t s_changes;  // the changes of the last run that took

// One change, drawn from r; false when none took. The overrides cover the
// program's data reads (as many as the table holds) and go all at once, so
// that its reads meet the table going from empty to full and back; now and
// then one value changes under them.
bool mod_change(uint64_t r) {
    const diff_mods &m = *s_mods.plan;
    const uint8_t value = uint8_t(r >> 56);
    const uint32_t pick = uint32_t(r >> 24);
    switch ((r >> 8) % 6) {
    case 0:
    case 1:
        if (m.reads.empty()) return false;
        if (cyc_mod_rom_read_override_count() == 0) {
            for (size_t i = 0; i < m.reads.size(); i++)
                cyc_mod_set_rom_read_override(m.reads[(pick + i) % m.reads.size()], uint8_t(value + 37 * i));
        } else if (r & 0x10000) {
            cyc_mod_set_rom_read_override(m.reads[pick % m.reads.size()], value);
        } else {
            cyc_mod_clear_rom_read_overrides();
        }
        return true;
    case 2: {
        if (m.ram.empty()) return false;
        const progen_range &range = m.ram[pick % m.ram.size()];
        return cyc_mod_poke(uint16_t(range.lo + (r >> 40) % (range.hi - range.lo + 1u)), value);
    }
    case 3:
        return cyc_mod_chr_poke(uint16_t((r >> 40) & 0x1FFF), value);
    case 4: {
        // The byte the address shows now, in PRG ROM itself.
        if (s_mods.frame < m.patch_from || m.reads.empty()) return false;
        const uint16_t addr = m.reads[pick % m.reads.size()];
        const uint32_t o = hw_cart.prg_off[(addr >> 12) & 7];
        if (o & (HW_PRG_OPEN_BUS | HW_PRG_WRAM)) return false;
        size_t size = 0;
        uint8_t *prg = cyc_mod_prg_data_rw(&size);
        if (!prg || !size) return false;
        prg[(o | (addr & 0xFFFu)) % size] = value;
        return true;
    }
    default:
        return false;
    }
}

void mod_make(uint64_t r) { s_changes += mod_change(r) ? 1 : 0; }

// A callback makes a change once in `one_in` calls (a power of two).
void mod_callback(uint64_t one_in) {
    const uint64_t r = mix(s_mods.seed ^ (++s_mods.calls * 0x9E3779B97F4A7C15ull));
    if ((r & (one_in - 1)) == 0) mod_make(r);
}

void mod_write_hook(uint8_t, uint16_t, uint8_t, uint8_t) { mod_callback(4); }
void mod_observer() { mod_callback(1); }
uint8_t mod_ram_read(uint16_t, uint16_t, uint8_t value) {
    mod_callback(64);
    return value;
}
void mod_returned() { mod_callback(16); }

// Frame f's callbacks. On one frame in eight the RAM-read hook takes part,
// on another the return hook: changes from inside instructions, on frames
// that run without the lagging picture unit.
void mods_frame(int f) {
    s_mods.frame = f;
    if (!s_mods.plan) return;
    cyc_mod_set_ram_read_hook((f & 7) == 3 ? mod_ram_read : nullptr);
    cyc_mod_set_return_hook((f & 7) == 7 ? mod_returned : nullptr);
}

// The mod changes for the run; none when the program has none. Overrides
// outlive a power-on, so every run starts without any.
void mods_start(const diff_program &p) {
    cyc_mod_clear_rom_read_overrides();
    s_mods = mod_run{};
    s_changes = 0;
    if (!p.mods.on) return;
    s_mods.plan = &p.mods;
    s_mods.seed = mix(p.seed + 0x6D6F6473ull);
    cyc_mod_set_ppu_write_hook(mod_write_hook);
    cyc_run_observer = mod_observer;
    hw_observe_line = int(8 + s_mods.seed % 224);
}

void mods_stop() {
    cyc_mod_set_ppu_write_hook(nullptr);
    cyc_mod_set_ram_read_hook(nullptr);
    cyc_mod_set_return_hook(nullptr);
    cyc_run_observer = nullptr;
    hw_observe_line = -1;
    cyc_mod_clear_rom_read_overrides();
    s_mods = mod_run{};
}

// Powers the program on under the setup; false when the image is refused.
bool power_on(const diff_program &p, const diff_setup &s) {
    const apu_audio_state &filters = pristine_audio();
    runner_image_info info;
    if (!runner_load(p.image.data(), p.image.size(), &info)) return false;
    audio = filters;
    hw_slow_paths = s.slow;
    cyc_run_native = s.native ? 1 : 0;
    cyc_trace_enabled = 0;
    runner_reset(p.region, 48000, p.phase);
    mods_start(p);
    return true;
}

void restore_defaults() {
    hw_slow_paths = 0;
    cyc_run_native = 1;
    mods_stop();
}

// Frame f of the run.
void run_frame(const diff_program &p, int f, std::vector<int16_t> *samples) {
    mods_frame(f);
    samples->clear();
    runner_frame(buttons(p.seed, f), samples);
}

uint64_t machine_hash(const std::vector<int16_t> &samples) {
    uint64_t h = cyc_trace_mix(cyc_hw_state_hash(), cyc_mem_state_hash());
    h = fnv(h, &cpu, sizeof cpu);
    h = fnv(h, &hw, sizeof hw);
    h = fnv(h, &hw_region_timing, sizeof hw_region_timing);
    h = fnv(h, &hw_extra_timing, sizeof hw_extra_timing);
    return fnv(h, samples.data(), samples.size() * sizeof(int16_t));
}

std::vector<std::string> split_lines(FILE *f) {
    std::vector<std::string> out;
    std::rewind(f);
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += (char)c;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') i++;
        const size_t j = s.find(' ', i);
        const size_t end = j == std::string::npos ? s.size() : j;
        if (end > i) out.push_back(s.substr(i, end - i));
        i = end;
    }
    return out;
}

// "name: a | b" for two lines that differ: the line's label (a memory line
// also gives the index of the value within it) and the two values.
std::string describe(const std::string &a, const std::string &b) {
    const std::vector<std::string> wa = words(a), wb = words(b);
    size_t label = wa.size() > 1 && !wa[1].empty() && wa[1].back() == ':' ? 2 : 1;
    size_t i = 0;
    while (i < wa.size() && i < wb.size() && wa[i] == wb[i]) i++;
    std::string name;
    for (size_t k = 0; k < label && k < wa.size(); k++) name += (k ? " " : "") + wa[k];
    if (label == 2 && i >= label) name += " +" + std::to_string(i - label);
    const std::string va = i < wa.size() ? wa[i] : "(none)", vb = i < wb.size() ? wb[i] : "(none)";
    return name + ": " + va + " | " + vb;
}

}  // namespace

uint64_t diff_mod_changes() { return s_changes; }

bool diff_compiled_for(const diff_program &p) {
    runner_image_info info;
    return runner_load(p.image.data(), p.image.size(), &info) && cyc_prg_hash() == cyc_native_prg_hash;
}

diff_program diff_generated(const progen_program &g, uint64_t seed, bool mods, int frames) {
    diff_program p;
    p.image = g.image;
    p.region = g.region;
    p.phase = g.phase;
    p.seed = seed;
    p.mods.on = mods;
    if (mods) {
        p.mods.reads = g.data_reads;
        p.mods.ram = g.data_ranges;
        p.mods.patch_from = frames - frames / 4;
    }
    return p;
}

std::vector<uint64_t> diff_hashes(const diff_program &p, const diff_setup &s, int frames) {
    std::vector<uint64_t> out;
    if (!power_on(p, s)) return out;
    std::vector<int16_t> samples;
    for (int f = 0; f < frames; f++) {
        run_frame(p, f, &samples);
        out.push_back(machine_hash(samples));
    }
    restore_defaults();
    return out;
}

std::vector<std::string> diff_lines(const diff_program &p, const diff_setup &s, int frame) {
    std::vector<std::string> out;
    if (!power_on(p, s)) return out;
    std::vector<int16_t> samples;
    for (int f = 0; f <= frame; f++) run_frame(p, f, &samples);
    char line[96];
    std::snprintf(line, sizeof line, "cpu.pc %04X", cpu.pc);
    out.push_back(line);
    const struct {
        const char *name;
        uint8_t value;
    } regs[] = {{"a", cpu.a},
                {"x", cpu.x},
                {"y", cpu.y},
                {"s", cpu.s},
                {"p", (uint8_t)(cpu.n << 7 | cpu.v << 6 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c)},
                {"nmi_line", cpu.nmi_line},
                {"nmi_edge", cpu.nmi_edge},
                {"nmi_pending", cpu.nmi_pending},
                {"irq_pending", cpu.irq_pending},
                {"reset_pending", cpu.reset_pending},
                {"jammed", cpu.jammed}};
    for (const auto &r : regs) {
        std::snprintf(line, sizeof line, "cpu.%s %02X", r.name, r.value);
        out.push_back(line);
    }
    if (FILE *f = std::tmpfile()) {
        cyc_hw_state_dump(f);
        cyc_mem_state_dump(f);
        std::fflush(f);
        for (std::string &l : split_lines(f)) out.push_back(std::move(l));
        std::fclose(f);
    }
    std::snprintf(line, sizeof line, "audio.frame %zu %016llX", samples.size(),
                  (unsigned long long)fnv(0xCBF29CE484222325ull, samples.data(), samples.size() * sizeof(int16_t)));
    out.push_back(line);
    restore_defaults();
    return out;
}

static diff_finding name_difference(const diff_program &p, const diff_setup &a, const diff_setup &b, int frame) {
    diff_finding d;
    d.frame = frame;
    const std::vector<std::string> la = diff_lines(p, a, frame), lb = diff_lines(p, b, frame);
    for (size_t i = 0; i < la.size() || i < lb.size(); i++) {
        const std::string x = i < la.size() ? la[i] : "(none)", y = i < lb.size() ? lb[i] : "(none)";
        if (x != y) {
            d.field = describe(x, y);
            return d;
        }
    }
    d.field = "(the hashes differ, no dumped field does)";
    return d;
}

diff_finding diff_against(const diff_program &p, const diff_setup &reference, const std::vector<uint64_t> &ref,
                          const diff_setup &s) {
    const std::vector<uint64_t> mine = diff_hashes(p, s, (int)ref.size());
    for (size_t f = 0; f < ref.size(); f++)
        if (f >= mine.size() || mine[f] != ref[f]) return name_difference(p, reference, s, (int)f);
    return diff_finding{};
}

diff_finding diff_compare(const diff_program &p, const diff_setup &a, const diff_setup &b, int frames) {
    return diff_against(p, a, diff_hashes(p, a, frames), b);
}

const std::vector<diff_tier> &diff_tiers() {
    static const std::vector<diff_tier> tiers = {
        {HW_SLOW_FULL_DOTS, "FULL_DOTS"},
        {HW_SLOW_LOCKSTEP, "LOCKSTEP"},
        {HW_SLOW_AUDIO_PER_CYCLE, "AUDIO_PER_CYCLE"},
        {HW_SLOW_NO_QUIET, "NO_QUIET"},
        {HW_SLOW_STATUS_SYNC, "STATUS_SYNC"},
        {HW_SLOW_BG_GROUPS, "BG_GROUPS"},
        {HW_SLOW_SPLIT_RUNS, "SPLIT_RUNS"},
        {HW_SLOW_SINGLE_STEPS, "SINGLE_STEPS"},
        {HW_SLOW_SPRITE_LINES, "SPRITE_LINES"},
        {HW_SLOW_ACCESS_SYNC, "ACCESS_SYNC"},
        {HW_SLOW_INTERP_RUNS, "INTERP_RUNS"},
        {HW_SLOW_COMPILED_LOOPS, "COMPILED_LOOPS"},
        {HW_SLOW_COMPILED_STEPS, "COMPILED_STEPS"},
    };
    return tiers;
}

std::string diff_setup_name(const diff_setup &s) {
    std::string name = s.native ? "compiled, " : "interpreter, ";
    if (s.slow == 0) return name + "fast";
    if (s.slow == HW_SLOW_ALL) return name + "plain";
    // Named by the fewer: the tiers that are plain, or those that are fast.
    int plain = 0;
    for (const diff_tier &t : diff_tiers()) plain += (s.slow & t.bit) ? 1 : 0;
    const bool by_fast = plain * 2 > (int)diff_tiers().size();
    name += by_fast ? "plain but" : "fast but";
    for (const diff_tier &t : diff_tiers())
        if (((s.slow & t.bit) != 0) != by_fast) name += std::string(" ") + t.name;
    return name + (by_fast ? " fast" : " plain");
}
