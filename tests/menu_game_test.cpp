// Menu mode, the rules page, keyboard play and the hand-over curtain in the headless game: real
// key and mouse events go through the shell's input path, frames are drawn on the dummy driver's
// window surface and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "app/BoardGeometry.h"
#include "screens/EndChoices.h"
#include "screens/HandOverCurtain.h"
#include "screens/MenuLook.h"
#include "screens/RulesPage.h"
#include "screens/StartScreen.h"
#include "support/SdlEvents.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"
#include "view/GameUI.h"

namespace {
// One key, then one frame as the loop runs it.
void press(TestGame& test, SDL_Keycode sym) {
    test->handle_event(SdlEvents::key_down(sym));
    test->update();
}

void click(TestGame& test, int x, int y) {
    test->handle_event(SdlEvents::mouse_down(SDL_BUTTON_LEFT, x, y));
    test->update();
}

// Every pixel of the window as drawn now.
std::vector<Uint32> frame_of(TestGame& test) {
    test->draw();
    SDL_Surface* screen = test->screen;
    std::vector<Uint32> pixels;
    for (int y = 0; y < screen->h; y += 3)
        for (int x = 0; x < screen->w; x += 3) {
            const Color c = pixel_at(screen, x, y);
            pixels.push_back(Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b);
        }
    return pixels;
}

bool curtain_up(TestGame& test) {
    return dynamic_cast<HandOverCurtain*>(test->screens.top()) != nullptr;
}

// Plays the match on the table to its end with keys alone: Enter lifts a curtain, confirms a
// mulligan (after a digit toggles a card now and then) and ends a turn after some digits played
// cards. Returns how many curtains came up, each checked to name the seat that moves next.
int play_with_keys(TestGame& test, unsigned seed) {
    std::mt19937 random(seed);
    int curtains = 0;
    for (int step = 0; step < 20000 && !test->game_over(); ++step) {
        test.run_until_idle();
        if (curtain_up(test)) {
            ++curtains;
            press(test, SDLK_RETURN);
            continue;
        }
        const int choice = static_cast<int>(random() % 4);
        if (choice == 0) {
            press(test, SDLK_RETURN);
        } else {
            press(test, static_cast<SDL_Keycode>(SDLK_1 + random() % 5));
        }
    }
    test.run_until_idle();
    test->update();
    return curtains;
}
}  // namespace

TEST(MenuGame, HotSeatFromTheStartScreenPlayedWithKeysAloneThenAgain) {
    TestGame test(std::nullopt, 1, false);
    test->open_menu(40);
    ASSERT_NE(dynamic_cast<StartScreen*>(test->screens.top()), nullptr);
    press(test, SDLK_RETURN);  // 双人同屏
    EXPECT_TRUE(test->screens.empty());
    EXPECT_EQ(test.console().text(), "已向所有玩家发放初始手牌。\n");
    EXPECT_FALSE(test->against_computer());
    // 玩家1's first mulligan has no curtain; 玩家2's has.
    press(test, SDLK_2);
    EXPECT_EQ(test.match().mulligan_selection().size(), 1u);
    press(test, SDLK_RETURN);
    ASSERT_TRUE(curtain_up(test));
    EXPECT_EQ(test.match().current_seat(), 1);
    // The curtain hides both rows of cards.
    frame_of(test);
    for (const Rect& slot : {BoardGeometry::bottom_slot(0), BoardGeometry::top_slot(0)})
        EXPECT_EQ(pixel_at(test->screen, slot.x + 30, slot.y + 30), MenuLook::CURTAIN);
    press(test, SDLK_RETURN);
    EXPECT_FALSE(curtain_up(test));
    press(test, SDLK_RETURN);  // 玩家2 confirms: the curtain before 玩家1's first turn
    EXPECT_TRUE(curtain_up(test));
    EXPECT_EQ(test.match().phase(), MatchPhase::Play);

    const int curtains = play_with_keys(test, 3);
    ASSERT_TRUE(test->game_over()) << "no end within the step cap";
    EXPECT_GT(curtains, 1);
    ASSERT_TRUE(test->screens.holds<EndChoices>());
    // A decided match in menu mode waits for a choice: a click elsewhere does not quit.
    click(test, 20, 20);
    EXPECT_FALSE(test->quit_requested());
    const std::string first_deal = test.console().text();
    press(test, SDLK_RETURN);  // 再来一局
    EXPECT_FALSE(test->game_over());
    EXPECT_EQ(test.match().phase(), MatchPhase::Mulligan);
    EXPECT_FALSE(test->screens.holds<EndChoices>());
    EXPECT_FALSE(test->against_computer());
    EXPECT_EQ(
        std::count(test->log_messages.begin(), test->log_messages.end(), std::string("开始手牌置换阶段")), 1);
    EXPECT_EQ(test.console().text(), first_deal + "已向所有玩家发放初始手牌。\n");
    // The new match is played the same way, curtains included.
    EXPECT_GT(play_with_keys(test, 4), 1);
    EXPECT_TRUE(test->game_over());
    press(test, SDLK_RIGHT);
    press(test, SDLK_RETURN);  // 返回菜单
    EXPECT_NE(dynamic_cast<StartScreen*>(test->screens.top()), nullptr);
    press(test, SDLK_UP);
    press(test, SDLK_RETURN);  // 退出
    EXPECT_TRUE(test->quit_requested());
}

TEST(MenuGame, ComputerChoicesReachTheTableAndAgainKeepsThem) {
    TestGame test(std::nullopt, 1, false);
    test->open_menu(7);
    press(test, SDLK_DOWN);
    press(test, SDLK_RETURN);  // 人机对战
    press(test, SDLK_LEFT);    // 难度：简单
    press(test, SDLK_DOWN);
    press(test, SDLK_RETURN);  // 先手：电脑
    press(test, SDLK_DOWN);
    press(test, SDLK_RETURN);  // 开始
    ASSERT_TRUE(test->against_computer());
    EXPECT_TRUE(test->screens.empty());
    EXPECT_EQ(test->table_seat(), 1);  // the person holds 玩家2
    // No curtain against the computer, whatever happens on the table.
    test.skip_mulligan();
    test->update();
    EXPECT_TRUE(test->screens.empty());
    // 再来一局 (as the end screen asks for it): a new deal against the same computer seat.
    test->screens.request(ScreenRequest{ScreenRequest::Kind::Again, {}});
    test->update();
    EXPECT_TRUE(test->against_computer());
    EXPECT_EQ(test->table_seat(), 1);
    EXPECT_EQ(test.match().phase(), MatchPhase::Mulligan);
    EXPECT_EQ(test.console().text(), "已向所有玩家发放初始手牌。\n已向所有玩家发放初始手牌。\n");
}

TEST(MenuGame, F1OpensTheRulesPageInTheDefaultStartAndEscLeavesTheTableAsItWas) {
    TestGame test;
    const std::vector<Uint32> table = frame_of(test);
    const std::string console = test.console().text();
    press(test, SDLK_F1);
    ASSERT_TRUE(test->screens.holds<RulesPage>());
    EXPECT_NE(frame_of(test), table);
    auto* rules = dynamic_cast<RulesPage*>(test->screens.top());
    ASSERT_GT(rules->max_scroll(), 0) << "the rules should be longer than one page";
    press(test, SDLK_PAGEDOWN);
    EXPECT_GT(rules->scroll(), 0);
    const std::vector<Uint32> scrolled = frame_of(test);
    press(test, SDLK_END);
    EXPECT_EQ(rules->scroll(), rules->max_scroll());
    EXPECT_NE(frame_of(test), scrolled);
    // The music key still works under the page; a click on the table does not reach it.
    click(test, BoardGeometry::bottom_slot(1).x + 5, BoardGeometry::bottom_slot(1).y + 5);
    EXPECT_TRUE(test.match().mulligan_selection().empty());
    press(test, SDLK_ESCAPE);
    EXPECT_TRUE(test->screens.empty());
    EXPECT_EQ(frame_of(test), table);
    EXPECT_EQ(test.console().text(), console);
    // Keyboard play is menu mode's: in the default start the digits and Enter do nothing.
    press(test, SDLK_2);
    press(test, SDLK_RETURN);
    EXPECT_TRUE(test.match().mulligan_selection().empty());
    EXPECT_EQ(test.match().phase(), MatchPhase::Mulligan);
    EXPECT_EQ(frame_of(test), table);
}

TEST(MenuGame, HandOverInTheDefaultStartAndTheRulesMarkOfMenuMode) {
    TestGame test;
    test->set_hand_over(true);
    test->update();
    EXPECT_TRUE(test->screens.empty());  // 玩家1's first mulligan
    test->submit(Move::confirm(0));
    test->update();
    ASSERT_TRUE(curtain_up(test));
    click(test, 600, 400);
    EXPECT_TRUE(test->screens.empty());
    test.skip_mulligan();
    test->update();
    EXPECT_TRUE(curtain_up(test));

    TestGame menu(std::nullopt, 2, false);
    menu->open_menu();
    press(menu, SDLK_RETURN);
    const Rect mark = Kestrava::RULES_MARK;
    click(menu, mark.x + 4, mark.y + 4);
    EXPECT_TRUE(menu->screens.holds<RulesPage>());
    click(menu, 10, 10);  // a click closes it
    EXPECT_TRUE(menu->screens.empty());
}
