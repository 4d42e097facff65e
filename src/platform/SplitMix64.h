#pragma once
// The standard SplitMix64 generator: one 64-bit state, repeatable from its seed. Each user keeps
// its own generator so that a fixed seed reproduces the same picture.

#include <cstdint>

namespace tevra {

struct SplitMix64 {
    uint64_t state = 0;

    constexpr SplitMix64() = default;
    constexpr explicit SplitMix64(uint64_t seed) : state(seed) {}

    constexpr uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) from the top 53 bits.
    constexpr double nextUnit() { return double(next() >> 11) * 0x1.0p-53; }
    // Uniform in [a, b] as a + (b - a) * u.
    constexpr double next(double a, double b) { return a + (b - a) * nextUnit(); }
};

}  // namespace tevra
