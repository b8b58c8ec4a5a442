#pragma once

#include <cstddef>
#include <random>

// The one program-wide pseudo-random generator, seeded from the system's entropy source.
// Every shuffle and random pick goes through it, so tests can reseed it for a fixed outcome.
class Random {
  public:
    static std::mt19937& engine();
    static void reseed(std::mt19937::result_type seed);
    // A uniformly chosen index in [0, count); count must be positive.
    static std::size_t index(std::size_t count);
};
