#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/Difficulty.h"
#include "match/Move.h"
#include "match/SeatView.h"

// A computer seat that plays fair: it decides from its own seat's view alone, plus the list of
// moves the table would accept from it now (what a person learns by clicking). The choice is a
// function of the view, that list and the player's seed, so a copy of the view can be handed to
// a worker thread and the same position always gets the same answer.
class ComputerPlayer {
  public:
    virtual ~ComputerPlayer() = default;
    // The move for the seat of `view`, which must be the seat to move with no draw on its way;
    // `legal` is the model's legal_moves for that seat (never empty while undecided).
    virtual Move choose(const SeatView& view, const std::vector<Move>& legal) const = 0;

    static std::unique_ptr<ComputerPlayer> create(Difficulty difficulty, std::uint64_t seed);

  protected:
    // A seed for one decision, mixed from the player's seed and the position it sees.
    static std::uint64_t decision_seed(std::uint64_t seed, const SeatView& view);
};
