// The animation queue: one running animation and a first-in first-out line of waiting ones.
// Draws travel as flights and join the hand when they land, through the source's land step.
#include "anim/CardAnimation.h"
#include "anim/PlayCardAnimation.h"
#include "app/BoardGeometry.h"
#include "game/Kestrava.h"

bool Kestrava::is_animating() const {
    return animating_card_obj != nullptr || !animating_cards_queue.empty();
}

void Kestrava::enqueue_animation(std::unique_ptr<Animation> animation) {
    animating_cards_queue.push_back(std::move(animation));
    // An idle table starts the animation at once, so animations wait in the queue only while
    // another one is running.
    if (!animating_card_obj) {
        animating_card_obj = std::move(animating_cards_queue.front());
        animating_cards_queue.pop_front();
    }
}

bool Kestrava::queue_draw_animation(int seat, const MatchCard& card, int slot, bool to_bottom_row,
                                    bool face_down) {
    const int row_y = to_bottom_row ? BoardGeometry::hand_y : BoardGeometry::top_y;
    PointF target{static_cast<double>(BoardGeometry::slot_x(slot)), static_cast<double>(row_y)};
    PointF start{static_cast<double>(BoardGeometry::deck_pos.x),
                 static_cast<double>(BoardGeometry::deck_pos.y)};
    // The landing callback holds this object's pointer; the flight is owned by the same object's
    // queue or running slot.
    auto flight = std::make_unique<CardAnimation>(
        card_for(card), start, target, [this] { land_draw(); }, seat, true);
    flight->keep_face_down = face_down;
    enqueue_animation(std::move(flight));
    return true;
}

bool Kestrava::queue_play_animation(const CardPtr& card_to_play, Point start_pos) {
    PointF start{static_cast<double>(start_pos.x), static_cast<double>(start_pos.y)};
    enqueue_animation(std::make_unique<PlayCardAnimation>(card_to_play, start));
    return true;
}

void Kestrava::update() {
    screens.step();
    settle_screens();
    // The source steps before the animation does, so an animation it queues on an idle table gets
    // its first update in this same call.
    step_source();
    if (!animating_card_obj) return;
    // The running animation keeps its slot during its own update, so anything enqueued meanwhile
    // waits in line instead of replacing the object still executing.
    if (!animating_card_obj->update()) return;
    animating_card_obj.reset();
    // The next animation moves up now but is first updated on the following call, so at most one
    // advances per call.
    if (!animating_cards_queue.empty()) {
        animating_card_obj = std::move(animating_cards_queue.front());
        animating_cards_queue.pop_front();
    }
}
