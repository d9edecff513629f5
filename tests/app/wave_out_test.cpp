// The wave output's open, reset and close, and the main loop's submission,
// against a recording device and a hand-driven clock.
#include <gtest/gtest.h>
#include <vector>
#include "app/settings.h"
#include "app/wave_out.h"
#include "tests/app/wave_fake.h"

namespace {

// Each test starts from default settings and a fresh fake, and TearDown removes the fake so the
// system's table is back for whatever runs next.
class WaveOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are reset before the open reads them; the defaults give the 48000 Hz rate
        // that the device-name test expects in its open call.
        preferences_defaults(&cfg);
        wave_fake_install();
    }
    void TearDown() override { wave_fake_remove(); }

    // Submits whole buffers of a constant value.
    void submit_buffers(int buffers, int16_t value = 1000)
    {
        // audio_chunk values fill one buffer, so a whole multiple of it leaves audio_fill at 0 and
        // the next call starts on an empty buffer.
        std::vector<int16_t> v(size_t(audio_chunk * buffers), value);
        audio_submit(v.data(), int(v.size()));
    }
};

// Ten milliseconds at 44150 Hz is 441.5 frames, or 883 values; rounding down to an even count
// gives 882, so a stereo pair is never split.
TEST(WaveOutChunk, TenMillisecondsOfStereoRoundedDownToEven)
{
    struct { int rate, values; } cases[] = {{44100, 882}, {48000, 960}, {96000, 1920}, {44150, 882}};
    for (auto c : cases)
        EXPECT_EQ(audio_chunk_for(c.rate), c.values) << c.rate;
}

// Every buffer is prepared in index order before reset and pause, so the device holds nothing and
// stays quiet until the reserve is queued.
TEST_F(WaveOut, OpenPreparesEveryBufferThenResetsAndPauses)
{
    cfg.sample_rate = 44100;
    ASSERT_TRUE(audio_open());
    std::vector<std::string> expected = {"event_create", "open -1 44100"};
    for (int i = 0; i < AUDIO_BUFFERS; i++)
        expected.push_back("prepare " + std::to_string(i) + " 8192");
    expected.push_back("reset");
    expected.push_back("pause");
    EXPECT_EQ(fake.calls, expected);
    EXPECT_TRUE(audio_device_open);
    EXPECT_EQ(audio_chunk, 882);
    EXPECT_FALSE(audio_priming);
}

TEST_F(WaveOut, DeviceChosenByExactName)
{
    // Two names differ only in case; the match is exact, so a prefix, an empty name and the
    // default name all give id -1.
    fake.devices = {u"Speakers", u"Headphones", u"headphones"};
    struct { const char16_t* name; int id; } cases[] = {
        {u"Headphones", 1}, {u"headphones", 2}, {u"Headphone", -1}, {u"", -1}, {CFG_DEFAULT_AUDIO_DEVICE, -1}};
    for (auto c : cases) {
        fake.calls.clear();
        std::u16string name(c.name);
        // The copy includes the terminator, so a shorter name leaves nothing of the previous one.
        std::copy(name.begin(), name.end() + 1, cfg.audio_device_name);
        ASSERT_TRUE(audio_open());
        // Call 0 is always event_create, which is why the open is at position 1.
        EXPECT_EQ(fake.calls.at(1), "open " + std::to_string(c.id) + " 48000");
        audio_close();
    }
}

TEST_F(WaveOut, NoDeviceReportsForTheWarningAndStaysSilent)
{
    // The first failure shows the event is closed again; the second shows that without an event
    // the device is never opened, so the open count stays at the first attempt's 1.
    fake.open_fails = true;
    EXPECT_FALSE(audio_open());
    EXPECT_FALSE(audio_device_open);
    EXPECT_FALSE(fake.event_open) << "the event goes with the failed open";
    fake.open_fails = false;
    fake.event_fails = true;
    EXPECT_FALSE(audio_open());
    EXPECT_EQ(fake_count("open"), 1) << "no open without an event";

    std::vector<int16_t> v(4000, 5);
    audio_submit(v.data(), int(v.size()));
    EXPECT_EQ(fake_count("write"), 0);
    fake.calls.clear();
    audio_close();
    EXPECT_TRUE(fake.calls.empty()) << "closing with no device does nothing";
}

TEST_F(WaveOut, FailedPreparationClosesWithoutWarning)
{
    // A true result means no warning is shown, yet the device is not open, and every buffer is
    // unprepared, not only the three that were prepared.
    fake.prepare_fails_at = 3;
    EXPECT_TRUE(audio_open()) << "no notice for a failed preparation";
    EXPECT_FALSE(audio_device_open);
    EXPECT_TRUE(audio_fault);
    EXPECT_EQ(fake_count("unprepare"), AUDIO_BUFFERS);
    EXPECT_EQ(fake_count("close"), 1);
    EXPECT_FALSE(fake.event_open);
}

TEST_F(WaveOut, OpenCloseOpenAgain)
{
    ASSERT_TRUE(audio_open());
    audio_close();
    EXPECT_FALSE(audio_device_open);
    EXPECT_FALSE(fake.event_open);
    ASSERT_TRUE(audio_open());
    EXPECT_TRUE(audio_device_open);
    EXPECT_EQ(fake_count("open"), 2);
}

TEST_F(WaveOut, PlaybackStartsAfterExactlyTheReserve)
{
    for (int latency = 0; latency <= 2; latency++) {
        cfg.latency = latency;
        // Latency 0, 1 and 2 give reserves of 2, 4 and 6 buffers.
        int reserve = 2 + 2 * latency;
        ASSERT_TRUE(audio_open());
        // The second round checks that audio_reset returns the output to its state before
        // playback.
        for (int round = 0; round < 2; round++) {  // after the open, and again after a reset
            fake.calls.clear();
            submit_buffers(reserve - 1);
            EXPECT_EQ(fake_count("restart"), 0) << "latency " << latency;
            EXPECT_FALSE(audio_priming);
            submit_buffers(1);
            EXPECT_EQ(fake_count("restart"), 1) << "latency " << latency;
            EXPECT_EQ(fake.calls.back(), "restart");
            submit_buffers(2);
            EXPECT_EQ(fake_count("restart"), 1) << "playing: no second restart";
            audio_reset();
            EXPECT_EQ(audio_index, 0);
            EXPECT_EQ(audio_prefill, 0);
        }
        audio_close();
    }
}

TEST_F(WaveOut, BuffersCarryTheChunkAtTheVolumeInTurn)
{
    // At volume 33, 32767 × 33 / 100 = 10813.11 gives 10813, and -32768 × 33 / 100 = -10813.44
    // gives -10813. At the default 48000 Hz a chunk is 960 values, which is the 1920 bytes in each
    // write.
    cfg.volume = 33;
    ASSERT_TRUE(audio_open());
    std::vector<int16_t> v(size_t(audio_chunk) * 3 + 10);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = int16_t(i % 2 ? -32768 : 32767);
    audio_submit(v.data(), int(v.size()));
    ASSERT_EQ(fake.written.size(), 3u);
    EXPECT_EQ(fake_count("write 0 1920"), 1);
    EXPECT_EQ(fake_count("write 1 1920"), 1);
    EXPECT_EQ(fake_count("write 2 1920"), 1);
    EXPECT_EQ(fake.written[0][0], 10813);   // 32767 x 33 / 100
    EXPECT_EQ(fake.written[0][1], -10813);  // truncated toward zero
    EXPECT_EQ(audio_index, 3);
    EXPECT_EQ(audio_fill, 10) << "the rest waits for the next frame";
}

TEST_F(WaveOut, FullQueueWaitsForTheNextBufferToFinish)
{
    // Latency 0 lets the whole ring be queued without waiting; the extra buffer reuses buffer 0,
    // so exactly one completion is waited for.
    cfg.latency = 0;
    ASSERT_TRUE(audio_open());
    submit_buffers(AUDIO_BUFFERS);
    EXPECT_EQ(fake.waits, 0);
    submit_buffers(1);
    EXPECT_EQ(fake.waits, 1) << "buffer 0 was queued; one completion frees it";
    EXPECT_FALSE(audio_fault);
    EXPECT_EQ(fake.writes, AUDIO_BUFFERS + 1);
}

// With the device stuck, the output waits in 5 ms steps, 50 waits in all, before it sets the
// fault. The fault then blocks every write until a close and a new open clear it.
TEST_F(WaveOut, StuckBufferSetsTheFaultAfter250msAndDropsTheFrame)
{
    ASSERT_TRUE(audio_open());
    submit_buffers(AUDIO_BUFFERS);
    fake.stuck = true;
    int64_t start = fake_clock_ms();
    submit_buffers(2);
    EXPECT_TRUE(audio_fault);
    EXPECT_EQ(fake_clock_ms() - start, AUDIO_STUCK_MS) << "gives up once 250 ms passed, in 5 ms waits";
    EXPECT_EQ(fake.writes, AUDIO_BUFFERS);
    EXPECT_EQ(audio_fill, 0) << "nothing of the frame was stored";

    fake.stuck = false;
    fake.queue.clear();
    submit_buffers(1);
    EXPECT_EQ(fake.writes, AUDIO_BUFFERS) << "no more audio until the device is opened again";
    audio_close();
    ASSERT_TRUE(audio_open());
    EXPECT_FALSE(audio_fault);
}

TEST_F(WaveOut, FailedWriteSetsTheFaultAndDropsTheRest)
{
    ASSERT_TRUE(audio_open());
    // The count is zero-based, so the second write fails: both writes are counted, but audio_index
    // does not move past the failed buffer.
    fake.write_fails_at = 1;
    submit_buffers(4);
    EXPECT_TRUE(audio_fault);
    EXPECT_EQ(fake.writes, 2) << "the failing write ends the frame";
    EXPECT_EQ(audio_index, 1);
}

// The machine's sample queue, drained by audio_frame.
static int s_takes;
// This source always returns 1600 values, and it checks that audio_frame offers a whole buffer's
// capacity.
static int take_samples(int16_t* out, int capacity)
{
    s_takes++;
    EXPECT_EQ(capacity, AUDIO_BUFFER_VALUES);
    for (int i = 0; i < 1600; i++)
        out[i] = 100;
    return 1600;
}

// Samples are drained even when they are thrown away, so the machine's queue cannot grow; only an
// unmuted, unpaused output with no fault keeps them. audio_reset clears the fill left by the
// previous case.
TEST_F(WaveOut, FrameDrainsTheMachineInEveryStateButQueuesOnlyWhenAudible)
{
    ASSERT_TRUE(audio_open());
    struct { int muted; bool paused; bool fault; bool queued; } cases[] = {
        {0, false, false, true}, {1, false, false, false}, {0, true, false, false}, {0, false, true, false}};
    for (auto c : cases) {
        audio_reset();
        cfg.muted = c.muted;
        audio_fault = c.fault;
        s_takes = 0;
        audio_frame(take_samples, c.paused);
        EXPECT_EQ(s_takes, 1) << "the samples are taken every frame";
        EXPECT_EQ(audio_fill != 0, c.queued) << c.muted << c.paused << c.fault;
    }
    audio_close();
    s_takes = 0;
    audio_frame(take_samples, false);
    EXPECT_EQ(s_takes, 1) << "taken without a device too";
}

}  // namespace
