/*
 * Adds up tallies and turns the points per match into a rate, a 95 % interval and a line of text.
 */
#include "ai/WinRate.h"

#include <cmath>
#include <cstdio>

void WinRate::merge(const WinRate& other) {
    wins_ += other.wins_;
    matches_ += other.matches_;
    draws_ += other.draws_;
}

double WinRate::rate() const {
    return matches_ == 0 ? 0.0 : wins_ / matches_;
}

WinRate::Interval WinRate::wilson95() const {
    if (matches_ == 0) return {};
    const double z = 1.959963984540054;
    const double n = matches_;
    const double p = rate();
    // Eight wins in ten matches give a centre of about 0.717 and a half width of 0.227, so roughly
    // [0.490, 0.943]; the clamp below absorbs rounding at the ends.
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
    return {std::fmax(0.0, centre - half), std::fmin(1.0, centre + half)};
}

std::string WinRate::describe() const {
    Interval interval = wilson95();
    char text[128];
    std::snprintf(text, sizeof text, "%.3f [%.3f, %.3f] over %d matches, %d draws", rate(), interval.low,
                  interval.high, matches_, draws_);
    return text;
}
