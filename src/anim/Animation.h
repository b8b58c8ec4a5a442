#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include "app/Rect.h"

// Something that moves on the table, counted in frames. The controller runs one at a time:
// update() advances exactly one frame and reports the frame on which it ends; draw() paints the
// current frame, touching no pixel outside area(). Only a draw flight hands its card to a
// player's hand when it ends.
class Animation {
  public:
    virtual ~Animation() = default;
    virtual bool update() = 0;
    virtual void draw(SDL_Surface* screen, TTF_Font* font, TTF_Font* small_font,
                      SDL_Surface* card_back_image) = 0;
    // Every pixel the current frame's draw() may change lies in this rectangle.
    virtual Rect area() const = 0;

    bool apply_on_complete = false;
    // The seat whose hand a draw flight goes to, or -1.
    int owner_seat = -1;
};
