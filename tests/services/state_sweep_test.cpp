// Every byte of the small records of a good image set to the values at the
// edges of a byte and beside its own value: each changed image is either
// refused with the machine untouched, or loaded, and the machine then runs
// frames that end within a bound of cycles with PRG and CHR ROM unchanged.
// On a CHR ROM and a CHR RAM board, under NTSC and PAL timing, with a program
// that keeps both DMA units and the pattern tables busy; and the disk
// system's drive and sound fields on the disk system in the middle of a load
// with the sound playing, where a turning drive must also move its head.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/core/run.h"
#include "tests/cart/disk/disk_fixture.h"
#include "tests/services/services_image.h"
#include "tests/services/state_fuzz.h"

namespace {

// The bytes swept: the records outside their memories (CPU RAM, sprite and
// palette memory, nametable RAM, work RAM, the cartridge's internal RAM,
// EEPROM contents and barcode bars) and outside the board register blocks,
// and without the cartridge's buffer pointers, which a load never takes; on
// the disk system, its drive and its sound without the sound's two tables.
struct swept_range {
    const char *tag;
    size_t from, to;
    bool disk = false;
};

constexpr size_t EEPROM_FIELDS = offsetof(hw_cart_state, eeprom) + sizeof(hw_cart_eeprom::eeprom_data);
constexpr size_t BARCODE_FIELDS = offsetof(hw_cart_state, barcode) + sizeof(hw_cart_barcode::barcode_bars);
constexpr size_t DISK_SOUND = offsetof(hw_cart_state, fds_sound);

const swept_range SWEPT[] = {
    {"CPU ", 0, sizeof(cpu_state)},
    {"HW  ", 0, offsetof(hw_state, ram)},
    {"HW  ", offsetof(hw_state, ram) + sizeof(hw_state::ram), sizeof(hw_state)},
    {"TIME", 0, sizeof(hw_extra_timing_state)},
    {"REGN", 0, sizeof(hw_region_timing_state)},
    {"APU ", 0, sizeof(apu_state)},
    {"PPU ", 0, offsetof(ppu_state, oam)},
    {"CART", offsetof(hw_cart_state, prg_size), offsetof(hw_cart_state, chr_data)},
    {"CART", offsetof(hw_cart_state, chr_size), offsetof(hw_cart_state, eeprom)},
    {"CART", EEPROM_FIELDS, EEPROM_FIELDS + sizeof(hw_cart_eeprom) - sizeof(hw_cart_eeprom::eeprom_data)},
    {"CART", EEPROM_FIELDS + sizeof(hw_cart_eeprom),
     EEPROM_FIELDS + 2 * sizeof(hw_cart_eeprom) - sizeof(hw_cart_eeprom::eeprom_data)},
    {"CART", BARCODE_FIELDS, offsetof(hw_cart_state, internal_ram)},
    {"CART", offsetof(hw_cart_state, wram_size), offsetof(hw_cart_state, wram)},
    {"CART", offsetof(hw_cart_state, wram_enabled), offsetof(hw_cart_state, shift)},
    {"CART", offsetof(hw_cart_state, fds_drive), DISK_SOUND + offsetof(fds_sound_state, wave), true},
    {"CART", DISK_SOUND + offsetof(fds_sound_state, wave_write), DISK_SOUND + offsetof(fds_sound_state, mod_table),
     true},
    {"CART", DISK_SOUND + offsetof(fds_sound_state, pad0), DISK_SOUND + sizeof(fds_sound_state), true},
};

// The values a byte is set to: both ends, a flag's 1 and the 2 just past
// it, both sides of the sign bit, and one step either side of the byte's
// own value.
std::vector<uint8_t> values_for(uint8_t own) {
    std::vector<uint8_t> v = {0, 1, 2, 0x7F, 0x80, 0xFF, uint8_t(own - 1), uint8_t(own + 1)};
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    v.erase(std::remove(v.begin(), v.end(), own), v.end());
    return v;
}

struct sweep_machine {
    const char *name;
    bool chr_rom;
    bool pal;
    bool disk;  // the disk system (NTSC) instead of the board above
};

// The disk system in the middle of a load as the BIOS makes it (with the
// frames the sweep runs next, in the disk-info block, a transfer IRQ at each
// byte), the sound playing; or the machine of the services tests' image.
void boot(const sweep_machine &m, const state_fuzz_machine &machine) {
    if (!m.disk) {
        state_fuzz_boot(machine);
        return;
    }
    using namespace disk_test;
    const auto blocks = side_blocks(0);
    ASSERT_TRUE(start(image(format::headed, {blocks}), options(2), 6, block_list(blocks)));
    for (int frame = 0; frame < 16; frame++) {
        if (frame == 3) sound_on();
        cyc_run_frame();
    }
}

// The drive's steps that move the head: a byte, a rewind, the end of the side.
uint64_t head_steps() {
    return cyc_ring_kind_total(CYC_RING_FDS_BYTE) + cyc_ring_kind_total(CYC_RING_FDS_REWIND) +
           cyc_ring_kind_total(CYC_RING_FDS_END);
}

// A side in a turning drive that is not held moves the head within the
// drive's longest wait (the rewind's 50,001 cycles, then a byte's 150) of
// the load; frames are run until that much time has passed. False when the
// head stood still, or a frame did not end.
bool head_moves(uint64_t steps, uint64_t cycles) {
    for (;;) {
        const fds_drive_state &d = hw_cart.fds_drive;
        if (head_steps() != steps || cyc_fds_side() < 0 || !d.motor || (!d.scanning && d.scan_hold)) return true;
        if (hw.cycles - cycles > 50001 + 150 || !state_fuzz_run_bounded(1)) return false;
    }
}

// The name stands for the machine in test lists (not the pointer's bytes).
void PrintTo(const sweep_machine &m, std::ostream *out) { *out << m.name; }

// The image the sweep changes, saved where the run stops to observe a line
// late in the picture: the first frame a loaded image runs is then a short
// one, and the second a whole one with the NMI's DMA and pattern writes.
std::vector<uint8_t> s_observed_image;
void save_observed_image() { s_observed_image = state_save_image(); }

class StateSweep : public ::testing::TestWithParam<sweep_machine> {
protected:
    void TearDown() override {
        hw_observe_line = -1;
        cyc_run_observer = nullptr;
        cyc_set_region(0);
    }
};

TEST_P(StateSweep, EveryChangedByteIsRefusedOrHarmless) {
    const sweep_machine &m = GetParam();
    const state_fuzz_machine machine{services_dma_image(m.chr_rom), m.pal, 0, 0};
    boot(m, machine);
    // Past the first frames: the sample channel plays, sprite DMA and the
    // pattern writes run every frame.
    ASSERT_TRUE(state_fuzz_run_bounded(6));
    hw_observe_line = 230;
    cyc_run_observer = save_observed_image;
    ASSERT_TRUE(state_fuzz_run_bounded(1));
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
    const std::vector<uint8_t> good = s_observed_image;
    ASSERT_FALSE(good.empty());
    state_parts parts = state_split(good);
    ASSERT_EQ(state_load_image(good), "");
    std::vector<uint8_t> before = state_fuzz_print();
    const uint64_t rom = state_fuzz_rom_hash();

    // At most ten faults are told; one is enough to fail.
    int refused = 0, accepted = 0, faults = 0;
    for (const swept_range &range : SWEPT) {
        if (!parts.find(range.tag) || range.disk != m.disk) continue;  // REGN under NTSC
        for (size_t at = range.from; at < range.to && faults < 10; at++) {
            state_parts changed = parts;
            std::vector<uint8_t> &bytes = changed.find(range.tag)->data;
            const uint8_t own = bytes[at];
            for (uint8_t value : values_for(own)) {
                bytes[at] = value;
                const std::string where = std::string(range.tag) + " byte " + std::to_string(at) + " = " +
                                          std::to_string(value) + " (was " + std::to_string(own) + ")";
                if (!state_load_image(state_join(changed)).empty()) {
                    refused += 1;
                    if (state_fuzz_print() != before) {
                        ADD_FAILURE() << where << ": refused, but the machine changed";
                        faults += 1;
                    }
                    continue;
                }
                accepted += 1;
                const uint64_t steps = head_steps(), cycles = hw.cycles;
                const bool ended = state_fuzz_run_bounded(2);
                const bool rom_kept = state_fuzz_rom_hash() == rom;
                const bool moved = !m.disk || !ended || head_moves(steps, cycles);
                if (!ended || !rom_kept || !moved) {
                    ADD_FAILURE() << where << ": loaded, then "
                                  << (!ended      ? "a frame did not end within its cycles"
                                      : !rom_kept ? "ROM changed"
                                                  : "the turning drive did not move its head");
                    faults += 1;
                    // Buffers and records afresh; the buffers lie elsewhere now.
                    boot(m, machine);
                    ASSERT_EQ(state_load_image(good), "");
                    before = state_fuzz_print();
                }
                ASSERT_EQ(state_load_image(good), "");
            }
        }
    }
    // Both outcomes occur.
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
    RecordProperty("refused", refused);
    RecordProperty("accepted", accepted);
}

const sweep_machine MACHINES[] = {
    {"chr_rom_ntsc", true, false, false},
    {"chr_ram_ntsc", false, false, false},
    {"chr_rom_pal", true, true, false},
    {"chr_ram_pal", false, true, false},
    {"disk", false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Machines, StateSweep, ::testing::ValuesIn(MACHINES),
                         [](const ::testing::TestParamInfo<sweep_machine> &info) { return info.param.name; });

}  // namespace
