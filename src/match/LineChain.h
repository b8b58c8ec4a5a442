#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The checksums of a checked text file (a server's match record or seats file): each line ends
// in " ~XXXXXXXX", eight hex digits of the CRC-32C of the previous line's checksum (its eight
// digits; nothing before the first line) followed by the line's own text. A changed line breaks
// its own checksum; a dropped, added or reordered line breaks the next one. The chain holds the
// checksum of the last line written or read.
class LineChain {
  public:
    // CRC-32C (Castagnoli) of `text`, continuing from `crc` (the CRC of what came before it).
    static std::uint32_t crc32c(std::string_view text, std::uint32_t crc = 0);
    static std::string hex(std::uint32_t value);

    // "TEXT ~XXXXXXXX\n", the line's checksum becoming the chain's.
    std::string seal(std::string_view text);
    // Checks a line read back (without its line end): true when it ends in the checksum the
    // chain expects, `text` then the line without it and the chain moved on. False otherwise,
    // the chain unchanged, and `why` says whether the checksum is missing or wrong.
    bool open(std::string_view line, std::string_view& text, std::string& why);

    bool started() const { return started_; }
    std::uint32_t last() const { return last_; }

  private:
    std::uint32_t next(std::string_view text) const;

    bool started_ = false;
    std::uint32_t last_ = 0;
};
