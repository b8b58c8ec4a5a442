// Easing helpers, the draw flight (path, turn-over, landing), the play and discard animations
// frame by frame, and the controller's animation queue: free room, target slots and rows,
// promotion, and the timeline of a Supply Chain play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/CardAnimation.h"
#include "anim/DiscardAnimation.h"
#include "anim/Easing.h"
#include "anim/PlayCardAnimation.h"
#include "support/TestGame.h"

namespace {

CardPtr make(const std::string& name) {
    return std::make_shared<Card>(name);
}

std::string show(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + ")";
}

// ---------------------------------------------------------------------------------------------
// Easing

TEST(Easing, ValuesAtTheEdgesAndInside) {
    struct Case {
        const char* label;
        double got;
        double expected;
    };
    const Case cases[] = {
        {"ease_in_out_cubic(-1)", ui::ease_in_out_cubic(-1), 0.0},
        {"ease_in_out_cubic(0)", ui::ease_in_out_cubic(0), 0.0},
        {"ease_in_out_cubic(0.25)", ui::ease_in_out_cubic(0.25), 0.0625},
        {"ease_in_out_cubic(0.5)", ui::ease_in_out_cubic(0.5), 0.5},
        {"ease_in_out_cubic(0.75)", ui::ease_in_out_cubic(0.75), 0.9375},
        {"ease_in_out_cubic(1)", ui::ease_in_out_cubic(1), 1.0},
        {"ease_in_out_cubic(2)", ui::ease_in_out_cubic(2), 1.0},
        {"ease_out_cubic(-1)", ui::ease_out_cubic(-1), 0.0},
        {"ease_out_cubic(0.5)", ui::ease_out_cubic(0.5), 0.875},
        {"ease_out_cubic(0.25)", ui::ease_out_cubic(0.25), 1 - 0.75 * 0.75 * 0.75},
        {"ease_out_cubic(2)", ui::ease_out_cubic(2), 1.0},
        {"lerp(0, 10, 1.5)", ui::lerp(0, 10, 1.5), 15.0},
        {"lerp(0, 10, -0.5)", ui::lerp(0, 10, -0.5), -5.0},
        {"lerp(4, 2, 0.25)", ui::lerp(4, 2, 0.25), 3.5},
        {"clamp(-0.5)", ui::clamp(-0.5), 0.0},
        {"clamp(1.5)", ui::clamp(1.5), 1.0},
        {"clamp(0.3)", ui::clamp(0.3), 0.3},
        {"clamp(5, 2, 4)", ui::clamp(5, 2, 4), 4.0},
        {"clamp(1, 2, 4)", ui::clamp(1, 2, 4), 2.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.got, c.expected) << c.label;
}

// ---------------------------------------------------------------------------------------------
// Draw flight

TEST(DrawFlight, ControlPointAndBezier) {
    struct Case {
        PointF target;
        PointF control;
    };
    const Case cases[] = {
        {{305, 620}, {1135, 700}},  // bottom slot 0
        {{785, 620}, {1135, 700}},  // bottom slot 4
        {{305, 20}, {1135, 385}},   // top slot 0
    };
    for (const auto& c : cases) {
        CardAnimation flight(make("弃牌"), {1055, 305}, c.target, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(flight.control_point.x, c.control.x);
        EXPECT_DOUBLE_EQ(flight.control_point.y, c.control.y);
        EXPECT_EQ(flight.rect, (Rect{1055, 305, 110, 150}));
        EXPECT_EQ(flight.total_move_duration, 27);
        EXPECT_FALSE(flight.face_up);
    }
    CardAnimation offset(make("弃牌"), {1055, 305}, {305, 620}, nullptr, nullptr, true, false, Point{-10, 5});
    EXPECT_DOUBLE_EQ(offset.control_point.x, 1045);
    EXPECT_DOUBLE_EQ(offset.control_point.y, 625);

    PointF p0{0, 0}, p1{10, 20}, p2{30, 0};
    PointF mid = CardAnimation::_quadratic_bezier(0.5, p0, p1, p2);
    EXPECT_DOUBLE_EQ(mid.x, 0.25 * 0 + 0.5 * 10 + 0.25 * 30);
    EXPECT_DOUBLE_EQ(mid.y, 10);
    PointF start = CardAnimation::_quadratic_bezier(0, p0, p1, p2);
    PointF end = CardAnimation::_quadratic_bezier(1, p0, p1, p2);
    EXPECT_DOUBLE_EQ(start.x, 0);
    EXPECT_DOUBLE_EQ(end.x, 30);
}

TEST(DrawFlight, RectanglesFrameByFrameToBottomSlotZero) {
    CardAnimation flight(make("弃牌"), {1055, 305}, {305, 620}, nullptr, nullptr, false);
    struct Frame {
        int frame;
        bool face_up;
        int width;
        Rect rect;  // only checked when w > 0
    };
    const Frame frames[] = {
        {1, false, 110, {1055, 305, 110, 150}},
        {14, false, 110, {864, 596, 110, 150}},
        {15, false, 109, {}},
        {16, false, 106, {}},
        {17, false, 99, {}},
        {18, false, 84, {}},
        {19, false, 60, {}},
        {20, false, 24, {459, 628, 24, 150}},
        {21, true, 22, {420, 626, 22, 150}},
        {22, true, 59, {}},
        {23, true, 84, {}},
        {24, true, 99, {}},
        {25, true, 106, {}},
        {26, true, 109, {305, 620, 109, 150}},
    };
    int frame = 0;
    for (const auto& f : frames) {
        while (frame < f.frame) {
            EXPECT_FALSE(flight.update()) << "frame " << frame + 1;
            ++frame;
        }
        EXPECT_EQ(flight.timer, f.frame);
        EXPECT_EQ(flight.face_up, f.face_up) << "frame " << f.frame;
        EXPECT_EQ(flight.rect.w, f.width) << "frame " << f.frame;
        EXPECT_EQ(flight.rect.h, 150);
        if (f.rect.w > 0) {
            EXPECT_EQ(flight.rect, f.rect) << "frame " << f.frame << " got " << show(flight.rect);
        }
    }
    EXPECT_TRUE(flight.update()) << "frame 27 lands";
}

TEST(DrawFlight, TopRowFlightDipsBeforeRising) {
    CardAnimation flight(make("弃牌"), {1055, 305}, {305, 20}, nullptr, nullptr, false);
    int lowest = 305;
    int lowest_frame = 0;
    for (int frame = 1; frame <= 27; ++frame) {
        bool done = flight.update();
        EXPECT_EQ(done, frame == 27);
        if (flight.rect.y > lowest) {
            lowest = flight.rect.y;
            lowest_frame = frame;
        }
        if (frame == 10) {
            EXPECT_EQ(flight.rect.y, 319);
        }
    }
    EXPECT_EQ(lowest, 319) << "down by at most 14 pixels";
    EXPECT_EQ(lowest_frame, 10);
    EXPECT_EQ(static_cast<int>(flight.current_pos.y), 20);
}

TEST(DrawFlight, ReversedTurnShowsTheFaceFirst) {
    CardAnimation normal(make("弃牌"), {1055, 305}, {305, 620}, nullptr, nullptr, false, false);
    CardAnimation reversed(make("弃牌"), {1055, 305}, {305, 620}, nullptr, nullptr, false, true);
    for (int frame = 1; frame <= 26; ++frame) {
        normal.update();
        reversed.update();
        EXPECT_EQ(reversed.rect, normal.rect) << "frame " << frame;
        // Before the turn-over both show the back; afterwards the sides are swapped.
        EXPECT_EQ(reversed.face_up, frame >= 15 ? !normal.face_up : false) << "frame " << frame;
    }
}

TEST(DrawFlight, LandingAppendsTheCardAndLogsOnlyWhenApplied) {
    for (bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "applied" : "not applied");
        TestGame g;
        Player& owner = *g->wait_player;  // "玩家2"
        std::vector<CardPtr> before = owner.hand;
        CardPtr card = make("混乱");
        CardAnimation flight(card, {1055, 305}, {305, 20}, &g.game(), &owner, apply);
        EXPECT_EQ(flight.apply_on_complete, apply);
        EXPECT_EQ(flight.owner_player, &owner);
        std::size_t mark = g->log_messages.size();
        for (int frame = 1; frame < 27; ++frame) ASSERT_FALSE(flight.update());
        EXPECT_EQ(owner.hand, before) << "the card joins only on landing";
        EXPECT_TRUE(flight.update());
        if (apply) {
            ASSERT_EQ(owner.hand.size(), before.size() + 1);
            EXPECT_EQ(owner.hand.back(), card);
            ASSERT_EQ(g->log_messages.size(), mark + 1);
            EXPECT_EQ(g->log_messages.back(), "玩家2 抽了一张牌。");
        } else {
            EXPECT_EQ(owner.hand, before);
            EXPECT_EQ(g->log_messages.size(), mark);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Play animation

TEST(PlayAnimation, RectanglesFromBottomSlotZero) {
    PlayCardAnimation play(make("弃牌"), {305, 620}, nullptr);
    EXPECT_FALSE(play.apply_on_complete);
    EXPECT_EQ(play.owner_player, nullptr);
    EXPECT_DOUBLE_EQ(play.center_pos.x, 689);
    EXPECT_DOUBLE_EQ(play.center_pos.y, 325);
    EXPECT_EQ(play.move_to_center_duration, 21);
    EXPECT_EQ(play.show_duration, 19);
    EXPECT_EQ(play.move_out_duration, 8);
    EXPECT_EQ(play.rect, (Rect{305, 620, 110, 150}));

    const Rect centre{670, 299, 148, 202};
    for (int frame = 1; frame <= 48; ++frame) {
        bool done = play.update();
        EXPECT_EQ(done, frame == 48) << "frame " << frame;
        if (frame == 1) {
            EXPECT_EQ(play.rect, (Rect{357, 579, 110, 150})) << show(play.rect);
        }
        if (frame >= 21 && frame <= 40) {
            EXPECT_EQ(play.rect, centre) << "frame " << frame << " " << show(play.rect);
        }
        if (frame == 41) {
            EXPECT_EQ(play.rect, (Rect{888, 292, 148, 202})) << show(play.rect);
        }
        if (frame == 43) {
            EXPECT_EQ(play.rect, (Rect{1169, 283, 148, 202})) << show(play.rect);
        }
        if (frame == 48) {
            EXPECT_EQ(play.rect, (Rect{1331, 279, 148, 202})) << show(play.rect);
        }

        using S = PlayCardAnimation::State;
        S expected = frame < 21 ? S::MOVING_TO_CENTER : frame < 40 ? S::SHOW : S::MOVE_OUT;
        EXPECT_EQ(play.state, expected) << "state after frame " << frame;
    }
}

TEST(PlayAnimation, AlwaysFortyEightFramesAndTheSameCentreStop) {
    const PointF starts[] = {{305, 620}, {785, 620}, {545, 620}, {100, 100}, {0, 0}};
    for (const auto& start : starts) {
        PlayCardAnimation play(make("奇袭"), start, nullptr);
        int frames = 0;
        bool done = false;
        while (!done && frames < 1000) {
            done = play.update();
            ++frames;
            if (frames == 30) {
                EXPECT_EQ(play.rect, (Rect{670, 299, 148, 202})) << start.x << "," << start.y;
            }
        }
        EXPECT_EQ(frames, 48) << start.x << "," << start.y;
    }
}

// ---------------------------------------------------------------------------------------------
// Discard animation

TEST(DiscardAnimationTest, ExitsAcrossTheNearestEdgeWithTieBreaks) {
    struct Case {
        PointF start;
        PointF target;
    };
    const Case cases[] = {
        {{305, 620}, {255, 1000}},   // bottom row slot 0: down
        {{305, 20}, {255, -200}},    // top row slot 0: up
        {{100, 400}, {-200, 300}},   // left
        {{1100, 400}, {1400, 300}},  // right
        {{1055, 305}, {1400, 205}},  // beside the deck: right
        {{600, 400}, {550, -200}},   // centre: vertical is nearer, top and bottom tie -> up
        {{400, 400}, {-200, 300}},   // horizontal and vertical tie -> sideways, left
        {{0, 0}, {-200, -100}},      // corner: tie -> sideways, left
        {{600, 100}, {550, -200}},   // top and left/right: up
        {{800, 400}, {1400, 300}},   // right 400 ties vertical 400 -> sideways, right
    };
    for (const auto& c : cases) {
        DiscardAnimation slide(make("弃牌"), c.start, true, nullptr);
        EXPECT_DOUBLE_EQ(slide.target.x, c.target.x) << c.start.x << "," << c.start.y;
        EXPECT_DOUBLE_EQ(slide.target.y, c.target.y) << c.start.x << "," << c.start.y;
        EXPECT_FALSE(slide.apply_on_complete);
        EXPECT_EQ(slide.owner_player, nullptr);
    }
}

TEST(DiscardAnimationTest, SlidesThirtySixFramesAtTableSize) {
    DiscardAnimation slide(make("弃牌"), {100, 400}, false, nullptr);
    EXPECT_EQ(slide.duration, 36);
    int frames = 0;
    bool done = false;
    while (!done && frames < 1000) {
        done = slide.update();
        ++frames;
        EXPECT_EQ(slide.rect.w, 110);
        EXPECT_EQ(slide.rect.h, 150);
        if (frames == 18) {
            // ease_in_out_cubic(0.5) = 0.5: halfway along.
            EXPECT_EQ(slide.rect.x, -50);
            EXPECT_EQ(slide.rect.y, 350);
        }
    }
    EXPECT_EQ(frames, 36);
    EXPECT_EQ(slide.rect, (Rect{-200, 300, 110, 150}));
}

// ---------------------------------------------------------------------------------------------
// Animation queue

std::unique_ptr<Animation> flight_for(Kestrava& game, Player& owner, bool apply = true) {
    return std::make_unique<CardAnimation>(make("弃牌"), PointF{1055, 305}, PointF{305, 620}, &game, &owner,
                                           apply);
}

void fill_hand(Player& player, int size) {
    player.hand = {player.headquarters};
    while (static_cast<int>(player.hand.size()) < size) player.hand.push_back(make("弃牌"));
}

TEST(AnimationQueue, FreeRoomCountsPendingDrawsOfThatPlayerOnly) {
    enum class Running { nothing, own_draw, other_draw, play };
    struct Case {
        const char* label;
        int hand;
        Running running;
        int queued_own;        // draw flights for the player waiting in the queue
        int queued_other;      // draw flights for the other player
        int queued_unapplied;  // flights for the player that hand nothing over
        int expected;
    };
    const Case cases[] = {
        {"hand of 5", 5, Running::nothing, 0, 0, 0, 0},
        {"3 + one queued + one running", 3, Running::own_draw, 1, 0, 0, 0},
        {"4 while a play runs", 4, Running::play, 0, 0, 0, 1},
        {"2, two flights for the other", 2, Running::other_draw, 0, 1, 0, 3},
        {"6 in hand is never below 0", 6, Running::nothing, 0, 0, 0, 0},
        {"1 with two queued behind a play", 1, Running::play, 2, 0, 0, 2},
        {"flights that hand nothing over", 2, Running::play, 0, 0, 2, 3},
        {"empty hand, idle", 0, Running::nothing, 0, 0, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestGame g;
        Player& player = *g->current_player;
        Player& other = *g->wait_player;
        fill_hand(player, c.hand);
        if (c.hand == 0) player.hand.clear();
        switch (c.running) {
            case Running::nothing:
                break;
            case Running::own_draw:
                g->animating_card_obj = flight_for(g.game(), player);
                break;
            case Running::other_draw:
                g->animating_card_obj = flight_for(g.game(), other);
                break;
            case Running::play:
                g->animating_card_obj =
                    std::make_unique<PlayCardAnimation>(make("弃牌"), PointF{305, 620}, &g.game());
                break;
        }
        for (int i = 0; i < c.queued_own; ++i)
            g->animating_cards_queue.push_back(flight_for(g.game(), player));
        for (int i = 0; i < c.queued_other; ++i)
            g->animating_cards_queue.push_back(flight_for(g.game(), other));
        for (int i = 0; i < c.queued_unapplied; ++i) {
            g->animating_cards_queue.push_back(flight_for(g.game(), player, false));
        }
        EXPECT_EQ(g->_available_slots_for(player), c.expected);
    }
}

TEST(AnimationQueue, DrawFlightAimsAtTheNextFreeSlotOfItsRow) {
    struct Case {
        const char* label;
        bool for_current;
        int hand;
        int already_pending;
        PointF target;
    };
    const Case cases[] = {
        {"current, 2 + 1 pending", true, 2, 1, {665, 620}},
        {"current, 3", true, 3, 0, {665, 620}},
        {"waiting, 3", false, 3, 0, {665, 20}},
        {"waiting, 1 + 3 pending", false, 1, 3, {785, 20}},
        {"current, empty", true, 0, 0, {305, 620}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestGame g;
        g.skip_mulligan();
        Player& player = c.for_current ? *g->current_player : *g->wait_player;
        fill_hand(player, c.hand);
        if (c.hand == 0) player.hand.clear();
        for (int i = 0; i < c.already_pending; ++i)
            ASSERT_TRUE(g->queue_draw_animation(player, make("弃牌")));
        CardPtr card = make("混乱");
        ASSERT_TRUE(g->queue_draw_animation(player, card));

        Animation* newest =
            c.already_pending ? g->animating_cards_queue.back().get() : g->animating_card_obj.get();
        auto* flight = dynamic_cast<CardAnimation*>(newest);
        ASSERT_NE(flight, nullptr);
        EXPECT_EQ(flight->card, card);
        EXPECT_EQ(flight->owner_player, &player);
        EXPECT_TRUE(flight->apply_on_complete);
        EXPECT_DOUBLE_EQ(flight->hand_pos.x, c.target.x);
        EXPECT_DOUBLE_EQ(flight->hand_pos.y, c.target.y);
        EXPECT_DOUBLE_EQ(flight->deck_pos.x, 1055);
        EXPECT_DOUBLE_EQ(flight->deck_pos.y, 305);
        EXPECT_FALSE(flight->reverse_flip);
    }
}

TEST(AnimationQueue, NoCardQueuesNothing) {
    TestGame g;
    EXPECT_FALSE(g->queue_draw_animation(*g->current_player, nullptr));
    EXPECT_FALSE(g->queue_draw_from_pos(*g->current_player, nullptr, Point{0, 0}));
    EXPECT_FALSE(g->is_animating());
}

TEST(AnimationQueue, RowIsFixedWhenTheFlightIsQueued) {
    TestGame g;
    g.skip_mulligan();
    Player& waiting = *g->wait_player;  // 5 cards after the deal
    waiting.hand.pop_back();
    ASSERT_TRUE(g->queue_draw_animation(waiting, make("弃牌")));
    std::swap(g->current_player, g->wait_player);  // the waiting player becomes current mid-flight
    auto* flight = dynamic_cast<CardAnimation*>(g->animating_card_obj.get());
    ASSERT_NE(flight, nullptr);
    EXPECT_DOUBLE_EQ(flight->hand_pos.y, 20);
    EXPECT_DOUBLE_EQ(flight->hand_pos.x, 785);
}

TEST(AnimationQueue, DrawFromPosUsesItsStartAndMayHandNothingOver) {
    TestGame g;
    g.skip_mulligan();
    Player& current = *g->current_player;  // 4 cards
    ASSERT_TRUE(g->queue_draw_from_pos(current, make("弃牌"), Point{10, 30}, false, false));
    auto* flight = dynamic_cast<CardAnimation*>(g->animating_card_obj.get());
    ASSERT_NE(flight, nullptr);
    EXPECT_DOUBLE_EQ(flight->deck_pos.x, 10);
    EXPECT_DOUBLE_EQ(flight->deck_pos.y, 30);
    EXPECT_DOUBLE_EQ(flight->hand_pos.x, 785);
    EXPECT_DOUBLE_EQ(flight->hand_pos.y, 620);
    EXPECT_FALSE(flight->apply_on_complete);
    EXPECT_EQ(g->_available_slots_for(current), 1) << "a flight that hands nothing over is no pending draw";

    ASSERT_TRUE(g->queue_draw_from_pos(*g->wait_player, make("弃牌"), Point{10, 30}));
    auto* second = dynamic_cast<CardAnimation*>(g->animating_cards_queue.back().get());
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->hand_pos.y, 20);
    EXPECT_TRUE(second->apply_on_complete);
    EXPECT_EQ(g.run_until_idle(), 54);
    EXPECT_EQ(current.hand.size(), 4u);
    EXPECT_EQ(g->wait_player->hand.size(), 6u) << "queue operations check no room: the caller must";
}

TEST(AnimationQueue, QueuedWhileIdleRunsAtOnceQueuedWhileBusyWaits) {
    TestGame g;
    g.skip_mulligan();
    ASSERT_TRUE(g->queue_play_animation(*g->current_player, make("弃牌"), Point{305, 620}));
    EXPECT_NE(g->animating_card_obj, nullptr);
    EXPECT_TRUE(g->animating_cards_queue.empty());

    CardPtr drawn = make("混乱");
    ASSERT_TRUE(g->queue_draw_animation(*g->current_player, drawn));
    ASSERT_EQ(g->animating_cards_queue.size(), 1u);
    auto* waiting = dynamic_cast<CardAnimation*>(g->animating_cards_queue.front().get());
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->card, drawn);

    g->update();
    auto* play = dynamic_cast<PlayCardAnimation*>(g->animating_card_obj.get());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->timer, 1) << "the first update advances the animation queued while idle";
    EXPECT_EQ(waiting->timer, 0) << "queued animations do not advance";
}

TEST(AnimationQueue, PromotedAnimationDoesNotAdvanceInThePromotingCall) {
    TestGame g;
    g.skip_mulligan();
    Player& current = *g->current_player;
    current.hand.pop_back();
    current.hand.pop_back();  // 2 cards
    CardPtr first = make("弃牌");
    CardPtr second = make("混乱");
    ASSERT_TRUE(g->queue_draw_animation(current, first));
    ASSERT_TRUE(g->queue_draw_animation(current, second));
    std::size_t hand_before = current.hand.size();

    for (int frame = 1; frame < 27; ++frame) g->update();
    EXPECT_EQ(current.hand.size(), hand_before);
    g->update();  // frame 27: the first lands and the second is promoted
    ASSERT_EQ(current.hand.size(), hand_before + 1);
    EXPECT_EQ(current.hand.back(), first);
    auto* promoted = dynamic_cast<CardAnimation*>(g->animating_card_obj.get());
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(promoted->card, second);
    EXPECT_TRUE(g->animating_cards_queue.empty());
    EXPECT_EQ(promoted->timer, 0);
    EXPECT_EQ(promoted->rect, (Rect{1055, 305, 110, 150})) << "drawn at its start, face down, full size";
    EXPECT_FALSE(promoted->face_up);
    EXPECT_DOUBLE_EQ(promoted->hand_pos.x, 305 + 120 * 3);

    g->update();
    EXPECT_EQ(promoted->timer, 1);
    EXPECT_EQ(g.run_until_idle(), 26);
    EXPECT_EQ(current.hand.back(), second);
    EXPECT_EQ(current.hand[hand_before], first);
}

TEST(AnimationQueue, SupplyChainFlightsLandOnFrames75And102) {
    TestGame g;
    g.skip_mulligan();
    Player& current = *g->current_player;
    Player& waiting = *g->wait_player;
    CardPtr chain = make("补给链");
    current.hand = {current.headquarters, chain, make("弃牌"), make("混乱")};
    waiting.hand = {waiting.headquarters, make("弃牌")};  // no Block
    std::vector<CardPtr> kept = {current.headquarters, current.hand[2], current.hand[3]};
    CardPtr top = g->deck.back();
    CardPtr second = g->deck[g->deck.size() - 2];

    g->use_card(chain);  // the click, in frame 1's input dispatch
    ASSERT_EQ(current.hand.size(), 3u);
    ASSERT_EQ(g->animating_cards_queue.size(), 2u);
    auto* first_flight = dynamic_cast<CardAnimation*>(g->animating_cards_queue[0].get());
    auto* second_flight = dynamic_cast<CardAnimation*>(g->animating_cards_queue[1].get());
    ASSERT_TRUE(first_flight && second_flight);
    EXPECT_EQ(first_flight->card, top);
    EXPECT_EQ(second_flight->card, second);
    EXPECT_DOUBLE_EQ(first_flight->hand_pos.x, 665);
    EXPECT_DOUBLE_EQ(first_flight->hand_pos.y, 620);
    EXPECT_DOUBLE_EQ(second_flight->hand_pos.x, 785);
    EXPECT_DOUBLE_EQ(second_flight->hand_pos.y, 620);

    std::vector<int> landings;
    for (int frame = 1; frame <= 200 && g->is_animating(); ++frame) {
        std::size_t before = current.hand.size();
        g->update();
        if (current.hand.size() != before) landings.push_back(frame);
        if (frame == 48) {
            EXPECT_EQ(dynamic_cast<CardAnimation*>(g->animating_card_obj.get()), first_flight)
                << "the first flight is promoted as the play animation ends";
        }
    }
    EXPECT_EQ(landings, (std::vector<int>{75, 102}));
    EXPECT_FALSE(g->is_animating());
    EXPECT_EQ(current.hand, (std::vector<CardPtr>{kept[0], kept[1], kept[2], top, second}));
}

}  // namespace
