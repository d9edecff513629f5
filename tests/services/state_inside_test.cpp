// Saves and loads made from inside a frame, through the mod's callbacks:
// refused from the hooks the CPU calls inside an instruction (the machine is
// part way through it), exact from those that run between instructions (the
// frame observer, function-entry plugins), on the plain and the fast paths.
// So are the calls that free or replace the cartridge's or the machine's
// memory or power it on: cartridge and disk loads, the two power-ons.
// A function-entry plugin stays registered for the process: a program of its
// own. Its path table runs in the compiled services test programs too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runtime/cart/disk/fds.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/hooks.h"
#include "runtime/services/mod.h"
#include "runtime/services/registry.h"
#include "runtime/services/state.h"
#include "runtime/services/trace.h"
#include "tests/services/services_machine.h"
#include "tests/services/state_image.h"

namespace {

// Rendering on, then forever: JSR $8030; JMP back. $8030: LDA $20; CLC;
// ADC $8100; STA $20; LDA $0300; STA $21; RTS ($8100 holds 1). The NMI
// handler ($8050) waits some 45 lines, well into the picture, then writes
// $2007 once ($2006 = $2400 first, $0000 after).
std::vector<uint8_t> inside_image() {
    std::vector<uint8_t> img = cyc_test_nrom({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x1E,
                                              0x8D, 0x01, 0x20, 0x20, 0x30, 0x80, 0x4C, 0x0F, 0x80});
    uint8_t *prg = img.data() + 16;
    const uint8_t sub[] = {0xA5, 0x20, 0x18, 0x6D, 0x00, 0x81, 0x85, 0x20, 0xAD, 0x00, 0x03, 0x85, 0x21, 0x60};
    std::copy(sub, sub + sizeof sub, prg + 0x30);
    const uint8_t nmi[] = {0x48, 0x8A, 0x48, 0x98, 0x48, 0xA0, 0x04, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0,
                           0xF8, 0xA9, 0x24, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8D, 0x07, 0x20,
                           0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20, 0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40};
    std::copy(nmi, nmi + sizeof nmi, prg + 0x50);
    prg[0x3FFA] = 0x50;  // NMI vector $8050
    prg[0x100] = 1;
    return img;
}

constexpr uint16_t SITE = 0x8030;
const cyc_native_hook_site SITES[] = {{nullptr, SITE, 0, 0}};
const char *const PLUGIN = "state-inside";

// What a callback does at its `at`-th call of a frame.
std::function<void()> action;
int at = 1;
int calls;
void call() {
    if (++calls == at && action) action();
}

void write_hook(uint8_t reg, uint16_t, uint8_t, uint8_t) {
    if (reg == 7) call();
}
uint8_t read_filter(uint16_t, uint16_t, uint8_t value) {
    call();
    return value;
}
int plugin(uint16_t) {
    call();
    return 0;
}

// A callback, installed (on) or removed, and the call of a frame it acts at.
struct callback {
    const char *name;
    void (*install)(bool on);
    int at;
    bool compiled;  // it runs under compiled code of an image translated without hook sites
};

const callback INSIDE_AN_INSTRUCTION[] = {
    {"picture-memory write hook", [](bool on) { cyc_mod_set_ppu_write_hook(on ? write_hook : nullptr); }, 1, true},
    {"RAM-read filter", [](bool on) { cyc_mod_set_ram_read_hook(on ? read_filter : nullptr); }, 1, true},
    {"return hook", [](bool on) { cyc_mod_set_return_hook(on ? call : nullptr); }, 1, true},
};

const callback BETWEEN_INSTRUCTIONS[] = {
    {"frame observer",
     [](bool on) {
         cyc_run_observer = on ? call : nullptr;
         hw_observe_line = on ? 100 : -1;
     },
     1, true},
    {"function-entry plugin",
     [](bool on) {
         static bool registered = false;
         if (!registered && on) {
             cyc_hooks_sites = SITES;
             cyc_hooks_site_count = 1;
             ASSERT_EQ(nes_mod_register_function_entry_plugin(PLUGIN, SITE, plugin), 1);
             ASSERT_EQ(cyc_hooks_validate(), 1);
             registered = true;
         }
         if (registered) nes_mod_set_function_hook_enabled(PLUGIN, on ? 1 : 0);
     },
     40, false},
};

// The trace's cycle hook runs at the end of every traced cycle, also in the
// middle of an instruction, where it acts; tracing keeps every cycle on the
// full path, which reads memory where it lies at that moment.
void traced_cycle(const cyc_trace_cycle_record *record) {
    if (!record->instr_done) call();
}
const callback TRACE_HOOK[] = {
    {"trace cycle hook",
     [](bool on) {
         cyc_trace_cycle_hook = on ? traced_cycle : nullptr;
         cyc_trace_enabled = on ? 1 : 0;
     },
     1000, true},
};

void remove_all() {
    for (const callback &c : INSIDE_AN_INSTRUCTION) c.install(false);
    for (const callback &c : BETWEEN_INSTRUCTIONS) c.install(false);
    for (const callback &c : TRACE_HOOK) c.install(false);
}

// Another cartridge (JMP $8000), a disk-system BIOS (JMP $E000) and a disk
// of one blank side.
const std::vector<uint8_t> &other_rom() {
    static const std::vector<uint8_t> rom = cyc_test_nrom({0x4C, 0x00, 0x80});
    return rom;
}
const std::vector<uint8_t> &bios() {
    static const std::vector<uint8_t> b = [] {
        std::vector<uint8_t> v(8192, 0);
        v[0] = 0x4C;
        v[2] = 0xE0;
        for (int at = 0x1FFA; at < 0x2000; at += 2) v[at + 1] = 0xE0;
        return v;
    }();
    return b;
}
const std::vector<uint8_t> &disk() {
    static const std::vector<uint8_t> d = {'F', 'D', 'S', 0x1A, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return d;
}

// A call that frees or replaces the cartridge's or the machine's memory, or
// powers the machine on; `make` makes it and answers whether it took effect.
struct replacing_call {
    const char *name;
    const char *refusal;  // its line on standard error when refused
    bool (*make)();
    const char *(*why)() = nullptr;  // the reason a host may ask for, if any
    const char *reason = nullptr;    // its text after a refusal
};

const replacing_call REPLACING[] = {
    {"cyc_load_ines", "[cyc cart] cyc_load_ines inside an instruction (from a hook the CPU calls)\n",
     [] { return cyc_load_ines(other_rom().data(), other_rom().size()); }},
    {"cyc_load_fds", "[cyc cart] cyc_load_fds inside an instruction (from a hook the CPU calls)\n",
     [] { return cyc_load_fds(bios().data(), bios().size(), disk().data(), disk().size(), nullptr); }},
    {"cyc_fds_load_media", "[cyc cart] cyc_fds_load_media inside an instruction (from a hook the CPU calls)\n",
     [] { return cyc_fds_load_media(disk().data(), disk().size(), nullptr); }, cyc_fds_load_refusal,
     "disk image loading is refused inside an instruction"},
    {"cyc_power_on", "[cyc machine] cyc_power_on inside an instruction (from a hook the CPU calls)\n",
     [] {
         cyc_power_on(0);
         return hw.cycles == 0;
     }},
    {"cyc_run_power_on", "[cyc machine] cyc_run_power_on inside an instruction (from a hook the CPU calls)\n",
     [] {
         cpu.power_on_pending = 0;
         cyc_run_power_on();
         return cpu.power_on_pending != 0;
     }},
};

// The image a row runs, and whether this path has it.
struct image_row {
    std::vector<uint8_t> rom;
    bool fixture;  // the image above, whose frames call every callback
};

std::vector<image_row> images() {
    std::vector<image_row> rows{{inside_image(), true}};
    if (services_compiled_rom) rows.push_back({services_rom(services_compiled_rom), false});
    return rows;
}

// Boots the image on the path and tiers given with the callback installed,
// alone and idle, and runs `frames` frames.
void boot(const std::vector<uint8_t> &rom, services_path path, const callback &c, uint16_t slow, int frames) {
    ASSERT_TRUE(cyc_test_boot(rom));
    services_use_path(path);
    hw_slow_paths = slow;
    remove_all();
    c.install(true);
    action = nullptr;
    at = c.at;
    for (int f = 0; f < frames; f++) cyc_run_frame();
}

// The machine hash after each of `frames` frames; `act` (if any) acts at the
// callback's call of each frame.
std::vector<uint64_t> run_acting(int frames, std::function<void()> act) {
    action = std::move(act);
    std::vector<uint64_t> out;
    for (int f = 0; f < frames; f++) {
        calls = 0;
        cyc_run_frame();
        out.push_back(services_machine_hash());
    }
    action = nullptr;
    return out;
}

std::vector<uint8_t> save() {
    uint8_t *data = nullptr;
    size_t size = 0;
    char err[128] = "";
    if (!cyc_state_save(&data, &size, err, sizeof err)) {
        ADD_FAILURE() << "save refused: " << err;
        return {};
    }
    std::vector<uint8_t> image(data, data + size);
    std::free(data);
    return image;
}

void load(const std::vector<uint8_t> &image) {
    char err[128] = "";
    EXPECT_TRUE(cyc_state_load(image.data(), image.size(), err, sizeof err)) << err;
}

class StateInside : public ::testing::TestWithParam<services_path> {
protected:
    void TearDown() override {
        remove_all();
        hw_slow_paths = 0;
        cyc_run_native = 1;
    }
};

const uint16_t PLAIN = HW_SLOW_ALL, FAST = 0;

// The plain and fast runs that asked from the callback (`asked`: each
// path's two frames) agree with each other and with a plain run that asked
// nothing; with the fixture, the callback asked twice a run.
void expect_as_if_nothing_asked(const image_row &img, services_path path, const callback &c,
                                const std::vector<uint64_t> (&asked)[2], int attempts) {
    boot(img.rom, path, c, PLAIN, 3);
    const std::vector<uint64_t> none = run_acting(2, nullptr);
    EXPECT_EQ(asked[1], asked[0]) << "fast and plain paths";
    EXPECT_EQ(asked[0], none) << "as if nothing had been asked for";
    if (img.fixture) {
        EXPECT_EQ(attempts, 4);
    }
}

// Runs `check` for each image the path has and each callback of `rows` that
// runs under it; skips the test when there is none.
template <size_t N>
void for_each_row(services_path path, const callback (&rows)[N],
                  const std::function<void(const image_row &, const callback &)> &check) {
    int ran = 0;
    for (const image_row &img : images()) {
        for (const callback &c : rows) {
            SCOPED_TRACE(std::string(c.name) + (img.fixture ? " on the fixture" : " on the compiled image"));
            ASSERT_TRUE(cyc_test_boot(img.rom));
            if (!services_use_path(path) || (!img.fixture && !c.compiled)) continue;
            ran += 1;
            check(img, c);
        }
    }
    if (ran == 0) GTEST_SKIP() << "this build has compiled code for none of the images";
}

// A save or a load from a hook the CPU calls inside an instruction is
// refused, and the machine runs on as if none had been asked for: a load
// from the picture-memory write hook no longer lets the rest of the $2007
// write finish on the loaded machine, which made the fast path differ.
TEST_P(StateInside, RefusedInsideAnInstruction) {
    const services_path path = GetParam();
    for_each_row(path, INSIDE_AN_INSTRUCTION, [path](const image_row &img, const callback &c) {
        int attempts = 0;
        std::string load_message, save_message;
        bool any_done = false;
        auto attempt = [&](const std::vector<uint8_t> &image) {
            attempts += 1;
            char err[128] = "";
            any_done |= cyc_state_load(image.data(), image.size(), err, sizeof err);
            load_message = err;
            uint8_t *data = nullptr;
            size_t size = 0;
            any_done |= cyc_state_save(&data, &size, err, sizeof err);
            std::free(data);
            save_message = err;
        };
        std::vector<uint64_t> runs[2];
        testing::internal::CaptureStderr();
        for (const uint16_t slow : {PLAIN, FAST}) {
            boot(img.rom, path, c, slow, 2);
            const std::vector<uint8_t> earlier = save();
            cyc_run_frame();
            runs[slow == PLAIN ? 0 : 1] = run_acting(2, [&] { attempt(earlier); });
        }
        const std::string lines = testing::internal::GetCapturedStderr();
        expect_as_if_nothing_asked(img, path, c, runs, attempts);
        if (attempts == 0) return;
        EXPECT_FALSE(any_done);
        EXPECT_EQ(load_message, "loading is refused inside an instruction");
        EXPECT_EQ(save_message, "saving is refused inside an instruction");
        std::string expected;
        for (int i = 0; i < attempts; i++)
            expected += "[cyc state] cyc_state_load inside an instruction (from a hook the CPU calls)\n"
                        "[cyc state] cyc_state_save inside an instruction (from a hook the CPU calls)\n";
        EXPECT_EQ(lines, expected);
    });
}

// Between instructions a save or a load stays allowed and exact: a state
// loaded from the callback runs on as it does loaded between frames, and a
// state saved there, loaded into a machine booted afresh, runs on as the
// machine that saved it did; the same on the plain and the fast paths.
TEST_P(StateInside, ExactBetweenInstructions) {
    const services_path path = GetParam();
    for_each_row(path, BETWEEN_INSTRUCTIONS, [path](const image_row &img, const callback &c) {
        std::vector<uint64_t> loaded_inside[2], saved_inside[2];
        for (const uint16_t slow : {PLAIN, FAST}) {
            const int k = slow == PLAIN ? 0 : 1;
            // A load from the callback against the same load between frames.
            boot(img.rom, path, c, slow, 2);
            const std::vector<uint8_t> earlier = save();
            cyc_run_frame();
            bool loaded = false;
            loaded_inside[k] = run_acting(3, [&] {
                if (!loaded) load(earlier);
                loaded = true;
            });
            EXPECT_TRUE(loaded);
            boot(img.rom, path, c, slow, 1);
            load(earlier);
            EXPECT_EQ(loaded_inside[k], run_acting(3, nullptr)) << "load, slow paths " << slow;

            // A save from the callback, loaded into a machine booted afresh.
            boot(img.rom, path, c, slow, 3);
            std::vector<uint8_t> inside;
            saved_inside[k] = run_acting(3, [&] {
                if (inside.empty()) inside = save();
            });
            ASSERT_FALSE(inside.empty());
            boot(img.rom, path, c, slow, 1);
            load(inside);
            EXPECT_EQ(saved_inside[k], run_acting(3, nullptr)) << "save, slow paths " << slow;
        }
        EXPECT_EQ(loaded_inside[1], loaded_inside[0]) << "fast and plain paths";
        EXPECT_EQ(saved_inside[1], saved_inside[0]) << "fast and plain paths";
    });
}

// A cartridge or disk load, or a power-on, from a hook the CPU calls inside
// an instruction is refused with a line naming it, and the machine runs on
// as if none had been asked for: a load from the picture-memory write hook
// freed the PRG ROM that the rest of the frame's quiet cycles went on
// fetching from.
TEST_P(StateInside, MachineNotReplacedInsideAnInstruction) {
    const services_path path = GetParam();
    for_each_row(path, INSIDE_AN_INSTRUCTION, [path](const image_row &img, const callback &c) {
        for (const replacing_call &r : REPLACING) {
            SCOPED_TRACE(r.name);
            int attempts = 0;
            bool any_done = false;
            std::vector<uint64_t> runs[2];
            const uint8_t *prg[2] = {};
            testing::internal::CaptureStderr();
            for (const uint16_t slow : {PLAIN, FAST}) {
                const int k = slow == PLAIN ? 0 : 1;
                boot(img.rom, path, c, slow, 3);
                prg[k] = hw_cart.prg_data;
                runs[k] = run_acting(2, [&] {
                    attempts += 1;
                    any_done |= r.make();
                });
                EXPECT_EQ(hw_cart.prg_data, prg[k]) << "the cartridge stays loaded";
                if (r.why && attempts > 0) {
                    EXPECT_STREQ(r.why(), r.reason);
                }
            }
            const std::string lines = testing::internal::GetCapturedStderr();
            expect_as_if_nothing_asked(img, path, c, runs, attempts);
            EXPECT_FALSE(any_done);
            std::string expected;
            for (int i = 0; i < attempts; i++) expected += r.refusal;
            EXPECT_EQ(lines, expected);
        }
    });
}

// Between instructions, and from the trace's cycle hook, each of those calls
// takes effect, silently, and the frames run on without a memory fault.
TEST_P(StateInside, MachineReplacedBetweenInstructions) {
    const services_path path = GetParam();
    const auto check = [path](const image_row &img, const callback &c) {
        for (const replacing_call &r : REPLACING) {
            SCOPED_TRACE(r.name);
            testing::internal::CaptureStderr();
            for (const uint16_t slow : {PLAIN, FAST}) {
                boot(img.rom, path, c, slow, 2);
                bool done = false, asked = false;
                run_acting(2, [&] {
                    if (!asked) done = r.make();
                    asked = true;
                });
                EXPECT_TRUE(asked);
                EXPECT_TRUE(done) << "slow paths " << slow;
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
    };
    for_each_row(path, BETWEEN_INSTRUCTIONS, check);
    for_each_row(path, TRACE_HOOK, check);
}

INSTANTIATE_TEST_SUITE_P(Paths, StateInside, ::testing::Values(services_path::interpreter, services_path::compiled),
                         services_path_name);

}  // namespace
