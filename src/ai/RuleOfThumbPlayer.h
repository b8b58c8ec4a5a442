#pragma once

#include "ai/ComputerPlayer.h"

// The easy computer: plays by the rules of thumb alone, no look ahead.
class RuleOfThumbPlayer : public ComputerPlayer {
  public:
    Move choose(const SeatView& view, const std::vector<Move>& legal) const override;
};
