#pragma once

#include <chrono>

// A rate limit: `rate` tokens a second flow into a bucket that holds at most `burst`; each event
// counted (a connection's message, an address's failed join) takes one. A client that goes faster
// than the rate for longer than the burst allows finds the bucket empty.
class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    TokenBucket(double rate, double burst, Clock::time_point now)
        : rate_(rate), burst_(burst), tokens_(burst), last_(now) {}

    // Takes one token at `now`; false when the bucket is empty (nothing is taken then).
    bool take(Clock::time_point now) {
        if (!has_token(now)) return false;
        tokens_ -= 1.0;
        return true;
    }

    // Whether a token is there to take at `now`, without taking it.
    bool has_token(Clock::time_point now) {
        refill(now);
        return tokens_ >= 1.0;
    }

    // The tokens there are at `now`.
    double available(Clock::time_point now) {
        refill(now);
        return tokens_;
    }

    // Whether the bucket would be full again at `now`: one in that state may as well be forgotten.
    bool full(Clock::time_point now) const {
        return tokens_ + std::chrono::duration<double>(now - last_).count() * rate_ >= burst_;
    }

  private:
    void refill(Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        if (elapsed > 0) {
            tokens_ += elapsed * rate_;
            if (tokens_ > burst_) tokens_ = burst_;
        }
    }

    double rate_;
    double burst_;
    double tokens_;
    Clock::time_point last_;
};
