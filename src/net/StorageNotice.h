#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the server says on standard error about writes the disk refuses, so that a full disk is
// heard of without a line per move: one line when refusals start (with the reason), then at most
// one count line every `interval` while they go on, and one line once writes succeed again (a
// success with no refusal for `settle` after it; a success squeezed between refusals, as into
// the last free bytes of a file, does not end the run). The caller feeds it what happened and a
// clock; it keeps no clock of its own.
class StorageNotice {
  public:
    using Clock = std::chrono::steady_clock;

    // `what` names the writes in its lines ("journal writes"), `meanwhile` what the server does
    // while they fail ("moves are refused until they succeed").
    StorageNotice(std::string what, std::string meanwhile,
                  std::chrono::seconds interval = std::chrono::seconds(10),
                  std::chrono::seconds settle = std::chrono::seconds(2));

    // `count` more writes were refused at `now`, the latest for `reason`.
    void refused(std::uint64_t count, const std::string& reason, Clock::time_point now);
    // A write succeeded at `now`.
    void succeeded(Clock::time_point now);
    // The lines due by `now` (a count line, the end of a run); call often, a tick say.
    std::vector<std::string> lines(Clock::time_point now);
    // True while a run of refusals has not ended.
    bool failing() const { return failing_; }

  private:
    std::string what_;
    std::string meanwhile_;
    std::chrono::seconds interval_;
    std::chrono::seconds settle_;
    bool failing_ = false;
    std::vector<std::string> due_;
    // Refusals since the last line, since the run began, and when these began.
    std::uint64_t counted_ = 0;
    std::uint64_t total_ = 0;
    Clock::time_point window_start_{};
    Clock::time_point run_start_{};
    Clock::time_point last_refusal_{};
    std::optional<Clock::time_point> success_after_refusal_;
};
