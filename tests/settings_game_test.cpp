// The kept settings in the headless game: the start screen starts from the kept difficulty and
// server address, and a match started from it hands its choices back to be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/SettingsKeeper.h"
#include "app/SettingsStore.h"
#include "screens/StartScreen.h"
#include "support/Fixtures.h"
#include "support/TestGame.h"

namespace {

// Clicks the start screen's item labelled `label`; fails the test when there is none.
void click_item(TestGame& test, const std::string& label) {
    auto* screen = dynamic_cast<StartScreen*>(test->screens.top());
    ASSERT_NE(screen, nullptr) << "no start screen on top";
    const std::vector<std::string> labels = screen->labels();
    const auto found = std::find(labels.begin(), labels.end(), label);
    ASSERT_NE(found, labels.end()) << "no item " << label;
    const Rect rect = screen->item_rect(static_cast<int>(found - labels.begin()));
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = rect.x + rect.w / 2;
    event.button.y = rect.y + rect.h / 2;
    test->handle_event(event);
    test->update();
}

TEST(KeptSettingsInTheGame, TheStartScreenStartsFromTheKeptChoicesAndKeepsNewOnes) {
    TempDir dir;
    const SettingsStore store(dir.path() / "kestrava");
    UserSettings start;
    start.difficulty = Difficulty::Hard;
    start.last_server = "kept.example:7070";
    std::ostringstream errors;
    SettingsKeeper keeper(store, start, errors);

    TestGame test(std::nullopt, 1, false);
    test->keep_settings_with(&keeper);
    test->open_menu();
    click_item(test, "人机对战");
    click_item(test, "难度：困难");  // the kept level is shown; a click steps it on to 简单
    click_item(test, "开始");
    EXPECT_FALSE(test->screens.holds<StartScreen>()) << "the match did not start";

    EXPECT_TRUE(keeper.pending());
    keeper.write_now();
    const UserSettings kept = store.load(errors);
    EXPECT_EQ(kept.difficulty, Difficulty::Easy);
    EXPECT_EQ(kept.last_server, "kept.example:7070");
    EXPECT_EQ(errors.str(), "");
}

TEST(KeptSettingsInTheGame, TheMusicKeysAreKeptAndAnUnchangedGameWritesNothing) {
    TempDir dir;
    const SettingsStore store(dir.path() / "kestrava");
    std::ostringstream errors;
    SettingsKeeper keeper(store, UserSettings{}, errors);
    TestGame test;
    test->keep_settings_with(&keeper);
    test.run_until_idle();
    EXPECT_FALSE(keeper.pending()) << "a game nobody touched has something to write";

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    for (SDL_Keycode sym : {SDLK_MINUS, SDLK_MINUS, SDLK_m}) {
        key.key.keysym.sym = sym;
        test->handle_event(key);
    }
    ASSERT_TRUE(keeper.pending());
    EXPECT_NEAR(keeper.current().music_volume, 0.4, 1e-9);
    EXPECT_EQ(keeper.current().music_on, !test->mixer_open);  // M flips it only with a mixer
}

}  // namespace
