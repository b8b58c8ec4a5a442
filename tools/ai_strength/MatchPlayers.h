#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ai/ComputerPlayer.h"
#include "ai/SeatMemory.h"
#include "match/Match.h"
#include "match/Move.h"

// One seat's player in the strength tool, by name, for one match: the fair levels (easy,
// normal, hard), which see only their seat's views, and the measuring baselines, which are handed
// the whole match: random (any legal move), lefttoright (the leftmost playable card, then the end
// of the turn), rules (the rules of thumb, unchanged, the yardstick the levels are measured
// against) and oracle (the hard search, but seeing the other hand and the deck order;
// handoracle sees the other hand only).
// A searching level's name may carry changes for experiments, each `+key=value`:
// playouts=N, memory=0|1, count=0|1 (cards out of the game left out of the unseen pool),
// trust=P (percent: how often the memory's unlikely kinds are left out), tuned=0|1 (playouts by the tuned
// weights), mulligan=N (playouts of a searched mulligan, 0: rules of thumb), noise=P (percent of random
// moves in the playouts), rulesplays=P and randomplays=P (percent of the plays made by the rules of
// thumb or at random instead of by the search), e.g. `hard+memory=0`; easy's
// share of random plays as `easy+noise=P` (percent).
class MatchPlayers {
  public:
    // Whether `name` names a player; `error` says why not.
    static bool known(const std::string& name, std::string& error);

    // `budget_percent` scales every search's playouts (100: the levels as they play), so the
    // sanitizer build can check the machinery in a time it affords.
    MatchPlayers(const std::string& name, std::uint64_t seed, int budget_percent = 100);
    // Shows the player the current view of `seat` (its memory of the match).
    void observe(const Match& match, int seat);
    // The move for the seat to move in `match`; `seed` (new for every decision of a match) makes
    // the baselines' choices repeatable.
    Move choose(const Match& match, std::uint64_t seed) const;

  private:
    std::string name_;
    int budget_percent_;
    std::unique_ptr<ComputerPlayer> level_;
    SeatMemory memory_;
};
