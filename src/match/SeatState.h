#pragma once

#include <string>
#include <vector>

#include "match/MatchCard.h"

// Where a seat's Headquarters is: in its hand, revealed face up on the table, or destroyed.
enum class HeadquartersState : unsigned char { InHand, Revealed, Destroyed };

// One seat's part of the match: its name, its hand (element i lies in hand slot i) and where
// its Headquarters is.
struct SeatState {
    static constexpr int HAND_LIMIT = 5;

    std::string name;
    std::vector<MatchCard> hand;
    HeadquartersState headquarters = HeadquartersState::InHand;
    bool mulligan_done = false;

    bool operator==(const SeatState&) const = default;
};
