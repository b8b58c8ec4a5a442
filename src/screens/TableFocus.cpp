/*
 * Steps a keyboard focus, a row and a slot index, over two rows of cards; move runs fit before and
 * after a step, so the stored place agrees with the counts just passed in.
 */
#include "screens/TableFocus.h"

#include <algorithm>

bool TableFocus::move(SDL_Keycode key, int bottom_count, int top_count) {
    if (key != SDLK_LEFT && key != SDLK_RIGHT && key != SDLK_UP && key != SDLK_DOWN) return false;
    fit(bottom_count, top_count);
    // The first press shows where the focus is before it moves it.
    if (!shown_) {
        shown_ = true;
        return true;
    }
    const int count = row_ == Row::Bottom ? bottom_count : top_count;
    // Adding count before the modulo keeps the step from going negative: with 5 cards, slot 0
    // gives (0 + 4) % 5 = 4.
    if (key == SDLK_LEFT && count > 0) slot_ = (slot_ + count - 1) % count;
    if (key == SDLK_RIGHT && count > 0) slot_ = (slot_ + 1) % count;
    if (key == SDLK_UP && top_count > 0) row_ = Row::Top;
    if (key == SDLK_DOWN) row_ = Row::Bottom;
    // The rows can differ in length: slot 6 becomes 2 on entering a row of 3.
    fit(bottom_count, top_count);
    return true;
}

void TableFocus::select(int slot) {
    row_ = Row::Bottom;
    slot_ = std::max(0, slot);
    shown_ = true;
}

void TableFocus::fit(int bottom_count, int top_count) {
    if (row_ == Row::Top && top_count <= 0) row_ = Row::Bottom;
    const int count = row_ == Row::Bottom ? bottom_count : top_count;
    slot_ = std::clamp(slot_, 0, std::max(0, count - 1));
}
