/*
 * Moves a card along one straight line whose end is fixed in the constructor. update() counts a
 * frame, eases the position between the two ends and copies it, cut to whole pixels, into rect.
 * draw() and area() take the card's place from rect alone, so they show the state of the latest
 * update().
 */
#include "anim/DiscardAnimation.h"

#include <algorithm>
#include <utility>

#include "anim/Easing.h"
#include "app/BoardGeometry.h"
#include "app/Settings.h"
#include "media/Drawing.h"
#include "view/CardRenderer.h"

DiscardAnimation::DiscardAnimation(CardPtr card, PointF start_pos, bool owner_is_current_player)
    : card(std::move(card)),
      start_pos(start_pos),
      current_pos(start_pos),
      rect{static_cast<int>(start_pos.x), static_cast<int>(start_pos.y), BoardGeometry::card_w,
           BoardGeometry::card_h},
      duration(std::max(1, static_cast<int>(0.6 * Settings::Fps))),
      owner_is_current_player(owner_is_current_player),
      target(exit_target(start_pos)) {}

PointF DiscardAnimation::exit_target(PointF start) {
    const double width = Settings::width;
    const double height = Settings::height;
    double left = start.x;
    double right = width - start.x;
    double top = start.y;
    double bottom = height - start.y;
    // Distances run from the card's top-left corner. With left 100, right 900, top 300 and bottom
    // 400, horizontal is 100 and vertical 300, so the target is (-200, 200); at x = -200 a card
    // 110 wide is wholly outside.
    double horizontal = left < right ? left : right;
    double vertical = top < bottom ? top : bottom;
    if (horizontal <= vertical) {
        return left <= right ? PointF{-200.0, start.y - 100.0} : PointF{width + 200.0, start.y - 100.0};
    }
    return top <= bottom ? PointF{start.x - 50.0, -200.0} : PointF{start.x - 50.0, height + 200.0};
}

bool DiscardAnimation::update() {
    ++timer;
    double progress = std::min(1.0, static_cast<double>(timer) / std::max(1, duration));
    double t = ui::ease_in_out_cubic(progress);
    current_pos = PointF{ui::lerp(start_pos.x, target.x, t), ui::lerp(start_pos.y, target.y, t)};
    rect.x = static_cast<int>(current_pos.x);
    rect.y = static_cast<int>(current_pos.y);
    return progress >= 1.0;
}

void DiscardAnimation::draw(SDL_Surface* screen, TTF_Font* /*font*/, TTF_Font* small_font,
                            SDL_Surface* /*card_back_image*/) {
    CardRenderer::draw_shadow(screen, rect, 0.5, 1.0);
    // The face is rendered anew on each call, and a null result leaves just the shadow on screen.
    SurfacePtr face = CardRenderer::render_card_surface(*card, rect.w, rect.h, small_font);
    if (face) Drawing::blit(face.get(), screen, rect.x, rect.y);
}

Rect DiscardAnimation::area() const {
    return CardRenderer::with_shadow(rect);
}
