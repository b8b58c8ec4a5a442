#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "match/MatchSeed.h"

// Random values for the lobby: match codes, seat tokens and match seeds, from the system's CSPRNG
// (OpenSSL RAND_bytes, or std::random_device should it fail) or from a source a test gives.
class Entropy {
  public:
    // 32 symbols without 0, 1, I and O: eight of them are 40 bits and read aloud without doubt.
    static constexpr const char* CODE_ALPHABET = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    static constexpr std::size_t CODE_LENGTH = 8;
    static constexpr std::size_t TOKEN_BYTES = 32;
    static constexpr std::size_t SEED_WORDS = 8;

    using Source = std::function<void(unsigned char* bytes, std::size_t count)>;
    explicit Entropy(Source source = {});

    // Bytes from a generator seeded with `seed`: the same codes, tokens and deals on every run.
    static Source seeded(std::uint64_t seed);
    // The name of the environment variable that makes a server's randomness seeded, for tests
    // that must deal the same match every time.
    static constexpr const char* SEED_VARIABLE = "KESTRAVA_SERVER_SEED";
    // seeded(N) when SEED_VARIABLE holds a decimal number N, with `note` a line for the log
    // saying so; else an empty source (the system's CSPRNG) and `note` empty. A server seeded so
    // deals codes and tokens anyone can foretell: for tests only.
    static Source from_environment(std::string& note);

    void fill(unsigned char* bytes, std::size_t count);
    // A match code: CODE_LENGTH symbols of CODE_ALPHABET, 5 random bits each.
    std::string code();
    // A seat token: TOKEN_BYTES random bytes in lower-case hex.
    std::string token();
    MatchSeed seed();

  private:
    Source source_;
};
