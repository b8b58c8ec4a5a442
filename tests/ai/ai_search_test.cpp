// The computer's search: the dealing of the cards a seat cannot see, the rules of thumb, the
// search itself and the win-rate statistics of the strength tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "ai/Determinizer.h"
#include "ai/RuleOfThumb.h"
#include "ai/Search.h"
#include "ai/WinRate.h"
#include "match/Match.h"

namespace {
MatchSetup play_position(std::vector<MatchCard> own, std::vector<MatchCard> other,
                         std::vector<MatchCard> deck) {
    MatchSetup setup;
    // Seat 0 is the seat the tests choose for. The seat to move and the seed keep the defaults of
    // MatchSetup.
    setup.seats[0].hand = std::move(own);
    setup.seats[1].hand = std::move(other);
    setup.seats[0].mulligan_done = setup.seats[1].mulligan_done = true;
    setup.deck = std::move(deck);
    return setup;
}

// List order becomes hand order, so the second kind in a list is played with Move::play(0, 1). For
// a deck, the last kind is the top card.
std::vector<MatchCard> of(std::initializer_list<CardKind> kinds) {
    std::vector<MatchCard> cards;
    for (CardKind kind : kinds) cards.push_back(MatchCard{kind, false});
    return cards;
}

// Kinds that do not occur get no entry, but looking one up with [] yields 0, which the
// Headquarters check below relies on.
std::map<CardKind, int> count(const std::vector<MatchCard>& cards) {
    std::map<CardKind, int> counts;
    for (const MatchCard& card : cards) ++counts[card.kind];
    return counts;
}

// A real match after `steps` random legal moves, every draw landed.
Match played(std::uint32_t seed, int steps) {
    Match match(seed, "t");
    std::mt19937 random(seed);
    // The loop may end early when the match is decided. While it is undecided the seat to move
    // must have a legal move, or the remainder below would divide by zero.
    for (int n = 0; n < steps && !match.decided(); ++n) {
        auto moves = match.legal_moves(match.current_seat());
        match.apply(moves[random() % moves.size()]);
        // Landing the draws after each move means the next move, and the returned match, start
        // with no card on its way.
        match.land_all_draws();
    }
    return match;
}
}  // namespace

TEST(Determinizer, DealsPositionsThatLookTheSameFromTheSeat) {
    SimRandom random(9);
    int checked = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        // The step count runs through 9, 18, 27 and 0 as the seed grows, so the positions range
        // from an untouched opening to well into a match.
        Match match = played(seed, static_cast<int>(seed % 4) * 9);
        if (match.decided()) continue;
        const int seat = match.current_seat();
        SeatView view = match.view(seat);
        for (int n = 0; n < 5; ++n) {
            // One view is dealt five times with the same generator running on, so the guesses can
            // differ while the checks below must hold for each of them.
            MatchSetup dealt = Determinizer::sample(view, random);
            // Going through a real match and back to a view tests the deal as the seat would see
            // it, instead of comparing setup fields directly.
            Match guess = Match::from_setup(dealt);
            SeatView seen = guess.view(seat);
            EXPECT_EQ(seen.own_hand, view.own_hand);
            EXPECT_EQ(seen.other_hand_size, view.other_hand_size);
            EXPECT_EQ(seen.deck_size, view.deck_size);
            EXPECT_EQ(seen.headquarters, view.headquarters);
            EXPECT_EQ(seen.played_pile, view.played_pile);
            EXPECT_EQ(seen.phase, view.phase);
            EXPECT_EQ(seen.current_seat, view.current_seat);
            EXPECT_EQ(seen.plays_this_turn, view.plays_this_turn);
            EXPECT_EQ(seen.mulligan_done, view.mulligan_done);
            // The two move lists are compared by emptiness alone: the seat must be able to act in
            // the guess exactly when it can in the real match.
            EXPECT_EQ(guess.legal_moves(seat).empty(), match.legal_moves(seat).empty());
            // Never more copies of a kind than the deck holds, and the hidden Headquarters is in
            // the other hand.
            std::vector<MatchCard> all = dealt.deck;
            for (const SeatState& s : dealt.seats) all.insert(all.end(), s.hand.begin(), s.hand.end());
            all.insert(all.end(), dealt.played_pile.begin(), dealt.played_pile.end());
            for (const CardKindInfo& row : CardKinds::all()) {
                // Kinds with a count of 0 are not dealt from the deck, so there is no limit to
                // check.
                if (row.deck_count == 0) continue;
                int copies = 0;
                // The comparison adds 0 or 1. Derived cards are left out because they come from
                // play and do not use up a copy from the deck.
                for (const MatchCard& card : all) copies += card.kind == row.kind && !card.derived;
                EXPECT_LE(copies, row.deck_count) << row.name;
            }
            const SeatState& other = dealt.seats[1 - seat];
            EXPECT_EQ(count(other.hand)[CardKind::Headquarters],
                      other.headquarters == HeadquartersState::InHand ? 1 : 0);
            ++checked;
        }
    }
    // At most 30 seeds times 5 deals give 150 checks. Requiring 100 means at least 20 seeds were
    // still undecided, so the test cannot pass by skipping nearly everything.
    EXPECT_GE(checked, 100);
}

TEST(Determinizer, RevealKeepsTheRealCardsAndChangesOnlyTheDice) {
    Match match = played(4, 20);
    SimRandom random(1);
    MatchSetup a = Determinizer::reveal(match, random);
    // The second call uses the generator where the first left it, which is why the two setups get
    // different seeds although the cards are the same.
    MatchSetup b = Determinizer::reveal(match, random);
    EXPECT_EQ(a.seats, match.setup().seats);
    EXPECT_EQ(a.deck, match.deck());
    EXPECT_NE(a.seed, b.seed);
}

TEST(RuleOfThumb, MulligansHealAndBlockOneToggleAtATimeThenConfirms) {
    MatchSetup setup;
    setup.phase = MatchPhase::Mulligan;
    setup.seats[0].hand = of({CardKind::Headquarters, CardKind::Heal, CardKind::Raid, CardKind::Block});
    setup.seats[1].hand = of({CardKind::Headquarters, CardKind::Discard});
    setup.deck = of({CardKind::Discard, CardKind::Discard, CardKind::Discard});
    Match match = Match::from_setup(setup);
    std::vector<Move> made;
    // The limit of ten moves ends the test even if the rule kept toggling the same card on and
    // off. Normally the loop ends when seat 0 confirms.
    while (match.phase() == MatchPhase::Mulligan && match.current_seat() == 0 && made.size() < 10) {
        Move move = RuleOfThumb::choose(match.view(0), match.legal_moves(0));
        made.push_back(move);
        ASSERT_TRUE(match.apply(move).accepted);
    }
    // Heal is at index 1 and Block at index 3. Toggling only marks a card, so the indices do not
    // shift before the confirmation.
    EXPECT_EQ(made, (std::vector<Move>{Move::toggle(0, 1), Move::toggle(0, 3), Move::confirm(0)}));
    EXPECT_EQ(match.seat(0).hand.size(), 4u);
    EXPECT_EQ(match.seat(0).hand[0].kind, CardKind::Headquarters);
    // The Raid moves from index 2 to 1 because the Heal before it is gone. The two replacements
    // follow the kept cards and bring the hand back to four.
    EXPECT_EQ(match.seat(0).hand[1].kind, CardKind::Raid);
}

TEST(RuleOfThumb, PlaysByPriorityAmongTheMovesTheTableTakes) {
    struct Case {
        const char* what;
        std::vector<MatchCard> hand;
        HeadquartersState other_hq;
        Move expected;
    };
    // The expected index is the place in the hand list, so the first case wants the Discard at
    // index 1 ahead of the Supply Chain at index 0.
    const std::vector<Case> cases = {
        {"a revealed Headquarters is finished first", of({CardKind::SupplyChain, CardKind::Discard}),
         HeadquartersState::Revealed, Move::play(0, 1)},
        {"drawing comes before attacking", of({CardKind::Raid, CardKind::SupplyChain}),
         HeadquartersState::InHand, Move::play(0, 1)},
        {"Confuse before Raid before Discard", of({CardKind::Discard, CardKind::Raid, CardKind::Confuse}),
         HeadquartersState::InHand, Move::play(0, 2)},
        {"passive cards and the Headquarters are never played",
         of({CardKind::Headquarters, CardKind::Resist, CardKind::Block}), HeadquartersState::InHand,
         Move::end_turn(0)},
        {"Heal only while the own Headquarters is hidden is refused", of({CardKind::Heal}),
         HeadquartersState::InHand, Move::end_turn(0)},
    };
    for (const Case& c : cases) {
        MatchSetup setup = play_position(c.hand, of({CardKind::Raid, CardKind::Raid}), of({CardKind::Raid}));
        setup.seats[1].headquarters = c.other_hq;
        Match match = Match::from_setup(setup);
        EXPECT_EQ(RuleOfThumb::choose(match.view(0), match.legal_moves(0)), c.expected) << c.what;
        // The rule can be asked with a view or with the whole match, and both forms must give the
        // same answer for the same position.
        EXPECT_EQ(RuleOfThumb::choose(match, match.legal_moves(0)), c.expected) << c.what;
    }
}

TEST(Search, FindsTheDecidingPlaysAndIsRepeatable) {
    Search::Budget budget;
    budget.playouts = 300;
    // Facing a revealed Headquarters with a Discard: the match is won now.
    MatchSetup finish =
        play_position(of({CardKind::Headquarters, CardKind::Raid, CardKind::Discard}),
                      of({CardKind::Block, CardKind::Block}), of({CardKind::Raid, CardKind::Raid}));
    finish.seats[1].headquarters = HeadquartersState::Revealed;
    // Its own Headquarters face up and a Heal in hand: taking it back beats ending the turn.
    MatchSetup exposed = play_position(of({CardKind::Heal, CardKind::Resist}),
                                       of({CardKind::Headquarters, CardKind::Discard, CardKind::Discard}),
                                       of({CardKind::Discard, CardKind::Discard, CardKind::Discard}));
    exposed.seats[0].headquarters = HeadquartersState::Revealed;
    for (const auto& [setup, expected] :
         {std::pair{finish, Move::play(0, 2)}, std::pair{exposed, Move::play(0, 0)}}) {
        Match match = Match::from_setup(setup);
        SeatView view = match.view(0);
        // The search gets its positions from this callback, which deals from the view of seat 0,
        // so the real cards of the other hand are not passed to it. The view is captured by
        // reference and outlives both searches in this round.
        auto deal = [&view](SimRandom& random) { return Determinizer::sample(view, random); };
        Search::Result result = Search::choose(deal, match.legal_moves(0), budget, 11);
        EXPECT_EQ(result.move, expected);
        // The moves and their means are parallel lists, so the position of the expected move picks
        // its mean. Ending the turn is the last legal move, hence back().
        EXPECT_GT(
            result.mean[std::find(result.moves.begin(), result.moves.end(), expected) - result.moves.begin()],
            result.mean.back())
            << "the chosen play must do better than ending the turn";
        // The same deal, moves, budget and seed 11 must lead to the same move again.
        EXPECT_EQ(Search::choose(deal, match.legal_moves(0), budget, 11).move, result.move);
    }
}

TEST(WinRate, WilsonIntervalsMatchWorkedValues) {
    struct Case {
        int wins, losses, draws;
        double rate, low, high;
    };
    // With z = 1.96, no wins in 10 games give an upper bound of 3.8416 / 13.8416 = 0.2775. The
    // last row has 40 wins and 20 draws in 100 games, and its rate and interval equal those of 50
    // wins and 50 losses, so a draw counts as half a win and stays in the number of games.
    const std::vector<Case> cases = {
        {50, 50, 0, 0.5, 0.4038, 0.5962},   {0, 10, 0, 0.0, 0.0, 0.2775},      {10, 0, 0, 1.0, 0.7225, 1.0},
        {800, 200, 0, 0.8, 0.7741, 0.8236}, {40, 40, 20, 0.5, 0.4038, 0.5962},
    };
    for (const Case& c : cases) {
        WinRate tally;
        for (int n = 0; n < c.wins; ++n) tally.add_win();
        for (int n = 0; n < c.losses; ++n) tally.add_loss();
        for (int n = 0; n < c.draws; ++n) tally.add_draw();
        EXPECT_NEAR(tally.rate(), c.rate, 1e-9);
        // The worked bounds are rounded to four decimals, so they get a wider tolerance than the
        // rate.
        EXPECT_NEAR(tally.wilson95().low, c.low, 5e-4) << c.wins << "/" << c.losses << "/" << c.draws;
        EXPECT_NEAR(tally.wilson95().high, c.high, 5e-4) << c.wins << "/" << c.losses << "/" << c.draws;
    }
    WinRate empty;
    // Without games there is nothing to divide by, and the interval is the whole range from 0 to
    // 1.
    EXPECT_EQ(empty.wilson95().low, 0.0);
    EXPECT_EQ(empty.wilson95().high, 1.0);
}
