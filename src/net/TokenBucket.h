#pragma once

#include <chrono>

// A rate limit for one connection: `rate` tokens a second flow into a bucket that holds at most
// `burst`; each message takes one. A client that sends faster than the rate for longer than the
// burst allows finds the bucket empty.
class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    TokenBucket(double rate, double burst, Clock::time_point now)
        : rate_(rate), burst_(burst), tokens_(burst), last_(now) {}

    // Takes one token at `now`; false when the bucket is empty (nothing is taken then).
    bool take(Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        if (elapsed > 0) {
            tokens_ += elapsed * rate_;
            if (tokens_ > burst_) tokens_ = burst_;
        }
        if (tokens_ < 1.0) return false;
        tokens_ -= 1.0;
        return true;
    }

  private:
    double rate_;
    double burst_;
    double tokens_;
    Clock::time_point last_;
};
