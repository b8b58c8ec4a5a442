#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "match/Match.h"
#include "match/Move.h"
#include "match/SeatView.h"

// The simple rules of thumb of the easy computer, also the search's way of finishing a match:
// destroy a revealed Headquarters, take one's own back, draw while there is room, then attack,
// get rid of Obstacles last, end the turn; in the mulligan, send back Heal and Block, which are
// of no use early. They read the own hand and the public state only.
class RuleOfThumb {
  public:
    // The choice among `legal` (the model's legal moves of the seat to move).
    static Move choose(const SeatView& view, const std::vector<Move>& legal);
    static Move choose(const Match& match, const std::vector<Move>& legal);

  private:
    struct Situation {
        int seat;
        MatchPhase phase;
        const std::vector<MatchCard>& hand;
        const std::set<int>& selection;
        bool other_hq_revealed;
        std::size_t deck_size;
    };
    static Move choose(const Situation& situation, const std::vector<Move>& legal);
};
