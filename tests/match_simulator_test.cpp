// Whole matches played headless through real SDL events, frame by frame, with the invariants
// checked after every frame; and the checks themselves, shown to catch the faults they look for.
// KESTRAVA_SIM_MATCHES, KESTRAVA_SIM_SEED and KESTRAVA_SIM_DRAW_EVERY change the main run
// (scripts/simulate.sh runs the long one).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "anim/CardAnimation.h"
#include "sim/CardLedger.h"
#include "sim/EventFactory.h"
#include "sim/MatchSimulator.h"
#include "sim/MoveSnapshot.h"
#include "support/Fixtures.h"
#include "support/TestGame.h"
#include "view/GameUI.h"

namespace {

#ifdef KESTRAVA_SANITIZED
constexpr long DEFAULT_MATCHES = 12;
#else
constexpr long DEFAULT_MATCHES = 300;
#endif
// Every frame is drawn, as the game's loop does. Drawing is most of a frame's cost, so a quicker
// run may draw one frame in this many (and every frame in which events arrive); every tenth
// match still draws them all.
constexpr long DEFAULT_DRAW_EVERY = 1;

long from_environment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return (end && *end == '\0' && value > 0) ? value : fallback;
}

// A small but complete asset tree: every picture (zoom pictures included) and every sound effect.
void write_asset_tree(const std::filesystem::path& root) {
    const char* kinds[] = {"弃牌", "奇袭", "补给链", "及时补给", "治疗", "混乱",
                           "游击", "抵抗", "阻断",   "障碍",     "总部"};
    Uint8 shade = 20;
    for (const char* kind : kinds) {
        write_png(root / "cards" / (std::string(kind) + ".png"), 22, 30, Color{shade, 90, 160, 255});
        write_png(root / "cards" / (std::string(kind) + "1.png"), 44, 60, Color{160, shade, 90, 200});
        shade = static_cast<Uint8>(shade + 20);
    }
    write_png(root / "ui" / "card_back.png", 22, 30, Color{30, 30, 120, 255});
    write_png(root / "ui" / "deck_stack.png", 22, 30, Color{60, 60, 60, 255});
    write_png(root / "ui" / "background.png", 60, 40, Color{10, 80, 10, 255});
    for (const char* sound : {"draw.wav", "play.wav", "victory.wav", "shuffle.wav"})
        write_wav(root / "audio" / sound, 20);
}

TEST(MatchSimulator, PlaysManyMatchesWithoutAViolation) {
    const long matches = from_environment("KESTRAVA_SIM_MATCHES", DEFAULT_MATCHES);
    const long first_seed = from_environment("KESTRAVA_SIM_SEED", 1);
    const long draw_every = from_environment("KESTRAVA_SIM_DRAW_EVERY", DEFAULT_DRAW_EVERY);
    TempDir dir;
    write_asset_tree(dir.path() / "assets");

    long frames = 0;
    long drawn = 0;
    long victories = 0;
    long violations = 0;
    long undecided = 0;             // matches the turn cap ended: the rules have no turn limit
    std::vector<unsigned> stalled;  // the first few of them, for a replay
    int longest = 0;
    const auto started = std::chrono::steady_clock::now();
    for (long m = 0; m < matches; ++m) {
        MatchSimulator::Options options;
        options.seed = static_cast<unsigned>(first_seed + m);
        options.draw_every = m % 10 == 0 ? 1 : static_cast<int>(draw_every);
        // Every other match draws real pictures and plays sounds; the rest use every fallback.
        if (m % 2 == 1) options.asset_root = dir.path() / "assets";
        MatchSimulator::Outcome outcome = MatchSimulator::play_match(options);
        frames += outcome.frames;
        drawn += outcome.drawn;
        victories += outcome.victory ? 1 : 0;
        longest = std::max(longest, outcome.turns);
        if (!outcome.victory && !outcome.violation && undecided++ < 5) stalled.push_back(options.seed);
        if (outcome.violation) {
            ++violations;
            ADD_FAILURE() << *outcome.violation;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "match simulator: matches=%ld frames=%ld victories=%ld longest_match_turns=%d violations=%ld "
        "undecided_at_turn_cap=%ld "
        "(drawn frames %ld, seeds %ld-%ld, %.1f s)\n",
        matches, frames, victories, longest, violations, undecided, drawn, first_seed,
        first_seed + matches - 1, seconds);
    for (unsigned seed : stalled) std::printf("  seed %u was undecided at the turn cap\n", seed);
    std::fflush(stdout);
    EXPECT_EQ(violations, 0);
    // The biased players bring matches to an end; a run where most stall means they no longer can.
    EXPECT_GE(victories * 10, matches * 8)
        << "only " << victories << " of " << matches << " matches were won";
}

// A match after both mulligans, with the ledger taken at once and its first check clean.
class LedgerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        game.skip_mulligan();
        ASSERT_EQ(ledger.check(game.game()), "");
    }
    Player& me() { return *game->current_player; }

    TestGame game{std::nullopt, 5};
    CardLedger ledger{game.game()};
};

TEST_F(LedgerTest, TracksTheEightyDeckCardsAndAcceptsOrdinaryPlay) {
    EXPECT_EQ(ledger.tracked(), 80u);
    // Raid and Discard take cards out of the game; drawing flights land. All of that is fine.
    for (int turn = 0; turn < 6; ++turn) {
        for (int i = static_cast<int>(me().hand.size()) - 1; i >= 0 && game->cards_played_this_turn < 2;
             --i) {
            if (!game->is_animating()) game->handle_card_click(Point{305 + 120 * i + 5, 625});
            while (game->is_animating()) {
                game->update();
                ASSERT_EQ(ledger.check(game.game()), "");
            }
        }
        game->end_turn();
        while (game->is_animating()) {
            game->update();
            ASSERT_EQ(ledger.check(game.game()), "");
        }
    }
}

struct Corruption {
    const char* what;
    std::function<void(Kestrava&, std::vector<CardPtr>& kept)> apply;
    const char* reported;
};

TEST(CardLedger, ReportsEveryKindOfCorruption) {
    // Each case runs on its own fresh match.
    const Corruption cases[] = {
        {"a deck card copied into a hand",
         [](Kestrava& g, std::vector<CardPtr>&) { g.current_player->hand.push_back(g.deck.back()); },
         "lies in"},
        {"a sixth card in a hand",
         [](Kestrava& g, std::vector<CardPtr>&) {
             while (g.current_player->hand.size() < 6) {
                 g.current_player->hand.push_back(g.deck.back());
                 g.deck.pop_back();
             }
         },
         "holds 6 cards"},
        {"a flight to a full hand",
         [](Kestrava& g, std::vector<CardPtr>&) {
             while (g.current_player->hand.size() < 5) {
                 g.current_player->hand.push_back(g.deck.back());
                 g.deck.pop_back();
             }
             CardPtr top = g.deck.back();
             g.deck.pop_back();
             g.queue_draw_animation(*g.current_player, top);
         },
         "free room of"},
        {"a card lost but still referenced",
         [](Kestrava& g, std::vector<CardPtr>& kept) {
             kept.push_back(g.deck.back());
             g.deck.pop_back();
         },
         "is in no place but still referenced"},
        {"a Headquarters face up in hand",
         [](Kestrava& g, std::vector<CardPtr>&) { g.current_player->headquarters->face_up = true; },
         "lies in 玩家1's hand and 玩家1's revealed Headquarters place"},
        {"a Headquarters destroyed while the match goes on",
         [](Kestrava& g, std::vector<CardPtr>&) { g.wait_player->remove(g.wait_player->headquarters); },
         "destroyed but the match goes on"},
        {"a match decided with the wrong winner",
         [](Kestrava& g, std::vector<CardPtr>&) {
             g.wait_player->remove(g.wait_player->headquarters);
             g.game_over = true;
             g.winner = g.wait_player->name;
         },
         "but the winner is"},
        {"a Headquarters in the opponent's hand",
         [](Kestrava& g, std::vector<CardPtr>&) {
             g.current_player->hand.push_back(g.wait_player->headquarters);
         },
         "lies in"},
        {"a log over its cap",
         [](Kestrava& g, std::vector<CardPtr>&) {
             while (g.log_messages.size() <= 200) g.log_messages.push_back("x");
         },
         "the log holds 201"},
        {"a played card taken back", [](Kestrava& g, std::vector<CardPtr>&) { g.discard_pile.pop_back(); },
         "left the played pile"},
        {"a card put back into the deck during play",
         [](Kestrava& g, std::vector<CardPtr>&) {
             g.deck.push_back(g.current_player->hand.back());
             g.current_player->hand.pop_back();
         },
         "the deck grew"},
    };
    for (const Corruption& c : cases) {
        TestGame fresh(std::nullopt, 5);
        fresh.skip_mulligan();
        CardLedger watch(fresh.game());
        // A card in the played pile, so that taking it back can be seen.
        CardPtr played = fresh->current_player->hand.back();
        fresh->current_player->hand.pop_back();
        fresh->discard_pile.push_back(played);
        played.reset();
        ASSERT_EQ(watch.check(fresh.game()), "") << c.what;

        std::vector<CardPtr> kept;
        c.apply(fresh.game(), kept);
        EXPECT_NE(watch.check(fresh.game()).find(c.reported), std::string::npos)
            << c.what << ": " << watch.check(fresh.game());
    }
}

TEST_F(LedgerTest, TheZoomAloneMayShowACardThatLeftButItMustNotComeBack) {
    CardPtr card = game->deck.back();
    game->deck.pop_back();
    game->ui->open_zoom(card);
    card.reset();
    EXPECT_EQ(ledger.check(game.game()), "");
    EXPECT_EQ(ledger.departed(), 1u);
    game->deck.insert(game->deck.begin(), game->ui->zoom_card);
    game->ui->close_zoom();
    EXPECT_NE(ledger.check(game.game()).find("came back"), std::string::npos) << ledger.check(game.game());
}

TEST(MoveSnapshot, FollowsTheZoomAndTheAnimationsThroughABatch) {
    TestGame game(std::nullopt, 3);
    game.skip_mulligan();
    Kestrava& g = game.game();
    const SDL_Event on_end_turn = EventFactory::mouse_press(SDL_BUTTON_LEFT, 1100, 30);
    const SDL_Event right_on_card = EventFactory::mouse_press(SDL_BUTTON_RIGHT, 310, 630);
    const SDL_Event right_on_nothing = EventFactory::mouse_press(SDL_BUTTON_RIGHT, 5, 5);
    const SDL_Event middle = EventFactory::mouse_press(SDL_BUTTON_MIDDLE, 310, 630);
    const SDL_Event key = EventFactory::key_press(SDLK_m);

    EXPECT_TRUE(MoveSnapshot::batch_may_move(g, {key, on_end_turn}));
    EXPECT_FALSE(MoveSnapshot::batch_may_move(g, {key, right_on_card, middle}));
    EXPECT_FALSE(MoveSnapshot::batch_may_move(g, {right_on_card, on_end_turn}));
    EXPECT_TRUE(MoveSnapshot::batch_may_move(g, {right_on_card, right_on_nothing, on_end_turn}));
    EXPECT_TRUE(MoveSnapshot::batch_may_move(g, {right_on_card, on_end_turn, on_end_turn}));

    g.ui->open_zoom(g.current_player->hand[0]);
    EXPECT_FALSE(MoveSnapshot::batch_may_move(g, {on_end_turn}));
    EXPECT_FALSE(MoveSnapshot::batch_may_move(g, {middle, right_on_card, on_end_turn}));
    EXPECT_TRUE(MoveSnapshot::batch_may_move(g, {right_on_nothing, on_end_turn}));
    g.ui->close_zoom();

    g.queue_play_animation(*g.current_player, g.current_player->hand.back(), Point{305, 620});
    ASSERT_TRUE(g.is_animating());
    EXPECT_FALSE(MoveSnapshot::batch_may_move(g, {on_end_turn, on_end_turn, right_on_nothing, on_end_turn}));
}

TEST(MoveSnapshot, SeesMovesButLetsTheMusicKeysLog) {
    TestGame game(std::nullopt, 3);
    Kestrava& g = game.game();
    while (g.log_messages.size() < 200) g.add_log_message("filler");
    MoveSnapshot before = MoveSnapshot::capture(g);
    g.set_music_volume(g.music_volume + 0.1);
    g.toggle_music();
    EXPECT_EQ(before.difference(g), "");

    const std::pair<const char*, std::function<void(Kestrava&)>> moves[] = {
        {"the mulligan selection changed", [](Kestrava& k) { k.selected_cards.insert(1); }},
        {"the mulligan phase moved on", [](Kestrava& k) { k.confirm_mulligan(); }},
        {"a play was counted", [](Kestrava& k) { k.cards_played_this_turn = 1; }},
        {"a turn ended", [](Kestrava& k) { ++k.turn_count; }},
        {"a hand changed", [](Kestrava& k) { k.current_player->hand.pop_back(); }},
        {"the log gained \"x\"", [](Kestrava& k) { k.add_log_message("x"); }},
    };
    for (const auto& [expected, move] : moves) {
        TestGame fresh(std::nullopt, 3);
        while (fresh->log_messages.size() < 200) fresh->add_log_message("filler");
        MoveSnapshot snapshot = MoveSnapshot::capture(fresh.game());
        move(fresh.game());
        EXPECT_EQ(snapshot.difference(fresh.game()), expected);
    }
}

TEST(MatchSimulator, NeverLetsAQuittingEventThrough) {
    TestGame game(std::nullopt, 3);
    Kestrava& g = game.game();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    const SDL_Event left = EventFactory::mouse_press(SDL_BUTTON_LEFT, 600, 400);
    const SDL_Event right = EventFactory::mouse_press(SDL_BUTTON_RIGHT, 600, 400);

    EXPECT_EQ(MatchSimulator::without_quitting(g, {quit, left, right}).size(), 2u);
    g.game_over = true;
    g.winner = "玩家1";
    auto settled = MatchSimulator::without_quitting(g, {left, right, left, quit});
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].button.button, SDL_BUTTON_RIGHT);
    // While the winning play still moves, left clicks are dropped by the game itself.
    g.queue_play_animation(*g.current_player, g.current_player->hand[1], Point{305, 620});
    EXPECT_EQ(MatchSimulator::without_quitting(g, {left, right, left}).size(), 3u);
}

}  // namespace
