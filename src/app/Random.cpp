/*
 * Keeps one generator, created and seeded on first use.
 */
#include "app/Random.h"

std::mt19937& Random::engine() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

void Random::reseed(std::mt19937::result_type seed) {
    engine().seed(seed);
}

std::size_t Random::index(std::size_t count) {
    // Both bounds are inclusive; a count of 0 would wrap to the largest size_t.
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    return pick(engine());
}
