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
        if (game.mulligan_phase) result_.faults.push_back("the mulligan did not end");

        while (!game.game_over && result_.turns < turn_cap) {
            play_turn();
            if (game.game_over) break;
            game.end_turn();
            check("after end_turn");
            run_frames();
            ++result_.turns;
        }
        run_frames();
        result_.won = game.game_over;
        return result_;
    }

  private:
    // The current player clicks cards, best first, until two plays are counted, none is left to
    // try, or the match is decided.
    void play_turn() {
        Kestrava& game = g_.game();
        std::set<const Card*> tried;
        while (!game.game_over && game.cards_played_this_turn < game.max_cards_per_turn) {
            int slot = choose(tried);
            if (slot < 0) return;
            tried.insert(game.current_player->hand[slot].get());
            int before = game.cards_played_this_turn;
            game.handle_card_click(slot_centre(slot));
            if (game.cards_played_this_turn != before) ++result_.plays;
            check("after a play");
            run_frames();
        }
    }

    // Finish a revealed Headquarters, heal one's own, else the first untried playable card.
    int choose(const std::set<const Card*>& tried) {
        const Kestrava& game = g_.game();
        const auto& hand = game.current_player->hand;
        auto find = [&](auto&& wanted) {
            for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
                const Card& card = *hand[i];
                if (tried.contains(&card) || card.name == "总部" || game.PASSIVE_CARDS.contains(card.name))
                    continue;
                if (wanted(card)) return i;
            }
            return -1;
        };
        if (game.wait_player->headquarters->face_up) {
            int discard = find([](const Card& card) { return card.name == "弃牌"; });
            if (discard >= 0) return discard;
        }
        if (game.current_player->headquarters->face_up) {
            int heal = find([](const Card& card) { return card.name == "治疗"; });
            if (heal >= 0) return heal;
        }
        return find([](const Card&) { return true; });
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

    void check(const char* when) {
        Kestrava& game = g_.game();
        std::set<const Card*> seen;
        auto note = [&](const CardPtr& card, const std::string& where) {
            if (!seen.insert(card.get()).second) {
                result_.faults.push_back(std::string(when) + ": a card twice, in " + where);
            }
        };
        for (const auto& player : game.players) {
            int size = static_cast<int>(player->hand.size());
            result_.largest_hand = std::max(result_.largest_hand, size);
            if (size > 5) {
                result_.faults.push_back(std::string(when) + ": " + player->name + " holds " +
                                         std::to_string(size));
            }
            for (const auto& card : player->hand) note(card, player->name);
        }
        for (const auto& card : game.deck) note(card, "the deck");
        for (const auto& card : game.discard_pile) note(card, "the played pile");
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

    ASSERT_TRUE(game.winner.has_value());
    Player& winner = game.players[0]->name == *game.winner ? *game.players[0] : *game.players[1];
    Player& loser = &winner == game.players[0].get() ? *game.players[1] : *game.players[0];
    EXPECT_EQ(&winner, game.current_player) << "the winner is the player who made the play";
    EXPECT_FALSE(loser.headquarters->face_up);
    EXPECT_FALSE(loser.holds(loser.headquarters));

    // Only draw lines can follow the victory lines: the play animation ran to its end, and any
    // flight the effect had queued before landed.
    std::string line = "恭喜" + *game.winner + "获胜!";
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
    game.end_turn();
    EXPECT_EQ(game.log_messages.size(), before) << "no turn ends after the match";
}

}  // namespace
