#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "match/MatchCard.h"
#include "match/MatchSetup.h"
#include "match/SeatState.h"

// What one seat may know of the match: its own hand, the other hand's size, where both
// Headquarters are, the deck's size, the played pile, the log, whose turn it is. Never the other
// hand's cards, nor the order of the deck.
struct SeatView {
    int seat = 0;
    std::array<std::string, 2> names;
    std::vector<MatchCard> own_hand;
    std::size_t other_hand_size = 0;
    std::array<HeadquartersState, 2> headquarters{};
    // Cards on their way to each hand.
    std::array<int, 2> pending_draws{};
    std::size_t deck_size = 0;
    std::vector<MatchCard> played_pile;
    std::vector<MatchCard> out_of_game;
    std::deque<std::string> log;
    MatchPhase phase = MatchPhase::Mulligan;
    int current_seat = 0;
    int turn = 0;
    int plays_this_turn = 0;
    int max_plays_per_turn = 2;
    std::array<bool, 2> mulligan_done{};
    // The seat's own mulligan selection (empty when it is not its turn to choose).
    std::set<int> mulligan_selection;
    std::optional<int> winner;
    bool drawn = false;
};
