// WAV (RIFF, 16-bit PCM, mono) output of the audio stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The 44-byte header followed by the samples, little-endian.
void runner_wav_encode(const int16_t *samples, size_t count, int rate, std::vector<uint8_t> *out);
bool runner_wav_write(const char *path, const int16_t *samples, size_t count, int rate);
