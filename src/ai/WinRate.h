#pragma once

#include <string>

// A tally of match results for one player over many matches, with the Wilson score interval of
// its win rate. A draw counts as half a win, so a rate of 0.5 means an even match.
class WinRate {
  public:
    void add_win() { wins_ += 1.0, ++matches_; }
    void add_loss() { ++matches_; }
    void add_draw() { wins_ += 0.5, ++matches_, ++draws_; }
    void merge(const WinRate& other);

    int matches() const { return matches_; }
    int draws() const { return draws_; }
    // Points (wins plus half the draws) per match; 0 before any match.
    double rate() const;

    struct Interval {
        double low = 0.0;
        double high = 1.0;
    };
    // The 95 % Wilson score interval; the whole range [0, 1] before any match.
    Interval wilson95() const;
    // "0.812 [0.787, 0.835] over 1000 matches, 3 draws"
    std::string describe() const;

  private:
    double wins_ = 0.0;
    int matches_ = 0;
    int draws_ = 0;
};
