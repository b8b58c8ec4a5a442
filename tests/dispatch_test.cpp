// Input dispatch through real SDL events: which press reaches which operation in each state
// (zoom open or closed, something moving, mulligan, play, plays used up), and the zoom's pictures.
#include <gtest/gtest.h>

#include "app/BoardGeometry.h"
#include "support/Fixtures.h"
#include "support/SdlEvents.h"
#include "support/TestGame.h"
#include "view/GameUI.h"

namespace {

// Each test puts a match into a known state, sends mouse presses at window points and then reads
// the zoom pointer, the seat to act, the play count or the log to tell which operation ran. The
// fixture tests share a started match with fixed hands, while the plain tests build their own game
// because they need the mulligan, a picture directory or a decided match. Presses that should do
// nothing are checked by comparing the log length or counters with values taken beforehand.
constexpr int LEFT = SDL_BUTTON_LEFT;
constexpr int RIGHT = SDL_BUTTON_RIGHT;
constexpr int MIDDLE = SDL_BUTTON_MIDDLE;

// Pushes one click and handles it at once, so consecutive calls fall into separate handle_events
// passes. A test that needs two clicks in one pass has to fill the queue itself.
void press(Kestrava& game, int button, int x, int y) {
    SdlEvents::push_click(button, x, y);
    game.handle_events();
}

// The name of the card the zoom shows, or an empty text when it is closed.
std::string zoomed(const Kestrava& game) {
    return game.ui->zoom_card ? game.ui->zoom_card->name : std::string();
}

// Halves are integer divisions: x 10 and w 5 give 12, which is still inside the rectangle.
Point centre(const Rect& rect) {
    return Point{rect.x + rect.w / 2, rect.y + rect.h / 2};
}

// A match in play with hands of known cards: 玩家1 holds [HQ, 治疗, 混乱], 玩家2 [HQ, 弃牌, 抵抗, 阻断].
class DispatchTest : public ::testing::Test {
  protected:
    // The order matters: the mulligan ends first, then the hands are replaced, and the log length
    // is taken last so that lines logged during this preparation don't count as new.
    void SetUp() override {
        game.skip_mulligan();
        game.edit([](MatchSetup& setup) {
            setup.seats[0].hand = {{CardKind::Headquarters}, {CardKind::Heal}, {CardKind::Confuse}};
            setup.seats[1].hand = {
                {CardKind::Headquarters}, {CardKind::Discard}, {CardKind::Resist}, {CardKind::Block}};
        });
        log_size = game->log_messages.size();
    }
    std::size_t new_log_lines() { return game->log_messages.size() - log_size; }

    TestGame game;
    std::size_t log_size = 0;
};

TEST_F(DispatchTest, RightClickOpensSwitchesAndClosesTheZoom) {
    Kestrava& g = game.game();
    press(g, RIGHT, 545 + 5, 20 + 5);  // top row, slot 2: the waiting player's card at index 2
    EXPECT_EQ(zoomed(g), "抵抗");
    press(g, RIGHT, centre(BoardGeometry::bottom_slot(1)).x, 700);  // switches straight to another card
    EXPECT_EQ(zoomed(g), "治疗");
    // The bottom hand has three cards at indexes 0 to 2, so slot 4 is empty.
    press(g, RIGHT, centre(BoardGeometry::bottom_slot(4)).x, 700);  // empty slot: closes
    EXPECT_EQ(g.ui->zoom_card, nullptr);
    press(g, RIGHT, centre(BoardGeometry::bottom_slot(4)).x, 700);  // empty slot, zoom closed: nothing
    EXPECT_EQ(g.ui->zoom_card, nullptr);
    press(g, RIGHT, 420, 700);  // the gap between slots 0 and 1 hits no card
    EXPECT_EQ(g.ui->zoom_card, nullptr);
    EXPECT_EQ(new_log_lines(), 0u);
}

TEST_F(DispatchTest, WhileTheZoomIsOpenALeftClickOnlyClosesIt) {
    Kestrava& g = game.game();
    press(g, RIGHT, centre(BoardGeometry::top_slot(0)).x, 90);
    ASSERT_NE(g.ui->zoom_card, nullptr);
    press(g, MIDDLE, 600, 400);  // the middle button does not close it
    EXPECT_NE(g.ui->zoom_card, nullptr);
    press(g, LEFT, centre(BoardGeometry::end_turn_btn_rect).x, 40);
    EXPECT_EQ(g.ui->zoom_card, nullptr);
    EXPECT_EQ(game.seat(), 0) << "the click on the button must not end the turn";
    EXPECT_EQ(new_log_lines(), 0u);
    // Reopens the zoom on a playable card, so that an unchanged hand of 3 and a play count of 0
    // show that the next left click was used up by closing.
    press(g, RIGHT, centre(BoardGeometry::bottom_slot(2)).x, 700);
    press(g, LEFT, centre(BoardGeometry::bottom_slot(2)).x, 700);  // on a card: closes, plays nothing
    EXPECT_EQ(game.current().hand.size(), 3u);
    EXPECT_EQ(game.match().plays_this_turn(), 0);
}

TEST_F(DispatchTest, LeftClicksDuringAnAnimationAreDroppedButRightClicksStillZoom) {
    Kestrava& g = game.game();
    press(g, LEFT, centre(BoardGeometry::bottom_slot(2)).x, 700);  // plays 混乱
    ASSERT_TRUE(g.is_animating());
    // The baseline is taken after the play, so lines logged by the play itself are not blamed on
    // the clicks that follow.
    const std::size_t after_play = g.log_messages.size();
    press(g, LEFT, centre(BoardGeometry::bottom_slot(1)).x, 700);
    press(g, LEFT, centre(BoardGeometry::end_turn_btn_rect).x, 40);
    EXPECT_EQ(g.log_messages.size(), after_play);
    EXPECT_EQ(game.match().plays_this_turn(), 1);
    press(g, RIGHT, centre(BoardGeometry::bottom_slot(0)).x, 700);
    EXPECT_EQ(zoomed(g), "总部");
}

TEST_F(DispatchTest, TwoLeftClicksInOneFrameMakeOnePlay) {
    Kestrava& g = game.game();
    // Both events are queued before the single handle_events call, which press() can't do. The
    // same struct is pushed twice with only x changed, aiming first at slot 2 and then at slot 1,
    // and a count of 1 shows that the second click made no play.
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = LEFT;
    event.button.x = centre(BoardGeometry::bottom_slot(2)).x;
    event.button.y = 700;
    SDL_PushEvent(&event);
    event.button.x = centre(BoardGeometry::bottom_slot(1)).x;
    SDL_PushEvent(&event);
    g.handle_events();
    EXPECT_EQ(game.match().plays_this_turn(), 1);
}

TEST_F(DispatchTest, AfterTwoPlaysHandClicksDoNothingAndTheButtonStillEndsTheTurn) {
    Kestrava& g = game.game();
    // Sets the counter directly instead of playing two cards, so no play animation is running that
    // could drop the click for a different reason.
    game.edit([](MatchSetup& setup) { setup.plays_this_turn = 2; });
    press(g, LEFT, centre(BoardGeometry::bottom_slot(2)).x, 700);
    EXPECT_EQ(new_log_lines(), 0u);
    EXPECT_EQ(game.current().hand.size(), 3u);
    press(g, LEFT, 1050, 20);
    EXPECT_EQ(game.seat(), 1);
    // log_size is the index of the first line added since SetUp. The hand click added none, so the
    // line from ending the turn must sit exactly there.
    EXPECT_EQ(g.log_messages[log_size], "玩家1 结束了回合。");
}

TEST(DispatchMulligan, LeftClicksGoToTheMulliganEvenOnTheEndTurnButton) {
    TestGame game;
    Kestrava& g = game.game();
    press(g, LEFT, centre(BoardGeometry::end_turn_btn_rect).x, 40);
    EXPECT_EQ(game.seat(), 0);
    EXPECT_TRUE(game.match().mulligan_selection().empty());
    press(g, LEFT, centre(BoardGeometry::bottom_slot(1)).x, 700);
    EXPECT_EQ(game.match().mulligan_selection(), (std::set<int>{1}));
    press(g, LEFT, 1100, 760);  // confirm
    EXPECT_EQ(game.seat(), 1);
    EXPECT_TRUE(game.match().seat(0).mulligan_done);
}

TEST(DispatchZoom, EnlargedPictureIsReadAtEveryRightClickWithTheCardPictureAsFallback) {
    TempDir dir;
    // The picture must exist before the game is built over this directory. dir is declared before
    // game, so it is also destroyed after it.
    write_png(dir.path() / "cards" / "总部.png", 110, 150, Color{1, 1, 1});
    TestGame game(dir.path());
    Kestrava& g = game.game();
    const Point hq = centre(BoardGeometry::bottom_slot(0));
    press(g, RIGHT, hq.x, hq.y);
    EXPECT_EQ(g.ui->zoom_surface, g.cached_image("总部")) << "no enlarged file: own picture";

    // Written while the game runs and the zoom is already open on this card. The width of 440
    // against 110 tells the two pictures apart.
    write_png(dir.path() / "cards" / "总部1.png", 440, 600, Color{2, 2, 2});
    press(g, RIGHT, hq.x, hq.y);
    ASSERT_NE(g.ui->zoom_surface, nullptr);
    EXPECT_EQ(g.ui->zoom_surface->w, 440) << "the enlarged file is read at the click, not at start";

    // Replaces the valid file with bytes that are no PNG, so the fallback must cover an unreadable
    // file as well as an absent one.
    write_bytes(dir.path() / "cards" / "总部1.png", "broken");
    press(g, RIGHT, hq.x, hq.y);
    EXPECT_EQ(g.ui->zoom_surface, g.cached_image("总部"));
    const std::size_t before = g.log_messages.size();
    g.draw();
    EXPECT_EQ(g.log_messages.size(), before) << "nothing is logged for zoom pictures";
}

TEST(DispatchZoom, AfterVictoryRightClickZoomsThenLeftClosesBeforeTheNextLeftQuits) {
    TestGame game;
    Kestrava& g = game.game();
    game.skip_mulligan();
    game.edit([](MatchSetup& setup) {
        setup.phase = MatchPhase::Decided;
        setup.winner = 0;
    });
    press(g, RIGHT, centre(BoardGeometry::bottom_slot(0)).x, 700);
    ASSERT_NE(g.ui->zoom_card, nullptr);
    press(g, LEFT, 10, 10);  // closes the zoom; does not quit
    EXPECT_EQ(g.ui->zoom_card, nullptr);
    EXPECT_FALSE(g.quit_requested());
    // Same point and button as the click before; only the closed zoom differs, and now the click
    // requests quitting.
    press(g, LEFT, 10, 10);
    EXPECT_TRUE(g.quit_requested());
}

}  // namespace
