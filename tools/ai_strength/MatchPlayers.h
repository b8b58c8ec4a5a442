#pragma once

#include <cstdint>
#include <string>

#include "match/Match.h"
#include "match/Move.h"

// The players the strength tool seats, by name: the fair levels (easy, normal, hard), which see
// only their seat's view, and the measuring baselines, which are handed the whole match:
// random (any legal move), lefttoright (the leftmost playable card, then the end of the turn)
// and oracle (the hard search, but seeing the other hand and the deck order).
class MatchPlayers {
  public:
    static bool known(const std::string& name);
    // The move of `name` for the seat to move in `match`; `seed` (new for every decision of a
    // match) makes its choices repeatable.
    static Move choose(const std::string& name, const Match& match, std::uint64_t seed);
};
