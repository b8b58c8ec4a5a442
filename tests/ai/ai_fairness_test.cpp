// The computer plays fair: with the same seat view (and the same moves accepted), changing the
// cards it may not see — the other hand, the deck order, the match's generator — cannot change
// its choice. Positions come from real matches played with random legal moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "match/Match.h"

namespace {
// Everything a seat view holds, compared field by field.
bool same_view(const SeatView& a, const SeatView& b) {
    return a.seat == b.seat && a.names == b.names && a.own_hand == b.own_hand &&
           a.other_hand_size == b.other_hand_size && a.headquarters == b.headquarters &&
           a.pending_draws == b.pending_draws && a.deck_size == b.deck_size &&
           a.played_pile == b.played_pile && a.log == b.log && a.phase == b.phase &&
           a.current_seat == b.current_seat && a.turn == b.turn && a.plays_this_turn == b.plays_this_turn &&
           a.max_plays_per_turn == b.max_plays_per_turn && a.mulligan_done == b.mulligan_done &&
           a.mulligan_selection == b.mulligan_selection && a.winner == b.winner && a.drawn == b.drawn;
}

// A match after `steps` random legal moves, every draw landed, undecided.
MatchSetup played_position(std::uint32_t seed, int steps) {
    Match match(seed, "t");
    std::mt19937 random(seed);
    for (int n = 0; n < steps && !match.decided(); ++n) {
        auto moves = match.legal_moves(match.current_seat());
        match.apply(moves[random() % moves.size()]);
        match.land_all_draws();
    }
    return match.setup();
}

// The same position with the hidden cards dealt anew: the other seat's dealt cards and the deck
// shuffled together and handed out in the same sizes, and another generator seed.
MatchSetup reshuffled(const MatchSetup& setup, int seat, std::uint32_t salt) {
    MatchSetup changed = setup;
    SeatState& other = changed.seats[1 - seat];
    std::vector<MatchCard> pool = changed.deck;
    std::vector<int> slots;
    for (int i = 0; i < static_cast<int>(other.hand.size()); ++i) {
        if (other.hand[i].derived || other.hand[i].kind == CardKind::Headquarters) continue;
        slots.push_back(i);
        pool.push_back(other.hand[i]);
    }
    std::mt19937 random(salt);
    std::shuffle(pool.begin(), pool.end(), random);
    for (int slot : slots) {
        other.hand[slot] = pool.back();
        pool.pop_back();
    }
    changed.deck = pool;
    changed.seed = setup.seed + salt;
    return changed;
}
}  // namespace

TEST(ComputerFairness, HiddenCardsCannotChangeTheChoice) {
    int positions = 0;
    int hidden_differed = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        for (int steps : {0, 3, 12, 30}) {
            MatchSetup setup = played_position(seed, steps);
            if (setup.phase == MatchPhase::Decided) continue;
            const int seat = setup.current_seat;
            Match original = Match::from_setup(setup);
            Match changed = Match::from_setup(reshuffled(setup, seat, seed * 97 + steps));
            ASSERT_TRUE(same_view(original.view(seat), changed.view(seat)));
            std::vector<Move> legal = original.legal_moves(seat);
            ASSERT_EQ(legal, changed.legal_moves(seat));
            ++positions;
            if (original.seat(1 - seat).hand != changed.seat(1 - seat).hand ||
                original.deck() != changed.deck())
                ++hidden_differed;
            for (Difficulty level : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
                auto player = ComputerPlayer::create(level, 42);
                Move chosen = player->choose(original.view(seat), legal);
                EXPECT_EQ(chosen, player->choose(changed.view(seat), legal))
                    << difficulty_name(level) << " seed " << seed << " after " << steps << " moves";
                EXPECT_TRUE(std::find(legal.begin(), legal.end(), chosen) != legal.end())
                    << difficulty_name(level) << " chose a move the table would not take";
            }
        }
    }
    EXPECT_GE(positions, 30);
    EXPECT_GE(hidden_differed, positions - 2) << "the test must really change what is hidden";
}

TEST(ComputerFairness, TheViewItselfDecides) {
    // The other side of the coin: the players do read their view. Facing a revealed Headquarters
    // with no counter left in the other hand, the Discard in slot 2 wins at once; moved to slot 1,
    // the choice moves with it.
    for (int discard_slot : {1, 2}) {
        MatchSetup setup;
        setup.seats[0].hand = {{CardKind::Headquarters}, {CardKind::SupplyChain}, {CardKind::SupplyChain}};
        setup.seats[0].hand[discard_slot] = {CardKind::Discard};
        setup.seats[1].hand = {{CardKind::Raid}, {CardKind::Raid}};
        setup.seats[0].mulligan_done = setup.seats[1].mulligan_done = true;
        setup.seats[1].headquarters = HeadquartersState::Revealed;
        setup.deck = {{CardKind::Raid}, {CardKind::Raid}, {CardKind::Heal}};
        setup.played_pile = std::vector<MatchCard>(12, MatchCard{CardKind::Resist});
        Match match = Match::from_setup(setup);
        for (Difficulty level : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
            auto player = ComputerPlayer::create(level, 7);
            EXPECT_EQ(player->choose(match.view(0), match.legal_moves(0)), Move::play(0, discard_slot))
                << difficulty_name(level) << ", Discard in slot " << discard_slot;
        }
    }
}
