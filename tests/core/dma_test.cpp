// Sprite and sample DMA on a scripted bus: stolen cycle counts, halt and
// alignment cycles, collisions, the implicit abort and the fetch addresses.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "runtime/core/clock.h"
#include "runtime/core/dma.h"
#include "tests/core/apu_fake_bus.h"

namespace {

// Runs n read cycles and returns the length of every stolen burst.
std::vector<uint32_t> bursts(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; i++) {
        fake_read(0x0700);
        if (fake_stolen) out.push_back(fake_stolen);
    }
    return out;
}

std::vector<uint16_t> dma_reads_from(uint16_t lo) {
    std::vector<uint16_t> out;
    for (const fake_access &a : fake_log)
        if (a.dma && !a.write && a.addr >= lo) out.push_back(a.addr);
    return out;
}

class DmaTest : public ::testing::Test {
protected:
    void SetUp() override {
        apu_audio_enable(false, 0);
        fake_power_on();
    }
};

TEST_F(DmaTest, SpriteDmaCycleCountAndCopy) {
    struct Case {
        bool write_on_put;
        uint32_t stolen;
    } cases[] = {{true, 514}, {false, 513}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "write on put " << c.write_on_put);
        fake_power_on();
        for (int i = 0; i < 256; i++) fake_mem[0x0200 + i] = (uint8_t)(i ^ 0x5A);
        fake_oam_addr = 5;
        fake_align_put(c.write_on_put);
        fake_write(0x4014, 0x02);
        EXPECT_TRUE(hw_oam_dma_active());
        fake_logging = true;
        fake_read(0x0700);
        EXPECT_EQ(fake_stolen, c.stolen);
        EXPECT_FALSE(hw_oam_dma_active());
        for (int i = 0; i < 256; i++) ASSERT_EQ(fake_oam[(5 + i) & 255], (uint8_t)(i ^ 0x5A)) << i;
        // The first stolen cycle repeats the CPU's pending read.
        ASSERT_FALSE(fake_log.empty());
        EXPECT_TRUE(fake_log[0].dma);
        EXPECT_EQ(fake_log[0].addr, 0x0700);
        // Reads on get cycles, writes on put cycles, strictly alternating
        // once aligned.
        int writes = 0;
        for (size_t i = 0; i + 1 < fake_log.size(); i++) {
            if (fake_log[i].write) {
                writes++;
                EXPECT_EQ(fake_log[i].addr, 0x2004);
                EXPECT_FALSE(fake_log[i + 1].write);
            }
        }
        EXPECT_EQ(writes, 256);
    }
}

TEST_F(DmaTest, SpriteDmaWaitsForAReadCycle) {
    fake_write(0x4014, 0x03);
    fake_write(0x0000, 1);
    EXPECT_EQ(fake_stolen, 0u);
    fake_write(0x0001, 1);
    EXPECT_EQ(fake_stolen, 0u);
    fake_read(0x0000);
    EXPECT_GE(fake_stolen, 513u);
}

TEST_F(DmaTest, SampleFetchStartedByStatusWrite) {
    fake_mem[0xC000] = 0xAB;
    fake_write(0x4010, 0x0F);
    fake_write(0x4013, 0x00);  // a one-byte sample
    fake_write(0x4015, 0x10);
    fake_logging = true;
    std::vector<uint32_t> b = bursts(20);
    ASSERT_EQ(b.size(), 1u);
    // Requested on a put cycle: halt, alignment, fetch.
    EXPECT_EQ(b[0], 3u);
    apu_dmc_debug_state d;
    apu_debug_dmc(&d);
    EXPECT_EQ(d.dmc_buffer, 0xAB);
    EXPECT_EQ(d.dmc_have_buffer, 1);
    EXPECT_EQ(d.dmc_addr, 0xC001);
    EXPECT_EQ(d.dmc_bytes, 0);
    EXPECT_EQ(d.dmc_playing, 0);
    EXPECT_EQ(fake_read(0x4015) & 0x10, 0);
    std::vector<uint16_t> f = dma_reads_from(0x8000);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], 0xC000);
}

TEST_F(DmaTest, ReaderFetchesStealFourCycles) {
    fake_write(0x4010, 0x4F);  // loop, fastest rate
    fake_write(0x4012, 0x00);
    fake_write(0x4013, 0x01);  // 17 bytes
    fake_write(0x4015, 0x10);
    std::vector<uint32_t> b = bursts(432 * 12);
    ASSERT_GE(b.size(), 10u);
    EXPECT_EQ(b[0], 3u);
    for (size_t i = 1; i < b.size(); i++) EXPECT_EQ(b[i], 4u) << "burst " << i;
}

TEST_F(DmaTest, SampleAddressesAndWrap) {
    struct Case {
        uint8_t addr_reg, len_reg;
        uint16_t first;
        int count;
    } cases[] = {{0xFF, 0x04, 0xFFC0, 65}, {0x00, 0x00, 0xC000, 1}, {0x10, 0x01, 0xC400, 17}};
    for (const Case &c : cases) {
        fake_power_on();
        fake_write(0x4010, 0x0F);
        fake_write(0x4012, c.addr_reg);
        fake_write(0x4013, c.len_reg);
        fake_write(0x4015, 0x10);
        fake_logging = true;
        fake_run(432 * (c.count + 2));
        std::vector<uint16_t> f = dma_reads_from(0x8000);
        ASSERT_EQ((int)f.size(), c.count);
        uint16_t a = c.first;
        for (int i = 0; i < c.count; i++) {
            EXPECT_EQ(f[i], a) << i;
            a = a == 0xFFFF ? 0x8000 : (uint16_t)(a + 1);
        }
        EXPECT_EQ(apu.dmc_bytes, 0);
    }
}

TEST_F(DmaTest, SampleEndInterrupt) {
    fake_write(0x4010, 0x8F);
    fake_write(0x4015, 0x10);
    fake_run(20);
    EXPECT_EQ(apu.dmc_irq, 1);
    EXPECT_EQ(hw.irq_line, 1);
    EXPECT_EQ(fake_read(0x4015) & 0x80, 0x80);
    EXPECT_EQ(apu.dmc_irq, 1);  // reading does not acknowledge it
    fake_write(0x4010, 0x0F);
    EXPECT_EQ(apu.dmc_irq, 0);
    fake_write(0x4010, 0x8F);
    fake_write(0x4015, 0x10);
    // The buffer still holds the first byte: the fetch waits for the
    // output unit to take it.
    fake_run(3000);
    EXPECT_EQ(apu.dmc_irq, 1);
    fake_write(0x4015, 0x00);
    EXPECT_EQ(apu.dmc_irq, 0);
    fake_run(2);
    EXPECT_EQ(hw.irq_line, 0);
}

TEST_F(DmaTest, SampleFetchDuringSpriteDma) {
    for (int i = 0; i < 256; i++) fake_mem[0x0400 + i] = (uint8_t)(255 - i);
    for (int i = 0; i < 0x4000; i++) fake_mem[0xC000 + i] = (uint8_t)(i * 3);
    fake_write(0x4010, 0x4F);
    fake_write(0x4013, 0xFF);
    fake_write(0x4015, 0x10);
    fake_run(3000);
    fake_align_put(true);
    uint16_t fetch_before = apu.dmc_addr;
    fake_write(0x4014, 0x04);
    fake_logging = true;
    fake_read(0x0700);
    uint32_t total = fake_stolen;
    fake_logging = false;
    int fetches = (int)(apu.dmc_addr - fetch_before);
    ASSERT_GE(fetches, 1);
    EXPECT_GT(total, 514u);
    EXPECT_LE(total, 514u + 4u * fetches);
    for (int i = 0; i < 256; i++) ASSERT_EQ(fake_oam[i], (uint8_t)(255 - i)) << i;
    // The sprite byte read before a sample fetch is read again after it.
    std::vector<uint16_t> reads;
    for (const fake_access &a : fake_log)
        if (a.dma && !a.write && (a.addr >> 8) == 0x04) reads.push_back(a.addr);
    int repeats = 0;
    for (size_t i = 1; i < reads.size(); i++) {
        ASSERT_LE((int)(reads[i] - reads[i - 1]), 1);
        repeats += reads[i] == reads[i - 1];
    }
    EXPECT_EQ((int)reads.size(), 256 + repeats);
    EXPECT_LE(repeats, fetches);
}

// A $4015 write at a critical timer value arms the implicit abort; a
// disabling write at one delays the stop.
TEST_F(DmaTest, StatusWriteTimerCases) {
    struct Case {
        uint8_t value;
        bool put;
        uint16_t timer;
        bool armed;
        int delay_after;  // dmc_enable_delay after the write's own cycle
    } cases[] = {
        {0x10, false, 10, true, 3},  {0x10, true, 8, true, 2},
        {0x10, false, 8, false, 3},  {0x10, true, 10, false, 2},
        {0x00, false, 2, false, 5},  {0x00, true, 428, false, 4},
        {0x00, false, 4, false, 3},  {0x00, true, 100, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << (int)c.value << " put " << c.put << " timer "
                                        << c.timer);
        fake_power_on();
        fake_align_put(c.put);
        apu_debug_set_dmc_timer(c.timer);
        fake_write(0x4015, c.value);
        EXPECT_EQ(apu.implicit_abort_armed, c.armed);
        EXPECT_EQ(apu.dmc_enable_delay, c.delay_after);
    }
}

TEST_F(DmaTest, ImplicitAbortStealsOneCycle) {
    fake_align_put(false);
    apu.dmc_dma = apu.dmc_dma_halt = 1;
    apu.implicit_abort = 1;
    apu.dmc_playing = 0;
    fake_logging = true;
    fake_read(0x0700);
    EXPECT_EQ(fake_stolen, 1u);
    ASSERT_GE(fake_log.size(), 1u);
    EXPECT_TRUE(fake_log[0].dma);
    EXPECT_EQ(fake_log[0].addr, 0x0700);  // a dummy read
    EXPECT_EQ(apu.dmc_dma, 1);
    EXPECT_EQ(apu.implicit_abort, 0);
    std::vector<uint32_t> b = bursts(10);
    EXPECT_TRUE(b.empty());
    // The rest of the fetch happens once the channel plays.
    apu.dmc_playing = 1;
    b = bursts(4);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_LE(b[0], 2u);
    EXPECT_EQ(apu.dmc_dma, 0);
    EXPECT_EQ(apu.dmc_have_buffer, 1);
}

// During an extra scanline the audio unit stands still; the DMA then takes
// its get/put phase from the cycle count.
TEST_F(DmaTest, ExtraScanlinePhaseFollowsCycleCount) {
    struct Case {
        uint64_t cycles;
        uint8_t put;
        bool halt;
    } cases[] = {{100, 1, true}, {101, 1, false}, {100, 0, true}, {101, 0, false}};
    for (const Case &c : cases) {
        fake_power_on();
        fake_write(0x4014, 0x02);
        hw_extra_timing.active = 1;
        hw.cycles = c.cycles;
        apu.put = c.put;
        hw.cpu_addr = 0x0700;
        hw.cpu_reading = 1;
        dma_cycle();
        // The first cycle of a sprite DMA on a get cycle is a halt cycle,
        // cleared again at the end of that get cycle; on a put cycle it is
        // a dummy read and nothing is latched.
        EXPECT_EQ(apu.oam_dma_first, 0);
        EXPECT_EQ(apu.oam_dma_aligned, 0);
        hw.cycles++;
        dma_cycle();
        EXPECT_EQ(apu.oam_dma_aligned, c.halt ? 0 : 1) << c.cycles << " " << (int)c.put;
        hw_extra_timing.active = 0;
    }
}

TEST_F(DmaTest, SampleRequestWaitsForReadCycles) {
    fake_write(0x4010, 0x0F);
    fake_write(0x4015, 0x10);
    for (int i = 0; i < 12; i++) {
        fake_write(0x0000, 0);
        EXPECT_EQ(fake_stolen, 0u);
    }
    EXPECT_EQ(apu.dmc_dma, 1);
    fake_read(0x0000);
    EXPECT_GE(fake_stolen, 2u);
    EXPECT_EQ(apu.dmc_dma, 0);
}

TEST_F(DmaTest, OddTimerFromOutsideStillExpires) {
    fake_write(0x4010, 0x0F);
    apu_debug_set_dmc_timer(1023);
    fake_run(2100);
    EXPECT_LE(apu.dmc_timer, 54);
    apu_debug_set_dmc_timer(0);
    fake_run(4);
    EXPECT_LE(apu.dmc_timer, 54);
}

TEST_F(DmaTest, ControllerReadDuringSampleDma) {
    // A sample DMA stealing cycles in front of a $4016 read repeats the
    // read; back-to-back reads shift the port only once.
    hw_set_controller(0, 0xA0);
    fake_write(0x4016, 1);
    fake_run(2);
    fake_write(0x4016, 0);
    fake_write(0x4010, 0x0F);
    fake_write(0x4015, 0x10);
    int bits = 0;
    for (int i = 0; i < 8; i++) {
        bits = bits << 1 | (fake_read(0x4016) & 1);
        fake_run(3);
    }
    EXPECT_EQ(bits, 0xA0);
}

}  // namespace
