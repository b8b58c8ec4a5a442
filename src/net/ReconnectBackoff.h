#pragma once

#include <chrono>
#include <optional>

// When a client that lost its connection tries again: after 1 s, then twice as long each time up
// to 8 s, for as long as the server's grace period for its seat lasts (counted from the drop).
class ReconnectBackoff {
  public:
    using Clock = std::chrono::steady_clock;

    ReconnectBackoff(std::chrono::seconds grace, Clock::time_point dropped_at)
        : deadline_(dropped_at + grace) {}

    // The time of the next try after a failed one at `now`, or nothing once the grace is over.
    std::optional<Clock::time_point> next(Clock::time_point now) {
        const auto at = now + pause_;
        pause_ = std::min(pause_ * 2, MAX_PAUSE);
        if (at >= deadline_) return std::nullopt;
        return at;
    }

  private:
    static constexpr std::chrono::milliseconds MAX_PAUSE{8000};
    Clock::time_point deadline_;
    std::chrono::milliseconds pause_{1000};
};
