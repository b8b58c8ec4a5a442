#pragma once

#include <cstdint>

#include "ai/ComputerPlayer.h"

// A player by the rules of thumb alone, no look ahead. With noise, some of its plays are any
// move the table takes, drawn from its seed and the position: the easy computer, a gentle
// opponent that still makes sense most of the time. Without noise it is the fixed yardstick the
// strength tool measures the levels against.
class RuleOfThumbPlayer : public ComputerPlayer {
  public:
    static constexpr int EASY_NOISE_PERCENT = 55;

    explicit RuleOfThumbPlayer(int noise_percent = 0, std::uint64_t seed = 0);

  protected:
    Move decide(const SeatView& view, const std::vector<Move>& legal,
                const SeatMemory& memory) const override;

  private:
    int noise_percent_;
    std::uint64_t seed_;
};
