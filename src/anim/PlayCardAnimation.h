#pragma once

#include <string>

#include "anim/Animation.h"
#include "anim/PointF.h"
#include "app/Rect.h"
#include "media/SdlHandles.h"
#include "view/Card.h"

// The play animation: a played card flies from its hand slot to a stop right of the table's
// middle while growing to 1.35 times its size, stands there for a moment, then shoots out past
// the right edge. It only shows the play; the rules have already been applied.
class PlayCardAnimation : public Animation {
  public:
    enum class State { MOVING_TO_CENTER, SHOW, MOVE_OUT };

    PlayCardAnimation(CardPtr card, PointF start_pos);

    bool update() override;
    void draw(SDL_Surface* screen, TTF_Font* font, TTF_Font* small_font,
              SDL_Surface* card_back_image) override;
    Rect area() const override;

    CardPtr card;
    PointF start_pos;
    PointF center_pos;
    PointF current_pos;
    int move_to_center_duration;
    int show_duration;
    int move_out_duration;
    int timer = 0;
    State state = State::MOVING_TO_CENTER;
    double scale_max = 1.35;
    Rect rect;

  private:
    // What the card face and its shadow were last made from: both are reused while the card
    // keeps its size.
    struct FaceKey {
        int w = 0;
        int h = 0;
        std::string name;
        SharedSurface image;
        bool derived = false;
        TTF_Font* font = nullptr;
        bool operator==(const FaceKey&) const = default;
    };
    FaceKey face_key_;
    SurfacePtr face_;
    SurfacePtr shadow_;
};
