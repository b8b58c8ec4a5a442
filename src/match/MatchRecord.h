#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "match/LineChain.h"
#include "match/MatchSeed.h"
#include "match/Move.h"

// A match as a record: the seed and every accepted move in order. As text (UTF-8), the first
// line names the format and its version, the second the seed, then one move per line as
// "<seat> <move>", the seat 0 or 1 and the move as Move::to_string writes it. Version 1 has a
// one-word seed ("seed N"); version 2 (the network server's) has one to sixteen seed words
// ("seed W1 W2 ..."), then optionally "start TEXT", the start time the match's log opened with.
// Version 3 (what the network server writes now) is version 2 with a checksum at the end of every
// line, chained from line to line (LineChain), so that a changed, dropped or reordered line is
// found. The desktop game writes version 1; every version is read.
class MatchRecord {
  public:
    static constexpr const char* FORMAT = "kestrava-record 1";
    static constexpr const char* FORMAT_2 = "kestrava-record 2";
    static constexpr const char* FORMAT_3 = "kestrava-record 3";

    int version = 1;
    // Version 1's seed; in version 2 the first seed word.
    std::uint32_t seed = 0;
    // The whole seed, of either version: the match starts from Match(seed_words, start_time).
    MatchSeed seed_words;
    std::string start_time;
    std::vector<Move> moves;
    // Version 3: the checksum of the last line, from which the lines appended next go on.
    LineChain chain;

    // A version 1 header, and a move line of versions 1 and 2.
    static std::string header(std::uint32_t seed);
    static std::string line(const Move& move);
    // A version 2 header; `start_time` is left out when empty.
    static std::string header(const MatchSeed& seed, const std::string& start_time);
    // Version 3: the header of a fresh record (`chain` starts afresh), and a move line after the
    // lines `chain` has seen; each moves `chain` on.
    static std::string header(const MatchSeed& seed, const std::string& start_time, LineChain& chain);
    static std::string line(const Move& move, LineChain& chain);

    // Reads a whole record and checks that every move is legal where it stands, played from the
    // seed with every draw landed. On a problem: nothing, and `error` is one line naming the line
    // number and what is wrong.
    static std::optional<MatchRecord> parse(std::istream& in, std::string& error);
    // The same for a file: a missing, unreadable or non-regular file is a problem too, and
    // `error` starts with the file's name.
    static std::optional<MatchRecord> load(const std::string& path, std::string& error);
};
