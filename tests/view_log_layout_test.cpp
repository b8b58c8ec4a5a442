// Tests of the log panel's layout: which lines of the newest messages are placed, where, and
// where the panel runs out of room.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/BoardGeometry.h"
#include "app/Utf8.h"
#include "view/LogLayout.h"

namespace {
constexpr Rect PANEL = BoardGeometry::log_area_rect;

std::deque<std::string> numbered_messages(int count) {
    std::deque<std::string> messages;
    for (int i = 0; i < count; ++i) messages.push_back("消息" + std::to_string(i));
    return messages;
}

// 100 characters without a blank: the digits 零 to 九 ten times over.
std::string hundred_characters() {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "零一二三四五六七八九";
    return text;
}

std::string characters(const std::string& text, std::size_t first, std::size_t count) {
    std::vector<char32_t> points = Utf8::decode(text);
    return Utf8::encode(std::vector<char32_t>(points.begin() + first, points.begin() + first + count));
}

TEST(LogLayoutTest, LongMessageIsCutEvery45CharactersWithItsLastLineLowest) {
    const std::string message = hundred_characters();
    const auto lines = LogLayout::layout({message}, 12, 24, PANEL);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (LogLayout::Line{characters(message, 90, 10), 15, 490 - 26}));
    EXPECT_EQ(lines[1], (LogLayout::Line{characters(message, 45, 45), 15, 490 - 2 * 26}));
    EXPECT_EQ(lines[2], (LogLayout::Line{characters(message, 0, 45), 15, 490 - 3 * 26}));
}

// The k-th line from the bottom has its top at 490 - k * (h + 2) and is placed while that is at
// least 255; never more than the newest 12 messages are considered.
TEST(LogLayoutTest, LineHeightDecidesHowManyLinesFit) {
    struct Case {
        int line_height;
        int messages;
        std::size_t placed;
    };
    for (const Case& c : {Case{24, 12, 9}, Case{26, 12, 8}, Case{24, 5, 5}, Case{4, 20, 12}, Case{0, 30, 12},
                          Case{233, 3, 1}, Case{234, 3, 0}}) {
        SCOPED_TRACE("h " + std::to_string(c.line_height) + ", " + std::to_string(c.messages) + " messages");
        const auto lines = LogLayout::layout(numbered_messages(c.messages), 12, c.line_height, PANEL);
        ASSERT_EQ(lines.size(), c.placed);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].text, "消息" + std::to_string(c.messages - 1 - static_cast<int>(k)));
            EXPECT_EQ(lines[k].x, 15);
            EXPECT_EQ(lines[k].y, 490 - static_cast<int>(k + 1) * (c.line_height + 2));
            EXPECT_GE(lines[k].y, 255);
        }
    }
}

TEST(LogLayoutTest, OldestMessageShowsOnlyItsLastLinesWhenRoomRunsOut) {
    std::deque<std::string> messages = numbered_messages(8);
    messages.push_front(hundred_characters());
    const auto lines = LogLayout::layout(messages, 12, 24, PANEL);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.back().text, characters(hundred_characters(), 90, 10));
}

TEST(LogLayoutTest, EmptyAndBlankMessagesTakeNoLine) {
    EXPECT_TRUE(LogLayout::layout({}, 12, 24, PANEL).empty());
    const auto lines = LogLayout::layout({"较早", "", "   ", "最新"}, 12, 24, PANEL);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (LogLayout::Line{"最新", 15, 464}));
    EXPECT_EQ(lines[1], (LogLayout::Line{"较早", 15, 438}));
}

TEST(LogLayoutTest, OnlyTheNewestMessagesAreConsideredEvenWithRoomLeft) {
    const auto lines = LogLayout::layout(numbered_messages(20), 3, 10, PANEL);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back().text, "消息17");
}
}  // namespace
