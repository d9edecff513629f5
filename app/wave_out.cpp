/*
 * Feeds the game's 16-bit stereo samples to the wave output through the function table in
 * wave_out_api, filling the eight buffers in turn as a ring. audio_open picks the device, prepares
 * every buffer and ends in audio_reset, which pauses the device and clears the shared counters.
 * audio_submit scales each value by the volume, waits until the current buffer is no longer
 * queued, writes the buffer once it holds audio_chunk values, and restarts the paused device once
 * the start-up reserve is queued. audio_fault stops all submission until the next open, and
 * audio_close does nothing unless a device is open.
 */
#include "app/wave_out.h"
#include "app/clock.h"
#include "app/settings.h"

#ifdef _WIN32
const wave_api* wave_out_api = &WAVE_WINMM;
#else
const wave_api* wave_out_api = nullptr;
#endif

bool audio_device_open;
int16_t audio_buffers[AUDIO_BUFFERS][AUDIO_BUFFER_VALUES];
int audio_index;
int audio_fill;
int audio_chunk;
int audio_prefill;
bool audio_priming;
bool audio_fault;

const char16_t AUDIO_NO_DEVICE_NOTICE[] = u"Nenhuma saída de áudio disponível. O jogo continua sem som.";

// Division binds before the mask. 44100 gives 882 values (441 stereo frames, 10 ms), and 22050
// gives 441, rounded down to 440, so a buffer never ends between a left and a right value.
int audio_chunk_for(int rate) { return rate / 50 & ~1; }

// Latency 0, 1 and 2 give 2, 4 and 6 buffers.
int audio_reserve(int latency) { return 2 + 2 * latency; }

static void clear_counters()
{
    audio_index = 0;
    audio_fill = 0;
    audio_prefill = 0;
    audio_priming = false;
}

// The first device whose name equals the configured one exactly; -1 (the
// default device) when none does.
static int chosen_device(const wave_api* w)
{
    int n = w->device_count();
    for (int id = 0; id < n; id++) {
        // Zeroed so a name that the call fills only in part still ends in a terminator.
        char16_t name[AUDIO_NAME_UNITS] = {};
        if (!w->device_name(id, name))
            continue;
        const char16_t* a = name;
        const char16_t* b = cfg.audio_device_name;
        // The names match only when the walk stops on both terminators at once. A device name that
        // is a prefix of the configured one stops on 0 against a letter and does not match.
        while (*a && *a == *b) {
            a++;
            b++;
        }
        if (*a == *b)
            return id;
    }
    return -1;
}

bool audio_open()
{
    const wave_api* w = wave_out_api;
    if (!w)
        return false;
    int id = chosen_device(w);
    // The event has to exist before open, which registers it as the completion signal. Every
    // failure path closes it again.
    if (!w->event_create())
        return false;
    if (!w->open(id, cfg.sample_rate)) {
        w->event_close();
        return false;
    }
    audio_device_open = true;
    audio_chunk = audio_chunk_for(cfg.sample_rate);
    audio_fault = false;
    for (int i = 0; i < AUDIO_BUFFERS; i++) {
        // Sizes are in bytes, two per value.
        if (!w->prepare(i, audio_buffers[i], AUDIO_BUFFER_VALUES * 2)) {
            audio_fault = true;
            // This clears audio_device_open and closes the event; the true result means the caller
            // shows no notice.
            audio_close();
            return true;
        }
    }
    // Leaves the device paused, so nothing plays until the reserve is queued.
    audio_reset();
    return true;
}

void audio_close()
{
    const wave_api* w = wave_out_api;
    if (!audio_device_open)
        return;
    // The reset returns every queued buffer as done, so each one can then be unprepared.
    w->reset();
    for (int i = 0; i < AUDIO_BUFFERS; i++)
        w->unprepare(i);
    w->close();
    audio_device_open = false;
    w->event_close();
}

void audio_reset()
{
    if (audio_device_open) {
        wave_out_api->reset();
        wave_out_api->pause();
    }
    clear_counters();
}

// Waits while the buffer to fill is still queued; false once it stayed
// queued for AUDIO_STUCK_MS.
static bool wait_free(const wave_api* w, int buffer)
{
    if (!w->queued(buffer))
        return true;
    int64_t start = clock_now();
    while (w->queued(buffer)) {
        if (clock_ms(start, clock_now()) >= AUDIO_STUCK_MS)
            return false;
        // Sleeps until a buffer completes or 5 ms pass, then checks the clock again.
        w->event_wait(5);
    }
    return true;
}

void audio_submit(const int16_t* values, int count)
{
    const wave_api* w = wave_out_api;
    if (!audio_device_open || audio_fault)
        return;
    for (int i = 0; i < count; i++) {
        if (!wait_free(w, audio_index)) {
            audio_fault = true;
            return;
        }
        // The product is taken in 32 bits, so 32767 * 100 cannot overflow before the division. At
        // volume 50, a value of 1000 becomes 500.
        audio_buffers[audio_index][audio_fill++] = int16_t(int32_t(values[i]) * cfg.volume / 100);
        if (audio_fill < audio_chunk)
            continue;
        // At 44100 Hz a full chunk is 882 values, written as 1764 bytes of the 8,192 prepared.
        if (!w->write(audio_index, audio_fill * 2)) {
            audio_fault = true;
            return;
        }
        audio_fill = 0;
        audio_index = (audio_index + 1) % AUDIO_BUFFERS;
        // With latency 1, the fourth buffer written restarts the paused device. After that,
        // audio_priming stops the count until the next reset.
        if (!audio_priming && ++audio_prefill >= audio_reserve(cfg.latency)) {
            audio_priming = true;
            w->restart();
        }
    }
}

void audio_frame(int (*take)(int16_t* out, int capacity), bool paused)
{
    static int16_t samples[AUDIO_BUFFER_VALUES];
    // The samples are taken even when they are dropped below, so the producer's queue keeps
    // draining. Being static, the 8 KB array stays off the stack.
    int n = take(samples, AUDIO_BUFFER_VALUES);
    if (n > 0 && audio_device_open && !audio_fault && !cfg.muted && !paused)
        audio_submit(samples, n);
}
