#pragma once

#include <string>

// A seat token as the server keeps it: only its SHA-256, in hex, so a stolen data directory does
// not let anyone take a seat.
class SeatToken {
  public:
    static std::string hash(const std::string& token);
    // Whether `token` hashes to `stored`, compared in constant time.
    static bool matches(const std::string& token, const std::string& stored);
    // The first characters of a code or token and "…", for logs.
    static std::string shortened(const std::string& text);
};
