// The animation queue: one running animation and a first-in first-out line of waiting ones.
// Draws travel as flights and join the hand on landing, so free room counts pending draws.
#include <algorithm>

#include "anim/CardAnimation.h"
#include "anim/PlayCardAnimation.h"
#include "app/BoardGeometry.h"
#include "game/Kestrava.h"

bool Kestrava::is_animating() const {
    return animating_card_obj != nullptr || !animating_cards_queue.empty();
}

int Kestrava::_pending_draws_for(const Player& player) const {
    auto is_pending_draw = [&player](const std::unique_ptr<Animation>& animation) {
        return animation && animation->apply_on_complete && animation->owner_player == &player;
    };
    int queued = static_cast<int>(
        std::count_if(animating_cards_queue.begin(), animating_cards_queue.end(), is_pending_draw));
    return queued + (is_pending_draw(animating_card_obj) ? 1 : 0);
}

int Kestrava::_available_slots_for(const Player& player) const {
    int taken = static_cast<int>(player.hand.size()) + _pending_draws_for(player);
    return std::max(0, Player::HAND_LIMIT - taken);
}

void Kestrava::enqueue_animation(std::unique_ptr<Animation> animation) {
    animating_cards_queue.push_back(std::move(animation));
    if (!animating_card_obj) {
        animating_card_obj = std::move(animating_cards_queue.front());
        animating_cards_queue.pop_front();
    }
}

bool Kestrava::queue_draw_animation(Player& player, const CardPtr& card_to_draw, bool reverse_flip) {
    if (!card_to_draw) return false;
    int slot = static_cast<int>(player.hand.size()) + _pending_draws_for(player);
    int row_y = &player == current_player ? BoardGeometry::hand_y : BoardGeometry::top_y;
    PointF target{static_cast<double>(BoardGeometry::slot_x(slot)), static_cast<double>(row_y)};
    PointF start{static_cast<double>(BoardGeometry::deck_pos.x),
                 static_cast<double>(BoardGeometry::deck_pos.y)};
    enqueue_animation(
        std::make_unique<CardAnimation>(card_to_draw, start, target, this, &player, true, reverse_flip));
    play_sfx("draw");
    return true;
}

bool Kestrava::queue_draw_from_pos(Player& player, const CardPtr& card_to_draw, Point start_pos,
                                   bool reverse_flip, bool apply_on_complete) {
    if (!card_to_draw) return false;
    int slot = static_cast<int>(player.hand.size()) + _pending_draws_for(player);
    int row_y = &player == wait_player ? BoardGeometry::top_y : BoardGeometry::hand_y;
    PointF target{static_cast<double>(BoardGeometry::slot_x(slot)), static_cast<double>(row_y)};
    PointF start{static_cast<double>(start_pos.x), static_cast<double>(start_pos.y)};
    enqueue_animation(std::make_unique<CardAnimation>(card_to_draw, start, target, this, &player,
                                                      apply_on_complete, reverse_flip));
    play_sfx("draw");
    return true;
}

bool Kestrava::queue_play_animation(Player& /*player*/, const CardPtr& card_to_play, Point start_pos) {
    PointF start{static_cast<double>(start_pos.x), static_cast<double>(start_pos.y)};
    enqueue_animation(std::make_unique<PlayCardAnimation>(card_to_play, start, this));
    return true;
}

void Kestrava::update() {
    if (!animating_card_obj) return;
    if (!animating_card_obj->update()) return;
    animating_card_obj.reset();
    if (!animating_cards_queue.empty()) {
        animating_card_obj = std::move(animating_cards_queue.front());
        animating_cards_queue.pop_front();
    }
}
