// A whole match played through the rule operations with a fixed seed: both mulligan confirms,
// turns of clicked plays and end-turn, every frame run until idle, up to a victory. After every
// frame no hand may hold more than five cards, and no card may be in two places at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/TestGame.h"

namespace {

constexpr int TURN_CAP = 100;
// Found by trying seeds from 1 upward, keeping one whose match runs long enough to empty much of
// the deck (27 turns, 40 plays) and still ends well within the cap.
constexpr unsigned MATCH_SEED = 8;

Point slot_centre(int i) {
    return Point{305 + 120 * i + 55, 620 + 75};
}

struct MatchResult {
    bool won = false;
    int turns = 0;
    int frames = 0;
    int plays = 0;
    int largest_hand = 0;
    std::vector<std::string> faults;
};

class MatchRunner {
  public:
    explicit MatchRunner(unsigned seed) : g_(std::nullopt, seed) {}

    TestGame& game() { return g_; }

    MatchResult play(int turn_cap) {
        Kestrava& game = g_.game();
        // The first player sends back the card in slot 1; the second keeps the deal.
        game.handle_mulligan_click(slot_centre(1));
        game.handle_mulligan_click(Point{1100, 760});
        check("after the first confirm");
        game.handle_mulligan_click(Point{1100, 760});
        check("after the second confirm");
        if (game.match().phase() == MatchPhase::Mulligan)
            result_.faults.push_back("the mulligan did not end");

        while (!game.game_over() && result_.turns < turn_cap) {
            play_turn();
            if (game.game_over()) break;
            g_.end_turn();
            check("after end_turn");
            run_frames();
            ++result_.turns;
        }
        run_frames();
        result_.won = game.match().winner().has_value();
        return result_;
    }

  private:
    // The current player clicks cards, best first, until two plays are counted, none is left to
    // try, or the match is decided. A card the rules turn down is not tried again until a play
    // changes the hand.
    void play_turn() {
        Kestrava& game = g_.game();
        std::set<int> tried;
        while (!game.game_over() && game.match().plays_this_turn() < Match::MAX_PLAYS_PER_TURN) {
            int slot = choose(tried);
            if (slot < 0) return;
            tried.insert(slot);
            const auto hand_before = g_.current().hand;
            int before = game.match().plays_this_turn();
            game.handle_card_click(slot_centre(slot));
            if (game.match().plays_this_turn() != before) ++result_.plays;
            if (g_.current().hand != hand_before) tried.clear();
            check("after a play");
            run_frames();
        }
    }

    // Finish a revealed Headquarters, heal one's own, else the first untried playable card.
    int choose(const std::set<int>& tried) {
        const auto& hand = g_.current().hand;
        auto find = [&](auto&& wanted) {
            for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
                const MatchCard& card = hand[i];
                if (tried.contains(i) || !CardKinds::of(card.kind).playable) continue;
                if (wanted(card)) return i;
            }
            return -1;
        };
        if (g_.waiting().headquarters == HeadquartersState::Revealed) {
            int discard = find([](const MatchCard& card) { return card.kind == CardKind::Discard; });
            if (discard >= 0) return discard;
        }
        if (g_.current().headquarters == HeadquartersState::Revealed) {
            int heal = find([](const MatchCard& card) { return card.kind == CardKind::Heal; });
            if (heal >= 0) return heal;
        }
        return find([](const MatchCard&) { return true; });
    }

    void run_frames() {
        Kestrava& game = g_.game();
        int guard = 0;
        while (game.is_animating() && guard++ < 10000) {
            game.update();
            ++result_.frames;
            check("after a frame");
        }
    }

    // Hands within the limit, and the 80 deck cards each in exactly one place.
    void check(const char* when) {
        const Match& match = g_.match();
        int deck_cards = 0;
        auto count = [&](const std::vector<MatchCard>& cards) {
            for (const MatchCard& card : cards)
                deck_cards += !card.derived && card.kind != CardKind::Headquarters;
        };
        for (int seat = 0; seat < 2; ++seat) {
            const SeatState& player = match.seat(seat);
            int size = static_cast<int>(player.hand.size());
            result_.largest_hand = std::max(result_.largest_hand, size);
            if (size > 5) {
                result_.faults.push_back(std::string(when) + ": " + player.name + " holds " +
                                         std::to_string(size));
            }
            count(player.hand);
        }
        count(match.deck());
        count(match.played_pile());
        count(match.out_of_game());
        for (const PendingDraw& draw : match.pending_draws()) count({draw.card});
        if (deck_cards != 80) {
            result_.faults.push_back(std::string(when) + ": " + std::to_string(deck_cards) + " deck cards");
        }
    }

    TestGame g_;
    MatchResult result_;
};

TEST(Match, FixedSeedPlaysThroughToAVictory) {
    MatchRunner runner(MATCH_SEED);
    MatchResult result = runner.play(TURN_CAP);
    Kestrava& game = runner.game().game();

    EXPECT_EQ(result.faults, std::vector<std::string>{});
    ASSERT_TRUE(result.won) << "no winner within " << TURN_CAP << " turns";
    EXPECT_GT(result.plays, 1);
    EXPECT_LE(result.largest_hand, 5);
    EXPECT_FALSE(game.is_animating());

    ASSERT_TRUE(game.match().winner().has_value());
    const SeatState& winner = game.match().seat(*game.match().winner());
    const SeatState& loser = game.match().seat(1 - *game.match().winner());
    EXPECT_EQ(*game.match().winner(), game.table_seat()) << "the winner is the player who made the play";
    EXPECT_EQ(loser.headquarters, HeadquartersState::Destroyed);

    // Only draw lines can follow the victory lines: the play animation ran to its end, and any
    // flight the effect had queued before landed.
    std::string line = "恭喜" + winner.name + "获胜!";
    std::vector<std::string> log = runner.game().log();
    auto first = std::find(log.begin(), log.end(), line);
    ASSERT_NE(first, log.end());
    ASSERT_NE(first + 1, log.end());
    EXPECT_EQ(*(first + 1), line);
    EXPECT_EQ(*(first - 1), loser.name + " 的【总部】被摧毁");
    const auto& console = runner.game().console().lines();
    EXPECT_EQ(std::count(console.begin(), console.end(), line), 1);
    EXPECT_EQ(console.back(), line);

    std::size_t before = game.log_messages.size();
    EXPECT_FALSE(runner.game().end_turn().accepted);
    EXPECT_EQ(game.log_messages.size(), before) << "no turn ends after the match";
}

}  // namespace
