// The tests' pseudo-random numbers: xorshift64 from a fixed seed, so every
// run draws the same.
#pragma once
#include <cstdint>

struct cyc_test_rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 16);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};
