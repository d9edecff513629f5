// The trace, the hash combine and polynomial, and the machine-wide state
// hashes and text dumps, on the whole machine.
#include "runtime/services/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_hash.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/apu.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/state_hash.h"
#include "tests/test_capture.h"
#include "tests/test_nrom.h"

namespace {

// LDA #$02; STA $4014 (sprite DMA from $0200); NOP $10 (reads $0010 and
// nothing else); loop: INX; JMP loop.
const std::vector<uint8_t> DMA_THEN_LOOP = {0xA9, 0x02, 0x8D, 0x14, 0x40, 0x04, 0x10, 0xE8, 0x4C, 0x07, 0x80};

// Loads the image, then selects region 0 and powers on with argument 0. A failed load makes
// ASSERT_TRUE return only from this helper, so the calling test carries on and reports the failure
// there.
void power_on(const std::vector<uint8_t> &img) {
    ASSERT_TRUE(cyc_load_ines(img.data(), img.size()));
    cyc_set_region(0);
    cyc_power_on(0);
}

// Splits the text on newlines. getline yields no empty last piece, so "a\nb\n" gives {"a", "b"}
// and a dump's final newline adds no line.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
}

// The trace globals are left as a fresh process has them.
struct Trace : ::testing::Test {
    // Only the switches and the region are reset. cyc_trace_hash and cyc_trace_cycle keep whatever
    // the last test left in them.
    void TearDown() override {
        cyc_trace_enabled = 0;
        cyc_trace_file = nullptr;
        cyc_trace_cycle_hook = nullptr;
        cyc_set_region(0);
    }
};

// The hook is a plain function pointer with no context argument, so its records go to this
// file-level vector. record_cycle keeps a copy of each record, in call order.
std::vector<cyc_trace_cycle_record> recorded;
void record_cycle(const cyc_trace_cycle_record *r) { recorded.push_back(*r); }

// Runs `frames` frames of `img` from power-on with the trace on, the cycle
// hook collecting into `recorded`; `poke` runs right after power-on.
uint64_t traced_run(const std::vector<uint8_t> &img, int frames, const std::function<void()> &poke = {}) {
    // The helper loads and pokes before the hook and flag are set, so neither step is hooked. The
    // flag is cleared before the hash is read, so nothing after the frames adds to it.
    power_on(img);
    if (poke) poke();
    recorded.clear();
    cyc_trace_cycle_hook = record_cycle;
    cyc_trace_enabled = 1;
    cyc_run_power_on();
    for (int f = 0; f < frames; f++) cyc_run_frame();
    cyc_trace_enabled = 0;
    return cyc_trace_hash;
}

// First so that it sees the load-time value when all tests share a process.
TEST_F(Trace, OffByDefaultTracesNothing) {
    // Both the hook and a trace file are set while the flag is 0. The test therefore shows that
    // the flag alone keeps the text, the records, the hash and the cycle count empty across
    // power-on and two frames.
    EXPECT_EQ(cyc_trace_enabled, 0);
    power_on(cyc_test_nrom(DMA_THEN_LOOP));
    recorded.clear();
    cyc_trace_cycle_hook = record_cycle;
    const std::string text = cyc_test_capture([](FILE *f) {
        cyc_trace_file = f;
        cyc_run_power_on();
        for (int i = 0; i < 2; i++) cyc_run_frame();
        cyc_trace_file = nullptr;
    });
    // More than 50000 bus cycles shows the machine really ran, so the empty results are not from
    // running nothing.
    EXPECT_GT(hw.cycles, 50000u);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(cyc_trace_hash, 0u);
    EXPECT_EQ(cyc_trace_cycle, 0u);
}

// Every want fits h XOR (v + K + (h << 6) + (h >> 2)), with K = 0x9E3779B97F4A7C15 and all
// arithmetic mod 2^64. For h = 0x8000000000000000 the left shift loses the only set bit and h >> 2
// adds 0x2000000000000000, giving 0xBE3779B97F4A7C15, which XOR h turns into 0x3E3779B97F4A7C15.
TEST_F(Trace, HashCombineAndPolynomial) {
    struct {
        uint64_t h, v, want;
    } mixes[] = {
        {0, 0, 0x9E3779B97F4A7C15ull},
        {1, 2, 0x9E3779B97F4A7C56ull},                   // 2 + K + 64, then XOR 1
        {0x10, 0, 0x9E3779B97F4A8009ull},                // K + 0x400 + 4, then XOR 0x10
        {0x8000000000000000ull, 0, 0x3E3779B97F4A7C15ull},  // h << 6 wraps to 0
        {0, ~0ull, 0x9E3779B97F4A7C14ull},               // v + K wraps
    };
    for (const auto &m : mixes) EXPECT_EQ(cyc_trace_mix(m.h, m.v), m.want) << std::hex << m.h << " " << m.v;

    // The polynomial repeats h = h x 131 + element, starting from the given h. A 16-bit element
    // goes in whole, not as two bytes: 511 x 131 + 1 = 66942. Because 131 is odd,
    // 0x8000000000000000 x 131 wraps back to itself before the 1 is added.
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(cyc_hash_poly(0, bytes, 3), 17426u);  // (1 x 131 + 2) x 131 + 3
    const uint16_t entries[] = {0x1FF, 1};
    EXPECT_EQ(cyc_hash_poly(0, entries, 2), 66942u);  // 16-bit entries enter whole
    EXPECT_EQ(cyc_hash_poly(0x8000000000000000ull, bytes, 1), 0x8000000000000001ull);  // wraps
}

// Every memory is one polynomial folded in order; a null CHR RAM or work
// RAM is left out, not hashed as empty.
TEST_F(Trace, MemoryHashFoldsEachMemoryInOrder) {
    // The buffers are static, so each one starts zeroed and the 61440-entry frame stays off the
    // stack. With only the last element of a buffer set, its polynomial from zero is just that
    // element, so each expected value is a short chain of mixes.
    static uint8_t ram[2048], nt[4096], oam[256], pal[32], chr[8192], wram[8192];
    static uint16_t frame[256 * 240];
    ram[2047] = 5;
    nt[4095] = 9;        // beyond the 2 KB given first
    pal[31] = 0xC1;      // colour bits 1
    frame[61439] = 0x1FF;
    // m folds in 5 from RAM, then 0 for the nametable, then 1 from palette entry 0xC1, whose bits
    // 6-7 do not count. The first call passes null CHR RAM and work RAM, and they add no mix at
    // all.
    const uint64_t m = cyc_trace_mix(cyc_trace_mix(cyc_trace_mix(7, 5), 0), 1);
    // A nametable length of 2048 keeps nt[4095] out, so the mix after RAM's 5 takes 0.
    EXPECT_EQ(cyc_mem_hash(7, ram, nt, 2048, oam, pal, nullptr, 0, nullptr, 0, frame), cyc_trace_mix(m, 0x1FF));
    // CHR RAM and work RAM that are present but all zero each add one mix of 0, ahead of the
    // frame's 0x1FF.
    EXPECT_EQ(cyc_mem_hash(7, ram, nt, 2048, oam, pal, chr, 8192, wram, 8192, frame),
              cyc_trace_mix(cyc_trace_mix(cyc_trace_mix(m, 0), 0), 0x1FF));
    // With a length of 4096 the nametable's polynomial ends on nt[4095], so that mix takes 9
    // instead of 0.
    EXPECT_EQ(cyc_mem_hash(7, ram, nt, 4096, oam, pal, nullptr, 0, nullptr, 0, frame),
              cyc_trace_mix(cyc_trace_mix(cyc_trace_mix(cyc_trace_mix(7, 5), 9), 1), 0x1FF));
}

// Each machine hash changes with each class of state it covers, and not
// with what it leaves out. `setup` runs before the first hash, `change`
// between the two.
TEST_F(Trace, MachineHashesCoverTheirFieldsOnly) {
    // mem and hw say whether cyc_mem_state_hash and cyc_hw_state_hash must differ after change. A
    // row with both false checks that its state is outside both hashes.
    struct row {
        const char *what;
        std::function<void()> setup, change;
        bool mem, hw;
    };
    auto none = [] {};
    // Several rows pair a change with the setting that gates it. Nametable bytes past 2 KB count
    // only with four_screen, and EEPROM bytes only below eeprom_size. Board RAM counts as 1024
    // bytes for board 5, 128 for board 19 and none for board 0. The light gun counts only with a
    // port, the PAL phase only with pal, and the extra line only with scanlines set. The cycle
    // count lands in the memory hash, not the register hash.
    const row rows[] = {
        {"CPU RAM", none, [] { hw.ram[0x123] ^= 1; }, true, false},
        {"cycle count", none, [] { hw.cycles += 1; }, true, false},
        {"nametable RAM", none, [] { ppu.ciram[0x7FF] ^= 1; }, true, false},
        {"nametable RAM past 2 KB", none, [] { ppu.ciram[0x800] ^= 1; }, false, false},
        {"four-screen nametable RAM", [] { hw_cart.header.four_screen = 1; }, [] { ppu.ciram[0xFFF] ^= 1; }, true,
         false},
        {"sprite memory", none, [] { ppu.oam[255] ^= 1; }, true, false},
        {"palette colour bits", none, [] { ppu.palette[31] ^= 0x20; }, true, false},
        {"palette bits 6-7", none, [] { ppu.palette[31] ^= 0xC0; }, false, false},
        {"CHR RAM", none, [] { hw_cart.chr_data[hw_cart.chr_ram_offset + 8191] ^= 1; }, true, false},
        {"work RAM", none, [] { hw_cart.wram[8191] ^= 1; }, true, false},
        {"disabled work RAM", [] { hw_cart.wram_enabled = 0; }, [] { hw_cart.wram[0] ^= 1; }, false, false},
        {"index frame emphasis", none, [] { hw_frame_index[0] ^= 0x100; }, true, false},
        {"EEPROM byte", [] { hw_cart.eeprom[1].eeprom_size = 128; }, [] { hw_cart.eeprom[1].eeprom_data[127] ^= 1; },
         true, false},
        {"EEPROM past its size", [] { hw_cart.eeprom[1].eeprom_size = 128; },
         [] { hw_cart.eeprom[1].eeprom_data[128] ^= 1; }, false, false},
        // A restored state may claim more than the chip holds.
        {"EEPROM size past its array", [] { hw_cart.eeprom[1].eeprom_size = 0xFFFF; },
         [] { hw_cart.barcode.barcode_bars[0] ^= 1; }, false, false},
        {"board 5 ExRAM", [] { hw_cart.mapper = 5; }, [] { hw_cart.internal_ram[1023] ^= 1; }, true, false},
        {"board 19 sound RAM", [] { hw_cart.mapper = 19; }, [] { hw_cart.internal_ram[127] ^= 1; }, true, false},
        {"board 19 past 128", [] { hw_cart.mapper = 19; }, [] { hw_cart.internal_ram[128] ^= 1; }, false, false},
        {"board RAM of board 0", none, [] { hw_cart.internal_ram[0] ^= 1; }, false, false},
        {"hw.tick", none, [] { hw.tick ^= 1; }, false, true},
        {"hw.align", none, [] { hw.align ^= 1; }, false, true},
        {"hw.cpu_addr", none, [] { hw.cpu_addr ^= 0x8000; }, false, true},
        {"hw.cpu_reading", none, [] { hw.cpu_reading ^= 1; }, false, true},
        {"hw.data_bus", none, [] { hw.data_bus ^= 1; }, false, true},
        {"hw.internal_bus", none, [] { hw.internal_bus ^= 1; }, false, true},
        {"hw.data_driven", none, [] { hw.data_driven ^= 1; }, false, true},
        {"hw.irq_line", none, [] { hw.irq_line ^= 1; }, false, true},
        {"picture position", none, [] { ppu.dot += 1; }, false, true},
        {"extra line while none configured", none, [] { hw_extra_timing.line = 3; }, false, false},
        {"extra line", [] { hw_extra_timing.scanlines = 10; }, [] { hw_extra_timing.line = 3; }, false, true},
        {"extra line running", none, [] { hw_extra_timing.active = 1; }, false, true},
        {"light gun while detached", none, [] { hw_zapper.counter += 1; }, false, false},
        {"light gun counter", [] { hw_zapper.port = 2; }, [] { hw_zapper.counter += 1; }, false, true},
        {"light gun deadline", [] { hw_zapper.port = 2; }, [] { hw_zapper.light_until += 1; }, false, true},
        {"light gun aim", [] { hw_zapper.port = 2; }, [] { hw_zapper.y = 17; }, false, true},
        {"light gun trigger", [] { hw_zapper.port = 2; }, [] { hw_zapper.trigger = 1; }, false, true},
        {"PAL phase under NTSC", none, [] { hw_region_timing.phase = 3; }, false, false},
        {"PAL phase", [] { hw_region_timing.pal = 1; }, [] { hw_region_timing.phase = 3; }, false, true},
        {"cartridge register", none, [] { hw_cart.irq_counter += 1; }, false, true},
        {"cartridge bank map", none, [] { hw_cart.prg_off[7] ^= 0x1000; }, false, true},
        {"picture unit register", none, [] { ppu.v ^= 1; }, false, true},
        {"audio unit register", none, [] { apu.reg[3] ^= 1; }, false, true},
    };
    // A one-instruction JMP $8000 loop. Each row loads it afresh and powers on, so no row's setup
    // or change reaches the next.
    const std::vector<uint8_t> img = cyc_test_nrom({0x4C, 0x00, 0x80});
    for (const row &r : rows) {
        power_on(img);
        r.setup();
        // Both hashes are taken after setup, so the setup's own edits are part of the baseline and
        // only change is measured.
        const uint64_t mem0 = cyc_mem_state_hash(), hw0 = cyc_hw_state_hash();
        // Hashing a second time must give the same value, so computing a hash leaves the state as
        // it was.
        EXPECT_EQ(cyc_mem_state_hash(), mem0) << r.what << ": the hash changes nothing";
        r.change();
        EXPECT_EQ(cyc_mem_state_hash() != mem0, r.mem) << r.what;
        EXPECT_EQ(cyc_hw_state_hash() != hw0, r.hw) << r.what;
    }
}

// The raw bytes of the live cartridge record are saved here and copied back at the end, because
// the memset wipes a global that later tests use.
TEST_F(Trace, CartridgeHashOfAnEmptyRecordIsTheMixOfZero) {
    const std::vector<uint8_t> saved(reinterpret_cast<uint8_t *>(&hw_cart),
                                     reinterpret_cast<uint8_t *>(&hw_cart) + sizeof hw_cart);
    std::memset(&hw_cart, 0, sizeof hw_cart);
    // An all-zero record hashes to 0x9E3779B97F4A7C15, the same value as cyc_trace_mix(0, 0) in
    // the first row of the mix table.
    EXPECT_EQ(hw_cart_state_hash(0), 0x9E3779B97F4A7C15ull);
    hw_cart.irq_counter = 1;
    EXPECT_NE(hw_cart_state_hash(0), 0x9E3779B97F4A7C15ull);
    std::memcpy(&hw_cart, saved.data(), sizeof hw_cart);
}

// The line labels of a dump in order, each run of one label counted:
// "ram x64" etc.
std::vector<std::string> label_runs(const std::vector<std::string> &lines, char end) {
    // The label is the text before the first `end` character, or the whole line if there is none.
    // Equal labels that are not adjacent make separate runs, so both order and counts are checked.
    // For example, two "ram ..." lines then one "oam ..." line give {"ram x2", "oam x1"}.
    std::vector<std::string> runs;
    std::string last;
    int n = 0;
    for (const std::string &l : lines) {
        const std::string label = l.substr(0, l.find(end));
        // n is 0 only before the first line, so the empty starting label is never pushed.
        if (label != last && n) {
            runs.push_back(last + " x" + std::to_string(n));
            n = 0;
        }
        last = label;
        n++;
    }
    // Flushes the run still open at the end; empty input gives no runs.
    if (n) runs.push_back(last + " x" + std::to_string(n));
    return runs;
}

// The expected 380 lines are 1 cycles line, 64 RAM rows (2048/32), 64 nametable rows, 8 sprite
// rows (256/32), 1 palette row, 2 CHR rows and 240 frame rows. The 40 CHR bytes split into a row
// of 32 and a row of 8. The null work RAM prints nothing.
TEST_F(Trace, MemoryDumpGolden) {
    static uint8_t ram[2048], nt[2048], oam[256], pal[32], chr[40];
    static uint16_t frame[256 * 240];
    ram[0x21] = 0xAB;
    nt[0x7FF] = 0x5A;
    oam[0] = 0xFF;
    // Every palette byte has bits 6-7 set, yet the golden palette line shows only i, so the dump
    // drops those bits as well.
    for (int i = 0; i < 32; i++) pal[i] = uint8_t(0xC0 | i);
    for (int i = 0; i < 40; i++) chr[i] = uint8_t(i);
    // 0x1C5 starts frame row 7 and 0x03F is the last entry of the last row, so three-digit frame
    // values are checked at both ends of a row.
    frame[256 * 7] = 0x1C5;
    frame[256 * 239 + 255] = 0x03F;
    const std::string text = cyc_test_capture([](FILE *f) {
        cyc_mem_dump(f, 123456789012ull, ram, nt, sizeof nt, oam, pal, chr, sizeof chr, nullptr, 0, frame);
    });
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 380u);
    EXPECT_EQ(text.back(), '\n');
    // A byte row is a label, a four-digit hex offset and a colon, then 32 bytes, each a space and
    // two hex digits. zeros16 is half of such a row.
    const std::string zeros16 = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    // A frame row is the label, the row number right-aligned in three columns, a colon, then 256
    // three-digit entries. This string covers the 255 entries after the first.
    std::string frame_zeros;  // 255 entries
    for (int i = 0; i < 255; i++) frame_zeros += " 000";
    struct {
        size_t index;
        std::string line;
    } golden[] = {
        {0, "cycles 123456789012"},
        {1, "ram 0000:" + zeros16 + zeros16},
        {2, "ram 0020: 00 AB" + zeros16.substr(0, 14 * 3) + zeros16},
        {128, "ciram 07E0:" + zeros16 + zeros16.substr(0, 15 * 3) + " 5A"},
        {129, "oam 0000: FF" + zeros16.substr(0, 15 * 3) + zeros16},
        {137, "palette 0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A "
              "1B 1C 1D 1E 1F"},
        {138, "chr_ram 0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A "
              "1B 1C 1D 1E 1F"},
        {139, "chr_ram 0020: 20 21 22 23 24 25 26 27"},
        {140, "frame   0: 000" + frame_zeros},
        {147, "frame   7: 1C5" + frame_zeros},
        {379, "frame 239:" + frame_zeros + " 03F"},
    };
    // Index 128 is 1 + 64 + 63, the last nametable row at 07E0. 137 follows the 8 sprite rows, and
    // 147 is frame row 7.
    for (const auto &g : golden) EXPECT_EQ(lines[g.index], g.line) << "line " << g.index;
    EXPECT_EQ(label_runs(lines, ' '),
              (std::vector<std::string>{"cycles x1", "ram x64", "ciram x64", "oam x8", "palette x1", "chr_ram x2",
                                        "frame x240"}));
    EXPECT_EQ(lines[64].substr(0, 9), "ram 07E0:");
}

// Which sections the live machine dumps, by cartridge.
TEST_F(Trace, MachineMemoryDumpSections) {
    struct {
        const char *what;
        bool chr_rom;
        std::function<void()> setup;
        std::vector<std::string> runs;
    } rows[] = {
        {"CHR RAM and work RAM", false, [] {},
         {"cycles x1", "ram x64", "ciram x64", "oam x8", "palette x1", "chr_ram x256", "wram x256", "frame x240"}},
        {"CHR ROM, work RAM off", true, [] { hw_cart.wram_enabled = 0; },
         {"cycles x1", "ram x64", "ciram x64", "oam x8", "palette x1", "frame x240"}},
        {"four screens", true, [] { hw_cart.header.four_screen = 1; },
         {"cycles x1", "ram x64", "ciram x128", "oam x8", "palette x1", "frame x240"}},
        {"board 19", true, [] { hw_cart.mapper = 19; },
         {"cycles x1", "ram x64", "ciram x64", "oam x8", "palette x1", "frame x240", "exram x4"}},
        {"board 5", true, [] { hw_cart.mapper = 5; },
         {"cycles x1", "ram x64", "ciram x64", "oam x8", "palette x1", "frame x240", "exram x32"}},
    };
    // CHR RAM and work RAM are 8192 bytes each, so each takes 256 rows of 32. CHR ROM drops the
    // chr_ram section, and disabled work RAM drops wram. four_screen doubles the nametable to 128
    // rows. Board RAM comes after the frame: 128 bytes (4 rows) for board 19 and 1024 bytes (32
    // rows) for board 5.
    for (const auto &r : rows) {
        power_on(cyc_test_nrom({0x4C, 0x00, 0x80}, r.chr_rom));
        r.setup();
        // uint8_t(i) wraps at 256, so each board-RAM byte below 256 holds its own offset and the
        // expected lines can be read off directly.
        for (int i = 0; i < 1024; i++) hw_cart.internal_ram[i] = uint8_t(i);
        const std::vector<std::string> lines = lines_of(cyc_test_capture([](FILE *f) { cyc_mem_state_dump(f); }));
        EXPECT_EQ(label_runs(lines, ' '), r.runs) << r.what;
        if (r.runs.back() == "exram x4") {
            // Board RAM rows carry no offset, only "exram" and 32 bytes.
            EXPECT_EQ(lines[lines.size() - 4], "exram 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 "
                                               "15 16 17 18 19 1A 1B 1C 1D 1E 1F");
            // The last of the four rows starts at byte 0x60 = 96. Its length, 6 + 32 x 3 - 1 =
            // 101, is the label and a space plus 32 bytes separated by single spaces, with no
            // trailing space.
            EXPECT_EQ(lines.back().substr(0, 12), "exram 60 61 ");
            EXPECT_EQ(lines.back().size(), 6u + 32 * 3 - 1);
        }
        if (r.runs[2] == "ciram x128") {
            EXPECT_EQ(lines[192].substr(0, 11), "ciram 0FE0:");
        }
    }
}

TEST_F(Trace, RegisterDumpOrderAndLines) {
    for (int pal = 0; pal < 2; pal++) {
        cyc_set_region(unsigned(pal));
        power_on(cyc_test_nrom({0x4C, 0x00, 0x80}));
        // The helper resets the region to 0, so the region is set again and the machine powered on
        // a second time with argument 3. The expected head has hw.align 03, which nothing below
        // sets.
        cyc_set_region(unsigned(pal));
        cyc_power_on(3);
        hw.tick = 5;
        // Ten billion needs more than 32 bits, and the dump prints it in decimal, unlike the hex
        // fields around it.
        hw.cycles = 10000000000ull;
        hw.cpu_addr = 0xC0DE;
        hw.cpu_reading = 1;
        hw.data_bus = 0xAB;
        hw.internal_bus = 0xCD;
        hw.data_driven = 1;
        hw.irq_line = 1;
        // With only the top bit set, the dump must show all 32 bits as eight hex digits.
        hw_cart.prg_off[0] = 0x80000000u;
        const std::vector<std::string> lines = lines_of(cyc_test_capture([](FILE *f) { cyc_hw_state_dump(f); }));
        const std::vector<std::string> head = {
            "hw.tick 05",          "hw.align 03",     "hw.cycles 10000000000", "hw.cpu_addr C0DE", "hw.cpu_reading 01",
            "hw.data_bus AB",      "hw.internal_bus CD", "hw.data_driven 01",  "hw.irq_line 01"};
        ASSERT_GT(lines.size(), 11u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), head) << "pal " << pal;
        std::vector<std::string> runs = {"hw x9", "cart x43", "extra x3", "ppu x109", "apu x49"};
        if (pal) {
            runs.insert(runs.begin() + 1, "region x2");
            EXPECT_EQ(lines[9], "region.pal 1");
            EXPECT_EQ(lines[10], "region.phase 3");
        }
        EXPECT_EQ(label_runs(lines, '.'), runs) << "pal " << pal;
        // A work-RAM slot prints all its bits.
        EXPECT_EQ(lines[pal ? 11 : 9], "cart.prg_off[0] 80000000");
        // 52 = 9 + 43, so extra.scanlines is the first line after the cartridge group.
        EXPECT_EQ(lines[pal ? 54 : 52], "extra.scanlines 0");
    }
}

TEST_F(Trace, LinesHashAndHookOfEachCycleKind) {
    // The hash is set to 0 and the cycle count to 41 by hand. cyc_trace_enabled stays 0 from
    // TearDown, yet the direct calls below still write, hash and call the hook, so the line and
    // hash formats are checked apart from any running machine.
    cyc_trace_hash = 0;
    cyc_trace_cycle = 41;
    recorded.clear();
    cyc_trace_cycle_hook = record_cycle;
    const std::string text = cyc_test_capture([](FILE *f) {
        cyc_trace_file = f;
        // An instruction line takes the current cycle number and does not advance it. Only
        // cyc_trace_cycle_end advances it, and its 7 calls take 41 to 48.
        cyc_trace_instruction(0xC123, 0x01, 0x02, 0x03, 0xFD, 0x24);
        cyc_trace_access(0xC123, 0xA9, false);
        // The cycle 41 line shows C123, not 2002, so only the first access of a cycle is kept.
        cyc_trace_access(0x2002, 0x80, true);  // a second access in the same cycle
        cyc_trace_cycle_end(false, 0xA9);
        cyc_trace_access(0x0200, 0x7F, true);
        cyc_trace_cycle_end(true, 0x7F);
        // A cycle that ends with no access prints '-' with address and value 0 and still shows the
        // data bus.
        cyc_trace_cycle_end(false, 0x7F);  // no access
        // cyc_trace_dma marks the next cycle as a DMA cycle. Passing true makes it a halt, printed
        // as H with the address in parentheses.
        cyc_trace_dma(false);
        cyc_trace_dma(true);  // a DMA halt
        cyc_trace_access(0x8005, 0x11, false);
        cyc_trace_cycle_end(false, 0x11);
        cyc_trace_dma(false);
        cyc_trace_access(0x0300, 0x22, false);
        cyc_trace_cycle_end(true, 0x22);  // a DMA cycle never ends an instruction
        cyc_trace_dma(false);
        cyc_trace_access(0x2004, 0x22, true);
        cyc_trace_cycle_end(false, 0x22);
        cyc_trace_dma(false);
        cyc_trace_cycle_end(false, 0x22);
        cyc_trace_file = nullptr;
    });
    // DMA cycles print their kind in lower case, r and w, and a DMA cycle with no access prints M.
    EXPECT_EQ(text,
              "41 INSN PC=C123 A=01 X=02 Y=03 S=FD P=24\n"
              "41 R C123 A9 db=A9\n"
              "42 W 0200 7F db=7F done\n"
              "43 - 0000 00 db=7F\n"
              "44 H (8005)\n"
              "45 r 0300 22 db=22\n"
              "46 w 2004 22 db=22\n"
              "47 M 0000 00 db=22\n");
    EXPECT_EQ(cyc_trace_cycle, 48u);

    // The values folded in, in order.
    const uint64_t values[] = {
        0x0001C123010203FDull,  // 1 << 48 | pc << 32 | a x y s
        0x24,                   // p
        0x00005200C123A9A9ull,  // 'R' << 40 | addr << 16 | value << 8 | data bus
        0x0001570002007F7Full,  // 'W', done
        0x00002D000000007Full,  // '-'
        0x0002000000000000ull,  // halt
        0x0000720003002222ull,  // 'r', no done bit
        0x0000770020042222ull,  // 'w'
        0x00004D0000000022ull,  // 'M'
    };
    // Replaying the listed values through the same mix from 0 fixes both their order and their
    // count, two for the instruction and one per cycle.
    uint64_t h = 0;
    for (uint64_t v : values) h = cyc_trace_mix(h, v);
    EXPECT_EQ(cyc_trace_hash, h);

    // There is one record per cyc_trace_cycle_end call, 7 in all; the instruction line adds none.
    ASSERT_EQ(recorded.size(), 7u);
    struct {
        uint32_t cycle;
        uint16_t addr;
        uint8_t value, data_bus;
        char kind;
        uint8_t is_dma, is_halt, instr_done;
    } want[] = {
        {41, 0xC123, 0xA9, 0xA9, 'R', 0, 0, 0}, {42, 0x0200, 0x7F, 0x7F, 'W', 0, 0, 1},
        {43, 0x0000, 0x00, 0x7F, '-', 0, 0, 0}, {44, 0x8005, 0x11, 0x11, 'R', 1, 1, 0},
        {45, 0x0300, 0x22, 0x22, 'R', 1, 0, 1}, {46, 0x2004, 0x22, 0x22, 'W', 1, 0, 0},
        {47, 0x0000, 0x00, 0x22, '-', 1, 0, 0},
    };
    // Records keep the plain kinds R, W and '-', with DMA and halt carried as separate flags
    // rather than as the text's letters.
    for (size_t i = 0; i < 7; i++) {
        const cyc_trace_cycle_record &r = recorded[i];
        EXPECT_EQ(r.cycle, want[i].cycle);
        EXPECT_EQ(r.addr, want[i].addr) << i;
        EXPECT_EQ(r.value, want[i].value) << i;
        EXPECT_EQ(r.data_bus, want[i].data_bus) << i;
        EXPECT_EQ(r.kind, want[i].kind) << i;
        EXPECT_EQ(r.is_dma, want[i].is_dma) << i;
        EXPECT_EQ(r.is_halt, want[i].is_halt) << i;
        EXPECT_EQ(r.instr_done, want[i].instr_done) << i;
    }
}

// The same run twice gives the same trace; one read that returns another
// value changes exactly that cycle and the hash.
TEST_F(Trace, SameRunSameHashOneCycleDiffers) {
    const std::vector<uint8_t> img = cyc_test_nrom(DMA_THEN_LOOP);
    const uint64_t a = traced_run(img, 2);
    const std::vector<cyc_trace_cycle_record> first = recorded;
    // The DMA's stolen cycles get records too, so both the cycle counter and the record count
    // equal hw.cycles.
    EXPECT_EQ(cyc_trace_cycle, hw.cycles);  // every bus cycle, stolen ones included
    EXPECT_EQ(first.size(), hw.cycles);
    EXPECT_EQ(traced_run(img, 2), a);
    ASSERT_EQ(recorded.size(), first.size());
    EXPECT_EQ(std::memcmp(recorded.data(), first.data(), first.size() * sizeof first[0]), 0);

    // The poke flips bit 0 of RAM $0010 before the traced run. The program reads that byte only
    // through NOP $10, so only that read can change.
    const uint64_t b = traced_run(img, 2, [] { hw.ram[0x10] ^= 1; });
    EXPECT_NE(b, a);
    ASSERT_EQ(recorded.size(), first.size());
    std::vector<size_t> differ;
    for (size_t i = 0; i < first.size(); i++)
        if (std::memcmp(&recorded[i], &first[i], sizeof first[i]) != 0) differ.push_back(i);
    // Exactly one record may differ: the read of $0010, with its value changed in bit 0 only.
    ASSERT_EQ(differ.size(), 1u);
    EXPECT_EQ(recorded[differ[0]].addr, 0x0010);
    EXPECT_EQ(recorded[differ[0]].value ^ first[differ[0]].value, 1);
}

// Sprite DMA through the real bus: a halt (and an alignment cycle), then
// 256 reads of page 2 each followed by its write to $2004.
TEST_F(Trace, SpriteDmaCycles) {
    traced_run(cyc_test_nrom(DMA_THEN_LOOP), 1);
    size_t first = 0;
    while (first < recorded.size() && !recorded[first].is_dma) first++;
    // The first record with is_dma set starts the transfer.
    ASSERT_LT(first, recorded.size());
    size_t halts = 0;
    while (recorded[first + halts].is_halt) halts++;
    // There is one halt cycle, or two when the alignment cycle is added.
    EXPECT_GE(halts, 1u);
    EXPECT_LE(halts, 2u);
    // After the halts come 512 cycles, pairing each read of page-2 byte i with its write to $2004.
    // No write may be flagged as ending an instruction.
    for (int i = 0; i < 256; i++) {
        const cyc_trace_cycle_record &r = recorded[first + halts + 2 * i];
        const cyc_trace_cycle_record &w = recorded[first + halts + 2 * i + 1];
        ASSERT_EQ(r.kind, 'R') << i;
        EXPECT_EQ(r.addr, 0x0200 + i);
        EXPECT_TRUE(r.is_dma && !r.is_halt);
        ASSERT_EQ(w.kind, 'W') << i;
        EXPECT_EQ(w.addr, 0x2004);
        EXPECT_EQ(w.value, r.value);
        EXPECT_TRUE(w.is_dma && !w.instr_done);
    }
    // The cycle after those 512 is no longer a DMA cycle.
    EXPECT_FALSE(recorded[first + halts + 512].is_dma);
}

// Each instruction line comes at the start of its opcode fetch: the next
// line is that fetch's read, under the same cycle number.
TEST_F(Trace, InstructionLinePrecedesItsFetch) {
    const std::vector<uint8_t> img = cyc_test_nrom(DMA_THEN_LOOP);
    // The trace file and the hook are both live, so the text and the records come from the same
    // run.
    const std::string text = cyc_test_capture([&](FILE *f) {
        cyc_trace_file = f;
        traced_run(img, 1);
        cyc_trace_file = nullptr;
    });
    const std::vector<std::string> lines = lines_of(text);
    size_t insns = 0;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        unsigned cycle, pc;
        // Only instruction lines are checked; every other line is skipped.
        if (std::sscanf(lines[i].c_str(), "%u INSN PC=%4X", &cycle, &pc) != 2) continue;
        insns++;
        char want[32];
        // The next line must be a read in the same cycle from the address in PC.
        std::snprintf(want, sizeof want, "%u R %04X ", cycle, pc);
        ASSERT_EQ(lines[i + 1].substr(0, std::strlen(want)), want) << "line " << i;
    }
    // Every cycle prints exactly one line and every instruction adds one more, so no cycle is
    // printed twice or missed.
    EXPECT_EQ(lines.size(), recorded.size() + insns);
    // Cycle numbering starts at 0 for this run.
    EXPECT_EQ(lines[0].substr(0, 2), "0 ");
    EXPECT_GT(insns, 5000u);
}

}  // namespace
