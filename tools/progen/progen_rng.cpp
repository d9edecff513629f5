/*
 * Turns one 64-bit seed into a repeatable stream. The constructor fills four state words from
 * successive splitmix64 steps, and next mixes and advances that state. below reduces a draw to [0,
 * n) by rejection. range, chance and weighted all build on below, while fill takes raw draws from
 * next.
 */
#include "tools/progen/progen_rng.h"

static uint64_t splitmix64(uint64_t &x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

progen_rng::progen_rng(uint64_t seed) {
    uint64_t x = seed;
    // The same counter is stepped four times, so the mixer sees four distinct inputs. Because its
    // mixing is a bijection that sends only 0 to 0, at most one word can be zero and the state is
    // never all zero.
    for (uint64_t &v : s_) v = splitmix64(x);
}

uint64_t progen_rng::next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

uint32_t progen_rng::below(uint32_t n) {
    // Draws at or above the last whole multiple of n are redrawn, so every
    // remainder is equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t v;
    do {
        v = next();
    } while (v >= limit);
    return uint32_t(v % n);
}

// hi must be at least lo. For range(3, 5), below(3) yields 0, 1 or 2, which becomes 3, 4 or 5.
int progen_rng::range(int lo, int hi) { return lo + int(below(uint32_t(hi - lo + 1))); }

// For chance(1, 4), below(4) gives 0 to 3, and only 0 is under 1, so the result is true one time
// in four.
bool progen_rng::chance(uint32_t num, uint32_t den) { return below(den) < num; }

void progen_rng::fill(uint8_t *out, size_t n) {
    for (size_t i = 0; i < n; i += 8) {
        const uint64_t v = next();
        // For n = 10, the first draw gives bytes 0 to 7 and the second draw's two low bytes give
        // bytes 8 and 9.
        for (size_t j = 0; j < 8 && i + j < n; j++) out[i + j] = uint8_t(v >> (8 * j));
    }
}

size_t progen_rng::weighted(const uint32_t *weights, size_t n) {
    uint64_t total = 0;
    for (size_t i = 0; i < n; i++) total += weights[i];
    // The pick is walked down the weights. With weights {2, 0, 3}, the total is 5, and pick 3
    // passes index 0 (3 - 2 = 1), skips the zero weight and lands on index 2.
    uint64_t pick = below(uint32_t(total));
    for (size_t i = 0; i < n; i++) {
        if (pick < weights[i]) return i;
        pick -= weights[i];
    }
    return n - 1;
}
