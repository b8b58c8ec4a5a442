#pragma once

#include <vector>

// The keyboard focus over a screen's items, in their reading order: Tab and the arrow keys move
// it forward or back, wrapping at the ends and skipping items that cannot take it. It starts on
// the first item that can.
class FocusRing {
  public:
    FocusRing() = default;
    // `enabled[i]` says whether item i can take the focus.
    explicit FocusRing(std::vector<bool> enabled);

    // The focused item, or -1 when no item can take the focus.
    int current() const { return current_; }
    void next() { step(1); }
    void previous() { step(-1); }
    // Puts the focus on item `index` when it can take it; false otherwise (the focus stays).
    bool set(int index);
    int size() const { return static_cast<int>(enabled_.size()); }

  private:
    void step(int direction);
    std::vector<bool> enabled_;
    int current_ = -1;
};
