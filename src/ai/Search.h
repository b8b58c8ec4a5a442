#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ai/SimRandom.h"
#include "match/Match.h"
#include "match/MatchSetup.h"
#include "match/Move.h"

// Determinized Monte Carlo search over copies of the match model: each round deals a position
// the match could be in (from the dealer: the unseen cards dealt anew, or the real cards for the
// measuring oracle) with one set of dice, and from that same position plays every move open now,
// finishing the match by the rules of thumb with a little noise. Comparing the moves on the same
// luck keeps the game's large chance from drowning their differences. The move with the best
// total wins; the search stops early once no other move can catch up. With the same dealer
// results and seed it returns the same move.
class Search {
  public:
    struct Budget {
        int playouts = 1000;
        int turn_cap = 150;  // turns after which a playout counts as a draw
    };

    struct Result {
        Move move;
        int playouts = 0;
        std::vector<Move> moves;
        std::vector<int> visits;
        std::vector<double> mean;  // the seat's mean result per move (1 win, 0.5 draw, 0 loss)
    };

    using Dealer = std::function<MatchSetup(SimRandom&)>;

    // The best of `legal` (the seat's legal moves in the play phase) for the seat to move.
    static Result choose(const Dealer& deal, const std::vector<Move>& legal, const Budget& budget,
                         std::uint64_t seed);
    // Plays `match` out by the noisy rules of thumb; returns the result for `seat`.
    static double playout(Match& match, int seat, int turn_cap, SimRandom& noise);
};
