// The mod interface on the whole machine: ROM-read overrides as the CPU
// sees them, peek and poke, registers, PRG and CHR patching, the RAM-read
// filter and the return hook.
#include "runtime/services/mod.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/clock.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/hooks.h"
#include "runtime/services/registry.h"
#include "runtime/services/snapshot.h"
#include "runtime/services/state.h"
#include "tests/services/services_machine.h"

namespace {

// Forever: LDA $8010; STA $20; JSR $8020; JMP back. $8010 holds $77;
// $8020: RTS.
std::vector<uint8_t> reader_image(bool chr_rom = false) {
    std::vector<uint8_t> img = cyc_test_nrom({0xAD, 0x10, 0x80, 0x85, 0x20, 0x20, 0x20, 0x80, 0x4C, 0x00, 0x80}, chr_rom);
    // The 16 added to each offset skips the image header, so PRG byte 0x10 is the $8010 that the
    // LDA reads and 0x20 is the RTS at $8020.
    img[16 + 0x10] = 0x77;
    img[16 + 0x20] = 0x60;
    return img;
}

// Each test boots the reader image afresh. TearDown puts back every mod setting a test may have
// changed, so a failing test leaves nothing behind for the next. It also closes an isolated scope,
// since PrgAndChrPatching ends with one still open.
class Mod : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cyc_test_boot(reader_image(), 0, 1)); }
    void TearDown() override {
        cyc_mod_isolate_end();
        cyc_mod_clear_rom_read_overrides();
        cyc_mod_set_ram_read_hook(nullptr);
        cyc_mod_set_return_hook(nullptr);
    }
};

// The override table stays null until the first override is set. An address below $8000 such as
// $7FFF is refused and counted nowhere.
TEST_F(Mod, RomReadOverridesAsTheCpuSeesThem) {
    EXPECT_EQ(cyc_mod_rom_read_overrides, nullptr);
    EXPECT_FALSE(cyc_mod_set_rom_read_override(0x7FFF, 1));
    EXPECT_EQ(cyc_mod_rom_read_override_count(), 0u);
    EXPECT_EQ(cyc_mod_peek(0x20), 0x77);

    // Between frames, inside the program's own loop: the next frame reads it.
    ASSERT_TRUE(cyc_mod_set_rom_read_override(0x8010, 0x99));
    EXPECT_NE(cyc_mod_rom_read_overrides, nullptr);
    // One pass of the loop runs LDA $8010 then STA $20, so after the frame $20 holds the override
    // rather than the ROM's $77.
    cyc_run_frame();
    EXPECT_EQ(cyc_mod_peek(0x20), 0x99);
    // Compiled code reads ROM bytes through hw_read_rom.
    EXPECT_EQ(hw_read_rom(0x8010, 0x77), 0x99);
    // The overriding value also lands on the data bus, as a real read would leave it.
    EXPECT_EQ(hw.data_bus, 0x99);
    // Peek is not a CPU read.
    EXPECT_EQ(cyc_mod_peek(0x8010), 0x77);

    // 64 addresses at most; a known one can still change.
    for (uint16_t a = 0x9000; cyc_mod_rom_read_override_count() < 64; a++) ASSERT_TRUE(cyc_mod_set_rom_read_override(a, 1));
    // At 64 entries a new address is refused, but an address already in the table can still take a
    // new value, as the next lines show.
    EXPECT_FALSE(cyc_mod_set_rom_read_override(0xA000, 1));
    EXPECT_EQ(cyc_mod_rom_read_override_count(), 64u);
    EXPECT_TRUE(cyc_mod_set_rom_read_override(0x8010, 0x55));
    cyc_run_frame();
    EXPECT_EQ(cyc_mod_peek(0x20), 0x55);

    cyc_mod_clear_rom_read_overrides();
    EXPECT_EQ(cyc_mod_rom_read_override_count(), 0u);
    // Clearing frees the table back to null, not just to an empty one, and the next frame's LDA
    // reads the ROM byte again.
    EXPECT_EQ(cyc_mod_rom_read_overrides, nullptr);
    cyc_run_frame();
    EXPECT_EQ(cyc_mod_peek(0x20), 0x77);
}

std::vector<std::pair<uint32_t, uint8_t>> code_writes;
// Records each watched-byte callback. The check relies on the callback running while RAM still
// holds the old value.
void record_code_write(uint32_t index, uint8_t value) {
    code_writes.push_back({index, value});
    EXPECT_NE(cyc_cpu_ram()[index], value) << "the callback comes before the store";
}

TEST_F(Mod, PeekAndPoke) {
    // $0805 and $1805 both land on $0005, because the 2 KB of CPU RAM repeats through $1FFF.
    EXPECT_TRUE(cyc_mod_poke(0x0805, 0x5A));
    EXPECT_EQ(cyc_cpu_ram()[0x005], 0x5A);
    EXPECT_EQ(cyc_mod_peek(0x1805), 0x5A);
    // Pokes are refused outside RAM and work RAM: at the picture registers, $4016, $5000 and ROM.
    for (uint16_t a : {0x2000, 0x4016, 0x5000, 0x8000, 0xFFFF}) EXPECT_FALSE(cyc_mod_poke(a, 1)) << a;
    uint8_t v = 0xEE;
    // A refused peek_ok leaves the output byte untouched, while plain peek gives 0 for the same
    // address. ROM can be peeked, so $8000 yields the program's first byte, $AD.
    EXPECT_FALSE(cyc_mod_peek_ok(0x2002, &v));
    EXPECT_EQ(v, 0xEE);
    EXPECT_EQ(cyc_mod_peek(0x2002), 0);
    EXPECT_TRUE(cyc_mod_peek_ok(0x8000, &v));
    EXPECT_EQ(v, 0xAD);

    // Work RAM past the board's write protection, at its bank.
    hw_cart.wram_writable = 0;
    EXPECT_TRUE(cyc_mod_poke(0x6001, 0x42));
    EXPECT_EQ(hw_cart.wram[1], 0x42);
    EXPECT_EQ(cyc_mod_peek(0x6001), 0x42);
    // The poke goes to wram[bank + offset]: with bank 0x1000, $6001 reaches wram[0x1001].
    hw_cart.wram_bank = 0x1000;
    EXPECT_TRUE(cyc_mod_poke(0x6001, 0x43));
    EXPECT_EQ(hw_cart.wram[0x1001], 0x43);

    // A watched code byte: the callback only for a new value, before the store.
    hw_code_watch[0x30] = 1;
    hw_code_write = record_code_write;
    code_writes.clear();
    cyc_cpu_ram()[0x30] = 7;
    // Poking the value already stored, 7 over 7, raises no callback. Poking 8 through the mirror
    // $0830 reports the RAM index 0x30 once.
    EXPECT_TRUE(cyc_mod_poke(0x0030, 7));
    EXPECT_TRUE(code_writes.empty());
    EXPECT_TRUE(cyc_mod_poke(0x0830, 8));
    EXPECT_EQ(code_writes, (std::vector<std::pair<uint32_t, uint8_t>>{{0x30, 8}}));
    hw_code_watch[0x30] = 0;
    hw_code_write = no_code_write;

    // No work RAM on the CHR ROM image.
    ASSERT_TRUE(cyc_test_boot(reader_image(true)));
    EXPECT_FALSE(cyc_mod_poke(0x6000, 1));
    EXPECT_FALSE(cyc_mod_peek_ok(0x6000, &v));
}

TEST_F(Mod, Registers) {
    const uint16_t pc = cpu.pc;
    // The fields run a, x, y, s, p, pc. The pc given is ignored, since the read-back pc is still
    // the one from before the call.
    cyc_mod_cpu_regs in{1, 2, 3, 0x80, 0x00, 0x1234};
    cyc_mod_set_regs(&in);
    cyc_mod_cpu_regs out{};
    cyc_mod_regs(&out);
    // With p set to $00, bit 5 still reads back set. With p set to $FF, the read-back $EF shows
    // bit 4 is not kept while all six flags are.
    EXPECT_EQ(out.p, 0x20);
    EXPECT_EQ(out.pc, pc);
    EXPECT_EQ(out.a, 1);
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 3);
    EXPECT_EQ(out.s, 0x80);
    in.p = 0xFF;
    cyc_mod_set_regs(&in);
    cyc_mod_regs(&out);
    EXPECT_EQ(out.p, 0xEF);
    EXPECT_EQ(cpu.c + cpu.z + cpu.i + cpu.d + cpu.v + cpu.n, 6);
}

TEST_F(Mod, PrgAndChrPatching) {
    size_t size = 99;
    EXPECT_EQ(hw_prg_modified, 0);
    // Inside an isolated scope the writable PRG pointer is refused: it comes back null with size 0
    // and does not mark PRG modified. Outside a scope it is the cart's own 16 KB and does mark it.
    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_EQ(cyc_mod_prg_data_rw(&size), nullptr);
    EXPECT_EQ(size, 0u);
    cyc_mod_isolate_end();
    EXPECT_EQ(hw_prg_modified, 0);
    uint8_t *prg = cyc_mod_prg_data_rw(&size);
    EXPECT_EQ(prg, hw_cart.prg_data);
    EXPECT_EQ(size, 16384u);
    EXPECT_EQ(hw_prg_modified, 1);

    // A payload equal to what is loaded changes nothing.
    const std::vector<uint8_t> image = reader_image(true);
    ASSERT_TRUE(cyc_test_boot(image));
    // The payload is the image without its header: 16384 bytes of PRG, then CHR, which is why CHR
    // byte 5 sits at 16384 + 5.
    std::vector<uint8_t> payload(image.begin() + 16, image.end());
    EXPECT_TRUE(cyc_mod_apply_cart_payload(payload.data(), payload.size()));
    EXPECT_EQ(hw_prg_modified, 0);
    // A payload one byte short or null is refused. So is any payload inside an isolated scope.
    EXPECT_FALSE(cyc_mod_apply_cart_payload(payload.data(), payload.size() - 1));
    EXPECT_FALSE(cyc_mod_apply_cart_payload(nullptr, payload.size()));
    payload[0x10] = 0x66;         // PRG
    payload[16384 + 5] = 0x3C;    // CHR ROM
    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_FALSE(cyc_mod_apply_cart_payload(payload.data(), payload.size()));
    cyc_mod_isolate_end();
    EXPECT_TRUE(cyc_mod_apply_cart_payload(payload.data(), payload.size()));
    EXPECT_EQ(hw_prg_modified, 1);
    EXPECT_EQ(hw_cart.prg_data[0x10], 0x66);
    EXPECT_EQ(hw_cart.chr_data[5], 0x3C);
    cyc_run_frame();
    // The patched $8010 now reads $66, and the loop's STA $20 shows it.
    EXPECT_EQ(cyc_mod_peek(0x20), 0x66);

    // CHR ROM is never poked; CHR RAM through the mapping.
    EXPECT_FALSE(cyc_mod_chr_poke(0x0005, 1));
    ASSERT_TRUE(cyc_test_boot(reader_image()));
    EXPECT_EQ(hw_prg_modified, 0);  // a load clears it
    EXPECT_TRUE(cyc_mod_chr_poke(0x1C05, 0xA5));
    EXPECT_EQ(hw_cart.chr_data[hw_cart.chr_off[7] | 5], 0xA5);
    EXPECT_FALSE(cyc_mod_chr_poke(0x2000, 1));
    // The scope stays open here, and TearDown closes it.
    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_FALSE(cyc_mod_chr_poke(0x0005, 1));
}

// Forever: LDA $8100; CLC; ADC $20; STA $20; LDA $0300; STA $21; JMP
// back, with the picture on. The NMI handler waits some 45 lines, well into
// the picture, then writes $2007 once ($2006 = $2400 first, $0000 after).
// $8100 holds 0.
std::vector<uint8_t> mid_frame_image() {
    std::vector<uint8_t> img = cyc_test_nrom({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9,
                                              0x1E, 0x8D, 0x01, 0x20, 0xAD, 0x00, 0x81, 0x18, 0x65, 0x20, 0x85,
                                              0x20, 0xAD, 0x00, 0x03, 0x85, 0x21, 0x4C, 0x0F, 0x80});
    uint8_t *prg = img.data() + 16;
    const uint8_t nmi[] = {0x48, 0x8A, 0x48, 0x98, 0x48, 0xA0, 0x04, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0,
                           0xF8, 0xA9, 0x24, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8D, 0x07, 0x20,
                           0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20, 0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40};
    std::copy(nmi, nmi + sizeof nmi, prg + 0x40);
    // The NMI vector's low byte is set to $40, which sends the NMI to the handler just copied to
    // PRG offset 0x40.
    prg[0x3FFA] = 0x40;  // NMI vector $8040
    return img;
}

// The change the picture-memory write hook makes at every $2007 write, the
// n-th time with n.
void (*mid_frame_change)(unsigned n);
unsigned mid_frame_writes;
// Only writes to register 7 ($2007) count. The counter is bumped first, so the first change
// receives n = 1.
void mid_frame_hook(uint8_t reg, uint16_t, uint8_t, uint8_t) {
    if (reg == 7) mid_frame_change(++mid_frame_writes);
}

// Each row changes machine state from inside the picture-write hook, mid-frame. The same frames
// then run once with every slow path forced and once with none, and the frame hashes must match.
TEST_F(Mod, ChangesFromInsideAFrameAreSeenOnEveryPath) {
    const struct row {
        const char *name;
        void (*change)(unsigned n);
    } rows[] = {
        {"override set and cleared",
         [](unsigned n) {
             if (n & 1) {
                 cyc_mod_set_rom_read_override(0x8100, 1);
             } else {
                 cyc_mod_clear_rom_read_overrides();
             }
         }},
        {"override changed", [](unsigned n) { cyc_mod_set_rom_read_override(0x8100, uint8_t(n & 3)); }},
        {"PRG patch", [](unsigned n) { cyc_mod_prg_data_rw(nullptr)[0x100] = uint8_t(n & 1); }},
        {"RAM poke", [](unsigned n) { cyc_mod_poke(0x0300, uint8_t(n)); }},
        {"CHR poke", [](unsigned n) { cyc_mod_chr_poke(0x0000, (n & 1) ? 0xFF : 0x00); }},
    };
    const int frames = 6;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        mid_frame_change = r.change;
        std::vector<uint64_t> runs[2];
        for (const uint16_t slow : {uint16_t(HW_SLOW_ALL), uint16_t(0)}) {
            // Overrides left over from the previous run are cleared before the boot, so both runs
            // start alike.
            cyc_mod_clear_rom_read_overrides();
            ASSERT_TRUE(cyc_test_boot(mid_frame_image()));
            hw_slow_paths = slow;
            mid_frame_writes = 0;
            cyc_mod_set_ppu_write_hook(mid_frame_hook);
            // runs[0] holds the all-slow run and runs[1] the fast one.
            runs[slow ? 0 : 1] = services_run_hashes(frames);
            cyc_mod_set_ppu_write_hook(nullptr);
            hw_slow_paths = 0;
            // At least frames - 2 writes must happen, so the change really took place inside the
            // frames compared.
            EXPECT_GE(mid_frame_writes, unsigned(frames - 2));
        }
        EXPECT_EQ(runs[1], runs[0]);
    }
}

// These stubs are valid non-null arguments, so each row tests one null argument at a time.
size_t some_save(uint8_t *, size_t) { return 0; }
int some_set(const uint8_t *, size_t) { return 1; }
int some_plugin(uint16_t) { return 0; }

// Every entry point of the mod interface, the registries, the hook sites
// and the save states given a null pointer: refused (false, null or 0),
// or nothing done, with the machine as it was.
TEST_F(Mod, EveryEntryPointRefusesNull) {
    // The registered plugin gives nes_mod_function_hook_at a valid index (count - 1). The final
    // count check shows the null registrations added none.
    ASSERT_EQ(nes_mod_register_function_entry_plugin("null-test", 0x8000, some_plugin), 1);
    const int plugin = nes_mod_function_hook_count() - 1;
    const uint64_t before = services_machine_hash();
    const struct row {
        const char *name;
        std::function<bool()> refused;
        const char *line;  // on standard error
    } rows[] = {
        {"cyc_mod_set_return_hook", [] { cyc_mod_set_return_hook(nullptr); return !cyc_cpu_rts_observer; }, ""},
        {"cyc_mod_set_ram_read_hook", [] { cyc_mod_set_ram_read_hook(nullptr); return !cyc_cpu_ram_read_policy; }, ""},
        {"cyc_mod_set_ppu_write_hook", [] { cyc_mod_set_ppu_write_hook(nullptr); return true; }, ""},
        {"cyc_mod_peek_ok", [] { return !cyc_mod_peek_ok(0x8000, nullptr); }, ""},
        {"cyc_mod_apply_cart_payload", [] { return !cyc_mod_apply_cart_payload(nullptr, 16384); }, ""},
        {"cyc_mod_regs", [] { cyc_mod_regs(nullptr); return true; }, ""},
        {"cyc_mod_set_regs", [] { cyc_mod_set_regs(nullptr); return true; }, ""},
        {"cyc_snapshot_free", [] { cyc_snapshot_free(nullptr); return true; }, ""},
        {"cyc_snapshot_take", [] { return !cyc_snapshot_take(nullptr); }, ""},
        {"cyc_snapshot_restore", [] { return !cyc_snapshot_restore(nullptr); }, ""},
        {"cyc_snapshot_cpu_ram", [] { return !cyc_snapshot_cpu_ram(nullptr); }, ""},
        {"cyc_snapshot_cart_ram",
         [] {
             size_t len = 99;
             return !cyc_snapshot_cart_ram(nullptr, &len) && len == 0;
         },
         ""},
        {"cyc_mod_call",
         [] {
             // The scope is opened first, so the refusal and its message come from the missing
             // register record alone.
             const bool opened = cyc_mod_isolate_begin();
             const bool ok = cyc_mod_call(0x8020, nullptr);
             cyc_mod_isolate_end();
             return opened && !ok;
         },
         "[cyc mod] cyc_mod_call($8020) without a register record\n"},
        {"cyc_mod_call_commit", [] { return !cyc_mod_call_commit(0x8020, nullptr); },
         "[cyc mod] cyc_mod_call_commit($8020) without a register record\n"},
        {"cyc_mod_call_commit_hooked", [] { return !cyc_mod_call_commit_hooked(0x8020, nullptr); },
         "[cyc mod] cyc_mod_call_commit($8020) without a register record\n"},
        {"cyc_mod_stats", [] { cyc_mod_stats(nullptr); return true; }, ""},
        {"nes_mod_register_savestate_hook",
         [] {
             // Each of the three arguments is null in turn, and each call must be refused.
             return !nes_mod_register_savestate_hook(nullptr, some_save, some_set) &&
                    !nes_mod_register_savestate_hook("null-test", nullptr, some_set) &&
                    !nes_mod_register_savestate_hook("null-test", some_save, nullptr);
         },
         ""},
        {"nes_mod_register_savestate_validator",
         [] { return !nes_mod_register_savestate_validator(nullptr, some_set); }, ""},
        {"nes_mod_savestate_hook_find_set", [] { return !nes_mod_savestate_hook_find_set(nullptr); }, ""},
        {"nes_mod_register_function_entry_plugin",
         [] {
             return !nes_mod_register_function_entry_plugin(nullptr, 0x8000, some_plugin) &&
                    !nes_mod_register_function_entry_plugin("null-test-2", 0x8000, nullptr);
         },
         ""},
        {"nes_mod_set_function_hook_enabled", [] { return !nes_mod_set_function_hook_enabled(nullptr, 1); }, ""},
        {"nes_mod_function_hook_enabled", [] { return !nes_mod_function_hook_enabled(nullptr); }, ""},
        {"nes_mod_function_hook_at",
         [plugin] { return nes_mod_function_hook_at(plugin, nullptr, nullptr, nullptr, nullptr) == 1; }, ""},
        {"cyc_hooks_stats",
         [] {
             cyc_hooks_stats(-1, nullptr);
             cyc_hooks_stats(0, nullptr);
             return true;
         },
         ""},
        {"cyc_state_set_host", [] { cyc_state_set_host(nullptr); return true; }, ""},
        {"cyc_state_save",
         [] {
             uint8_t *image = nullptr;
             size_t size = 0;
             char err[64] = "";
             // Only a null output pointer fills err. A null size is refused with no error buffer
             // at all.
             return !cyc_state_save(nullptr, &size, err, sizeof err) && !cyc_state_save(&image, nullptr, nullptr, 0) &&
                    std::string(err) == "nowhere to put the save state";
         },
         ""},
        {"cyc_state_load", [] { return !cyc_state_load(nullptr, 4096, nullptr, 0); }, ""},
        {"cyc_state_save_file", [] { return !cyc_state_save_file(nullptr, nullptr, 0); }, ""},
        {"cyc_state_load_file", [] { return !cyc_state_load_file(nullptr, nullptr, 0); }, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Standard error is captured for each row. Only the three call rows print a line, and
        // every other row must stay silent.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line);
    }
    // The machine hash is unchanged, no plugin was added past the one registered above, and no
    // save-state hook exists.
    EXPECT_EQ(services_machine_hash(), before);
    EXPECT_EQ(nes_mod_function_hook_count(), plugin + 1);
    EXPECT_EQ(nes_mod_savestate_hook_count(), 0);
}

std::vector<std::vector<uint16_t>> filtered;
// Logs the reading pc, the RAM index and the value, then returns the value plus one. That makes
// filtered reads visible in what the code stores.
uint8_t filter(uint16_t pc, uint16_t index, uint8_t value) {
    filtered.push_back({pc, index, value});
    return uint8_t(value + 1);
}

TEST_F(Mod, RamReadFilterOnReadingInstructionsOnly) {
    // LDA $0810; STA $20; INC $11; LDX $11; STX $21; RTS
    const std::vector<uint8_t> code = {0xAD, 0x10, 0x08, 0x85, 0x20, 0xE6, 0x11, 0xA6, 0x11, 0x86, 0x21, 0x60};
    // The routine is poked into RAM at $0300 and called from there.
    for (size_t i = 0; i < code.size(); i++) ASSERT_TRUE(cyc_mod_poke(uint16_t(0x0300 + i), code[i]));
    ASSERT_TRUE(cyc_mod_poke(0x10, 0x40));
    ASSERT_TRUE(cyc_mod_poke(0x11, 0x50));
    cyc_mod_set_ram_read_hook(filter);
    filtered.clear();
    cyc_mod_cpu_regs regs{0, 0, 0, 0xFD, 0, 0};
    // Not suppressed in isolation: the committed call keeps what it read.
    ASSERT_TRUE(cyc_mod_call_commit(0x0300, &regs));
    // LDA $0810 reports index $10, not the mirror address, and stores $41. INC $11 reads the real
    // $50, unfiltered, and writes $51. LDX $11 is filtered again: it sees $51 and gets $52. The pc
    // logged is each reading instruction's own address.
    EXPECT_EQ(filtered, (std::vector<std::vector<uint16_t>>{{0x0300, 0x10, 0x40}, {0x0307, 0x11, 0x51}}));
    EXPECT_EQ(cyc_mod_peek(0x20), 0x41);
    EXPECT_EQ(cyc_mod_peek(0x11), 0x51);  // INC saw the real byte
    EXPECT_EQ(cyc_mod_peek(0x21), 0x52);
    cyc_mod_set_ram_read_hook(nullptr);
    EXPECT_EQ(cyc_cpu_ram_read_policy, nullptr);
}

int returns_seen;
void count_return() { returns_seen += 1; }

// The reader loop runs JSR $8020 on every pass, so one frame executes many RTS instructions. After
// the hook is cleared, a further frame adds none.
TEST_F(Mod, ReturnHookAfterEveryRts) {
    returns_seen = 0;
    cyc_mod_set_return_hook(count_return);
    EXPECT_NE(cyc_cpu_rts_observer, nullptr);
    cyc_run_frame();
    EXPECT_GT(returns_seen, 100);
    cyc_mod_set_return_hook(nullptr);
    EXPECT_EQ(cyc_cpu_rts_observer, nullptr);
    const int seen = returns_seen;
    cyc_run_frame();
    EXPECT_EQ(returns_seen, seen);
}

}  // namespace
