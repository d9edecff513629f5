// The disk system in save states: a state whose drive or sound fields hold
// a value those units never leave there is refused, and every state they do
// reach loads, whatever the drive, the disk-swap assistant and the sound
// are doing when it is saved.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/cart/disk/disk_fixture.h"
#include "tests/services/state_image.h"

using namespace disk_test;

namespace {

constexpr size_t DRIVE = offsetof(hw_cart_state, fds_drive);
constexpr size_t SOUND = offsetof(hw_cart_state, fds_sound);
#define AT_DRIVE(f) DRIVE + offsetof(fds_drive_state, f)
#define AT_SOUND(f) SOUND + offsetof(fds_sound_state, f)

// The image with a value of `width` bytes put at `at` in the cartridge record.
std::vector<uint8_t> with_cart_value(const std::vector<uint8_t>& image, size_t at, size_t width, uint32_t value) {
    state_parts parts = state_split(image);
    std::vector<uint8_t>& cart = parts.find("CART")->data;
    for (size_t i = 0; i < width; i++) cart[at + i] = uint8_t(value >> (8 * i));
    return state_join(parts);
}

// Taken mid-read: the head reads blocks with the transfer IRQ on.
TEST(DiskState, ValuesTheDriveAndTheSoundNeverLeaveAreRefused) {
    ASSERT_TRUE(start(image(format::headed, {side_blocks(0)}), options(1), 5));
    for (int frame = 0; frame < 25; frame++) cyc_run_frame();
    ASSERT_TRUE(cyc_fds_motor_on());
    const std::vector<uint8_t> good = state_save_image();
    ASSERT_EQ(state_load_image(good), "");
    const uint64_t machine = cyc_test_machine_hash();
    struct row {
        const char* name;
        size_t at;
        size_t width;
        uint32_t value;
        bool loads;
    } rows[] = {
        {"a wait no drive loads", AT_DRIVE(delay), 4, 0xFFFFFFFF, false},
        {"a wait past the rewind's", AT_DRIVE(delay), 4, 50001, false},
        {"the rewind's wait", AT_DRIVE(delay), 4, 50000, true},
        {"the head past the longest side", AT_DRIVE(position), 4, CYC_FDS_SIDE_STREAM_MAX + 1, false},
        {"the head at the end of the longest side", AT_DRIVE(position), 4, CYC_FDS_SIDE_STREAM_MAX, true},
        {"a motor flag of 2", AT_DRIVE(motor), 1, 2, false},
        {"a scanning flag of 2", AT_DRIVE(scanning), 1, 2, false},
        {"padding", AT_DRIVE(pad1), 1, 1, false},
        {"the timer count at its top", AT_DRIVE(irq_counter), 2, 0xFFFF, true},
        {"a sample of 7 bits", AT_SOUND(wave) + 5, 1, 64, false},
        {"a sample of 6 bits", AT_SOUND(wave) + 5, 1, 63, true},
        {"a modulation step of 8", AT_SOUND(mod_table) + 9, 1, 8, false},
        {"a wave frequency of 13 bits", AT_SOUND(wave_freq), 2, 0x1000, false},
        {"the highest wave frequency", AT_SOUND(wave_freq), 2, 0xFFF, true},
        {"a modulation frequency of 13 bits", AT_SOUND(mod_freq), 2, 0x1000, false},
        {"a gain of 64", AT_SOUND(vol_gain), 1, 64, false},
        {"a gain of 63, set directly", AT_SOUND(vol_gain), 1, 63, true},
        {"a modulation counter of 64", AT_SOUND(mod_counter), 1, 64, false},
        {"a modulation counter of -65", AT_SOUND(mod_counter), 1, 0xBF, false},
        {"a modulation counter of -64", AT_SOUND(mod_counter), 1, 0xC0, true},
        {"a master volume of 4", AT_SOUND(master_vol), 1, 4, false},
        {"a wave position of 64", AT_SOUND(wave_pos), 1, 64, false},
        {"an output level of 64", AT_SOUND(wave_out), 1, 64, false},
        {"a wrapped envelope timer", AT_SOUND(vol_timer), 4, 0xFFFFFFFF, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string refusal = state_load_image(with_cart_value(good, r.at, r.width, r.value));
        EXPECT_EQ(refusal, r.loads ? "" : "invalid cartridge state");
        if (!r.loads) {
            EXPECT_EQ(cyc_test_machine_hash(), machine) << "refused, but the machine changed";
        }
        ASSERT_EQ(state_load_image(good), "");
    }
}

// The modulation's widest pitch offsets (its counter and gain at every
// value, at the highest wave frequency) load; one beyond either is refused.
TEST(DiskState, ModulationPitchExtremesLoadAndNothingBeyond) {
    ASSERT_TRUE(boot(image(format::headed, {side_blocks(0)}), options()));
    fds_cpu_write(0x4082, 0xFF);
    fds_cpu_write(0x4083, 0x0F);
    struct extreme {
        int32_t out = 0;
        uint8_t gain = 0, counter = 0;
    } lo, hi;
    for (int g = 0; g < 64; g++) {
        fds_cpu_write(0x4084, uint8_t(0x80 | g));
        for (int c = 0; c < 128; c++) {
            fds_cpu_write(0x4085, uint8_t(c));
            const int32_t out = hw_cart.fds_sound.mod_out;
            if (out < lo.out) lo = {out, uint8_t(g), uint8_t(c)};
            if (out > hi.out) hi = {out, uint8_t(g), uint8_t(c)};
        }
    }
    ASSERT_LT(lo.out, 0);
    ASSERT_GT(hi.out, 0);
    for (const auto& [e, beyond] : {std::pair{lo, lo.out - 1}, std::pair{hi, hi.out + 1}}) {
        SCOPED_TRACE(testing::Message() << "pitch offset " << e.out);
        fds_cpu_write(0x4084, uint8_t(0x80 | e.gain));
        fds_cpu_write(0x4085, e.counter);
        ASSERT_EQ(hw_cart.fds_sound.mod_out, e.out);
        const std::vector<uint8_t> saved = state_save_image();
        EXPECT_EQ(state_load_image(saved), "");
        EXPECT_EQ(state_load_image(with_cart_value(saved, AT_SOUND(mod_out), 4, uint32_t(beyond))),
                  "invalid cartridge state");
    }
}

// Every state the units reach loads: the machine is saved and loaded back
// after every frame of a load as the BIOS makes it (the scan held, the
// rewind, blocks through the IRQ, the end of the side), of a block written,
// and of a side taken out and put back by the assistant, with the sound
// playing under both envelopes and the modulation. Loading its own state
// changes nothing.
TEST(DiskState, EveryFrameOfDiskActivityLoads) {
    const auto frame_loads = [](const std::string& where) {
        cyc_run_frame();
        const std::vector<uint8_t> saved = state_save_image();
        ASSERT_FALSE(saved.empty()) << where;
        const uint64_t machine = cyc_test_machine_hash();
        ASSERT_EQ(state_load_image(saved), "") << where;
        EXPECT_EQ(cyc_test_machine_hash(), machine) << where;
    };

    // A load to the end of the side, which ends 200 bytes after the last
    // block's gap; the sound starts once the envelope timers have wrapped.
    const auto blocks = side_blocks(0);
    ASSERT_TRUE(start(image(format::headed, {blocks}), options(2), 6, block_list(blocks)));
    std::vector<uint8_t> s = side0();
    size_t end = LEAD_IN;
    for (const auto& b : blocks) end += 1 + b.size() + 2 + GAP;
    s.resize(end + 200);
    ASSERT_TRUE(cyc_fds_set_side_stream(0, s.data(), uint32_t(s.size())));
    for (int frame = 0; frame < 60 && hw_cart.wram[RESULT + 0x17] != 1; frame++) {
        if (frame == 3) sound_on();
        frame_loads("load, frame " + std::to_string(frame));
    }
    ASSERT_EQ(hw_cart.wram[RESULT + 0x17], 1) << "the load did not finish";
    frame_loads("after the end of the side");

    // A block written, then $4032 polled while idle: the assistant takes the
    // side out and puts it back ten frames later.
    ASSERT_TRUE(start(image(format::headed, {side_blocks(0), side_blocks(1)}), options(0), 3,
                      {uint8_t(WRITTEN.size()), 200, 0}));
    std::memcpy(&hw_cart.wram[PARAM + 0x10], WRITTEN.data(), WRITTEN.size());
    const cyc_fds_hle_config assistant{1, 0, 0xE123, 0xF0};
    cyc_fds_hle_configure(&assistant);
    sound_on();
    for (int frame = 0; frame < 10; frame++) frame_loads("write, frame " + std::to_string(frame));
    ASSERT_GT(cyc_fds_disk_writes(), 0u);
    int out = 0;
    for (int frame = 0; frame < 40; frame++) {
        uint8_t status = 0;
        fds_cpu_read(0x4032, status);
        frame_loads("swap, frame " + std::to_string(frame));
        out += cyc_fds_side() < 0;
    }
    EXPECT_EQ(out, 10) << "frames with the side out";
    cyc_fds_hle_report report;
    cyc_fds_hle_status(&report);
    EXPECT_EQ(report.put_backs, 1u);
}

}  // namespace
