// The runs behind the equivalence tests (equivalence_run.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/hooks.h"
#include "runtime/services/registry.h"
#include "runtime/services/trace.h"
#include "tests/generated/equivalence_run.h"
#include "tools/runner/runner_session.h"
#include "tools/runner/runner_verdict.h"


namespace {

uint64_t mix_bytes(uint64_t h, const void *data, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint64_t b = 0;
    for (size_t i = 0; i < size; i++) b = b * 131 + p[i];
    return cyc_trace_mix(h, b);
}

struct run_result {
    std::vector<uint64_t> frames;  // one hash per frame
    runner_verdict verdict;
    uint64_t cycles;
    uint64_t native_cycles;
};

void read_verdict(runner_verdict *v) {
    std::memset(v, 0, sizeof *v);
    const std::string mode = EQ_IMAGE.mode;
    size_t size = 0;
    const uint8_t *ciram = cyc_ppu_ciram(&size);
    if (mode == "6000") {
        static uint8_t mem[4096];
        if (runner_peek_6000(mem, sizeof mem)) runner_read_6000(mem, sizeof mem, v);
    } else if (mode == "screen") {
        runner_read_screen(ciram, size, v);
    } else if (mode == "mapperel") {
        runner_read_mapperel(ciram, size, "0000", v);
    } else {
        const uint16_t addr = mode == "f8" ? 0xF8 : 0xF0;
        runner_read_zp(addr, cyc_cpu_ram()[addr], v);
    }
}

// The region and CPU/picture phase the runs power on with: NTSC phase 0,
// or with every_timing each in turn.
struct timing {
    int region, phase;
};
timing powered = {0, 0};

std::vector<timing> timings() {
    if (EQ_IMAGE.every_timing) return {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    return {{0, 0}};
}

// Loads the image (with the work RAM the $6000 protocol needs) and powers
// the machine on, compiled code on or off; rate 0: no audio output.
bool power_on(bool native, int rate) {
    std::vector<uint8_t> image;
    if (!runner_read_file(EQ_IMAGE.rom, &image)) return false;
    runner_wram_fix(&image);
    runner_image_info info;
    if (!runner_load(image.data(), image.size(), &info)) return false;
    runner_reset(powered.region, rate, powered.phase);
    cyc_run_native = native ? 1 : 0;
    return true;
}

// slow: the tiers that take their plain paths (hw_slow_paths).
run_result run(bool native, uint16_t slow) {
    EXPECT_TRUE(power_on(native, 48000)) << EQ_IMAGE.rom;
    hw_slow_paths = slow;
    const uint64_t n0 = cyc_run_native_cycles, c0 = hw.cycles;
    run_result r;
    std::vector<int16_t> audio;
    for (int f = 0; f < EQ_IMAGE.frames; f++) {
        audio.clear();
        // Tracing keeps every cycle on the full path: the untraced frames
        // between run the quiet paths.
        cyc_trace_enabled = f % 4 == 0 ? 1 : 0;
        runner_frame(0, &audio);
        uint64_t h = runner_frame_hash();
        h = cyc_trace_mix(h, cyc_trace_hash);
        h = cyc_trace_mix(h, cyc_trace_cycle);
        h = mix_bytes(h, &cpu, sizeof cpu);
        h = mix_bytes(h, &hw, sizeof hw);
        h = mix_bytes(h, &ppu, sizeof ppu);
        h = mix_bytes(h, &apu, sizeof apu);
        h = mix_bytes(h, hw_cart.prg_off, sizeof hw_cart.prg_off);
        h = mix_bytes(h, hw_cart.chr_off, sizeof hw_cart.chr_off);
        size_t wram_size = 0;
        const uint8_t *wram = cyc_cart_ram(&wram_size);
        h = mix_bytes(h, wram, wram_size);
        h = mix_bytes(h, audio.data(), audio.size() * sizeof(int16_t));
        r.frames.push_back(h);
    }
    read_verdict(&r.verdict);
    r.cycles = hw.cycles - c0;
    r.native_cycles = cyc_run_native_cycles - n0;
    cyc_run_native = 1;
    cyc_trace_enabled = 0;
    hw_slow_paths = 0;
    return r;
}

// Moves size bytes through a pipe end, whole: write (out) or read.
bool transfer(int fd, void *data, size_t size, bool out) {
    uint8_t *p = static_cast<uint8_t *>(data);
    while (size) {
        const ssize_t n = out ? write(fd, p, size) : read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// The result's fields through one pipe end.
bool transfer_result(int fd, run_result *r, bool out) {
    return transfer(fd, &r->verdict, sizeof r->verdict, out) && transfer(fd, &r->cycles, sizeof r->cycles, out) &&
           transfer(fd, &r->native_cycles, sizeof r->native_cycles, out) &&
           transfer(fd, r->frames.data(), r->frames.size() * sizeof(uint64_t), out);
}

// Each run powers a fresh process on: the audio output keeps its filter
// memory across power-ons, so two runs in one process would not start alike.
run_result run_apart(bool native, uint16_t slow = 0) {
    int fds[2];
    run_result r{};
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        run_result mine = run(native, slow);
        mine.frames.resize(EQ_IMAGE.frames);
        _exit(transfer_result(fds[1], &mine, true) ? 0 : 1);
    }
    close(fds[1]);
    r.frames.resize(EQ_IMAGE.frames);
    const bool ok = transfer_result(fds[0], &r, false);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(ok && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run's process failed";
    return r;
}

void same_frames_verdict_and_share_at_one_timing() {
    const run_result interp = run_apart(false);
    const run_result compiled = run_apart(true);
    // Compiled code with its own shortcuts on their plain paths: every
    // instruction's cycles one by one, every loop pass run.
    const run_result plain = run_apart(true, HW_SLOW_COMPILED_STEPS | HW_SLOW_COMPILED_LOOPS);
    // The interpreter with every tier on its plain path: a shortcut that
    // compiled code and the interpreter share cannot hide behind the other.
    const run_result all_plain = run_apart(false, HW_SLOW_ALL);
    EXPECT_EQ(interp.native_cycles, 0u);
    ASSERT_EQ(interp.frames.size(), compiled.frames.size());
    ASSERT_EQ(plain.frames.size(), compiled.frames.size());
    ASSERT_EQ(all_plain.frames.size(), compiled.frames.size());
    for (size_t f = 0; f < interp.frames.size(); f++) {
        ASSERT_EQ(all_plain.frames[f], interp.frames[f]) << "interpreter, all plain paths: first difference at frame " << f;
        ASSERT_EQ(interp.frames[f], compiled.frames[f]) << "first difference at frame " << f;
        ASSERT_EQ(plain.frames[f], compiled.frames[f]) << "plain paths: first difference at frame " << f;
    }
    EXPECT_EQ(interp.verdict.kind, compiled.verdict.kind);
    EXPECT_EQ(interp.verdict.code, compiled.verdict.code);
    EXPECT_STREQ(interp.verdict.text, compiled.verdict.text);
    if (EQ_IMAGE.expect_pass) {
        EXPECT_EQ(compiled.verdict.kind, RUNNER_PASS) << compiled.verdict.text;
    }
    const double share = 100.0 * (double)compiled.native_cycles / (double)compiled.cycles;
    testing::Test::RecordProperty("compiled_share", std::to_string(share));
    std::printf("compiled code ran %.1f%% of %llu CPU cycles\n", share, (unsigned long long)compiled.cycles);
    EXPECT_GE(share, EQ_IMAGE.min_share) << "compiled code barely ran";
}


// What a plugin sees when its site fires: the machine as the run loop left
// it before the routine's first instruction.
struct arrival {
    uint16_t site;
    cpu_state regs;
    uint64_t cycles;
    uint64_t ram;
};
std::vector<arrival> s_arrivals;

int record(uint16_t addr) {
    arrival a{addr, cpu, hw.cycles, mix_bytes(0, cyc_cpu_ram(), 0x800)};
    s_arrivals.push_back(a);
    return 0;
}
// Handles every third arrival itself (an emulated return), so compiled code
// goes on after a return the run loop made.
int record_and_handle(uint16_t addr) {
    record(addr);
    return s_arrivals.size() % 3 == 0 ? 1 : 0;
}

}  // namespace

void eq_same_frames_verdict_and_share() {
    ASSERT_NE(cyc_native_prg_hash, 0u) << "built without translated code";
    for (const timing &t : timings()) {
        powered = t;
        SCOPED_TRACE((t.region ? "PAL phase " : "NTSC phase ") + std::to_string(t.phase));
        same_frames_verdict_and_share_at_one_timing();
    }
    powered = timing{0, 0};
}

// The image runs one 4 KB bank in two CPU slots: the interpreter runs it in
// both, and with compiled code on, none of its instructions in either slot
// needs the interpreter (the bank is translated once for each slot).
void eq_one_bank_runs_compiled_in_both_slots(int bank, int slot_a, int slot_b) {
    const int slots[2] = {slot_a, slot_b};
    for (bool native : {false, true}) {
        ASSERT_TRUE(power_on(native, 0));
        std::vector<uint32_t> miss((size_t)cyc_run_miss_slots(), 0);
        cyc_run_miss = miss.data();
        for (int f = 0; f < EQ_IMAGE.frames; f++) runner_frame(0, nullptr);
        cyc_run_miss = nullptr;
        cyc_run_native = 1;
        for (int slot : slots) {
            uint64_t interpreted = 0;
            for (uint32_t a = 0; a < 0x1000; a++)
                interpreted += miss[(uint32_t)bank << 15 | (uint32_t)(slot * 0x1000 + a)];
            if (native)
                EXPECT_EQ(interpreted, 0u) << "slot " << slot << " ran on the interpreter";
            else
                EXPECT_GT(interpreted, 0u) << "the image never ran the bank in slot " << slot;
        }
    }
}

// The image's sites, declared for its translation: a routine in one slot, the
// same routine's bank in another slot (a named guard), and a loop head that
// compiled code reaches by a branch inside its own function (no name: it
// matches by address).
void eq_compiled_code_stops_at_hook_sites() {
    ASSERT_GE(cyc_native_hook_site_count, 1u) << "built without hook sites";
    // The registry keeps the name pointers: the names live as long as it.
    static std::string names[16];
    ASSERT_LE(cyc_native_hook_site_count, 16u);
    for (uint32_t i = 0; i < cyc_native_hook_site_count; i++) {
        const cyc_native_hook_site &site = cyc_native_hook_sites[i];
        names[i] = site.name ? site.name : "site" + std::to_string(i);
        ASSERT_EQ(nes_mod_register_function_entry_plugin(names[i].c_str(), site.addr,
                                                         i == 1 ? record_and_handle : record),
                  1);
        ASSERT_EQ(nes_mod_set_function_hook_enabled(names[i].c_str(), 1), 1);
    }
    ASSERT_EQ(cyc_hooks_validate(), 1);
    ASSERT_TRUE(cyc_hooks_armed);

    std::vector<arrival> seen[2];
    uint64_t native_cycles = 0, cycles = 0;
    for (bool native : {false, true}) {
        ASSERT_TRUE(power_on(native, 0));
        s_arrivals.clear();
        const uint64_t n0 = cyc_run_native_cycles, c0 = hw.cycles;
        for (int f = 0; f < EQ_IMAGE.frames; f++) runner_frame(0, nullptr);
        native_cycles = cyc_run_native_cycles - n0;
        cycles = hw.cycles - c0;
        seen[native] = s_arrivals;
    }
    nes_mod_disable_all_function_hooks();
    cyc_run_native = 1;

    for (uint32_t i = 0; i < cyc_native_hook_site_count; i++) {
        size_t n = 0;
        for (const arrival &a : seen[0]) n += a.site == cyc_native_hook_sites[i].addr;
        EXPECT_GT(n, 10u) << "site " << i << " barely fired";
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t k = 0; k < seen[0].size(); k++) {
        const arrival &x = seen[0][k], &y = seen[1][k];
        ASSERT_TRUE(x.site == y.site && x.cycles == y.cycles && x.ram == y.ram &&
                    std::memcmp(&x.regs, &y.regs, sizeof x.regs) == 0)
            << "arrival " << k << " at $" << std::hex << x.site << " (compiled: $" << y.site << ") differs";
    }
    EXPECT_GE(100.0 * (double)native_cycles / (double)cycles, EQ_IMAGE.min_share) << "compiled code barely ran";
}
