#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/Rect.h"

// Where the log panel puts its lines: the newest messages, each wrapped to 45 characters,
// stacked upward from the panel's bottom margin with the newest message's last line lowest,
// until the next line would cross the top margin. Pure arithmetic, so it is testable without a font.
class LogLayout {
  public:
    static constexpr int WRAP_WIDTH = 45;
    static constexpr int BOTTOM_MARGIN = 10;
    static constexpr int TOP_MARGIN = 5;
    static constexpr int LEFT_MARGIN = 5;
    static constexpr int LINE_GAP = 2;

    // One line of text with the top-left corner it is copied to.
    struct Line {
        std::string text;
        int x = 0;
        int y = 0;
        bool operator==(const Line&) const = default;
    };

    // The lines that fit, lowest first, for the newest `max_messages` of `messages` (oldest
    // first) in `area`, with `line_height` the font's line height.
    static std::vector<Line> layout(const std::deque<std::string>& messages, int max_messages,
                                    int line_height, const Rect& area);
};
