#pragma once

#include <string>
#include <vector>

// Greedy word wrapping by characters (code points): words are runs between white space, a line
// takes as many whole words as fit in `width` characters, long words are cut, a word may break
// after an inner hyphen, blanks at line ends are dropped, and an empty text gives no line.
class WordWrap {
  public:
    static std::vector<std::string> wrap(const std::string& text, int width);
};
