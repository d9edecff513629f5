#include "tools/runner/runner_wav.h"

#include <cstdio>

static void put16(std::vector<uint8_t> *out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

static void put32(std::vector<uint8_t> *out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void runner_wav_encode(const int16_t *samples, size_t count, int rate, std::vector<uint8_t> *out) {
    out->clear();
    uint32_t data_bytes = uint32_t(count * 2);
    out->insert(out->end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + data_bytes);
    out->insert(out->end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);                 // format chunk size
    put16(out, 1);                  // PCM
    put16(out, 1);                  // mono
    put32(out, uint32_t(rate));
    put32(out, uint32_t(rate) * 2); // bytes per second
    put16(out, 2);                  // bytes per frame
    put16(out, 16);                 // bits per sample
    out->insert(out->end(), {'d', 'a', 't', 'a'});
    put32(out, data_bytes);
    for (size_t i = 0; i < count; i++) put16(out, uint16_t(samples[i]));
}

bool runner_wav_write(const char *path, const int16_t *samples, size_t count, int rate) {
    std::vector<uint8_t> wav;
    runner_wav_encode(samples, count, rate, &wav);
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}
