/*
 * Walks the log from its newest message back, moving one y upward across all wrapped lines.
 */
#include "view/LogLayout.h"

#include <algorithm>

#include "media/WordWrap.h"

std::vector<LogLayout::Line> LogLayout::layout(const std::deque<std::string>& messages, int max_messages,
                                               int line_height, const Rect& area) {
    std::vector<Line> placed;
    // Capping at the log's size keeps the unsigned index below from wrapping under zero.
    const int considered = std::min(static_cast<int>(messages.size()), std::max(0, max_messages));
    const int top_limit = area.y + TOP_MARGIN;
    int y = area.y + area.h - BOTTOM_MARGIN;

    // Newest message first, and within a message its last line first: the panel fills upward.
    for (int m = 0; m < considered; ++m) {
        const std::string& message = messages[messages.size() - 1 - m];
        const std::vector<std::string> lines = WordWrap::wrap(message, WRAP_WIDTH);
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            y -= line_height + LINE_GAP;
            // For an area at y 0, 100 high, with line height 20, tops fall at 68, 46 and 24; 2 is
            // under 5, so a long message can lose its opening lines.
            if (y < top_limit) return placed;
            placed.push_back(Line{*line, area.x + LEFT_MARGIN, y});
        }
    }
    return placed;
}
