/*
 * Tracks which enabled item has the focus; current_ is -1 or the index of an enabled item.
 */
#include "screens/FocusRing.h"

#include <utility>

FocusRing::FocusRing(std::vector<bool> enabled) : enabled_(std::move(enabled)) {
    for (int i = 0; i < size(); ++i) {
        if (enabled_[i]) {
            current_ = i;
            break;
        }
    }
}

bool FocusRing::set(int index) {
    if (index < 0 || index >= size() || !enabled_[index]) return false;
    current_ = index;
    return true;
}

void FocusRing::step(int direction) {
    // With no focus there is no enabled item to find.
    if (current_ < 0) return;
    const int n = size();
    for (int k = 1; k <= n; ++k) {
        // C++ remainders can be negative, hence the added n. With n = 3, stepping back from 0
        // gives -1 % 3 = -1, then -1 + 3 = 2. At k = n the search returns to the start, so a lone
        // enabled item keeps the focus.
        const int candidate = ((current_ + direction * k) % n + n) % n;
        if (enabled_[candidate]) {
            current_ = candidate;
            return;
        }
    }
}
