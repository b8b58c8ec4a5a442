#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Array values for statements' parameters, in PostgreSQL's text form for arrays ({"a","b"}):
// a batch of a thousand rows goes in one statement as a few arrays that unnest() turns back
// into rows. Each element is quoted and escaped, so any text (without NUL) arrives as it was.
class PgArray {
  public:
    static std::string texts(const std::vector<std::string>& values);
    static std::string texts(const std::vector<std::string_view>& values);
    static std::string numbers(const std::vector<std::int64_t>& values);
};
