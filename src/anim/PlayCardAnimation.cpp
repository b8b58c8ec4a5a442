/*
 * Drives a card through three timed states and derives its drawn rectangle from position and
 * scale. Each update() advances one frame counter, which restarts when the state changes, so a
 * duration counts frames within its own state. current_pos is the top-left corner of the unscaled
 * card; rect is rebuilt from it on every update, and draw() and area() take the card's place from
 * rect alone.
 */
#include "anim/PlayCardAnimation.h"

#include <algorithm>
#include <utility>

#include "anim/Easing.h"
#include "app/BoardGeometry.h"
#include "app/Settings.h"
#include "media/Drawing.h"
#include "view/CardRenderer.h"

namespace {
constexpr double SHADOW_INTENSITY = 0.6;

int frames_for(double seconds) {
    // Truncates, so 0.36 s at 60 frames per second gives 21 frames; the result is at least 1.
    return std::max(1, static_cast<int>(seconds * Settings::Fps));
}

// Integer division rounding down, also for negative numerators.
int floor_div(int value, int divisor) {
    // C++ division truncates toward zero: -3 / 2 is -1 with a remainder, so 1 is taken off to give
    // -2. This holds for a positive divisor.
    return value / divisor - ((value % divisor != 0) && (value < 0));
}
}  // namespace

PlayCardAnimation::PlayCardAnimation(CardPtr card, PointF start_pos)
    : card(std::move(card)),
      start_pos(start_pos),
      center_pos{static_cast<double>(static_cast<int>(Settings::width * 0.62) - 55),
                 static_cast<double>(Settings::height / 2 - 75)},
      current_pos(start_pos),
      move_to_center_duration(frames_for(0.36)),
      show_duration(frames_for(0.32)),
      move_out_duration(frames_for(0.14)),
      rect{static_cast<int>(start_pos.x), static_cast<int>(start_pos.y), BoardGeometry::card_w,
           BoardGeometry::card_h} {}

bool PlayCardAnimation::update() {
    ++timer;
    bool completed = false;
    // SHOW and MOVE_OUT keep this full scale; only the first state overrides it.
    double scale = scale_max;
    switch (state) {
        case State::MOVING_TO_CENTER: {
            double progress =
                std::min(1.0, static_cast<double>(timer) / std::max(1, move_to_center_duration));
            double t = ui::ease_out_cubic(progress);
            current_pos =
                PointF{ui::lerp(start_pos.x, center_pos.x, t), ui::lerp(start_pos.y, center_pos.y, t)};
            scale = ui::lerp(1.0, scale_max, ui::ease_in_out_cubic(progress));
            if (progress >= 1.0) {
                state = State::SHOW;
                timer = 0;
            }
            break;
        }
        case State::SHOW:
            if (timer >= show_duration) {
                state = State::MOVE_OUT;
                timer = 0;
            }
            break;
        case State::MOVE_OUT: {
            double progress = std::min(1.0, static_cast<double>(timer) / std::max(1, move_out_duration));
            double t = ui::ease_out_cubic(progress);
            current_pos = PointF{ui::lerp(center_pos.x, Settings::width + 150.0, t),
                                 ui::lerp(center_pos.y, center_pos.y - 20, t)};
            completed = progress >= 1.0;
            break;
        }
    }
    // At scale 1.35 the 110 by 150 card becomes 148 by 202. Half of that is taken from the
    // unscaled card's centre, so the left edge lands 19 pixels left of current_pos.x and the card
    // grows about its centre.
    int w = std::max(1, static_cast<int>(BoardGeometry::card_w * scale));
    int h = std::max(1, static_cast<int>(BoardGeometry::card_h * scale));
    double cx = current_pos.x + BoardGeometry::card_w / 2;
    double cy = current_pos.y + BoardGeometry::card_h / 2;
    rect = Rect{static_cast<int>(cx - floor_div(w, 2)), static_cast<int>(cy - floor_div(h, 2)), w, h};
    return completed;
}

void PlayCardAnimation::draw(SDL_Surface* screen, TTF_Font* /*font*/, TTF_Font* small_font,
                             SDL_Surface* /*card_back_image*/) {
    // Position is left out of the key, so a card sliding at constant size reuses both surfaces and
    // only the blits move. A null face is rendered again on the next draw.
    FaceKey key{rect.w, rect.h, card->name, card->image, card->derived, small_font};
    if (!face_ || !(key == face_key_)) {
        face_ = CardRenderer::render_card_surface(*card, rect.w, rect.h, small_font);
        shadow_ = CardRenderer::make_shadow(rect, SHADOW_INTENSITY, 1.0);
        face_key_ = std::move(key);
    }
    const Rect shadow_at = CardRenderer::shadow_rect(rect);
    if (shadow_) Drawing::blit(shadow_.get(), screen, shadow_at.x, shadow_at.y);
    if (face_) Drawing::blit(face_.get(), screen, rect.x, rect.y);
}

Rect PlayCardAnimation::area() const {
    return CardRenderer::with_shadow(rect);
}
