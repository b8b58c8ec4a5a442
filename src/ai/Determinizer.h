#pragma once

#include "ai/SeatMemory.h"
#include "ai/SimRandom.h"
#include "match/Match.h"
#include "match/MatchSetup.h"
#include "match/SeatView.h"

// Builds positions the match could be in, given what one seat knows: the other hand and the
// deck are dealt at random from the cards that seat has not seen go anywhere (the deck's
// composition less its own hand, the played pile and the cards out of the game), the other
// seat's Headquarters in its hand while it is not on the table. With the seat's memory, the
// other hand also holds the cards the seat knows to be there, and each unknown card is dealt
// only among the kinds it may still be. Each position gets a fresh generator seed: the match's
// own dice are as hidden as its cards.
class Determinizer {
  public:
    struct Options {
        // Leave the cards out of the game out of the unseen pool (false: count them as unseen).
        bool count_out_of_game = true;
        // In percent: how often a hidden card is dealt only among the kinds the seat's memory
        // does not find unlikely (when one of those is left to deal).
        int trust_in_play_percent = 0;
    };

    static MatchSetup sample(const SeatView& view, SimRandom& random);
    // `memory` is used when it describes `view` (see SeatMemory::describes), else ignored.
    static MatchSetup sample(const SeatView& view, const SeatMemory* memory, const Options& options,
                             SimRandom& random);
    // The real position with a fresh generator seed: what a player that sees every card searches.
    static MatchSetup reveal(const Match& match, SimRandom& random);
};
