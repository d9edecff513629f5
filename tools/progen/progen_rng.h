// The generator's random numbers: xoshiro256** seeded through splitmix64,
// with its own range reduction, so a seed gives the same program on every
// host and with every standard library.
#pragma once
#include <cstddef>
#include <cstdint>

class progen_rng {
public:
    explicit progen_rng(uint64_t seed);
    uint64_t next();
    // Uniform in [0, n); n > 0.
    uint32_t below(uint32_t n);
    // Uniform in [lo, hi].
    int range(int lo, int hi);
    // True with probability num / den.
    bool chance(uint32_t num, uint32_t den);
    // Fills with random bytes, eight from each draw, low byte first.
    void fill(uint8_t *out, size_t n);
    // An index drawn by the weights; at least one weight is non-zero.
    size_t weighted(const uint32_t *weights, size_t n);

private:
    uint64_t s_[4];
};
