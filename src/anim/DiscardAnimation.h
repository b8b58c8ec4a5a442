#pragma once

#include "anim/Animation.h"
#include "anim/PointF.h"
#include "app/Rect.h"
#include "view/Card.h"

// The discard animation: a card slides from its start off the window across the nearest edge,
// face up and at table size. Nothing queues it at present; it is ready for discards to show.
class DiscardAnimation : public Animation {
  public:
    DiscardAnimation(CardPtr card, PointF start_pos, bool owner_is_current_player);

    bool update() override;
    void draw(SDL_Surface* screen, TTF_Font* font, TTF_Font* small_font,
              SDL_Surface* card_back_image) override;
    Rect area() const override;

    // Where a card starting at `start` leaves the window: the nearest edge, ties going sideways,
    // then left, then up.
    static PointF exit_target(PointF start);

    CardPtr card;
    PointF start_pos;
    PointF current_pos;
    Rect rect;
    int timer = 0;
    int duration;
    bool owner_is_current_player;
    PointF target;
};
