// WAV (RIFF, 16-bit PCM, mono) output of the audio stream, written to its
// file frame by frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/runner/runner_output.h"

// The RIFF size field (36 + data bytes) is 32 bits: the most samples a WAV
// file can hold.
constexpr uint64_t RUNNER_WAV_MAX_SAMPLES = (0xFFFFFFFFull - 36) / 2;

// The 44-byte header for a stream of samples at rate.
void runner_wav_header(uint64_t samples, int rate, uint8_t out[44]);

// The most samples a run of frames can queue: every frame may hold one more
// sample than its length gives, and the first one runs up to a frame longer.
uint64_t runner_wav_samples_bound(uint64_t frames, int rate, double frame_seconds);

struct runner_wav {
    runner_output out;
    uint64_t samples = 0;
    int rate = 0;
};

// Opens the file and writes a header; a stream that cannot seek back (a
// pipe) gets the largest length, as streaming writers do.
bool runner_wav_open(runner_wav *w, const char *path, int rate);
// Appends samples, little-endian; refuses to go beyond RUNNER_WAV_MAX_SAMPLES.
bool runner_wav_append(runner_wav *w, const int16_t *samples, size_t count);
// Writes the final lengths into the header and closes the file.
bool runner_wav_close(runner_wav *w);
