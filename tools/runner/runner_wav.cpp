/*
 * Writes 16-bit mono PCM WAV files. runner_wav_open writes a 44-byte header, runner_wav_append
 * streams little-endian samples in 2 KB chunks and counts them, and runner_wav_close rewrites the
 * header with that count when the output can seek. Calls go open, then any number of appends, then
 * close, all sharing the count in runner_wav.
 */
#include "tools/runner/runner_wav.h"

#include <cmath>

static void put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void put32(uint8_t *p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

void runner_wav_header(uint64_t samples, int rate, uint8_t out[44]) {
    // Clamping keeps 36 + data_bytes within the 32-bit RIFF size field.
    if (samples > RUNNER_WAV_MAX_SAMPLES) samples = RUNNER_WAV_MAX_SAMPLES;
    const uint32_t data_bytes = uint32_t(samples * 2);
    static const uint8_t riff[4] = {'R', 'I', 'F', 'F'}, wave[8] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
                         data[4] = {'d', 'a', 't', 'a'};
    for (int i = 0; i < 4; i++) out[i] = riff[i];
    put32(out + 4, 36 + data_bytes);
    for (int i = 0; i < 8; i++) out[8 + i] = wave[i];
    put32(out + 16, 16);                 // format chunk size
    put16(out + 20, 1);                  // PCM
    put16(out + 22, 1);                  // mono
    put32(out + 24, uint32_t(rate));
    put32(out + 28, uint32_t(rate) * 2); // bytes per second
    put16(out + 32, 2);                  // bytes per frame
    put16(out + 34, 16);                 // bits per sample
    for (int i = 0; i < 4; i++) out[36 + i] = data[i];
    put32(out + 40, data_bytes);
}

uint64_t runner_wav_samples_bound(uint64_t frames, int rate, double frame_seconds) {
    // For example, rate 1000 and frame_seconds 0.5 give 500 + 1 = 501 per frame, so 3 frames bound
    // (3 + 1) * 501 = 2004 samples.
    const uint64_t per_frame = uint64_t(std::ceil(double(rate) * frame_seconds)) + 1;
    return (frames + 1) * per_frame;
}

bool runner_wav_open(runner_wav *w, const char *path, int rate) {
    w->samples = 0;
    w->rate = rate;
    if (!runner_output_open(&w->out, path)) return false;
    uint8_t head[44];
    // A pipe cannot have its header patched later, so it gets the largest length up front.
    runner_wav_header(w->out.seekable ? 0 : RUNNER_WAV_MAX_SAMPLES, rate, head);
    return runner_output_write(&w->out, head, sizeof head);
}

bool runner_wav_append(runner_wav *w, const int16_t *samples, size_t count) {
    // Comparing against the remaining room rather than adding avoids overflow in samples + count.
    if (count > RUNNER_WAV_MAX_SAMPLES - w->samples) {
        if (w->out.error.empty()) w->out.error = "more audio than a WAV file can hold";
        return false;
    }
    uint8_t bytes[2 * 1024];
    for (size_t done = 0; done < count;) {
        size_t n = 0;
        for (; n < sizeof bytes / 2 && done < count; n++, done++) put16(bytes + 2 * n, uint16_t(samples[done]));
        if (!runner_output_write(&w->out, bytes, 2 * n)) return false;
    }
    w->samples += count;
    return true;
}

bool runner_wav_close(runner_wav *w) {
    if (w->out.seekable) {
        uint8_t head[44];
        runner_wav_header(w->samples, w->rate, head);
        // The patch result is not checked; only the close result is returned.
        runner_output_patch(&w->out, 0, head, sizeof head);
    }
    return runner_output_close(&w->out);
}
