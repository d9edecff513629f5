// The save-state image: round trips on public images under every machine
// variant the image has a section for, the sections written, the rules of
// the section walk, a table of hostile fields (each refused with its message
// and the machine untouched), the damaged states found doing harm, a
// truncation sweep, the host section, the ring events and the state files.
#include "runtime/services/state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/services/ring.h"
#include "runtime/services/snapshot.h"
#include "tests/services/services_machine.h"
#include "tests/services/state_fuzz.h"
#include "tests/services/state_image.h"

namespace {

enum variant { NTSC, PAL, ZAPPER, EXTRA_LINES };

// Loads and powers on an image under a variant, then runs `frames` frames.
void boot(const std::vector<uint8_t> &rom, variant v, int frames = 0) {
    // ASSERT_TRUE in a void helper returns from boot only; the calling test goes on with the
    // failure recorded, so a failed load skips the power-on and the variant set-up below.
    ASSERT_TRUE(cyc_load_ines(rom.data(), rom.size()));
    // Every variant but PAL sets region 0, so a PAL boot earlier in the same program does not
    // carry over into the next boot.
    cyc_set_region(v == PAL ? 1 : 0);
    cyc_power_on(0);
    cyc_run_power_on();
    // The light gun goes on port 2 after power-on and is aimed at 120, 100, so its record holds
    // values other than the unattached ones.
    if (v == ZAPPER) {
        ASSERT_TRUE(cyc_zapper_attach(2));
        cyc_set_zapper(120, 100, 1);
    }
    // Twenty extra scanlines; this variant adds no section of its own to the image, which is why
    // its round-trip row names none.
    if (v == EXTRA_LINES) {
        ASSERT_TRUE(cyc_set_extra_scanlines(20));
    }
    for (int f = 0; f < frames; f++) cyc_run_frame();
}

// The machine hash after each frame, with the controller pressed in a
// pattern of the frame number so input takes part.
std::vector<uint64_t> run_with_input(int frames) {
    // One hash per frame rather than one at the end, so the first frame where a loaded machine
    // drifts from the saved one shows in the comparison.
    std::vector<uint64_t> out;
    for (int f = 0; f < frames; f++) {
        // Frames 0 to 7 press nothing; frames 8 to 15 press 0x10 with the frame's low two bits,
        // e.g. frame 9 gives 0x11 and frame 10 gives 0x12; frame 16 presses nothing again.
        cyc_set_controller(0, uint8_t((f & 8) ? 0x10 | (f & 3) : 0));
        cyc_run_frame();
        out.push_back(services_machine_hash());
    }
    return out;
}

// Each round-trip test runs once per execution path; TearDown puts region 0 and native running
// back, since the test changes both and these globals outlive it.
class StateRoundTrip : public ::testing::TestWithParam<services_path> {
protected:
    // Region and the native switch are process-wide, so without this the next test would boot
    // under whatever the last row left.
    void TearDown() override {
        cyc_set_region(0);
        cyc_run_native = 1;
    }
};

// For each image and variant: boot, run n frames, save, record m frames of hashes under input,
// then load into the same machine and into a freshly booted one on the interpreter, and expect the
// same hashes both times.
TEST_P(StateRoundTrip, LoadedStateRunsOnExactlyAsSaved) {
    const struct row {
        const char *rom;
        variant v;
        const char *version_section;  // the section the variant adds, or null
    } rows[] = {
        {"holy-mapperel/M4_P128K_CR8K.nes", NTSC, "CHRR"},
        {"holy-mapperel/M1_P128K_C32K_W8K.nes", NTSC, nullptr},
        {"nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", NTSC, nullptr},
        {"nes-test-roms/spritecans-2011/spritecans.nes", NTSC, nullptr},
        {"holy-mapperel/M4_P128K_CR8K.nes", PAL, "REGN"},
        {"nes-test-roms/spritecans-2011/spritecans.nes", ZAPPER, "ZAPP"},
        {"holy-mapperel/M4_P128K_CR8K.nes", EXTRA_LINES, nullptr},
        {services_compiled_rom, NTSC, nullptr},
        {services_compiled_rom, PAL, "REGN"},
    };
    // n frames before the save, m frames of hashes after it; both runs after a load must match the
    // m hashes of the first run.
    const int n = 25, m = 20;
    int ran = 0;
    for (const row &r : rows) {
        if (!r.rom) continue;  // no compiled image in this program
        SCOPED_TRACE(std::string(r.rom) + " variant " + std::to_string(int(r.v)));
        const std::vector<uint8_t> rom = services_rom(r.rom);
        ASSERT_FALSE(rom.empty());
        boot(rom, r.v);
        // A row whose image has no code for this path is left out after booting; ran counts the
        // rows that were actually exercised.
        if (!services_use_path(GetParam())) continue;
        ran += 1;
        // Taken before the frames run, so the check after the load can show that native cycles
        // grew, i.e. compiled code ran on from the loaded state.
        const uint64_t native0 = cyc_run_native_cycles;
        for (int f = 0; f < n; f++) cyc_run_frame();
        const std::vector<uint8_t> image = state_save_image();
        // Rows that name a section check that the variant's image really carries it.
        if (r.version_section) {
            std::vector<std::string> tags = state_tags(image);
            EXPECT_NE(std::find(tags.begin(), tags.end(), r.version_section), tags.end());
        }
        // These hashes are the reference: the run straight after the save, before any load.
        const std::vector<uint64_t> expected = run_with_input(m);

        // Into the machine that ran on.
        ASSERT_EQ(state_load_image(image), "");
        EXPECT_EQ(run_with_input(m), expected);
        // Only the compiled path is expected to add native cycles; the interpreter run leaves the
        // counter alone.
        if (GetParam() == services_path::compiled) {
            EXPECT_GT(cyc_run_native_cycles, native0);
        }

        // Into a machine loaded afresh, whose buffers lie elsewhere, on the
        // interpreter: a state saved by compiled code goes on there exactly
        // as it went on in compiled code.
        boot(rom, r.v, 3);
        // The fresh machine ran its 3 frames on the parameter's path; from here on it runs on the
        // interpreter, whichever path saved the image.
        services_use_path(services_path::interpreter);
        ASSERT_EQ(state_load_image(image), "");
        EXPECT_EQ(run_with_input(m), expected);
    }
    // When no row could use this path the test is reported skipped rather than passed.
    if (ran == 0) GTEST_SKIP() << "this build has compiled code for none of the images";
}

// services_path_name turns each parameter into the instance's name in the test list.
INSTANTIATE_TEST_SUITE_P(Paths, StateRoundTrip,
                         ::testing::Values(services_path::interpreter, services_path::compiled),
                         services_path_name);

// Each row boots a board and variant and checks the header and the exact tag order; the version
// rises with what the image carries: 2 plain, 3 with ZAPP, 4 with REGN, and CHRR appears only on
// the CHR RAM board.
TEST(StateImage, SectionsOfEachKindOfMachine) {
    const struct row {
        bool chr_rom;
        variant v;
        uint32_t version;
        std::vector<std::string> tags;
    } rows[] = {
        {false, NTSC, 2, {"CPU ", "HW  ", "TIME", "CART", "CHRR", "PPU ", "PICI", "PICL", "PICB", "APU ", "TRAC"}},
        {true, NTSC, 2, {"CPU ", "HW  ", "TIME", "CART", "PPU ", "PICI", "PICL", "PICB", "APU ", "TRAC"}},
        {true, ZAPPER, 3, {"CPU ", "HW  ", "TIME", "ZAPP", "CART", "PPU ", "PICI", "PICL", "PICB", "APU ", "TRAC"}},
        {true, PAL, 4, {"CPU ", "HW  ", "TIME", "REGN", "CART", "PPU ", "PICI", "PICL", "PICB", "APU ", "TRAC"}},
    };
    for (const row &r : rows) {
        boot(services_test_image(r.chr_rom), r.v, 2);
        const std::vector<uint8_t> image = state_save_image();
        state_parts parts = state_split(image);
        EXPECT_EQ(parts.head.version, r.version);
        EXPECT_EQ(std::string(parts.head.magic, 8), "CYCSTATE");
        // The header records the ring's frame at the time of the save.
        EXPECT_EQ(parts.head.frame, cyc_ring_frame);
        EXPECT_EQ(state_tags(image), r.tags);
        // The cartridge is saved without its buffer pointers.
        EXPECT_EQ(parts.get<uint64_t>("CART", offsetof(hw_cart_state, prg_data)), 0u);
        EXPECT_EQ(parts.get<uint64_t>("CART", offsetof(hw_cart_state, chr_data)), 0u);
        // The image ends with an empty "END ".
        EXPECT_EQ(std::vector<uint8_t>(image.end() - 8, image.end()),
                  std::vector<uint8_t>({'E', 'N', 'D', ' ', 0, 0, 0, 0}));
        // Back to NTSC so the next row, whose variant may not set a region of its own, starts from
        // it.
        cyc_set_region(0);
    }
}

// A machine whose state a refused load must leave alone: the hash of the
// whole machine and the exact CPU and cartridge records.
struct machine_print {
    // The hash covers the machine as a whole; records adds the raw bytes of the CPU and cartridge
    // structs, so a refused load that changed any byte of them shows even where the hash would
    // not.
    uint64_t hash;
    std::vector<uint8_t> records;
    // Defaulted comparison: two prints are equal only when both the hash and every record byte
    // agree.
    bool operator==(const machine_print &) const = default;
};

// Copies the full object bytes of cpu and hw_cart in that order, CPU first, so the vector's length
// is the sum of the two struct sizes.
machine_print print_machine() {
    machine_print p{services_machine_hash(), {}};
    const uint8_t *c = reinterpret_cast<const uint8_t *>(&cpu);
    const uint8_t *k = reinterpret_cast<const uint8_t *>(&hw_cart);
    p.records.assign(c, c + sizeof cpu);
    p.records.insert(p.records.end(), k, k + sizeof hw_cart);
    return p;
}

// Builds a light-gun record in the field order given, with the two trailing pad bytes zeroed, and
// returns its bytes as a ZAPP payload; an x or y of -1 stands for not aimed, as the version-1 test
// expects.
std::vector<uint8_t> zapper_bytes(uint8_t port, uint8_t trigger, int16_t x, int16_t y, uint64_t counter,
                                  uint64_t light_until) {
    hw_zapper_state z{counter, light_until, x, y, port, trigger, {0, 0}};
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&z);
    return std::vector<uint8_t>(b, b + sizeof z);
}

// Each row boots a fresh machine, damages one field of its saved image, runs a frame, and expects
// the load to fail with the row's message, leave the machine print unchanged and log one refusal
// in the ring.
TEST(StateImage, HostileFieldsAreRefusedWithTheMachineUntouched) {
    const char *budget = "invalid CPU budget enhancement state";
    const char *zapper = "invalid Zapper state";
    const char *region = "save state has incompatible region or invalid clock phase";
    const char *cart = "invalid cartridge state";
    const char *cpu_rec = "invalid CPU state";
    const char *bus = "invalid clock or bus state";
    const char *picture = "invalid picture unit state";
    const char *audio = "invalid audio unit state";
    const char *sections = "save state sections do not match this machine";
    const char *program = "save state of another program";
    using mutation = std::function<void(state_parts &)>;
    // Factory for a row that writes a 32-bit value into the CART record at a byte offset.
    const auto cart_u32 = [](size_t offset, uint32_t v) {
        return [=](state_parts &p) { p.set<uint32_t>("CART", offset, v); };
    };
    // Factory for a row that writes one byte into any section at a byte offset.
    const auto byte_at = [](const char *tag, size_t offset, uint8_t v) {
        return [=](state_parts &p) { p.set<uint8_t>(tag, offset, v); };
    };
    // A ZAPP section is only valid in a version-3 image, so these rows raise the version too;
    // otherwise they would fail on the missing or unexpected section instead of on the record's
    // contents.
    const auto v3_with_zapper = [](std::vector<uint8_t> z) {
        return [=](state_parts &p) {
            p.head.version = 3;
            p.add("ZAPP", z);
        };
    };
    const struct row {
        const char *name;
        bool chr_rom;
        mutation change;
        const char *message;
    } rows[] = {
        {"magic", false, [](state_parts &p) { p.head.magic[7] = 'X'; }, "not a save state"},
        {"version 0", false, [](state_parts &p) { p.head.version = 0; }, "save state of another version"},
        {"version 5", false, [](state_parts &p) { p.head.version = 5; }, "save state of another version"},
        {"PRG hash", false, [](state_parts &p) { p.head.prg_hash ^= 1; }, program},
        {"cartridge hash", false, [](state_parts &p) { p.head.cart_hash ^= 1; }, program},
        {"program name", false, [](state_parts &p) { p.head.name_crc ^= 1; }, program},
        {"layout", false, [](state_parts &p) { p.head.layout ^= 1; }, "save state of another build"},
        {"CPU length", false, [](state_parts &p) { p.find("CPU ")->data.pop_back(); }, sections},
        {"APU missing", false, [](state_parts &p) { p.erase("APU "); }, sections},
        {"TRAC length", false, [](state_parts &p) { p.find("TRAC")->data.push_back(0); }, sections},
        {"CHRR missing", false, [](state_parts &p) { p.erase("CHRR"); }, sections},
        {"CHRR length", false, [](state_parts &p) { p.find("CHRR")->data.resize(4096); }, sections},
        {"CHRR on a CHR ROM board", true, [](state_parts &p) { p.add("CHRR", std::vector<uint8_t>(8192)); },
         sections},
        {"TIME missing", false, [](state_parts &p) { p.erase("TIME"); }, budget},
        {"TIME in version 1", false, [](state_parts &p) { p.head.version = 1; }, budget},
        {"TIME scanlines 263", false, [](state_parts &p) { p.set<uint16_t>("TIME", 0, 263); }, budget},
        {"TIME line 263", false,
         [](state_parts &p) {
             p.set<uint16_t>("TIME", 2, 263);
             p.set<uint8_t>("TIME", 4, 1);
         },
         budget},
        {"TIME line without active", false, [](state_parts &p) { p.set<uint16_t>("TIME", 2, 5); }, budget},
        {"TIME active without line", false, [](state_parts &p) { p.set<uint8_t>("TIME", 4, 1); }, budget},
        {"TIME active 2", false,
         [](state_parts &p) {
             // A valid line with the active flag at 2: the flag may only be 0 or 1.
             p.set<uint16_t>("TIME", 2, 5);
             p.set<uint8_t>("TIME", 4, 2);
         },
         budget},
        {"TIME padding", false, [](state_parts &p) { p.set<uint8_t>("TIME", 7, 1); }, budget},
        {"TIME lines on a board without them", false, [](state_parts &p) { p.set<uint16_t>("TIME", 0, 10); },
         budget},
        {"ZAPP in version 2", false, [](state_parts &p) { p.add("ZAPP", zapper_bytes(1, 0, -1, -1, 0, 0)); },
         zapper},
        {"ZAPP missing in version 3", false, [](state_parts &p) { p.head.version = 3; }, zapper},
        {"ZAPP length", false, v3_with_zapper(std::vector<uint8_t>(16)), zapper},
        {"ZAPP port 0", false, v3_with_zapper(zapper_bytes(0, 0, -1, -1, 0, 0)), zapper},
        {"ZAPP port 3", false, v3_with_zapper(zapper_bytes(3, 0, -1, -1, 0, 0)), zapper},
        {"ZAPP trigger 2", false, v3_with_zapper(zapper_bytes(1, 2, -1, -1, 0, 0)), zapper},
        {"ZAPP x 256", false, v3_with_zapper(zapper_bytes(1, 0, 256, 10, 0, 0)), zapper},
        {"ZAPP y 240", false, v3_with_zapper(zapper_bytes(1, 0, 10, 240, 0, 0)), zapper},
        {"ZAPP x aimed, y not", false, v3_with_zapper(zapper_bytes(1, 0, 10, -1, 0, 0)), zapper},
        {"ZAPP light too long", false, v3_with_zapper(zapper_bytes(2, 0, 10, 10, 100, 100 + 6821)), zapper},
        {"ZAPP padding", false,
         [](state_parts &p) {
             // With the field sizes the parameters suggest, 8+8+2+2+1+1+2 gives 24 bytes, so byte
             // 23 is the last pad byte; a nonzero pad must be refused.
             std::vector<uint8_t> z = zapper_bytes(1, 0, -1, -1, 0, 0);
             z[23] = 1;
             p.head.version = 3;
             p.add("ZAPP", z);
         },
         zapper},
        {"REGN in an NTSC image", false, [](state_parts &p) { p.add("REGN", {1, 0, 0, 0, 0, 0, 0, 0}); }, region},
        {"version 4 on an NTSC machine", false,
         [](state_parts &p) {
             // Version 4 carries a region record, but on this NTSC machine the image is refused
             // for its region, not for its section list.
             p.head.version = 4;
             p.add("REGN", {1, 0, 0, 0, 0, 0, 0, 0});
         },
         region},
        {"tick past the cycle", false, [](state_parts &p) { p.set<uint8_t>("HW  ", 0, 13); }, region},
        {"alignment 4", false, [](state_parts &p) { p.set<uint8_t>("HW  ", 1, 4); }, region},
        {"scanline 262", false, [](state_parts &p) { p.set<uint16_t>("PPU ", 0, 262); }, region},
        {"dot 341", false, [](state_parts &p) { p.set<uint16_t>("PPU ", 2, 341); }, region},
        {"board number", false, [](state_parts &p) { p.set<uint16_t>("CART", offsetof(hw_cart_state, mapper), 4); },
         cart},
        {"PRG slot past PRG", false, cart_u32(offsetof(hw_cart_state, prg_off) + 4, 0x4000), cart},
        {"CHR slot past CHR", false, cart_u32(offsetof(hw_cart_state, chr_off) + 28, 0x2000), cart},
        {"CHR RAM size", false, cart_u32(offsetof(hw_cart_state, chr_ram_size), 4096), cart},
        {"CHR RAM offset", false, cart_u32(offsetof(hw_cart_state, chr_ram_offset), 4096), cart},
        {"PRG size", false, cart_u32(offsetof(hw_cart_state, prg_size), 0x8000), cart},
        {"CHR pages", false, cart_u32(offsetof(hw_cart_state, chr_pages), 64), cart},
        {"work RAM size", false, cart_u32(offsetof(hw_cart_state, wram_size), 0x40000), cart},
        {"header", false, cart_u32(offsetof(hw_cart_state, header) + offsetof(hw_cart_header, prg_rom), 0x8000),
         cart},
        {"EEPROM size", false,
         [](state_parts &p) {
             // An EEPROM size of 512 does not match the board's, so the cartridge record is
             // refused.
             p.set<uint16_t>("CART", offsetof(hw_cart_state, eeprom) + offsetof(hw_cart_eeprom, eeprom_size), 512);
         },
         cart},
        {"CPU flag 2", false, byte_at("CPU ", offsetof(cpu_state, c), 2), cpu_rec},
        {"CPU run state 2", false, byte_at("CPU ", offsetof(cpu_state, jammed), 2), cpu_rec},
        {"cycle count no run reaches", false,
         [](state_parts &p) { p.set<uint64_t>("HW  ", offsetof(hw_state, cycles), HW_CYCLES_UNREACHED); }, bus},
        {"IRQ line 2", false, byte_at("HW  ", offsetof(hw_state, irq_line), 2), bus},
        {"picture flag 2", false, byte_at("PPU ", offsetof(ppu_state, vblank), 2), picture},
        {"fine X 8", false, byte_at("PPU ", offsetof(ppu_state, fine_x), 8), picture},
        {"secondary sprite index 32", false, byte_at("PPU ", offsetof(ppu_state, oam2_addr), 32), picture},
        {"audio get/put phase 2", false, byte_at("APU ", offsetof(apu_state, put), 2), audio},
        {"frame-counter restart delay 5", false, byte_at("APU ", offsetof(apu_state, reset_delay), 5), audio},
        {"sample bit count 0", false, byte_at("APU ", offsetof(apu_state, dmc_bits), 0), audio},
        {"CHR ROM slot writable", true, byte_at("CART", offsetof(hw_cart_state, chr_writable) + 3, 1), cart},
        {"CHR RAM slot writable 2", false, byte_at("CART", offsetof(hw_cart_state, chr_writable), 2), cart},
        {"mirroring 4", false, byte_at("CART", offsetof(hw_cart_state, mirroring), 4), cart},
        {"work RAM flag 2", false, byte_at("CART", offsetof(hw_cart_state, wram_writable), 2), cart},
        {"EEPROM state 7", false,
         byte_at("CART", offsetof(hw_cart_state, eeprom) + offsetof(hw_cart_eeprom, eeprom_state), 7), cart},
        {"disk media on a machine without disks", false, [](state_parts &p) { p.add("FDSM", {1, 2, 3}); },
         "save state of a disk program"},
        {"disk-swap record on a machine without disks", false,
         [](state_parts &p) { p.add("FDSH", std::vector<uint8_t>(80)); }, "save state of a disk program"},
        {"host section without a host", false, [](state_parts &p) { p.add("HOST", std::vector<uint8_t>(8)); },
         "save state's host section does not match this host"},
    };
    // Every row starts from its own boot, so no row sees the damage or the frames of another.
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The row's board decides whether the image has a CHRR section and whether the CHR ROM
        // rows apply.
        boot(services_test_image(r.chr_rom), NTSC, 3);
        state_parts parts = state_split(state_save_image());
        r.change(parts);
        // Without this frame the machine would still equal the saved state, and a load that
        // applied part of the image before refusing it could go unseen.
        cyc_run_frame();  // the machine moves on from the saved state
        const machine_print before = print_machine();
        // Counting state events before the load lets the check below demand exactly one more.
        const uint64_t refusals = cyc_ring_kind_total(CYC_RING_STATE);
        EXPECT_EQ(state_load_image(state_join(parts)), r.message);
        EXPECT_EQ(print_machine(), before);
        EXPECT_EQ(cyc_ring_kind_total(CYC_RING_STATE), refusals + 1);
        cyc_ring_event e{};
        ASSERT_TRUE(cyc_ring_get(cyc_ring_total() - 1, &e));
        EXPECT_EQ(e.kind, CYC_RING_STATE);
        // Event a is 2 for a refused load; the ring-event test shows 0 for a save and 1 for a load
        // that stands.
        EXPECT_EQ(e.a, 2);
        // The refusal is logged at the current frame, the frame after the save.
        EXPECT_EQ(e.b, cyc_ring_frame);
        EXPECT_EQ(e.extra, 0u);
    }
}

// The two damaged states testers found doing harm, on a program that runs
// sprite DMA and writes into every pattern slot each frame: a get/put phase
// of 2, under which the DMA waits for a get cycle that never comes, and
// CHR ROM slots marked writable, through which those writes would change
// CHR ROM, which no state holds to put it back. Both are refused, and the
// program runs on with its frames ending and CHR ROM as loaded.
TEST(StateImage, DamagedDmaPhaseAndWritableChrRomAreRefused) {
    // On CHR RAM the program's writes land: byte 0 of slot k is k.
    boot(services_dma_image(false), NTSC, 3);
    // Byte 0 of each 1 KiB slot holds the slot number, e.g. slot 3 at 0xC00 holds 3: the program's
    // pattern writes really land, which is what the writable-ROM damage would let through on a ROM
    // board.
    for (uint32_t slot = 0; slot < 8; slot++) EXPECT_EQ(hw_cart.chr_data[slot * 0x400], slot);

    // The same program on a CHR ROM board, where those writes must have no effect.
    boot(services_dma_image(true), NTSC, 3);
    const std::vector<uint8_t> good = state_save_image();
    state_parts phase = state_split(good);
    // Get/put phase 2 is the value under which sprite DMA would wait forever.
    phase.set<uint8_t>("APU ", offsetof(apu_state, put), 2);
    EXPECT_EQ(state_load_image(state_join(phase)), "invalid audio unit state");
    state_parts writable = state_split(good);
    // All eight CHR slots marked writable at once.
    for (size_t slot = 0; slot < 8; slot++)
        writable.set<uint8_t>("CART", offsetof(hw_cart_state, chr_writable) + slot, 1);
    EXPECT_EQ(state_load_image(state_join(writable)), "invalid cartridge state");
    // After both refusals the machine still runs three frames to their end, and CHR ROM still
    // holds its 8192 bytes of 0xFF, so no write reached it.
    EXPECT_TRUE(state_fuzz_run_bounded(3));
    EXPECT_EQ(std::vector<uint8_t>(hw_cart.chr_data, hw_cart.chr_data + hw_cart_chr_alloc),
              std::vector<uint8_t>(8192, 0xFF));
}

// A PAL image is refused on an NTSC machine and the reverse; then each PAL bound is probed one
// past its limit, and the limits themselves are loaded.
TEST(StateImage, RegionMustMatchTheMachine) {
    boot(services_test_image(), PAL, 2);
    const std::vector<uint8_t> pal_image = state_save_image();
    boot(services_test_image(), NTSC, 2);
    const std::vector<uint8_t> ntsc_image = state_save_image();
    const char *region = "save state has incompatible region or invalid clock phase";
    EXPECT_EQ(state_load_image(pal_image), region);
    // A fresh PAL machine both tests the NTSC image against it and serves as the machine for the
    // rows below.
    boot(services_test_image(), PAL, 1);
    EXPECT_EQ(state_load_image(ntsc_image), region);
    // The PAL bounds of the clock phase, tick and picture position.
    const struct row {
        const char *tag;
        size_t offset;
        uint16_t value;
        bool u16;
    } rows[] = {
        {"REGN", 1, 5, false},   {"REGN", 0, 2, false},  {"REGN", 4, 1, false},  {"HW  ", 0, 17, false},
        {"HW  ", 1, 4, false},   {"PPU ", 0, 312, true}, {"PPU ", 2, 341, true},
    };
    // The unchanged PAL image loads, so each refusal below comes from the one field the row
    // changes.
    EXPECT_EQ(state_load_image(pal_image), "");
    for (const row &r : rows) {
        state_parts parts = state_split(pal_image);
        if (r.u16)
            parts.set<uint16_t>(r.tag, r.offset, r.value);
        else
            parts.set<uint8_t>(r.tag, r.offset, uint8_t(r.value));
        // The tag and offset are streamed since the loop has no scoped trace.
        EXPECT_EQ(state_load_image(state_join(parts)), region) << r.tag << " " << r.offset;
    }
    // The same positions at their largest are accepted.
    state_parts parts = state_split(pal_image);
    // Clock phase 4, tick 16 and scanline 311 are the largest PAL values; one more of each was
    // refused above.
    parts.set<uint8_t>("REGN", 1, 4);
    parts.set<uint8_t>("HW  ", 0, 16);
    parts.set<uint16_t>("PPU ", 0, 311);
    EXPECT_EQ(state_load_image(state_join(parts)), "");
    // Back to NTSC for the tests that follow.
    cyc_set_region(0);
}

// The header is 32 bytes and each section head 8 (a 4-byte tag, a 4-byte length); these cases pin
// which message each kind of broken walk gets.
TEST(StateImage, SectionWalk) {
    boot(services_test_image(), NTSC, 2);
    const std::vector<uint8_t> image = state_save_image();
    const state_parts parts = state_split(image);
    // Kept so the load of the image with extra sections can be shown to put the CPU back where it
    // was saved.
    const uint16_t pc = cpu.pc;
    const size_t sections = parts.sections.size();

    // Header only, or a part of the first section head.
    for (size_t n = 32; n < 40; n++)
        EXPECT_EQ(state_load_image(std::vector<uint8_t>(image.begin(), image.begin() + long(n))), "truncated save state");
    for (size_t n : {size_t(0), size_t(8), size_t(31)})
        EXPECT_EQ(state_load_image(std::vector<uint8_t>(image.begin(), image.begin() + long(n))), "not a save state");

    // Nothing before "END ".
    state_parts empty = parts;
    // An image that is only header and END is whole, so it fails on its section list rather than
    // as truncated.
    empty.sections.clear();
    EXPECT_EQ(state_load_image(state_join(empty)), "save state sections do not match this machine");

    // Any byte after "END ".
    std::vector<uint8_t> trailing = image;
    // A single zero byte after END is enough to refuse the image.
    trailing.push_back(0);
    EXPECT_EQ(state_load_image(trailing), "trailing bytes after the save state");

    // No "END ", or a length past the end.
    EXPECT_EQ(state_load_image(state_join(parts, false)), "truncated save state");
    std::vector<uint8_t> long_end = image;
    // Four bytes before the end is where END's length field starts; a length of 1 claims data the
    // image does not have.
    long_end[long_end.size() - 4] = 1;
    EXPECT_EQ(state_load_image(long_end), "truncated save state");

    // "END " with data of its own is honoured.
    std::vector<uint8_t> end_data = state_join(parts, false);
    // END may carry bytes of its own; they are skipped and the load stands.
    state_append_section(end_data, state_tag("END "), {1, 2, 3});
    EXPECT_EQ(state_load_image(end_data), "");

    // 255 sections before "END " load; a 256th that is not "END " does not.
    state_parts full = parts;
    while (full.sections.size() < 255) full.add("XTRA", {});
    // 255 sections followed by END is the most the walk takes.
    EXPECT_EQ(state_load_image(state_join(full)), "");
    full.add("XTRA", {});
    // With a 256th section that is not END the load fails with the same message as a missing END.
    EXPECT_EQ(state_load_image(state_join(full)), "truncated save state");
    EXPECT_GT(sections, 0u);

    // Later sections of a tag and unknown tags are passed over.
    state_parts extra = parts;
    // A second CPU section, with its first byte altered, follows the first; only the first is
    // applied.
    extra.add("CPU ", extra.find("CPU ")->data);
    extra.sections.back().data[0] ^= 0x55;
    extra.add("ZZZZ", {9, 9, 9});
    // A frame moves the CPU on, so pc equal to the saved value afterwards shows the CPU record was
    // applied.
    cyc_run_frame();
    EXPECT_EQ(state_load_image(state_join(extra)), "");
    EXPECT_EQ(cpu.pc, pc);
}

// A version-1 image has neither TIME nor ZAPP; loading it resets the light gun, the extra-line
// timing and the region record instead of keeping the live machine's.
TEST(StateImage, VersionOneHasNeitherExtraLinesNorLightGun) {
    boot(services_test_image(), NTSC, 2);
    state_parts parts = state_split(state_save_image());
    parts.head.version = 1;
    parts.erase("TIME");
    const std::vector<uint8_t> image = state_join(parts);
    // A light gun attached and aimed, and an extra-timing line set, after the image was made: the
    // load must clear both.
    ASSERT_TRUE(cyc_zapper_attach(1));
    cyc_set_zapper(5, 5, 1);
    hw_extra_timing.line = 3;
    EXPECT_EQ(state_load_image(image), "");
    EXPECT_EQ(hw_zapper.port, 0);
    EXPECT_EQ(hw_zapper.x, -1);
    EXPECT_EQ(hw_zapper.y, -1);
    EXPECT_EQ(hw_extra_timing.scanlines, 0);
    EXPECT_EQ(hw_extra_timing.line, 0);
    EXPECT_EQ(hw_region_timing.pal, 0);
}

// Every cut of a good image, from 0 bytes to one short of whole, is refused with its message, and
// where checked the machine print is unchanged.
TEST(StateImage, TruncatedAtAnyByteIsRefusedAndNothingApplied) {
    boot(services_test_image(), NTSC, 3);
    const std::vector<uint8_t> image = state_save_image();
    cyc_run_frame();
    const machine_print before = print_machine();
    // Where each section head starts: the cut points that matter most.
    std::vector<size_t> heads;
    // Walks the section heads after the 32-byte header: a head at 32 with 100 bytes of data puts
    // the next head at 32 + 8 + 100 = 140; the walk stops once fewer than 8 bytes remain.
    for (size_t at = 32; at + 8 <= image.size();) {
        heads.push_back(at);
        uint32_t len;
        std::memcpy(&len, image.data() + at + 4, 4);
        at += 8 + len;
    }
    for (size_t n = 0; n < image.size(); n++) {
        bool near_head = false;
        // A cut counts as near a head from one byte before it to nine after, e.g. a head at 140
        // gives cuts 139 to 149, covering the whole head and the start of its data.
        for (size_t h : heads) near_head |= n + 1 >= h && n <= h + 9;
        // Near heads every cut is checked; elsewhere only every 4099th, to keep the sweep's cost
        // down.
        const bool checked = near_head || n % 4099 == 0;
        // Where the walk decides, the cut image is a block of its own, so a
        // read past its end is seen by the sanitizer build.
        char err[64] = "";
        const bool loaded =
            checked ? cyc_state_load(std::vector<uint8_t>(image.begin(), image.begin() + long(n)).data(), n, err,
                                     sizeof err)
                    : cyc_state_load(image.data(), n, err, sizeof err);
        ASSERT_FALSE(loaded) << "cut at " << n;
        ASSERT_STREQ(err, n < 32 ? "not a save state" : "truncated save state") << "cut at " << n;
        // The print is compared only on checked cuts; the final comparison covers the rest as a
        // whole.
        if (checked) {
            ASSERT_EQ(print_machine(), before) << "cut at " << n;
        }
    }
    EXPECT_EQ(print_machine(), before);
}

// A host section of 8 bytes, as the front end keeps its frame counter.
uint64_t host_value;
// host_announce is what the save callback returns when asked for its size with no buffer;
// host_write is how much it writes and returns when given one.
size_t host_announce = 8, host_write = 8;
bool host_accepts = true;
// One entry per host load call: the length it was given and whether it was asked to apply.
std::vector<std::pair<size_t, bool>> host_loads;

// With a buffer of at least host_write bytes it copies up to 8 bytes of host_value; given a buffer
// it reports host_write, without one host_announce, so the two can be made to disagree.
size_t host_save(uint8_t *dst, size_t capacity) {
    if (dst && capacity >= host_write) std::memcpy(dst, &host_value, host_write < 8 ? host_write : 8);
    return dst ? host_write : host_announce;
}

// Refuses when told to or when the length is not 8; only a call with apply set changes host_value,
// so a check call leaves it alone.
bool host_load(const uint8_t *data, size_t length, bool apply) {
    host_loads.push_back({length, apply});
    if (!host_accepts || length != 8) return false;
    if (apply) std::memcpy(&host_value, data, 8);
    return true;
}

class StateHost : public ::testing::Test {
protected:
    // The host is set before the boot so the machine runs from the start with a host registered.
    void SetUp() override {
        host_value = 0x1122334455667788ull;
        host_announce = host_write = 8;
        host_accepts = true;
        host_loads.clear();
        const cyc_state_host host{host_save, host_load};
        cyc_state_set_host(&host);
        boot(services_test_image(), NTSC, 2);
    }
    // Cleared so tests that expect no host do not find this one.
    void TearDown() override { cyc_state_set_host(nullptr); }
};

// The HOST section is written last with the host's 8 bytes; a load first asks the host to check
// it, then to apply it, and a host refusal or a missing section fails the load.
TEST_F(StateHost, SavedAndGivenBackAfterItWasChecked) {
    const std::vector<uint8_t> image = state_save_image();
    state_parts parts = state_split(image);
    ASSERT_NE(parts.find("HOST"), nullptr);
    EXPECT_EQ(parts.find("HOST")->data.size(), 8u);
    EXPECT_EQ(state_tags(image).back(), "HOST");
    // Zeroed so that getting the saved value back shows the load applied the section.
    host_value = 0;
    EXPECT_EQ(state_load_image(image), "");
    EXPECT_EQ(host_value, 0x1122334455667788ull);
    // The check call comes before the apply call, both with the 8-byte length.
    EXPECT_EQ(host_loads, (std::vector<std::pair<size_t, bool>>{{8, false}, {8, true}}));

    host_accepts = false;
    host_loads.clear();
    EXPECT_EQ(state_load_image(image), "save state's host section does not match this host");
    // A refusing host is only asked to check; nothing is applied.
    EXPECT_EQ(host_loads, (std::vector<std::pair<size_t, bool>>{{8, false}}));
    host_accepts = true;
    parts.erase("HOST");
    EXPECT_EQ(state_load_image(state_join(parts)), "save state's host section does not match this host");
}

TEST_F(StateHost, LengthsTheHostReports) {
    // A host with nothing to save still gets an empty HOST section.
    host_announce = host_write = 0;
    state_parts parts = state_split(state_save_image());
    ASSERT_NE(parts.find("HOST"), nullptr);
    EXPECT_TRUE(parts.find("HOST")->data.empty());

    host_announce = 8;
    // Announcing 8 bytes but writing 7 fails the save.
    host_write = 7;
    // A non-null marker that is never dereferenced: a failed save must leave the output pointer as
    // it was.
    uint8_t *data = reinterpret_cast<uint8_t *>(1);
    size_t size = 0;
    char err[64] = "";
    const uint64_t saves = cyc_ring_kind_total(CYC_RING_STATE);
    EXPECT_FALSE(cyc_state_save(&data, &size, err, sizeof err));
    EXPECT_STREQ(err, "host section failed");
    EXPECT_EQ(data, reinterpret_cast<uint8_t *>(1));
    // A failed save logs no state event.
    EXPECT_EQ(cyc_ring_kind_total(CYC_RING_STATE), saves);

    // At most 1 MiB, like a hook's payload: the image stays within the
    // bound its readers keep to.
    host_announce = host_write = CYC_STATE_HOST_MAX;
    const std::vector<uint8_t> image = state_save_image();
    EXPECT_EQ(state_split(image).find("HOST")->data.size(), CYC_STATE_HOST_MAX);
    EXPECT_LE(image.size(), cyc_state_image_bound());
    host_announce = host_write = CYC_STATE_HOST_MAX + 1;
    EXPECT_FALSE(cyc_state_save(&data, &size, err, sizeof err));
    EXPECT_STREQ(err, "host section failed");
}

// A save logs a state event with a 0, the frame and the image size; a load logs one with a 1, the
// same frame and size, and winds the ring's frame back to the saved one.
TEST(StateImage, RingEventsAndTheFrameNumber) {
    boot(services_test_image(), NTSC, 4);
    const uint32_t frame = cyc_ring_frame;
    const std::vector<uint8_t> image = state_save_image();
    cyc_ring_event e{};
    ASSERT_TRUE(cyc_ring_get(cyc_ring_total() - 1, &e));
    EXPECT_EQ(e.kind, CYC_RING_STATE);
    EXPECT_EQ(e.a, 0);
    EXPECT_EQ(e.b, frame);
    EXPECT_EQ(e.extra, image.size());
    cyc_run_frame();
    cyc_run_frame();
    EXPECT_EQ(state_load_image(image), "");
    // Two frames ran after the save; the load puts the frame counter back to the saved value.
    EXPECT_EQ(cyc_ring_frame, frame);
    ASSERT_TRUE(cyc_ring_get(cyc_ring_total() - 1, &e));
    EXPECT_EQ(e.kind, CYC_RING_STATE);
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(e.b, frame);
    EXPECT_EQ(e.extra, image.size());
}

TEST(StateImage, MessagesAreCutToTheBuffer) {
    boot(services_test_image(), NTSC, 1);
    // Forty zero bytes are long enough for a header but have no magic, so the message is "not a
    // save state".
    const std::vector<uint8_t> junk(40, 0);
    char err[8];
    std::memset(err, 'x', sizeof err);
    EXPECT_FALSE(cyc_state_load(junk.data(), junk.size(), err, sizeof err));
    // An 8-byte buffer gets the first 7 characters of the message and a terminating zero.
    EXPECT_STREQ(err, "not a s");
    // A null buffer of size 0 is accepted and the load still fails.
    EXPECT_FALSE(cyc_state_load(junk.data(), junk.size(), nullptr, 0));
    err[0] = 'x';
    EXPECT_FALSE(cyc_state_load(junk.data(), junk.size(), err, 0));
    // With size 0 the buffer is not written at all, not even a terminating zero.
    EXPECT_EQ(err[0], 'x');
}

// Inside an isolated scope the machine is the scope's: a save would record
// the call's machine and a load would be undone by the scope's end.
TEST(StateImage, RefusedInsideAnIsolatedScope) {
    // The image is made before the scope begins, and a frame moves the machine on, so an applied
    // load would change the hash.
    boot(services_test_image(), NTSC, 3);
    const std::vector<uint8_t> image = state_save_image();
    cyc_run_frame();
    const uint64_t before = services_machine_hash();
    ASSERT_TRUE(cyc_mod_isolate_begin());
    const struct {
        std::function<bool(char *, size_t)> call;
        const char *line, *message;
    } rows[] = {
        {[](char *err, size_t n) {
             uint8_t *data = nullptr;
             size_t size = 0;
             const bool ok = cyc_state_save(&data, &size, err, n);
             // The save is refused and data stays null here; freeing it is only for the case a
             // save did succeed.
             std::free(data);
             return ok;
         },
         "[cyc state] cyc_state_save inside an isolated scope\n", "saving is refused inside an isolated scope"},
        {[&](char *err, size_t n) { return cyc_state_load(image.data(), image.size(), err, n); },
         "[cyc state] cyc_state_load inside an isolated scope\n", "loading is refused inside an isolated scope"},
    };
    for (const auto &r : rows) {
        char err[128] = "";
        testing::internal::CaptureStderr();
        // Each call is refused, writes its own line to stderr and returns its own message.
        EXPECT_FALSE(r.call(err, sizeof err));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line);
        EXPECT_STREQ(err, r.message);
    }
    // Refused calls do not end the scope; it is still isolated until ended.
    EXPECT_TRUE(cyc_mod_isolated());
    cyc_mod_isolate_end();
    // Ending the scope brings back the machine as it was before it, so neither refused call left a
    // trace.
    EXPECT_EQ(services_machine_hash(), before);
}

// Returns the file's bytes, or an empty string when it cannot be opened.
std::string read_text(const std::filesystem::path &path) {
    std::string text;
    if (std::FILE *f = std::fopen(path.string().c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
        std::fclose(f);
    }
    return text;
}

// A file that cannot be opened fails the test and returns from the helper before writing.
void write_text(const std::filesystem::path &path, const std::string &text) {
    std::FILE *f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A save to a file leaves no .tmp beside it and holds the same bytes as an image saved at once; a
// load from it runs on like the machine it came from; failures keep the old file.
TEST(StateFiles, WrittenThroughATemporaryFileAndReadBack) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "cyc_state_files";
    // Cleared first so files left by an earlier run do not affect the checks.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "slot.save";
    const std::string path = file.string();
    char err[128] = "";

    boot(services_test_image(), NTSC, 3);
    ASSERT_TRUE(cyc_state_save_file(path.c_str(), err, sizeof err)) << err;
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // No frame runs between the file save and this one, so the file must hold exactly these bytes.
    const std::vector<uint8_t> image = state_save_image();
    EXPECT_EQ(read_text(file), std::string(image.begin(), image.end()));
    const std::vector<uint64_t> expected = services_run_hashes(3);
    ASSERT_TRUE(cyc_state_load_file(path.c_str(), err, sizeof err)) << err;
    EXPECT_EQ(services_run_hashes(3), expected);

    // Replacing an existing file.
    ASSERT_TRUE(cyc_state_save_file(path.c_str(), err, sizeof err)) << err;
    // Three frames and a load lie between, so a save over the same path must change its contents.
    EXPECT_NE(read_text(file), std::string(image.begin(), image.end()));

    // A temporary file that cannot be written leaves the old file as it was.
    const std::string old = read_text(file);
    // A directory holding a file where the temporary file would go, so it cannot be written or
    // simply removed.
    fs::create_directories(path + ".tmp");
    write_text(fs::path(path + ".tmp") / "keep", "x");
    // One more frame, so a save that got through would differ from the old file.
    cyc_run_frame();
    EXPECT_FALSE(cyc_state_save_file(path.c_str(), err, sizeof err));
    EXPECT_STREQ(err, "cannot write the save state file");
    EXPECT_EQ(read_text(file), old);
    // The directory in the way and its file are left as they were.
    EXPECT_TRUE(fs::exists(fs::path(path + ".tmp") / "keep"));

    // A path whose temporary name would be too long is refused, not cut.
    const std::string long_path = (dir / std::string(1100, 'a')).string();
    EXPECT_FALSE(cyc_state_save_file(long_path.c_str(), err, sizeof err));
    EXPECT_STREQ(err, "cannot write the save state file");

    // Reading.
    EXPECT_FALSE(cyc_state_load_file((dir / "absent").string().c_str(), err, sizeof err));
    EXPECT_STREQ(err, "no save state there");
    write_text(dir / "empty", "");
    // An empty file is a read failure, not a short image.
    EXPECT_FALSE(cyc_state_load_file((dir / "empty").string().c_str(), err, sizeof err));
    EXPECT_STREQ(err, "cannot read the save state file");
    // Longer than 32 bytes with a wrong last magic byte, so the message is the image's own.
    write_text(dir / "junk", "CYCSTATX and more than thirty-two bytes of text");
    EXPECT_FALSE(cyc_state_load_file((dir / "junk").string().c_str(), err, sizeof err));
    EXPECT_STREQ(err, "not a save state");
    fs::remove_all(dir);
}

// A file is read only up to the largest image the machine's writer makes:
// one of exactly that size is read and judged, one byte more is refused
// from its size, and so are a huge sparse file and an endless stream.
TEST(StateFiles, LargerThanAnyImageIsRefusedUnread) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "cyc_state_bound";
    fs::remove_all(dir);
    fs::create_directories(dir);
    boot(services_test_image(), NTSC, 3);
    const uint64_t bound = cyc_state_image_bound();
    // The bound leaves room for the image, 32 sections of a 1 MiB payload plus 72 bytes each (an
    // 8-byte head and the 64-byte id field a mod section has), and the largest host section.
    EXPECT_GE(bound, state_save_image().size() + 32 * (1048576 + 72) + CYC_STATE_HOST_MAX);
    const struct {
        const char *name;
        uint64_t size;
        const char *message;
    } files[] = {
        {"at_bound", bound, "not a save state"},
        {"past_bound", bound + 1, "file larger than any save state"},
#ifndef _WIN32
        {"huge", (4ull << 30) + 100, "file larger than any save state"},
#endif
    };
    char err[128] = "";
    for (const auto &f : files) {
        const fs::path path = dir / f.name;
        write_text(path, "");
        // Extends the empty file with zeros up to the row's size.
        fs::resize_file(path, f.size);  // sparse where the file system allows
        EXPECT_FALSE(cyc_state_load_file(path.string().c_str(), err, sizeof err)) << f.name;
        EXPECT_STREQ(err, f.message) << f.name;
        fs::remove(path);
    }
#ifndef _WIN32
    // An endless stream has no size to check, so the read must stop at the bound and refuse it
    // with the size message.
    EXPECT_FALSE(cyc_state_load_file("/dev/zero", err, sizeof err));
    EXPECT_STREQ(err, "file larger than any save state");
#endif
    // Removes the files and directory the test made.
    fs::remove_all(dir);
}

}  // namespace
