#pragma once

#include <string>
#include <string_view>
#include <vector>

// UTF-8 helpers for a program whose every text is Chinese: the game counts characters
// (code points), never bytes, and trims white space in the Unicode sense.
class Utf8 {
  public:
    // Splits a text into code points; an invalid byte becomes U+FFFD so nothing is lost silently.
    static std::vector<char32_t> decode(std::string_view text);
    static std::string encode(const std::vector<char32_t>& code_points);
    static std::string encode(char32_t code_point);
    static std::size_t length(std::string_view text);
    static bool is_whitespace(char32_t code_point);
    // Removes leading and trailing Unicode white space, the ideographic space included.
    static std::string trim(std::string_view text);
};
