#pragma once

#include <cstdint>

// A small, fast generator for the search's own dice (determinizations and playouts): the search
// rolls millions of times per decision, and a copyable 64-bit state keeps its positions cheap.
class SimRandom {
  public:
    explicit SimRandom(std::uint64_t seed = 0x9E3779B97F4A7C15ull) { reseed(seed); }

    void reseed(std::uint64_t seed) {
        state_ = seed;
        next();
    }

    std::uint64_t next() {
        // splitmix64: passes the usual statistical batteries and needs no warm-up.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A uniform index in [0, count); count must be positive.
    int index(int count) { return static_cast<int>((next() >> 33) % static_cast<std::uint64_t>(count)); }

    // True with probability numerator/denominator.
    bool chance(int numerator, int denominator) { return index(denominator) < numerator; }

  private:
    std::uint64_t state_ = 0;
};
