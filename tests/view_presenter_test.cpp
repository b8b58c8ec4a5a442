// The window around the table: where the fixed-size table lies in windows of any shape, how
// pointer positions map back into it, what the window shows when it is scaled, and when a frame
// would only repeat the one on show.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "app/BoardGeometry.h"
#include "app/Settings.h"
#include "media/Scaling.h"
#include "support/SdlEvents.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"
#include "view/GameUI.h"
#include "view/TablePresenter.h"

namespace {
TEST(TablePresenterLayout, KeepsTheAspectCentredWithBars) {
    struct Case {
        int w, h;
        Rect expected;
    };
    const Case cases[] = {
        {1200, 800, {0, 0, 1200, 800}},      // the table's own size: no bars
        {900, 600, {0, 0, 900, 600}},        // same aspect, smaller
        {1920, 1080, {150, 0, 1620, 1080}},  // wider: bars left and right
        {1366, 768, {107, 0, 1152, 768}},
        {900, 700, {0, 50, 900, 600}},  // taller: bars above and below
        {50, 30, {2, 0, 45, 30}},       // tiny
        {1, 1, {0, 0, 1, 1}},           // never less than a pixel a side
        {3000, 1, {1499, 0, 1, 1}},
        {0, -5, {0, 0, 1, 1}},  // nonsense sizes count as one pixel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TablePresenter::layout(c.w, c.h), c.expected) << c.w << " x " << c.h;
    }
}

// A headless match whose window is given another size, as a player resizing it would.
class ScaledWindowTest : public ::testing::Test {
  protected:
    void resize(int w, int h) {
        SDL_SetWindowSize(game->window.get(), w, h);
        game->handle_events();  // the resize arrives as window events
    }
    SDL_Surface* window_surface() { return SDL_GetWindowSurface(game->window.get()); }
    void frame() {
        game->draw();
        game->present();
    }

    TestGame game;
};

TEST_F(ScaledWindowTest, TableOfItsOwnSizeIsDrawnStraightOntoTheWindow) {
    frame();
    EXPECT_FALSE(game->presenter->scaling());
    EXPECT_EQ(game->screen, window_surface());
}

TEST_F(ScaledWindowTest, ScaledWindowShowsTheWholeTableSmoothScaledBetweenBlackBars) {
    resize(900, 700);
    frame();
    ASSERT_TRUE(game->presenter->scaling());
    SDL_Surface* shown = window_surface();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->w, 900);
    ASSERT_EQ(shown->h, 700);
    EXPECT_EQ(game->screen->w, Settings::width);
    EXPECT_EQ(game->screen->h, Settings::height);

    // The table, scaled to 900 x 600 by the picture scaler, lies between two bars of 50 rows.
    SurfacePtr expected = Scaling::smooth_scale(game->screen, 900, 600);
    ASSERT_TRUE(expected);
    int differing_rows = 0;
    for (int y = 0; y < 600; ++y) {
        const auto* a = static_cast<const Uint8*>(shown->pixels) + (y + 50) * shown->pitch;
        const auto* b = static_cast<const Uint8*>(expected->pixels) + y * expected->pitch;
        differing_rows += std::memcmp(a, b, 900 * 4) != 0;
    }
    EXPECT_EQ(differing_rows, 0);
    for (int y : {0, 49, 650, 699}) {
        for (int x : {0, 450, 899}) EXPECT_EQ(pixel_at(shown, x, y), (Color{0, 0, 0, 255})) << x << "," << y;
    }
}

TEST_F(ScaledWindowTest, ClicksMapIntoTheScaledTableAndClicksOnBarsDoNothing) {
    resize(900, 700);
    const Rect button = BoardGeometry::confirm_mulligan_btn_rect;
    const Rect first_card = BoardGeometry::bottom_slot(1);
    // Bars of 50 rows above and below; the table at three quarters of its size.
    auto window_point = [](int x, int y) { return Point{x * 3 / 4, 50 + y * 3 / 4}; };

    SDL_Event bar_click{};
    bar_click.type = SDL_MOUSEBUTTONDOWN;
    bar_click.button.x = 450;
    bar_click.button.y = 20;
    EXPECT_FALSE(game->presenter->map_to_table(bar_click));
    bar_click.button.y = 660;
    EXPECT_FALSE(game->presenter->map_to_table(bar_click));

    // A click on the bar right under the selectable card selects nothing.
    SdlEvents::push_click(SDL_BUTTON_LEFT, window_point(first_card.x + 10, 0).x, 690);
    game->handle_events();
    EXPECT_TRUE(game.match().mulligan_selection().empty());

    const Point card = window_point(first_card.x + first_card.w / 2, first_card.y + first_card.h / 2);
    SdlEvents::push_click(SDL_BUTTON_LEFT, card.x, card.y);
    game->handle_events();
    EXPECT_EQ(game.match().mulligan_selection(), std::set<int>{1});

    const int first = game.seat();
    const Point confirm = window_point(button.x + button.w / 2, button.y + button.h / 2);
    SdlEvents::push_click(SDL_BUTTON_LEFT, confirm.x, confirm.y);
    game->handle_events();
    EXPECT_NE(game.seat(), first) << "the confirm button did not take the click";

    // Table corners map to the table's corner pixels.
    SDL_Event corner{};
    corner.type = SDL_MOUSEBUTTONDOWN;
    corner.button.x = 899;
    corner.button.y = 649;
    ASSERT_TRUE(game->presenter->map_to_table(corner));
    EXPECT_EQ((Point{corner.button.x, corner.button.y}), (Point{Settings::width - 1, Settings::height - 1}));
    corner.button.x = 0;
    corner.button.y = 50;
    ASSERT_TRUE(game->presenter->map_to_table(corner));
    EXPECT_EQ((Point{corner.button.x, corner.button.y}), (Point{0, 0}));
}

TEST_F(ScaledWindowTest, TinyWindowThenTheTablesOwnSizeAgainGivesTheWholeFrameBack) {
    frame();
    SurfacePtr before(SDL_DuplicateSurface(window_surface()));
    ASSERT_TRUE(before);
    for (auto [w, h] : {std::pair{50, 30}, std::pair{1, 1}, std::pair{3000, 2}, std::pair{2, 2000}}) {
        resize(w, h);
        frame();
        EXPECT_TRUE(game->presenter->scaling()) << w << " x " << h;
    }
    resize(Settings::width, Settings::height);
    frame();
    EXPECT_FALSE(game->presenter->scaling());
    SDL_Surface* after = window_surface();
    ASSERT_EQ(after->w, before->w);
    int differing_rows = 0;
    for (int y = 0; y < after->h; ++y) {
        differing_rows += std::memcmp(static_cast<const Uint8*>(before->pixels) + y * before->pitch,
                                      static_cast<const Uint8*>(after->pixels) + y * after->pitch,
                                      static_cast<std::size_t>(after->w) * 4) != 0;
    }
    EXPECT_EQ(differing_rows, 0);
}

// The loop draws only when the frame would change: anything that changes the table or the zoom,
// or anything moving, makes a frame due; the window asking for a repaint does too.
TEST_F(ScaledWindowTest, FrameIsDueOnlyWhenSomethingChanged) {
    game->handle_events();  // the window's own events of its first showing
    EXPECT_TRUE(game->frame_due()) << "the first frame";
    frame();
    EXPECT_FALSE(game->frame_due());
    EXPECT_TRUE(game->ui->shows_current_frame());
    // A pointer moving over the table changes nothing.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 300;
    motion.motion.y = 300;
    SDL_PushEvent(&motion);
    game->handle_events();
    EXPECT_FALSE(game->frame_due());

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a card selected", [this] { game->submit(Move::toggle(game.seat(), 2)); }},
        {"a log line", [this] { game->add_log_message("新的一行"); }},
        {"zoom opened", [this] { game->open_zoom_on(game->card_for(game.current().hand.front())); }},
        {"zoom closed", [this] { game->ui->close_zoom(); }},
        {"the window exposed",
         [this] {
             SDL_Event exposed{};
             exposed.type = SDL_WINDOWEVENT;
             exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
             SDL_PushEvent(&exposed);
             game->handle_events();
         }},
        {"the mulligan confirmed", [this] { game->submit(Move::confirm(game.seat())); }},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_TRUE(game->frame_due()) << step.what;
        frame();
    }
    EXPECT_FALSE(game->frame_due());
    const Rect slot = BoardGeometry::bottom_slot(0);
    game->queue_play_animation(std::make_shared<Card>("治疗"), Point{slot.x, slot.y});
    int frames = 0;
    for (; game->is_animating() && frames < 1000; ++frames) {
        game->update();
        EXPECT_TRUE(game->frame_due()) << "moving, frame " << frames;
        frame();
    }
    EXPECT_GT(frames, 0);
    game->update();
    EXPECT_FALSE(game->frame_due()) << "after the last moving frame was shown";
}
}  // namespace
