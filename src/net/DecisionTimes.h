#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

// How long the server's computer took to decide, from the moment it was to move to the moment
// its move was worked out (the wait for a free worker included): a histogram of quarter
// milliseconds up to 10 s, so that a server running for weeks holds a fixed few kilobytes. Any
// thread may add to it and read it.
class DecisionTimes {
  public:
    static constexpr double BUCKET_MS = 0.25;
    static constexpr std::size_t BUCKETS = 40000;

    void add(std::chrono::steady_clock::duration took);
    std::uint64_t count() const;
    // The time under which `fraction` of the decisions were made, rounded up to the bucket's end
    // (0 with none); the slowest beyond the histogram's range count as the slowest seen.
    double percentile_ms(double fraction) const;
    double max_ms() const;
    // "N decisions, p50 … ms, p99 … ms, max … ms", or "no decisions".
    std::string summary() const;

  private:
    mutable std::mutex mutex_;
    std::array<std::uint32_t, BUCKETS> buckets_{};
    std::uint64_t count_ = 0;
    std::uint64_t beyond_ = 0;
    double max_ms_ = 0;
};
