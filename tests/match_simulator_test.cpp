// Whole matches played headless through real SDL events, frame by frame, with the invariants
// checked after every frame; and the checks themselves, shown to catch the faults they look for.
// KESTRAVA_SIM_MATCHES, KESTRAVA_SIM_SEED and KESTRAVA_SIM_DRAW_EVERY change the main run
// (scripts/simulate.sh runs the long one); KESTRAVA_SIM_RECORDS names the directory where the
// record of every match that breaks an invariant or reaches the turn cap is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "anim/CardAnimation.h"
#include "match/MatchRecord.h"
#include "sim/CardLedger.h"
#include "sim/EventChooser.h"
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
    const char* records = std::getenv("KESTRAVA_SIM_RECORDS");
    const std::filesystem::path record_dir = records && *records ? records : KESTRAVA_SIM_RECORD_DIR;

    long frames = 0;
    long drawn = 0;
    long victories = 0;
    long draws = 0;  // dead positions: neither seat could change the match again
    long violations = 0;
    long undecided = 0;             // matches the turn cap ended undecided
    std::vector<unsigned> stalled;  // the first few of them, for a replay
    int longest = 0;
    const auto started = std::chrono::steady_clock::now();
    for (long m = 0; m < matches; ++m) {
        MatchSimulator::Options options;
        options.seed = static_cast<unsigned>(first_seed + m);
        options.draw_every = m % 10 == 0 ? 1 : static_cast<int>(draw_every);
        options.record_dir = record_dir;
        // Every other match draws real pictures and plays sounds; the rest use every fallback.
        if (m % 2 == 1) options.asset_root = dir.path() / "assets";
        MatchSimulator::Outcome outcome = MatchSimulator::play_match(options);
        frames += outcome.frames;
        drawn += outcome.drawn;
        victories += outcome.victory ? 1 : 0;
        draws += outcome.ended_in_draw ? 1 : 0;
        longest = std::max(longest, outcome.turns);
        const bool capped = !outcome.victory && !outcome.ended_in_draw && !outcome.violation;
        if (capped && undecided++ < 5) stalled.push_back(options.seed);
        if (outcome.record) std::printf("  record of seed %u: %s\n", options.seed, outcome.record->c_str());
        if (outcome.violation) {
            ++violations;
            ADD_FAILURE() << *outcome.violation;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "match simulator: matches=%ld frames=%ld victories=%ld draws=%ld longest_match_turns=%d "
        "violations=%ld undecided_at_turn_cap=%ld "
        "(drawn frames %ld, seeds %ld-%ld, %.1f s)\n",
        matches, frames, victories, draws, longest, violations, undecided, drawn, first_seed,
        first_seed + matches - 1, seconds);
    for (unsigned seed : stalled) std::printf("  seed %u was undecided at the turn cap\n", seed);
    std::fflush(stdout);
    EXPECT_EQ(violations, 0);
    // The biased players bring matches to an end; a run where most stall means they no longer can.
    EXPECT_GE(victories * 10, matches * 8)
        << "only " << victories << " of " << matches << " matches were won";
}

// Reads a record the simulator wrote and replays it through a fresh match from its seed.
Match replayed(const std::filesystem::path& file, const std::string& start_time) {
    std::string error;
    const std::optional<MatchRecord> record = MatchRecord::load(file.string(), error);
    EXPECT_TRUE(record) << error;
    if (!record) return Match(0, start_time);
    Match match(record->seed, start_time);
    for (const Move& move : record->moves) {
        EXPECT_TRUE(match.apply(move).accepted) << move.to_string();
        match.land_all_draws();
    }
    return match;
}

// Plays the seeded player's clicks, and once the match reaches the play phase changes the
// position behind the match's back, as a fault in the rules would.
class CorruptingSource : public EventSource {
  public:
    CorruptingSource(TestGame& game, unsigned seed) : game_(game), chooser_(seed) {}
    std::optional<std::vector<SDL_Event>> next_frame(const Kestrava& game) override {
        if (game.match().phase() == MatchPhase::Play && !game.is_animating() && game.match().turn() == 2)
            game_.edit([](MatchSetup& setup) { setup.deck.erase(setup.deck.begin()); });
        return chooser_.next_frame(game);
    }

  private:
    TestGame& game_;
    EventChooser chooser_;
};

TEST(MatchSimulator, WritesAReplayableRecordOfACappedOrBrokenMatch) {
    TempDir dir;
    const unsigned seed = 11;
    MatchSimulator::Options options;
    options.seed = seed;
    options.record_dir = dir.path() / "records";

    // A match given up at a tiny turn cap: the record replays to the very position and log.
    {
        options.turn_cap = 4;
        TestGame game(std::nullopt, seed);
        EventChooser chooser(seed * 7u);
        const MatchSimulator::Outcome outcome = MatchSimulator::run(game, chooser, options);
        ASSERT_FALSE(outcome.violation) << *outcome.violation;
        EXPECT_TRUE(outcome.capped);
        ASSERT_TRUE(outcome.record);
        EXPECT_EQ(*outcome.record, dir.path() / "records" / "seed-11.rec");

        // The simulated match may stop with cards still on their way; the record lands them.
        Match simulated = game.match();
        simulated.land_all_draws();
        const Match again = replayed(*outcome.record, game->start_time);
        EXPECT_EQ(again.turn(), 4);
        EXPECT_EQ(again.setup().seats, simulated.setup().seats);
        EXPECT_EQ(again.deck(), simulated.deck());
        EXPECT_EQ(again.played_pile(), simulated.played_pile());
        EXPECT_EQ(again.out_of_game(), simulated.out_of_game());
        EXPECT_EQ(again.current_seat(), simulated.current_seat());
        EXPECT_EQ(again.plays_this_turn(), simulated.plays_this_turn());
        EXPECT_EQ(again.log(), simulated.log());
    }
    // A match that breaks an invariant: its record holds the moves up to the fault and replays.
    {
        options.turn_cap = 300;
        TestGame game(std::nullopt, seed);
        CorruptingSource source(game, seed * 7u);
        const MatchSimulator::Outcome outcome = MatchSimulator::run(game, source, options);
        ASSERT_TRUE(outcome.violation);
        EXPECT_NE(outcome.violation->find("deck card"), std::string::npos) << *outcome.violation;
        ASSERT_TRUE(outcome.record);
        const Match again = replayed(*outcome.record, game->start_time);
        // The bottom card went missing: the moves and the hands are as the simulated match had them.
        Match simulated = game.match();
        simulated.land_all_draws();
        EXPECT_EQ(again.turn(), simulated.turn());
        EXPECT_EQ(again.setup().seats, simulated.setup().seats);
    }
    // A match that ends well leaves no record.
    {
        TestGame game(std::nullopt, seed);
        EventChooser chooser(seed * 7u);
        std::filesystem::remove_all(dir.path() / "records");
        const MatchSimulator::Outcome outcome = MatchSimulator::run(game, chooser, options);
        ASSERT_TRUE(outcome.victory || outcome.ended_in_draw);
        EXPECT_FALSE(outcome.record);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "records"));
    }
}

// A match after both mulligans, with the ledger taken at once and its first check clean.
class LedgerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        game.skip_mulligan();
        ASSERT_EQ(ledger.check(game.game()), "");
    }
    const SeatState& me() { return game.current(); }

    TestGame game{std::nullopt, 5};
    CardLedger ledger{game.game()};
};

TEST_F(LedgerTest, TracksTheEightyDeckCardsAndAcceptsOrdinaryPlay) {
    EXPECT_EQ(ledger.tracked(), 80u);
    // Raid and Discard take cards out of the game; drawing flights land. All of that is fine.
    for (int turn = 0; turn < 6; ++turn) {
        for (int i = static_cast<int>(me().hand.size()) - 1;
             i >= 0 && game.match().plays_this_turn() < 2 && !game->game_over(); --i) {
            if (!game->is_animating()) game->handle_card_click(Point{305 + 120 * i + 5, 625});
            while (game->is_animating()) {
                game->update();
                ASSERT_EQ(ledger.check(game.game()), "");
            }
        }
        game.end_turn();
        while (game->is_animating()) {
            game->update();
            ASSERT_EQ(ledger.check(game.game()), "");
        }
    }
}

struct Corruption {
    const char* what;
    std::function<void(TestGame&)> apply;
    const char* reported;
};

// The position changed behind the match's back, as a fault in the rules would.
void corrupt(TestGame& game,
             const std::function<void(MatchSetup&, SeatState& me, SeatState& other)>& change) {
    game.edit([&](MatchSetup& setup) {
        change(setup, setup.seats[setup.current_seat], setup.seats[1 - setup.current_seat]);
    });
}

constexpr MatchCard hq{CardKind::Headquarters, false};

TEST(CardLedger, ReportsEveryKindOfCorruption) {
    // Each case runs on its own fresh match.
    const Corruption cases[] = {
        {"a deck card copied into a hand",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup& s, SeatState& me, SeatState&) { me.hand.push_back(s.deck.back()); });
         },
         "a deck card is missing or in two places"},
        {"a deck card lost",
         [](TestGame& g) { corrupt(g, [](MatchSetup& s, SeatState&, SeatState&) { s.deck.pop_back(); }); },
         "a deck card is missing or in two places"},
        {"a sixth card in a hand",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup& s, SeatState& me, SeatState&) {
                 while (me.hand.size() < 6) {
                     me.hand.push_back(s.deck.back());
                     s.deck.pop_back();
                 }
             });
         },
         "holds 6 cards"},
        {"a draw on its way to a full hand",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup& s, SeatState& me, SeatState&) {
                 while (me.hand.size() < 5) {
                     me.hand.push_back(s.deck.back());
                     s.deck.pop_back();
                 }
                 s.pending_draws.push_back(PendingDraw{s.current_seat, s.deck.back()});
                 s.deck.pop_back();
             });
             const PendingDraw draw = g.match().pending_draws().back();
             g->queue_draw_animation(draw.seat, draw.card, 5, true);
         },
         "free room of"},
        {"a draw on its way without its flight",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup& s, SeatState& me, SeatState&) {
                 me.hand.pop_back();
                 s.pending_draws.push_back(PendingDraw{s.current_seat, s.deck.back()});
                 s.deck.pop_back();
             });
         },
         "has no flight"},
        {"a flight with no draw on its way",
         [](TestGame& g) {
             g->queue_draw_animation(0, MatchCard{CardKind::Discard, false}, 4, true);
         },
         "has no draw on its way"},
        {"a Headquarters in hand while revealed",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup&, SeatState& me, SeatState&) {
                 me.headquarters = HeadquartersState::Revealed;
             });
         },
         "holds 1 Headquarters"},
        {"a Headquarters destroyed while the match goes on",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup&, SeatState&, SeatState& other) {
                 std::erase(other.hand, hq);
                 other.headquarters = HeadquartersState::Destroyed;
             });
         },
         "destroyed but the match goes on"},
        {"a match decided with the wrong winner",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup& s, SeatState&, SeatState& other) {
                 std::erase(other.hand, hq);
                 other.headquarters = HeadquartersState::Destroyed;
                 s.phase = MatchPhase::Decided;
                 s.winner = 1 - s.current_seat;
             });
         },
         "but the winner is"},
        {"a Headquarters in the opponent's hand",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup&, SeatState& me, SeatState&) { me.hand.push_back(hq); });
         },
         "holds 2 Headquarters"},
        {"a log over its cap",
         [](TestGame& g) {
             while (g->log_messages.size() <= 200) g->log_messages.push_back("x");
         },
         "the log holds 201"},
        {"a played card taken back",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup& s, SeatState& me, SeatState&) {
                 me.hand.push_back(s.played_pile.back());
                 s.played_pile.pop_back();
             });
         },
         "left the played pile"},
        {"a card put back into the deck during play",
         [](TestGame& g) {
             corrupt(g, [](MatchSetup& s, SeatState& me, SeatState&) {
                 s.deck.push_back(me.hand.back());
                 me.hand.pop_back();
             });
         },
         "the deck grew"},
    };
    for (const Corruption& c : cases) {
        TestGame fresh(std::nullopt, 5);
        fresh.skip_mulligan();
        // A card in the played pile, so that taking it back can be seen.
        corrupt(fresh, [](MatchSetup& s, SeatState& me, SeatState&) {
            s.played_pile.push_back(me.hand.back());
            me.hand.pop_back();
        });
        CardLedger watch(fresh.game());
        ASSERT_EQ(watch.check(fresh.game()), "") << c.what;

        c.apply(fresh);
        EXPECT_NE(watch.check(fresh.game()).find(c.reported), std::string::npos)
            << c.what << ": " << watch.check(fresh.game());
    }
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

    g.ui->open_zoom(g.card_for(game.current().hand[0]));
    EXPECT_FALSE(MoveSnapshot::batch_may_move(g, {on_end_turn}));
    EXPECT_FALSE(MoveSnapshot::batch_may_move(g, {middle, right_on_card, on_end_turn}));
    EXPECT_TRUE(MoveSnapshot::batch_may_move(g, {right_on_nothing, on_end_turn}));
    g.ui->close_zoom();

    g.queue_play_animation(g.card_for(game.current().hand.back()), Point{305, 620});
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
        {"the mulligan selection changed", [](Kestrava& k) { k.submit(Move::toggle(0, 1)); }},
        {"the mulligan phase moved on", [](Kestrava& k) { k.submit(Move::confirm(0)); }},
        {"a play was counted",
         [](Kestrava& k) {
             MatchSetup s = k.match().setup();
             s.plays_this_turn = 1;
             k.load_position(s);
         }},
        {"a turn ended",
         [](Kestrava& k) {
             MatchSetup s = k.match().setup();
             ++s.turn;
             k.load_position(s);
         }},
        {"a hand changed",
         [](Kestrava& k) {
             MatchSetup s = k.match().setup();
             s.seats[0].hand.pop_back();
             k.load_position(s);
         }},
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
    game.edit([](MatchSetup& s) {
        s.phase = MatchPhase::Decided;
        s.winner = 0;
    });
    auto settled = MatchSimulator::without_quitting(g, {left, right, left, quit});
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].button.button, SDL_BUTTON_RIGHT);
    // While the winning play still moves, left clicks are dropped by the game itself.
    g.queue_play_animation(g.card_for(game.current().hand[1]), Point{305, 620});
    EXPECT_EQ(MatchSimulator::without_quitting(g, {left, right, left}).size(), 3u);
}

}  // namespace
