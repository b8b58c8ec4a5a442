// Keys and the quit operation, driven through real SDL events: the music keys in every state,
// the volume arithmetic and its log lines, and the two ways the game loop ends.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/Fixtures.h"
#include "support/SdlEvents.h"
#include "support/TestGame.h"

namespace {

// Only queues the key: the game reacts when handle_events drains the queue, so one call can handle
// several presses.
void push_key(SDL_Keycode key) {
    SdlEvents::push_key(key);
}

void push_click(int button, int x, int y) {
    SdlEvents::push_click(button, x, y);
}

// The second argument is the log's length noted before the action, so it must not exceed the
// current length.
std::vector<std::string> new_lines(TestGame& game, std::size_t from) {
    auto log = game.log();
    return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
}

// One expected line for each press, including presses that hit a limit and leave the volume where
// it was.
struct VolumeCase {
    SDL_Keycode key;
    int presses;
    std::vector<std::string> logged;
};

TEST(VolumeKeys, StepByATenthWithDoubleRoundingAndLogTwoDecimals) {
    // Each case starts at 0.6. Five steps up print 1.00 twice: the fourth lands a hair below 1 and
    // is rounded in the text, the fifth is clamped. Seven steps down reach 0.00 on the sixth and
    // stay there.
    const VolumeCase cases[] = {
        {SDLK_EQUALS, 5, {"0.70", "0.80", "0.90", "1.00", "1.00"}},
        {SDLK_PLUS, 2, {"0.70", "0.80"}},
        {SDLK_MINUS, 7, {"0.50", "0.40", "0.30", "0.20", "0.10", "0.00", "0.00"}},
        {SDLK_UNDERSCORE, 1, {"0.50"}},
    };
    for (const auto& c : cases) {
        TestGame game;
        // Volume lines are logged only while the mixer is open, so without it the line counts
        // below would be wrong for another reason.
        ASSERT_TRUE(game->mixer_open);
        std::size_t before = game->log_messages.size();
        for (int i = 0; i < c.presses; ++i) push_key(c.key);
        game->handle_events();
        auto lines = new_lines(game, before);
        ASSERT_EQ(lines.size(), c.logged.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "背景音乐音量设为 " + c.logged[i]);
    }
}

TEST(VolumeKeys, FourStepsUpStayJustBelowOneAndTheFifthClamps) {
    TestGame game;
    // Adding 0.1 in doubles gives 0.7, then about 0.7999999999999999, 0.8999999999999999 and
    // 0.9999999999999999. The next sum exceeds 1 and is cut to exactly 1.0, hence the exact
    // comparison below.
    for (int i = 0; i < 4; ++i) game->set_music_volume(game->music_volume + 0.1);
    EXPECT_LT(game->music_volume, 1.0);
    game->set_music_volume(game->music_volume + 0.1);
    EXPECT_EQ(game->music_volume, 1.0);
}

TEST(VolumeKeys, WithoutAnOpenMixerTheVolumeChangesSilently) {
    TestGame game;
    // The closed mixer silences both keys in the log, yet the volume still moves from 0.6 to 0.7.
    game->mixer_open = false;
    std::size_t before = game->log_messages.size();
    push_key(SDLK_EQUALS);
    push_key(SDLK_m);
    game->handle_events();
    EXPECT_DOUBLE_EQ(game->music_volume, 0.7);
    EXPECT_TRUE(new_lines(game, before).empty());
    game->mixer_open = true;  // let the destructor close what it opened
}

TEST(VolumeKeys, OtherKeysAndTheKeypadSignsDoNothing) {
    TestGame game;
    std::size_t before = game->log_messages.size();
    for (SDL_Keycode key : {SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_a, SDLK_SPACE}) push_key(key);
    game->handle_events();
    EXPECT_TRUE(new_lines(game, before).empty());
    EXPECT_DOUBLE_EQ(game->music_volume, 0.6);
}

TEST(MusicKey, WithoutMusicEveryPressLogsResume) {
    TestGame game;
    std::size_t before = game->log_messages.size();
    // Nothing is playing, so the first press has nothing to pause and the second acts just like
    // it.
    push_key(SDLK_m);
    push_key(SDLK_m);
    game->handle_events();
    EXPECT_EQ(new_lines(game, before), (std::vector<std::string>{"背景音乐已继续", "背景音乐已继续"}));
}

TEST(MusicKey, PausesAndResumesPlayingMusic) {
    TempDir dir;
    // The track must be in place before the game is built, because the game starts the music by
    // itself: the test never asks for it.
    std::filesystem::create_directories(dir.path() / "audio");
    std::filesystem::copy_file(std::filesystem::path(KESTRAVA_TEST_FIXTURES) / "tone.ogg",
                               dir.path() / "audio" / "bgm.ogg");
    TestGame game(dir.path());
    ASSERT_TRUE(Mix_PlayingMusic());
    std::size_t before = game->log_messages.size();
    push_key(SDLK_m);
    game->handle_events();
    EXPECT_TRUE(Mix_PausedMusic());
    push_key(SDLK_m);
    game->handle_events();
    EXPECT_FALSE(Mix_PausedMusic());
    EXPECT_EQ(new_lines(game, before), (std::vector<std::string>{"背景音乐已暂停", "背景音乐已继续"}));
}

TEST(MusicKey, SoundEffectVolumeIsLimitedAndApplied) {
    TestGame game;
    std::size_t before = game->log_messages.size();
    // A value above the range is cut to 1.0 before it is stored, and the log shows the stored
    // value, not the one asked for.
    game->set_sfx_volume(1.7);
    EXPECT_EQ(game->sfx_volume, 1.0);
    EXPECT_EQ(new_lines(game, before), (std::vector<std::string>{"音效音量设为 1.00"}));
}

// A decided match (玩家1 won) with a play animation running.
void decide_while_a_card_flies(TestGame& game) {
    game.skip_mulligan();
    // The finished match is set up directly instead of being played out: the phase, the winner in
    // seat 0 and the destroyed Headquarters in seat 1 have to agree.
    game.edit([](MatchSetup& setup) {
        setup.phase = MatchPhase::Decided;
        setup.winner = 0;
        setup.seats[1].headquarters = HeadquartersState::Destroyed;
    });
    // The card only has to keep something moving; it comes from the end of the deck, so no hand is
    // touched.
    game->queue_play_animation(game->card_for(game.match().deck().back()), Point{305, 620});
}

TEST(Quit, WindowCloseEndsTheLoopEvenDuringAnAnimation) {
    TestGame game;
    game.skip_mulligan();
    game.edit([](MatchSetup& setup) { setup.seats[1].hand.pop_back(); });  // room for the draw
    ASSERT_TRUE(game.end_turn().accepted);
    ASSERT_TRUE(game->is_animating());
    // The events are queued before run_game because that call returns only when the loop ends. The
    // close must come first, to show that the click behind it is left alone.
    SDL_Event close{};
    close.type = SDL_QUIT;
    SDL_PushEvent(&close);
    push_click(SDL_BUTTON_LEFT, 1100, 760);  // after the close: never handled
    game->run_game();                        // returns: the close ended the loop
    EXPECT_TRUE(game->quit_requested());
    EXPECT_TRUE(game->is_animating()) << "no frame ran after the close";
    EXPECT_EQ(game.match().turn(), 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the click left behind must not reach other tests
}

TEST(Quit, LeftClickAfterVictoryQuitsOnlyOnceIdle) {
    TestGame game;
    decide_while_a_card_flies(game);
    push_click(SDL_BUTTON_LEFT, 600, 400);  // dropped: the animation still runs
    // True means the loop goes on, false that it should end. The dropped click isn't kept for
    // later: after the animation ends, a fresh left click is needed.
    EXPECT_TRUE(game->handle_events());
    game.run_until_idle();
    push_click(SDL_BUTTON_MIDDLE, 600, 400);  // the middle button never quits
    EXPECT_TRUE(game->handle_events());
    EXPECT_FALSE(game->quit_requested());
    push_click(SDL_BUTTON_LEFT, 600, 400);
    EXPECT_FALSE(game->handle_events());
    EXPECT_TRUE(game->quit_requested());
}

TEST(Dispatch, LeftClickAfterVictoryWhileAnimatingIsDropped) {
    TestGame game;
    decide_while_a_card_flies(game);
    push_click(SDL_BUTTON_LEFT, 600, 400);
    // This drains the click while the card still flies, so the quit flag read next reflects that
    // click alone, with no later one to set it.
    EXPECT_TRUE(game->handle_events());
    EXPECT_FALSE(game->quit_requested());
}

}  // namespace
