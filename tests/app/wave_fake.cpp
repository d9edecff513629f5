/*
 * Replaces the wave output API and the clock with in-memory fakes for audio tests.
 * wave_fake_install resets the shared fake record, saves the real api and clock, and installs FAKE
 * with a clock that only moves when a wait or a test advances it; wave_fake_remove closes audio
 * and restores both, so the two are called in pairs. Each call is logged to fake.calls, writes
 * queue buffers and keep a copy of their samples, and each wait plays the oldest queued buffer,
 * letting tests drive playback step by step and make chosen steps fail.
 */
#include "tests/app/wave_fake.h"
#include <algorithm>
#include <cstdio>
#include "app/clock.h"

wave_fake fake;

// Ticks advance by 1000 per millisecond, and the clock is installed with 1000000 as its rate, so
// fake_clock_ms divides by 1000.
static int64_t s_ticks;
static int64_t fake_read() { return s_ticks; }
void fake_clock_advance_ms(int ms) { s_ticks += int64_t(ms) * 1000; }
int64_t fake_clock_ms() { return s_ticks / 1000; }

// Formats one log line; formats that use fewer than two numbers ignore the rest, and text longer
// than 63 characters is cut.
static void record(const char* format, int a = 0, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    fake.calls.push_back(text);
}

static int f_device_count() { return int(fake.devices.size()); }

static bool f_device_name(int id, char16_t name[AUDIO_NAME_UNITS])
{
    // at() throws for an unknown id; names keep at most AUDIO_NAME_UNITS - 1 units so the
    // terminator fits.
    std::u16string n = fake.devices.at(size_t(id)).substr(0, AUDIO_NAME_UNITS - 1);
    std::copy(n.begin(), n.end(), name);
    name[n.size()] = 0;
    return true;
}

static bool f_event_create()
{
    record("event_create");
    fake.event_open = !fake.event_fails;
    return fake.event_open;
}

static void f_event_close()
{
    record("event_close");
    fake.event_open = false;
}

// A wait plays the oldest queued buffer unless the device is stuck.
static void f_event_wait(int ms)
{
    fake.waits++;
    fake_clock_advance_ms(ms);
    if (!fake.stuck && !fake.queue.empty())
        fake.queue.erase(fake.queue.begin());
}

static bool f_open(int id, int rate)
{
    record("open %d %d", id, rate);
    return !fake.open_fails;
}

static bool f_prepare(int buffer, int16_t*, int bytes)
{
    record("prepare %d %d", buffer, bytes);
    return buffer != fake.prepare_fails_at;
}

static void f_unprepare(int buffer) { record("unprepare %d", buffer); }

static bool f_write(int buffer, int bytes)
{
    record("write %d %d", buffer, bytes);
    // writes counts every attempt, so write_fails_at picks the zero-based attempt that fails; a
    // failed write is neither queued nor copied to written.
    if (fake.writes++ == fake.write_fails_at)
        return false;
    fake.queue.push_back(buffer);
    const int16_t* data = audio_buffers[buffer];
    // bytes / 2 turns the byte count into a count of int16_t samples.
    fake.written.emplace_back(data, data + bytes / 2);
    return true;
}

static bool f_queued(int buffer)
{
    return std::find(fake.queue.begin(), fake.queue.end(), buffer) != fake.queue.end();
}

static void f_reset()
{
    record("reset");
    fake.queue.clear();
}
static void f_pause() { record("pause"); }
static void f_restart() { record("restart"); }
static void f_close() { record("close"); }

static const wave_api FAKE = {f_device_count, f_device_name, f_event_create, f_event_close,
                              f_event_wait, f_open, f_prepare, f_unprepare, f_write,
                              f_queued, f_reset, f_pause, f_restart, f_close};

static const wave_api* s_saved_api;
static app_clock s_saved_clock;

void wave_fake_install()
{
    // Resets every counter, queue and failure switch so no state carries over between tests.
    fake = wave_fake{};
    s_saved_api = wave_out_api;
    s_saved_clock = clock_source;
    wave_out_api = &FAKE;
    clock_source = app_clock{fake_read, 1000000};
}

void wave_fake_remove()
{
    // audio_close runs while the fakes are still installed, before the real api and clock are put
    // back.
    audio_close();
    wave_out_api = s_saved_api;
    clock_source = s_saved_clock;
}

// Counts logged calls that start with prefix; rfind from position 0 can only match at the start,
// so "write" counts every "write n m" line.
int fake_count(const std::string& prefix)
{
    return int(std::count_if(fake.calls.begin(), fake.calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}
