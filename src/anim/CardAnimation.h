#pragma once

#include <functional>

#include "anim/Animation.h"
#include "anim/PointF.h"
#include "app/Rect.h"
#include "view/Card.h"

// The draw flight: a drawn card travels from beside the deck to its hand slot along a quadratic
// Bezier curve, face down at first and turning over on the way. Landing is the moment the draw
// takes effect: the flight calls its landing step, which puts the card in its owner's hand.
class CardAnimation : public Animation {
  public:
    // `land` runs once when the flight ends, when apply_on_complete is set and there is an owner.
    CardAnimation(CardPtr card, PointF deck_pos, PointF hand_pos, std::function<void()> land, int owner_seat,
                  bool apply_on_complete = true, bool reverse_flip = false, Point control_offset = {80, 80});

    bool update() override;
    void draw(SDL_Surface* screen, TTF_Font* font, TTF_Font* small_font,
              SDL_Surface* card_back_image) override;
    Rect area() const override;

    static PointF _quadratic_bezier(double t, PointF p0, PointF p1, PointF p2);

    CardPtr card;
    std::function<void()> land;
    PointF deck_pos;
    PointF hand_pos;
    PointF current_pos;
    PointF control_point;
    int total_move_duration;
    double flip_start = 0.52;
    int timer = 0;
    int base_w;
    int base_h;
    Rect rect;
    bool face_up = false;
    // Shows the back for the whole flight (a card the seat at the table may not see).
    bool keep_face_down = false;
    bool reverse_flip;
};
