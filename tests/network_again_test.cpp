// The end of a network match in the headless game: the shell offers 再来一局 and 退出 instead of
// "click anywhere to quit", sends the request for another match once, keeps the choices up while
// the other player has not asked, and starts afresh (screens, log) when the source begins the next
// match. The source is a small stand-in for a server's match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/TableSource.h"
#include "screens/EndChoices.h"
#include "support/SdlEvents.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"
#include "view/GameUI.h"

namespace {

// A decided match held elsewhere that can start another when asked.
class NextMatchSource : public TableSource {
  public:
    int asked = 0;

    NextMatchSource() {
        view_.names = {"玩家1", "玩家2"};
        view_.phase = MatchPhase::Decided;
        view_.winner = 1;
    }
    // The other player asked too: the next match, with its own opening lines.
    void begin_next() {
        view_.phase = MatchPhase::Mulligan;
        view_.winner.reset();
        for (const char* text : {"游戏初始化完成。", "开始手牌置换阶段"}) {
            MatchEvent line;
            line.type = MatchEvent::Type::LogLine;
            line.text = text;
            events_.push_back(line);
        }
        next_ = true;
    }

    int table_seat() const override { return 0; }
    SeatView view() const override { return view_; }
    std::vector<MatchEvent> take_events() override { return std::exchange(events_, {}); }
    Match::Outcome submit(const Move&) override { return Match::Outcome{false, "现在不能行动"}; }
    void land_next_draw() override {}
    std::optional<Move> poll(bool) override { return std::nullopt; }
    bool other_to_move() const override { return true; }
    bool one_seat_at_table() const override { return true; }
    std::optional<MatchCard> visible_top_card(int) const override { return std::nullopt; }
    std::vector<std::string> connection_lines() const override {
        return asked > 0 ? std::vector<std::string>{"已请求再来一局，等待对手…"} : std::vector<std::string>{};
    }
    bool offers_again() const override { return true; }
    void ask_again() override { ++asked; }
    bool take_new_match() override { return std::exchange(next_, false); }

  private:
    SeatView view_;
    std::vector<MatchEvent> events_;
    bool next_ = false;
};

void send(TestGame& test, const SDL_Event& event) {
    test->handle_event(event);
    test->update();
    test->draw();
}

void click(TestGame& test, int x, int y) {
    send(test, SdlEvents::mouse_down(SDL_BUTTON_LEFT, x, y));
}

void press(TestGame& test, SDL_Keycode sym) {
    send(test, SdlEvents::key_down(sym));
}

TEST(NetworkAgain, TheEndOffersAnotherMatchAndStartsAfreshWhenItBegins) {
    TestGame test(std::nullopt, 1, false);
    EXPECT_EQ(test->ui->victory_hint, "点击任意位置退出游戏");  // a match on this computer keeps it
    auto source = std::make_unique<NextMatchSource>();
    NextMatchSource& next = *source;
    test->play_from(std::move(source));
    test->add_log_message("恭喜玩家2获胜!");
    test->update();
    test->draw();
    ASSERT_TRUE(test->game_over());
    ASSERT_TRUE(test->screens.holds<EndChoices>());
    EXPECT_TRUE(test->ui->victory_hint.empty());
    // A click beside the choices neither quits nor asks.
    click(test, 20, 20);
    EXPECT_FALSE(test->quit_requested());
    EXPECT_EQ(next.asked, 0);
    // 再来一局 by mouse asks; the choices stay while the other player has not asked.
    click(test, EndChoices::AGAIN.x + 20, EndChoices::AGAIN.y + 20);
    EXPECT_EQ(next.asked, 1);
    EXPECT_TRUE(test->screens.holds<EndChoices>());
    EXPECT_FALSE(test->quit_requested());

    next.begin_next();
    test->update();
    EXPECT_FALSE(test->game_over());
    EXPECT_TRUE(test->screens.empty());
    // The new match's opening lines, then the deal line, as at a table on this computer.
    EXPECT_EQ(test.log(), (std::vector<std::string>{"游戏初始化完成。", "开始手牌置换阶段",
                                                    "已向所有玩家发放初始手牌。"}));
    EXPECT_EQ(test.console().text(), "已向所有玩家发放初始手牌。\n已向所有玩家发放初始手牌。\n");
}

TEST(NetworkAgain, QuitIsTheOtherChoiceFromTheCommandLine) {
    for (const bool by_key : {false, true}) {
        TestGame test(std::nullopt, 1, false);
        test->play_from(std::make_unique<NextMatchSource>());
        test->update();
        ASSERT_TRUE(test->screens.holds<EndChoices>());
        if (by_key) {
            press(test, SDLK_RIGHT);
            press(test, SDLK_RETURN);
        } else {
            click(test, EndChoices::MENU.x + 20, EndChoices::MENU.y + 20);
        }
        EXPECT_TRUE(test->quit_requested()) << (by_key ? "Right, Enter" : "a click on 退出");
    }
}

}  // namespace

namespace {
// The end screen drawn before the choices were put up says "click anywhere to quit"; once they
// are up that line must go from the window too, not only from the view's state.
TEST(NetworkAgain, TheQuitHintLeavesTheWindowWhenTheChoicesComeUp) {
    TestGame test(std::nullopt, 1, false);
    test->play_from(std::make_unique<NextMatchSource>());
    auto white_in_hint_line = [&] {
        int count = 0;
        for (int y = 435; y < 465; ++y)
            for (int x = 300; x < 900; ++x) {
                const Color c = pixel_at(test->screen, x, y);
                count += c.r > 225 && c.g > 225 && c.b > 225 ? 1 : 0;
            }
        return count;
    };
    test->draw();  // a frame of the decided match before the shell's update put the choices up
    ASSERT_GT(white_in_hint_line(), 50);
    test->update();
    ASSERT_TRUE(test->screens.holds<EndChoices>());
    test->draw();
    EXPECT_EQ(white_in_hint_line(), 0);
}
}  // namespace
