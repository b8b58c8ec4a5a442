#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/Difficulty.h"
#include "ai/SeatMemory.h"
#include "match/Move.h"
#include "match/SeatView.h"

// A computer seat that plays fair: it decides from its own seat's view, what it remembers of the
// views its seat was shown earlier in the match, and the list of moves the table would accept
// from it now (what a person learns by clicking). The choice is a function of those and the
// player's seed, so copies can be handed to a worker thread and the same history always gets the
// same answer.
class ComputerPlayer {
  public:
    virtual ~ComputerPlayer() = default;
    // The move for the seat of `view`, which must be the seat to move with no draw on its way;
    // `legal` is the model's legal_moves for that seat (never empty while undecided). Without a
    // memory the player remembers only this view.
    Move choose(const SeatView& view, const std::vector<Move>& legal) const;
    // The same, also using `memory`: the seat's earlier views, `view` the last of them.
    Move choose(const SeatView& view, const std::vector<Move>& legal, const SeatMemory& memory) const;

    static std::unique_ptr<ComputerPlayer> create(Difficulty difficulty, std::uint64_t seed);

  protected:
    virtual Move decide(const SeatView& view, const std::vector<Move>& legal,
                        const SeatMemory& memory) const = 0;
    // A seed for one decision, mixed from the player's seed and the position it sees.
    static std::uint64_t decision_seed(std::uint64_t seed, const SeatView& view);
};
