// The application shell: board hit tests, UTF-8 trimming, the console and its tee, the game log.
#include <gtest/gtest.h>

#include "app/BoardGeometry.h"
#include "app/Console.h"
#include "app/Utf8.h"
#include "game/GameOutputRedirector.h"
#include "media/WordWrap.h"
#include "support/CapturedOutput.h"
#include "support/TestGame.h"

namespace {

struct HitCase {
    Rect rect;
    Point point;
    bool inside;
};

TEST(BoardGeometry, HitTestsKeepLeftAndTopEdgesOnly) {
    // A rectangle holds x up to but not including x + w, and y likewise. Slot 0 starts at 305 and
    // is 110 wide, so 414 hits and 415 misses; with its top at 620 and a height of 150, 769 hits
    // and 770 misses. Slot 1 starts at 425, so 415 to 424 is a gap that belongs to neither slot.
    const HitCase cases[] = {
        {BoardGeometry::bottom_slot(0), {414, 700}, true},
        {BoardGeometry::bottom_slot(0), {415, 700}, false},
        {BoardGeometry::bottom_slot(1), {424, 700}, false},
        {BoardGeometry::bottom_slot(1), {425, 700}, true},
        {BoardGeometry::bottom_slot(0), {305, 769}, true},
        {BoardGeometry::bottom_slot(0), {305, 770}, false},
        {BoardGeometry::bottom_slot(0), {305, 619}, false},
        {BoardGeometry::top_slot(0), {305, 20}, true},
        {BoardGeometry::top_slot(0), {414, 169}, true},
        {BoardGeometry::top_slot(0), {414, 170}, false},
        {BoardGeometry::end_turn_btn_rect, {1050, 20}, true},
        {BoardGeometry::end_turn_btn_rect, {1179, 59}, true},
        {BoardGeometry::end_turn_btn_rect, {1180, 40}, false},
        {BoardGeometry::end_turn_btn_rect, {1100, 60}, false},
        {BoardGeometry::confirm_mulligan_btn_rect, {1050, 740}, true},
        {BoardGeometry::confirm_mulligan_btn_rect, {1179, 779}, true},
        {BoardGeometry::confirm_mulligan_btn_rect, {1180, 760}, false},
        {BoardGeometry::confirm_mulligan_btn_rect, {1100, 780}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.contains(c.point.x, c.point.y), c.inside)
            << "point (" << c.point.x << ", " << c.point.y << ") in rect at " << c.rect.x << "," << c.rect.y;
    }
}

TEST(BoardGeometry, SlotsAndAnchorsAtTheWindowSize) {
    // The step is 120, a slot of 110 and a gap of 10. Five slots with four gaps take 590, which
    // centres the row on x = 600: 305 + 295.
    const int expected_x[] = {305, 425, 545, 665, 785};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(BoardGeometry::slot_x(i), expected_x[i]);
    EXPECT_EQ(BoardGeometry::hand_y, 620);
    EXPECT_EQ(BoardGeometry::deck_pos, (Point{1055, 305}));
    EXPECT_EQ(BoardGeometry::log_area_rect, (Rect{10, 250, 450, 250}));
}

// Trimming has to work on code points. The ideographic space U+3000 is E3 80 80 and the full stop
// 。 is E3 80 82, so stripping single bytes would damage a sentence that ends in 。. Inner white
// space stays, and a text of nothing but white space becomes empty.
TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  玩家1 抽了一张牌。 \n", "玩家1 抽了一张牌。"},
        {"\u3000全角空格\u3000", "全角空格"},
        {"\t a \n b \r\n", "a \n b"},
        {"\n", ""},
        {"\u3000 \t", ""},
        {"无空白", "无空白"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(Utf8::trim(input), expected) << input;
}

TEST(Utf8, CountsCodePointsNotBytes) {
    EXPECT_EQ(Utf8::length("弃牌"), 2u);
    EXPECT_EQ(Utf8::length("a弃b"), 3u);
    EXPECT_EQ(Utf8::encode(Utf8::decode("混乱 ok")), "混乱 ok");
}

// Each byte of an ill-formed sequence gives its own U+FFFD. The cut-off E5 BC shows this best: it
// gives two, where replacing a whole truncated prefix at once would give one.
TEST(Utf8, InvalidAndDisallowedSequencesDecodeToReplacementCharacters) {
    const std::pair<std::string, std::u32string> cases[] = {
        {"\xC0\x80", U"\uFFFD\uFFFD"},                      // overlong NUL
        {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong '/'
        {"\xF0\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong, four bytes
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"a\xE5\xBC", U"a\uFFFD\uFFFD"},                    // cut off at the end
        {"\xC2\x80\xDF\xBF", U"\u0080\u07FF"},              // the smallest and largest two-byte forms
        {"\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\u0800\U00010000\U0010FFFF"},
    };
    for (const auto& [input, expected] : cases) {
        // The decoded vector is copied into a u32string so that it compares with the U"" literals.
        // A failing input is printed through PrintToString, because its raw bytes are not valid
        // UTF-8.
        const std::vector<char32_t> decoded = Utf8::decode(input);
        EXPECT_EQ(std::u32string(decoded.begin(), decoded.end()), expected)
            << ::testing::PrintToString(input);
    }
}

TEST(Utf8, WrappingALogLineWithAnOverlongNulKeepsItWhole) {
    // A hex escape runs on for as long as hex digits follow. The \x80 ends here because 打 is not
    // one; text starting with a digit or a letter from a to f would be swallowed by it.
    const std::vector<std::string> lines = WordWrap::wrap("玩家1\xC0\x80打出了【混乱】", 45);
    ASSERT_EQ(lines.size(), 1u);
    // C0 80 must not decode to U+0000, since a NUL inside the line would end it early for code
    // that takes C strings.
    EXPECT_EQ(lines[0].find('\0'), std::string::npos);
    EXPECT_EQ(lines[0], "玩家1\uFFFD\uFFFD打出了【混乱】");
}

TEST(Console, PrintIsTwoWritesTextThenLineEnd) {
    CapturedOutput captured;
    OutputStream* previous = Console::install(&captured);
    Console::print("恭喜玩家1获胜!");
    // The captured stream lives on this test's stack, so it must be uninstalled before the test
    // returns. Doing so ahead of the checks keeps it out of their way. If the stream before it was
    // the real standard output, nullptr is passed instead of its address.
    Console::install(previous == &Console::real_stdout() ? nullptr : previous);
    // The split matters to the tee: it gets the line end as a write of its own, which is blank and
    // so adds no log entry.
    EXPECT_EQ(captured.writes(), 2);
    EXPECT_EQ(captured.text(), "恭喜玩家1获胜!\n");
}

class TeeTest : public ::testing::Test {
  protected:
    TestGame game{std::nullopt, 1, false};
};

TEST_F(TeeTest, LogsTrimmedTextAndPassesTheTextUnchanged) {
    CapturedOutput real;
    // Locals are destroyed in reverse order, so declaring the real stream first lets it outlive
    // the tee.
    GameOutputRedirector tee(game.game(), real);
    // Entries are counted from here, so what start-up logged does not matter as long as the log
    // stays below its limit of 200.
    const std::size_t before = game->log_messages.size();
    tee.write("  有空白的行 \u3000");
    tee.write("\n");
    tee.write(" \t ");
    tee.write("第一行\n第二行");
    tee.flush();
    EXPECT_EQ(real.text(), "  有空白的行 \u3000\n \t 第一行\n第二行");
    EXPECT_EQ(real.flushes(), 1);
    // Four writes give two entries: the line end and the blank " \t " are skipped, and the last
    // write stays one entry despite its inner line end.
    ASSERT_EQ(game->log_messages.size(), before + 2);
    EXPECT_EQ(game->log_messages[before], "有空白的行");
    EXPECT_EQ(game->log_messages[before + 1], "第一行\n第二行");
}

TEST_F(TeeTest, LogKeepsTheNewest200InOrder) {
    game->log_messages.clear();
    for (int i = 1; i <= 199; ++i) game->add_log_message(std::to_string(i));
    EXPECT_EQ(game->log_messages.size(), 199u);
    EXPECT_EQ(game->log_messages.front(), "1");
    game->add_log_message("200");
    // This is the first message over the limit: "1" drops out and "2" becomes the oldest.
    game->add_log_message("201");
    ASSERT_EQ(game->log_messages.size(), 200u);
    EXPECT_EQ(game->log_messages.front(), "2");
    EXPECT_EQ(game->log_messages.back(), "201");
    // An empty message added directly is kept and pushes out "2", so add_log_message does not
    // filter blanks as writing through the tee does.
    game->add_log_message("");
    EXPECT_EQ(game->log_messages.back(), "");
    EXPECT_EQ(game->log_messages.front(), "3");
}

}  // namespace
