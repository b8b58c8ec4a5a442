#pragma once

#include "ai/ComputerPlayer.h"
#include "ai/Search.h"

// The normal and hard computers: determinized Monte Carlo search over what the seat may know,
// with a fixed number of playouts per decision.
class SearchPlayer : public ComputerPlayer {
  public:
    static constexpr int NORMAL_PLAYOUTS = 250;
    static constexpr int HARD_PLAYOUTS = 1000;

    SearchPlayer(int playouts, std::uint64_t seed);
    Move choose(const SeatView& view, const std::vector<Move>& legal) const override;

  private:
    Search::Budget budget_;
    std::uint64_t seed_;
};
