/*
 * Moves a card along a curve and turns it over by narrowing and widening its rectangle. Each
 * update() advances the timer, then derives position, width and visible side from it; draw() and
 * area() only read that result, so both agree on the frame. The last update() runs the landing
 * step and returns true.
 */
#include "anim/CardAnimation.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "anim/Easing.h"
#include "app/BoardGeometry.h"
#include "app/Settings.h"
#include "media/Drawing.h"
#include "media/Scaling.h"
#include "view/CardRenderer.h"

// The control point starts from the larger x and larger y of the two ends, so with positive
// offsets the path bows right and down. The rectangle starts at the deck, which lets draw() work
// before the first update().
CardAnimation::CardAnimation(CardPtr card, PointF deck_pos, PointF hand_pos, std::function<void()> land,
                             int owner, bool apply_on_complete, bool reverse_flip, Point control_offset)
    : card(std::move(card)),
      land(std::move(land)),
      deck_pos(deck_pos),
      hand_pos(hand_pos),
      current_pos(deck_pos),
      control_point{std::max(deck_pos.x, hand_pos.x) + control_offset.x,
                    std::max(deck_pos.y, hand_pos.y) + control_offset.y},
      total_move_duration(std::max(1, static_cast<int>(0.45 * Settings::Fps))),
      base_w(BoardGeometry::card_w),
      base_h(BoardGeometry::card_h),
      rect{static_cast<int>(deck_pos.x), static_cast<int>(deck_pos.y), BoardGeometry::card_w,
           BoardGeometry::card_h},
      reverse_flip(reverse_flip) {
    // These fields belong to the base class, so they cannot be set in the initializer list; the
    // parameter hides the field, hence this->.
    this->apply_on_complete = apply_on_complete;
    owner_seat = owner;
}

PointF CardAnimation::_quadratic_bezier(double t, PointF p0, PointF p1, PointF p2) {
    double u = 1 - t;
    return PointF{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                  u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

bool CardAnimation::update() {
    ++timer;
    double progress = std::min(1.0, static_cast<double>(timer) / std::max(1, total_move_duration));
    current_pos = _quadratic_bezier(ui::ease_in_out_cubic(progress), deck_pos, control_point, hand_pos);

    if (progress < flip_start) {
        rect = Rect{static_cast<int>(current_pos.x), static_cast<int>(current_pos.y), base_w, base_h};
        return false;
    }

    // Rescales the rest of the flight to 0..1 for the turn. At local 0.25 the card is half as
    // wide, near 0.5 it is one pixel, at 0.75 half again.
    double local =
        ui::ease_in_out_cubic(ui::clamp((progress - flip_start) / std::max(0.000001, 1.0 - flip_start)));
    int width;
    bool first_half = local < 0.5;
    if (first_half) {
        width = std::max(1, static_cast<int>(base_w * (1 - local * 2)));
    } else {
        width = std::max(1, static_cast<int>(base_w * ((local - 0.5) * 2)));
    }
    // The side switches at the narrowest point, where the swap shows least.
    face_up = !keep_face_down && (reverse_flip ? first_half : !first_half);
    rect = Rect{static_cast<int>(current_pos.x + base_w / 2.0 - width / 2.0), static_cast<int>(current_pos.y),
                width, base_h};

    // Progress stays at 1 afterwards, so another update() would land the card again; stop calling
    // once this returns true.
    if (progress >= 1.0) {
        try {
            if (apply_on_complete && owner_seat >= 0 && land) land();
        } catch (const std::exception&) {
            // A failed landing must not stop the game; the flight ends all the same.
        }
        return true;
    }
    return false;
}

void CardAnimation::draw(SDL_Surface* screen, TTF_Font* /*font*/, TTF_Font* small_font,
                         SDL_Surface* card_back_image) {
    if (!face_up) {
        bool drawn = false;
        if (card_back_image) {
            SurfacePtr back = Scaling::scale(card_back_image, rect.w, rect.h);
            drawn = back && Drawing::blit(back.get(), screen, rect.x, rect.y);
        }
        // A missing image or a failed scale or blit still leaves a plain grey back.
        if (!drawn) {
            Drawing::fill(screen, rect, Color{100, 100, 100});
            Drawing::outline(screen, rect, 2, Color{0, 0, 0});
        }
        return;
    }
    SurfacePtr face = CardRenderer::render_card_surface(*card, rect.w, rect.h, small_font);
    if (face) Drawing::blit(face.get(), screen, rect.x, rect.y);
}

Rect CardAnimation::area() const {
    return rect;
}
