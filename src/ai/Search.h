#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "ai/RuleOfThumb.h"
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
        // How both seats play the matches out, and the share of their moves (in percent) made
        // at random instead, which keeps the playouts from following a single line.
        const RuleOfThumb::Weights* playout = &RuleOfThumb::playout_weights();
        int noise_percent = 10;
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
    // The cards to send back in the mulligan of the seat to move: every choice of the hand's
    // slots (its Headquarters aside) tried on the same deals, each played out from the
    // confirmation to the end of the match; the set of slots with the best total.
    static std::set<int> choose_mulligan(const Dealer& deal, const std::vector<MatchCard>& hand,
                                         const Budget& budget, std::uint64_t seed);
    // Plays `match` out by the noisy rules of thumb; returns the result for `seat`.
    static double playout(Match& match, int seat, const Budget& budget, SimRandom& noise);
};
