/*
 * Draws random bytes and shapes them into codes, tokens and seeds. All three go through fill(),
 * which asks the given source if there is one and the system otherwise, so a seeded source makes
 * all of them repeatable, provided they are asked for in the same order.
 */
#include "net/Entropy.h"

#include <openssl/rand.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

Entropy::Entropy(Source source) : source_(std::move(source)) {}

Entropy::Source Entropy::seeded(std::uint64_t seed) {
    // Shared, because copying a std::function copies its captures: copies of the source then
    // continue one stream instead of each repeating it.
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>((*generator)());
    };
}

Entropy::Source Entropy::from_environment(std::string& note) {
    note.clear();
    const char* text = std::getenv(SEED_VARIABLE);
    if (!text || !*text) return {};
    std::uint64_t seed = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, seed);
    // The whole text must be digits that fit 64 bits: "12x" stops early, and " 12" or "-1" does
    // not parse at all.
    if (error != std::errc() || stop != end) {
        note = std::string(SEED_VARIABLE) + " is not a number: ignored, the system's randomness is used";
        return {};
    }
    note = std::string(SEED_VARIABLE) + "=" + text +
           ": codes, tokens and deals are seeded and can be foretold (for tests only)";
    return seeded(seed);
}

void Entropy::fill(unsigned char* bytes, std::size_t count) {
    if (source_) {
        source_(bytes, count);
        return;
    }
    // RAND_bytes takes an int, so the count is checked before the cast.
    if (count <= INT_MAX && RAND_bytes(bytes, static_cast<int>(count)) == 1) return;
    std::random_device device;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(device());
}

std::string Entropy::code() {
    unsigned char bytes[CODE_LENGTH];
    fill(bytes, CODE_LENGTH);
    std::string text;
    // The low 5 bits pick one of 32 symbols, each equally likely as 256 is a multiple of 32. For
    // example 0x45 & 31 is 5, which gives '7'.
    for (unsigned char byte : bytes) text += CODE_ALPHABET[byte & 31];
    return text;
}

std::string Entropy::token() {
    static constexpr char HEX[] = "0123456789abcdef";
    unsigned char bytes[TOKEN_BYTES];
    fill(bytes, TOKEN_BYTES);
    std::string text;
    for (unsigned char byte : bytes) {
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

MatchSeed Entropy::seed() {
    unsigned char bytes[SEED_WORDS * 4];
    fill(bytes, sizeof bytes);
    std::vector<std::uint32_t> words(SEED_WORDS);
    for (std::size_t i = 0; i < SEED_WORDS; ++i) {
        // The byte order is fixed, low byte first, so the same bytes give the same words on any
        // machine: 01 02 00 00 is 0x0201, or 513.
        words[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                   std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
    }
    return MatchSeed(std::move(words));
}
