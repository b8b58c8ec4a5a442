#pragma once

#include "app/Rect.h"
#include "app/Settings.h"

// Every position on the table that the rules, the animations, the drawing and the hit tests
// share, written as formulas over the window size so that a card is drawn, clicked and flown
// to exactly the same rectangle.
struct BoardGeometry {
    static constexpr int card_w = 110;
    static constexpr int card_h = 150;
    static constexpr int spacing = 10;
    static constexpr int max_cards = 5;
    static constexpr int hand_limit = 5;
    static constexpr int total_w = max_cards * card_w + (max_cards - 1) * spacing;
    static constexpr int start_x = (Settings::width - total_w) / 2;
    static constexpr int hand_y = Settings::height - 180;
    static constexpr int top_y = 20;
    static constexpr int deck_x = Settings::width - 150;
    static constexpr int deck_y = 300;
    static constexpr Point deck_pos{deck_x + 5, deck_y + 5};
    static constexpr Rect end_turn_btn_rect{Settings::width - 150, 20, 130, 40};
    static constexpr Rect confirm_mulligan_btn_rect{Settings::width - 150, Settings::height - 60, 130, 40};
    static constexpr Rect log_area_rect{10, 250, 450, 250};

    static constexpr int slot_x(int index) { return start_x + index * (card_w + spacing); }
    static constexpr Rect bottom_slot(int index) { return Rect{slot_x(index), hand_y, card_w, card_h}; }
    static constexpr Rect top_slot(int index) { return Rect{slot_x(index), top_y, card_w, card_h}; }
};
