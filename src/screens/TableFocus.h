#pragma once

#include <SDL.h>

// The keyboard's place on the table: a card slot of the bottom row (the hand of the seat at the
// table) or of the top row (the other hand). Left and Right move along a row, Up and Down change
// rows; the place is kept inside the rows as hands grow and shrink. It is shown only once a key
// of keyboard play was pressed, so that a table played with the mouse looks as it always has.
class TableFocus {
  public:
    enum class Row { Bottom, Top };

    // Moves the focus for an arrow key, given how many cards each row holds now; false for any
    // other key. Shows the focus.
    bool move(SDL_Keycode key, int bottom_count, int top_count);
    // Puts the focus on slot `slot` of the bottom row and shows it.
    void select(int slot);
    // Keeps the focus inside rows of these sizes: a slot past the end moves to the last card, an
    // empty top row gives way to the bottom row.
    void fit(int bottom_count, int top_count);

    Row row() const { return row_; }
    int slot() const { return slot_; }
    bool shown() const { return shown_; }
    void hide() { shown_ = false; }

  private:
    Row row_ = Row::Bottom;
    int slot_ = 0;
    bool shown_ = false;
};
