/*
 * Counts decision times in buckets of fixed width and reads percentiles back by walking the
 * buckets. One mutex guards the counters, and each reader locks it for itself.
 */
#include "net/DecisionTimes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void DecisionTimes::add(std::chrono::steady_clock::duration took) {
    // A negative time counts as 0, since converting a negative double to an unsigned index is
    // undefined.
    const double ms = std::max(0.0, std::chrono::duration<double, std::milli>(took).count());
    // 0.6 ms / 0.25 is 2.4, so it falls in bucket 2, which covers 0.5 up to 0.75 ms.
    const auto bucket = static_cast<std::size_t>(ms / BUCKET_MS);
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    max_ms_ = std::max(max_ms_, ms);
    if (bucket < BUCKETS) {
        ++buckets_[bucket];
    } else {
        ++beyond_;
    }
}

std::uint64_t DecisionTimes::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

double DecisionTimes::percentile_ms(double fraction) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) return 0;
    // The rank of the decision at `fraction`, counted from 1.
    const auto rank = static_cast<std::uint64_t>(
        std::max(1.0, std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(count_))));
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < BUCKETS; ++bucket) {
        seen += buckets_[bucket];
        // The bucket's end may lie above every time seen: a single decision of 0.6 ms would read
        // 0.75 without the min.
        if (seen >= rank) return std::min(max_ms_, static_cast<double>(bucket + 1) * BUCKET_MS);
    }
    return max_ms_;
}

double DecisionTimes::max_ms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_ms_;
}

std::string DecisionTimes::summary() const {
    // No lock is held here: the mutex is not recursive, and each call below takes it.
    const std::uint64_t decisions = count();
    if (decisions == 0) return "no decisions";
    char text[160];
    std::snprintf(text, sizeof text, "%llu decisions, p50 %.2f ms, p99 %.2f ms, max %.2f ms",
                  static_cast<unsigned long long>(decisions), percentile_ms(0.5), percentile_ms(0.99),
                  max_ms());
    return text;
}
