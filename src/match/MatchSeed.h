#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The seed of a match's generator as 32-bit words. One word seeds the generator directly, as a
// match at one table is seeded; two or more go through std::seed_seq, so that the generator's
// state depends on all of them (the server uses eight words, 256 bits from the system's entropy).
struct MatchSeed {
    static constexpr std::size_t MAX_WORDS = 16;

    std::vector<std::uint32_t> words{1};

    MatchSeed() = default;
    MatchSeed(std::uint32_t word) : words{word} {}
    explicit MatchSeed(std::vector<std::uint32_t> seed_words) : words(std::move(seed_words)) {}

    // The words in decimal, separated by spaces.
    std::string to_string() const;
    bool operator==(const MatchSeed&) const = default;
};
