// The wave output on the system's real device calls, for the sound test:
//   wave_sink play RATE       opens the default device at RATE, plays half a
//                             second of a 440 Hz tone through the queue, closes
//   wave_sink check FILE RATE the recorded WAV file has that rate, two 16-bit
//                             channels, and is not silent
//   wave_sink nodevice        with no device the open fails cleanly
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/settings.h"
#include "app/wave_out.h"

static int fail(const char* what)
{
    std::fprintf(stderr, "FAIL %s\n", what);
    return 1;
}

// Waits while buffer i is queued: up to two minutes, a guard against a hang
// only (a busy machine plays the queue late, and the queue's own limit for a
// stuck buffer is tested on a clock the tests drive).
static bool wait_played(int i)
{
    for (int t = 0; t < 24000 && wave_out_api->queued(i); t++)
        wave_out_api->event_wait(5);
    return !wave_out_api->queued(i);
}

static int play(int rate)
{
    preferences_defaults(&cfg);
    cfg.sample_rate = rate;
    if (!audio_open() || !audio_device_open)
        return fail("the default device did not open");
    // Whole frames of 1/60 s, as the main loop queues them. A frame fills
    // at most three buffers: they are played before it is queued, so the
    // queue never waits for the device itself.
    std::vector<int16_t> frame(size_t(rate / 60 * 2));
    double phase = 0;
    for (int f = 0; f < 30; f++) {
        for (int k = 0; k < 3 && audio_priming; k++)
            if (!wait_played((audio_index + k) % AUDIO_BUFFERS))
                return fail("the device never played a queued buffer");
        for (size_t i = 0; i < frame.size(); i += 2) {
            frame[i] = frame[i + 1] = int16_t(12000 * std::sin(phase));
            phase += 2 * 3.14159265358979 * 440 / rate;
        }
        audio_submit(frame.data(), int(frame.size()));
    }
    if (audio_fault)
        return fail("a submission failed");
    if (!audio_priming)
        return fail("playback never started");
    for (int i = 0; i < AUDIO_BUFFERS; i++)
        if (!wait_played(i))
            return fail("the device never played a queued buffer");
    audio_close();
    std::printf("played %d Hz\n", rate);
    return 0;
}

static uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
static uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

static int check(const char* path, int rate)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return fail("no recorded file");
    std::vector<unsigned char> b;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    if (b.size() < 44 || std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4))
        return fail("not a WAV file");
    size_t at = 12;
    bool format = false;
    while (at + 8 <= b.size()) {
        uint32_t size = u32(&b[at + 4]);
        const unsigned char* body = &b[at + 8];
        if (!std::memcmp(&b[at], "fmt ", 4)) {
            if (u16(body) != 1 || u16(body + 2) != 2 || u32(body + 4) != uint32_t(rate) || u16(body + 14) != 16) {
                std::fprintf(stderr, "format %u, %u channels, %u Hz, %u bits\n", u16(body), u16(body + 2),
                             u32(body + 4), u16(body + 14));
                return fail("the recording is not 16-bit stereo at the configured rate");
            }
            format = true;
        } else if (!std::memcmp(&b[at], "data", 4)) {
            size_t bytes = std::min<size_t>(size, b.size() - at - 8);
            int peak = 0;
            for (size_t i = 0; i + 1 < bytes; i += 2)
                peak = std::max(peak, std::abs(int(int16_t(u16(body + i)))));
            std::printf("%zu bytes of sound at %d Hz, peak %d\n", bytes, rate, peak);
            if (!format)
                return fail("no format before the data");
            if (bytes < size_t(rate) * 4 / 4)
                return fail("less than a quarter second recorded");
            return peak > 6000 ? 0 : fail("the recording is silent");
        }
        at += 8 + size + (size & 1);
    }
    return fail("no data chunk");
}

static int nodevice()
{
    preferences_defaults(&cfg);
    if (audio_open())
        return fail("the open reported a device");
    if (audio_device_open)
        return fail("a device is marked open");
    std::vector<int16_t> frame(1600, 1000);
    audio_submit(frame.data(), int(frame.size()));
    audio_reset();
    audio_close();
    std::printf("no device: the open failed cleanly\n");
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "play"))
        return play(std::atoi(argv[2]));
    if (argc == 4 && !std::strcmp(argv[1], "check"))
        return check(argv[2], std::atoi(argv[3]));
    if (argc == 2 && !std::strcmp(argv[1], "nodevice"))
        return nodevice();
    return fail("usage: wave_sink play RATE | check FILE RATE | nodevice");
}
