#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "match/Match.h"

// The position with what `seat` cannot see dealt anew: the other seat's dealt cards and the deck
// shuffled together and handed out in the same sizes, and another generator seed. The seat's view
// stays the same, so whatever only reads that view must not tell the two apart. With
// `kept_on_top`, that many cards from the deck's top stay where they are (the next draws are the
// same), and only the cards below them are shuffled with the other hand.
inline MatchSetup redealt(const MatchSetup& setup, int seat, std::uint32_t salt,
                          std::size_t kept_on_top = 0) {
    MatchSetup changed = setup;
    SeatState& other = changed.seats[1 - seat];
    const std::size_t kept = std::min(kept_on_top, changed.deck.size());
    std::vector<MatchCard> pool(changed.deck.begin(), changed.deck.end() - static_cast<std::ptrdiff_t>(kept));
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
    pool.insert(pool.end(), setup.deck.end() - static_cast<std::ptrdiff_t>(kept), setup.deck.end());
    changed.deck = pool;
    changed.seed = setup.seed + salt;
    return changed;
}
