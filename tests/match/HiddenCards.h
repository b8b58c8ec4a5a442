#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "match/Match.h"

// The position with what `seat` cannot see dealt anew: the other seat's dealt cards and the deck
// shuffled together and handed out in the same sizes, and another generator seed. The seat's view
// stays the same, so whatever only reads that view must not tell the two apart.
inline MatchSetup redealt(const MatchSetup& setup, int seat, std::uint32_t salt) {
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
