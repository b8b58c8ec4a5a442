#pragma once

#include <string>
#include <vector>

#include "rules/Card.h"

class Kestrava;

// One seat at the table: a display name, a hand of at most five cards (element i lies in hand
// slot i) and the player's Headquarters, whose destruction loses the match. Holds the two hand
// operations every rule rests on: drawing up to the limit, and discarding out of the game.
class Player {
  public:
    static constexpr int HAND_LIMIT = 5;

    explicit Player(std::string name);

    std::string name;
    std::vector<CardPtr> hand;
    CardPtr headquarters;

    // Appends the cards in order until the hand holds five; returns how many joined.
    int draw(const CardPtr& card);
    int draw(const std::vector<CardPtr>& cards);
    // Takes `card` out of the game, prints the discard line, and gives two derived Quick
    // Supply cards when an opponent or a cost took a Quick Supply.
    void discard(const CardPtr& card, Player& discarder, bool is_cost = false, Kestrava* game = nullptr);

    bool holds(const CardPtr& card) const;
    // Index of `card` in the hand (by identity), or -1.
    int index_of(const CardPtr& card) const;
    // Removes `card` (by identity) if present; returns whether it was there.
    bool remove(const CardPtr& card);
    // Takes the first card of kind `name` in hand order out of the hand, as a counter that is
    // used up: no discard line, no trigger. Returns whether there was one.
    bool consume_first(const std::string& name);
};
