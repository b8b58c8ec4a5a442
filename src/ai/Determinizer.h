#pragma once

#include "ai/SimRandom.h"
#include "match/Match.h"
#include "match/MatchSetup.h"
#include "match/SeatView.h"

// Builds positions the match could be in, given what one seat knows: the other hand and the
// deck are dealt at random from the cards that seat has not seen go anywhere (the deck's
// composition less its own hand and the played pile), the other seat's Headquarters in its hand
// while it is not on the table. Each position gets a fresh generator seed: the match's own dice
// are as hidden as its cards.
class Determinizer {
  public:
    static MatchSetup sample(const SeatView& view, SimRandom& random);
    // The real position with a fresh generator seed: what a player that sees every card searches.
    static MatchSetup reveal(const Match& match, SimRandom& random);
};
