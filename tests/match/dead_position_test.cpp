// A position that can never change ends the match as a draw: neither seat has a play that would
// go ahead, and neither can draw at the start of a turn (hand full, or deck empty). Positions that
// are only nearly dead play on.
#include <gtest/gtest.h>

#include "MatchFixtures.h"
#include "match/Match.h"

namespace {

using HQ = HeadquartersState;

const std::string DRAW_LINE = "双方都已无牌可出，也无法再抽牌，本局以平局结束。";

std::string sixty_cards() {
    std::string deck;
    for (int i = 0; i < 60; ++i) deck += "弃牌 ";
    return deck;
}

struct DeadCase {
    const char* what;
    MatchSetup setup;
    bool dead;
};

// 玩家1 ends its turn in each position; the match is then drawn or plays on.
TEST(DeadPosition, EndsAsADrawOnlyWhenNothingCanChange) {
    const DeadCase cases[] = {
        {"both hands full of cards that cannot be played, sixty cards in the deck",
         position("总部 阻断 抵抗 治疗 抵抗", "总部 阻断 抵抗 治疗 抵抗", sixty_cards()), true},
        {"empty deck, nothing playable, room in both hands", position("总部 抵抗", "总部 治疗"), true},
        {"empty deck, empty hands, both Headquarters revealed",
         position("", "", "", HQ::Revealed, HQ::Revealed), true},
        {"a failing heal, but the opponent can still play", position("总部 治疗", "总部 弃牌"), false},
        {"nothing playable, but a hand has room and the deck has cards",
         position("总部 阻断 抵抗 治疗", "总部 阻断 抵抗 治疗 抵抗", "弃牌"), false},
        {"an obstacle can always be played", position("总部 抵抗", "总部 *障碍"), false},
        {"a heal with the Headquarters revealed goes ahead even into a full hand",
         position("阻断 抵抗 治疗 抵抗 阻断", "总部 阻断 抵抗 阻断 抵抗", sixty_cards(), HQ::Revealed),
         false},
        {"guerrilla against a hand with room", position("总部 游击", "总部 抵抗"), false},
        {"discard against derived obstacles and a revealed Headquarters",
         position("总部 弃牌", "*障碍", "", HQ::InHand, HQ::Revealed), false},
    };
    for (const DeadCase& c : cases) {
        Match match = Match::from_setup(c.setup);
        ASSERT_TRUE(match.apply(Move::end_turn(0)).accepted) << c.what;
        match.land_all_draws();
        EXPECT_EQ(match.drawn(), c.dead) << c.what;
        EXPECT_EQ(match.decided(), c.dead) << c.what;
        EXPECT_FALSE(match.winner().has_value()) << c.what;
        if (c.dead) {
            EXPECT_EQ(match.log().back(), DRAW_LINE) << c.what;
            EXPECT_TRUE(match.legal_moves(0).empty() && match.legal_moves(1).empty()) << c.what;
            EXPECT_FALSE(match.apply(Move::end_turn(1)).accepted) << c.what;
        } else {
            EXPECT_FALSE(match.legal_moves(1).empty()) << c.what;
        }
    }
}

// The draw line goes to the console as well (which puts it in the log once), after the lines
// of the move that made the position dead.
TEST(DeadPosition, TheDrawIsAConsoleLineAfterTheLastMove) {
    // Whatever the discard picks, neither seat is left anything to play, and the deck is empty.
    Match match = Match::from_setup(position("总部 抵抗 弃牌", "总部 阻断"));
    ASSERT_TRUE(match.apply(Move::play(0, 2)).accepted);
    const auto events = match.take_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, MatchEvent::Type::ConsoleLine);
    EXPECT_EQ(events.back().text, DRAW_LINE);
    EXPECT_TRUE(match.drawn());
    int draws_in_log = 0;
    for (const std::string& line : match.log()) draws_in_log += line == DRAW_LINE;
    EXPECT_EQ(draws_in_log, 1);
}

// A draw on its way can still change the position: the decision waits until it lands.
TEST(DeadPosition, WaitsForTheDrawsOnTheirWay) {
    Match match = Match::from_setup(position("总部 及时补给", "总部 抵抗", "阻断"));
    ASSERT_TRUE(match.apply(Move::play(0, 1)).accepted);
    EXPECT_FALSE(match.decided()) << "the drawn card is still on its way";
    ASSERT_TRUE(match.land_next_draw());
    EXPECT_TRUE(match.drawn());
    EXPECT_EQ(match.log().back(), DRAW_LINE);
}

TEST(DeadPosition, NeverDuringTheMulligan) {
    MatchSetup setup = position("总部 抵抗", "总部 阻断");
    setup.phase = MatchPhase::Mulligan;
    setup.seats[0].mulligan_done = setup.seats[1].mulligan_done = false;
    Match match = Match::from_setup(setup);
    ASSERT_TRUE(match.apply(Move::confirm(0)).accepted);
    EXPECT_FALSE(match.decided());
    ASSERT_TRUE(match.apply(Move::confirm(1)).accepted);
    EXPECT_TRUE(match.drawn()) << "dead as soon as play begins";
}

}  // namespace
