// The computer plays fair: with the same seat view (and the same moves accepted), changing the
// cards it may not see — the other hand, the deck order, the match's generator — cannot change
// its choice; and with every view its seat was shown in a match unchanged, cards it never saw
// dealt otherwise cannot change what it remembers and chooses. Positions come from real matches
// played with random legal moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "ai/SeatMemory.h"
#include "match/HiddenCards.h"
#include "match/Match.h"

namespace {
// Everything a seat view holds, compared field by field.
bool same_view(const SeatView& a, const SeatView& b) {
    return a.seat == b.seat && a.names == b.names && a.own_hand == b.own_hand &&
           a.other_hand_size == b.other_hand_size && a.headquarters == b.headquarters &&
           a.pending_draws == b.pending_draws && a.deck_size == b.deck_size &&
           a.played_pile == b.played_pile && a.out_of_game == b.out_of_game && a.log == b.log &&
           a.phase == b.phase && a.current_seat == b.current_seat && a.turn == b.turn &&
           a.plays_this_turn == b.plays_this_turn && a.max_plays_per_turn == b.max_plays_per_turn &&
           a.mulligan_done == b.mulligan_done && a.mulligan_selection == b.mulligan_selection &&
           a.winner == b.winner && a.drawn == b.drawn;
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
            Match changed = Match::from_setup(redealt(setup, seat, seed * 97 + steps));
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

namespace {
// A match played from `start` by the moves `moves`, with every view of `seat` it passes through:
// after each move and after each draw that lands. False when a move was refused.
bool replay(const MatchSetup& start, const std::vector<Move>& moves, int seat, std::vector<SeatView>& views,
            Match& end) {
    Match match = Match::from_setup(start);
    match.set_quiet(true);
    views.assign(1, match.view(seat, false));
    for (const Move& move : moves) {
        if (!match.apply(move).accepted) return false;
        views.push_back(match.view(seat, false));
        while (match.land_next_draw()) views.push_back(match.view(seat, false));
    }
    end = match;
    return true;
}

// Two cards of different kinds swapped between the other seat's opening hand and the deck, or
// within the deck.
MatchSetup swapped(MatchSetup setup, int seat, std::mt19937& random) {
    std::vector<MatchCard*> cards;
    for (MatchCard& card : setup.seats[1 - seat].hand)
        if (card.kind != CardKind::Headquarters) cards.push_back(&card);
    for (MatchCard& card : setup.deck) cards.push_back(&card);
    MatchCard* a = cards[random() % cards.size()];
    MatchCard* b = cards[random() % cards.size()];
    std::swap(*a, *b);
    return setup;
}

// What a memory holds, to compare two of them.
bool same_memory(const SeatMemory& a, const SeatMemory& b) {
    if (a.known() != b.known() || a.hidden().size() != b.hidden().size()) return false;
    for (std::size_t i = 0; i < a.hidden().size(); ++i)
        if (a.hidden()[i].kinds != b.hidden()[i].kinds || a.hidden()[i].unlikely != b.hidden()[i].unlikely)
            return false;
    return true;
}
}  // namespace

TEST(ComputerFairness, CardsNeverSeenCannotChangeWhatTheSeatRemembersOrChooses) {
    // A match's start and the moves of both seats (random, a rules-like bias towards playing);
    // then the cards the seat never saw are dealt otherwise: swaps of two hidden cards that leave
    // every view of the seat, move after move, exactly as it was. The memory built from those
    // views and every level's choice at the end must be the same in both matches.
    int positions = 0, hidden_differed = 0, memory_used = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        Match first(seed, "t");
        MatchSetup start = first.setup();
        start.seed = seed * 7919;
        std::mt19937 random(seed);
        const int steps = 12 + static_cast<int>(seed % 4) * 10;
        std::vector<Move> moves;
        Match match = Match::from_setup(start);
        match.set_quiet(true);
        for (int n = 0; n < steps && !match.decided(); ++n) {
            std::vector<Move> legal = match.legal_moves(match.current_seat());
            Move move = random() % 3 != 0 ? legal.front() : legal[random() % legal.size()];
            if (match.phase() == MatchPhase::Mulligan && n >= 4) move = legal.back();  // confirm soon
            ASSERT_TRUE(match.apply(move).accepted);
            moves.push_back(move);
            match.land_all_draws();
        }
        if (match.decided()) continue;
        const int seat = match.current_seat();
        std::vector<SeatView> views;
        Match original_end = match;
        ASSERT_TRUE(replay(start, moves, seat, views, original_end));

        // Swaps are kept only while every view of the seat stays the same.
        MatchSetup changed = start;
        Match changed_end = original_end;
        for (int attempt = 0; attempt < 300; ++attempt) {
            MatchSetup trial = swapped(changed, seat, random);
            std::vector<SeatView> trial_views;
            Match trial_end = changed_end;
            if (!replay(trial, moves, seat, trial_views, trial_end)) continue;
            bool same = trial_views.size() == views.size();
            for (std::size_t i = 0; same && i < views.size(); ++i) same = same_view(views[i], trial_views[i]);
            if (!same) continue;
            changed = trial;
            changed_end = trial_end;
        }
        ++positions;
        if (changed_end.seat(1 - seat).hand != original_end.seat(1 - seat).hand) ++hidden_differed;

        SeatMemory original_memory, changed_memory;
        std::vector<SeatView> changed_views;
        ASSERT_TRUE(replay(changed, moves, seat, changed_views, changed_end));
        for (const SeatView& view : views) original_memory.observe(view);
        for (const SeatView& view : changed_views) changed_memory.observe(view);
        EXPECT_TRUE(same_memory(original_memory, changed_memory)) << "seed " << seed;
        if (!original_memory.known().empty() ||
            std::any_of(original_memory.hidden().begin(), original_memory.hidden().end(),
                        [](const SeatMemory::HiddenCard& card) {
                            return card.unlikely != 0 || card.kinds != SeatMemory::any_kind();
                        }))
            ++memory_used;

        const std::vector<Move> legal = original_end.legal_moves(seat);
        ASSERT_EQ(legal, changed_end.legal_moves(seat));
        for (Difficulty level : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
            auto player = ComputerPlayer::create(level, 42);
            const Move chosen = player->choose(original_end.view(seat), legal, original_memory);
            EXPECT_EQ(chosen, player->choose(changed_end.view(seat), legal, changed_memory))
                << difficulty_name(level) << " seed " << seed << " after " << moves.size() << " moves";
            EXPECT_TRUE(std::find(legal.begin(), legal.end(), chosen) != legal.end());
        }
    }
    EXPECT_GE(positions, 10);
    EXPECT_GE(hidden_differed, positions / 2) << "the test must really change the other hand";
    EXPECT_GE(memory_used, positions / 2) << "the memory must really hold something in these positions";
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
