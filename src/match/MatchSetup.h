#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "match/MatchCard.h"
#include "match/PendingDraw.h"
#include "match/SeatState.h"

// The phases of a match: both seats may exchange cards, then turns of play until it is decided
// (a victory, or a draw when the position can no longer change).
enum class MatchPhase : unsigned char { Mulligan, Play, Decided };

// A position given in full, to build a match from: for tests, and for a computer player that
// fills in the cards it cannot see and searches over the positions it guesses.
struct MatchSetup {
    std::array<SeatState, 2> seats{SeatState{"玩家1", {}, HeadquartersState::InHand, false},
                                   SeatState{"玩家2", {}, HeadquartersState::InHand, false}};
    // The deck, its top card last.
    std::vector<MatchCard> deck;
    std::vector<MatchCard> played_pile;
    // Cards that left the game: discarded, or used up as counters.
    std::vector<MatchCard> out_of_game;
    // Cards on their way to a hand, in the order they land.
    std::vector<PendingDraw> pending_draws;
    MatchPhase phase = MatchPhase::Play;
    int current_seat = 0;
    int turn = 0;
    int plays_this_turn = 0;
    std::set<int> mulligan_selection;
    // For a decided match: the winning seat, or a draw.
    std::optional<int> winner;
    bool drawn = false;
    std::uint32_t seed = 1;
};
