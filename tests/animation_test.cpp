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

// The size check is false only while the text is a lone parenthesis, so commas fall between
// numbers, as in (305, 620, 110, 150).
std::string show(const Rect& r) {
    std::string text = "(";
    for (const int value : {r.x, r.y, r.w, r.h}) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(value);
    }
    return text + ")";
}

// ---------------------------------------------------------------------------------------------
// Easing

TEST(Easing, ValuesAtTheEdgesAndInside) {
    // The expected values come from the cubic curves. In its first half ease_in_out_cubic is 4t³,
    // so 0.25 gives 4 * 0.015625 = 0.0625; the second half mirrors it, so 0.75 gives 1 - 0.0625 =
    // 0.9375. Both easings stay at 0 and 1 outside that range, while lerp runs on past its ends:
    // 1.5 between 0 and 10 is 15.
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
    // The control point is 80 right of the start and 80 below the lower end of the path: x = 1055
    // + 80 = 1135, and y = 620 + 80 = 700 for the bottom row or 305 + 80 = 385 for the top row.
    // The target's x plays no part, so slots 0 and 4 share a control point.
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
        CardAnimation flight(make("弃牌"), {1055, 305}, c.target, nullptr, -1);
        EXPECT_DOUBLE_EQ(flight.control_point.x, c.control.x);
        EXPECT_DOUBLE_EQ(flight.control_point.y, c.control.y);
        EXPECT_EQ(flight.rect, (Rect{1055, 305, 110, 150}));
        EXPECT_EQ(flight.total_move_duration, 27);
        EXPECT_FALSE(flight.face_up);
    }
    // A given offset replaces the default 80 by 80 but is added to the same bases: 1055 - 10 =
    // 1045 and 620 + 5 = 625.
    CardAnimation offset(make("弃牌"), {1055, 305}, {305, 620}, nullptr, -1, true, false, Point{-10, 5});
    EXPECT_DOUBLE_EQ(offset.control_point.x, 1045);
    EXPECT_DOUBLE_EQ(offset.control_point.y, 625);

    PointF p0{0, 0}, p1{10, 20}, p2{30, 0};
    // At t = 0.5 the weights are 0.25, 0.5 and 0.25, so x is 0 + 5 + 7.5 = 12.5. At 0 and 1 only
    // an end point counts: the middle point pulls on the path without lying on it.
    PointF mid = CardAnimation::_quadratic_bezier(0.5, p0, p1, p2);
    EXPECT_DOUBLE_EQ(mid.x, 0.25 * 0 + 0.5 * 10 + 0.25 * 30);
    EXPECT_DOUBLE_EQ(mid.y, 10);
    PointF start = CardAnimation::_quadratic_bezier(0, p0, p1, p2);
    PointF end = CardAnimation::_quadratic_bezier(1, p0, p1, p2);
    EXPECT_DOUBLE_EQ(start.x, 0);
    EXPECT_DOUBLE_EQ(end.x, 30);
}

// The card turns over on frames 15 to 26 while it still moves: it shrinks to a sliver, then widens
// again. The side changes between frames 20 and 21, where the card is narrowest.
TEST(DrawFlight, RectanglesFrameByFrameToBottomSlotZero) {
    CardAnimation flight(make("弃牌"), {1055, 305}, {305, 620}, nullptr, -1, false);
    struct Frame {
        int frame;
        bool face_up;
        int width;
        Rect rect;  // only checked when w > 0
    };
    // Coordinates are cut to whole pixels, and the card shrinks about its middle. On frame 14 the
    // eased time is 1 - 4 * (13/27)³ ≈ 0.5535, which puts x at about 864.8, hence 864. On frame 20
    // the path is at about 416 and the width is 24, so x is 416 + (110 - 24) / 2 = 459.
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
        // Steps the one flight up to the row's frame, so the rows must stay in rising order. From
        // row 1 to row 14 this makes 13 updates, none of which may report a landing.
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

// Screen y grows downwards, so the lowest point has the largest y. With e as the eased time, y =
// 305 + 160e - 445e², which peaks near 319.4 at e ≈ 0.18. Frame 10 comes closest, with e = 4 *
// (10/27)³ ≈ 0.203 and y ≈ 319.1.
TEST(DrawFlight, TopRowFlightDipsBeforeRising) {
    CardAnimation flight(make("弃牌"), {1055, 305}, {305, 20}, nullptr, -1, false);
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

// The two flights differ only in the last flag, which must not touch the geometry. The reversed
// card shows its face on frames 15 to 20 and its back on 21 to 26.
TEST(DrawFlight, ReversedTurnShowsTheFaceFirst) {
    CardAnimation normal(make("弃牌"), {1055, 305}, {305, 620}, nullptr, -1, false, false);
    CardAnimation reversed(make("弃牌"), {1055, 305}, {305, 620}, nullptr, -1, false, true);
    for (int frame = 1; frame <= 26; ++frame) {
        normal.update();
        reversed.update();
        EXPECT_EQ(reversed.rect, normal.rect) << "frame " << frame;
        // Before the turn-over both show the back; afterwards the sides are swapped.
        EXPECT_EQ(reversed.face_up, frame >= 15 ? !normal.face_up : false) << "frame " << frame;
    }
}

// The callback moves the waiting draw into the hand, and apply_on_complete decides whether the
// landing update calls it. With false the flight still finishes on frame 27, but the hand, the
// pending draw and the log stay as they were.
TEST(DrawFlight, LandingHandsTheDrawOverAndLogsOnlyWhenApplied) {
    for (bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "applied" : "not applied");
        TestGame g;
        g.skip_mulligan();
        // 玩家2 has a card on its way.
        g.edit([](MatchSetup& setup) {
            // Removing one card keeps the hand plus the draw on its way at the hand's earlier
            // size. The draw must be pending in the match, because land_draw() is passed no card.
            setup.seats[1].hand.pop_back();
            setup.pending_draws = {PendingDraw{1, MatchCard{CardKind::Confuse, false}}};
        });
        const std::vector<MatchCard> before = g.match().seat(1).hand;
        CardAnimation flight(
            make("混乱"), {1055, 305}, {305, 20}, [&g] { g->land_draw(); }, 1, apply);
        EXPECT_EQ(flight.apply_on_complete, apply);
        EXPECT_EQ(flight.owner_seat, 1);
        // Setup may already have logged lines, so the landing is judged by growth from this mark.
        std::size_t mark = g->log_messages.size();
        for (int frame = 1; frame < 27; ++frame) ASSERT_FALSE(flight.update());
        EXPECT_EQ(g.match().seat(1).hand, before) << "the card joins only on landing";
        EXPECT_TRUE(flight.update());
        if (apply) {
            ASSERT_EQ(g.match().seat(1).hand.size(), before.size() + 1);
            EXPECT_EQ(g.match().seat(1).hand.back().kind, CardKind::Confuse);
            EXPECT_TRUE(g.match().pending_draws().empty());
            ASSERT_EQ(g->log_messages.size(), mark + 1);
            EXPECT_EQ(g->log_messages.back(), "玩家2 抽了一张牌。");
        } else {
            EXPECT_EQ(g.match().seat(1).hand, before);
            EXPECT_EQ(g.match().pending_draws().size(), 1u);
            EXPECT_EQ(g->log_messages.size(), mark);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Play animation

TEST(PlayAnimation, RectanglesFromBottomSlotZero) {
    // The stages add up to 21 + 19 + 8 = 48 frames. center_pos is the corner of a card at table
    // size; the enlarged card keeps the same middle, so its corner is 689 - (148 - 110) / 2 = 670
    // and 325 - (202 - 150) / 2 = 299.
    PlayCardAnimation play(make("弃牌"), {305, 620});
    EXPECT_FALSE(play.apply_on_complete);
    EXPECT_EQ(play.owner_seat, -1);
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
        // The move eases out, fastest at the start: one frame of 21 covers 1 - (20/21)³ ≈ 0.136 of
        // the way, so x = 305 + 384 * 0.136 ≈ 357.
        if (frame == 1) {
            EXPECT_EQ(play.rect, (Rect{357, 579, 110, 150})) << show(play.rect);
        }
        if (frame >= 21 && frame <= 40) {
            EXPECT_EQ(play.rect, centre) << "frame " << frame << " " << show(play.rect);
        }
        // The exit eases out too. The first of its 8 steps covers 1 - (7/8)³ ≈ 0.33 of the 661
        // pixels from x 670 to 1331, about 218, which gives 888.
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
        // The update that completes a stage already switches the state. After frame 40 it
        // therefore reads MOVE_OUT while the card still stands in the centre; the first outward
        // step comes on frame 41.
        S expected = frame < 21 ? S::MOVING_TO_CENTER : frame < 40 ? S::SHOW : S::MOVE_OUT;
        EXPECT_EQ(play.state, expected) << "state after frame " << frame;
    }
}

// Stages run by frame count, so a longer way to the centre changes the speed and not the duration.
// Frame 30 lies inside the pause, where the rectangle must not depend on the start.
TEST(PlayAnimation, AlwaysFortyEightFramesAndTheSameCentreStop) {
    const PointF starts[] = {{305, 620}, {785, 620}, {545, 620}, {100, 100}, {0, 0}};
    for (const auto& start : starts) {
        PlayCardAnimation play(make("奇袭"), start);
        int frames = 0;
        bool done = false;
        // The cap keeps the loop from hanging if update() never reports completion; the frame
        // count check then fails instead.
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
    // The targets fit an area 1200 wide and 800 high, with distances measured from the card's top
    // left corner. The exit lies 200 beyond the chosen edge, drifting 50 left on vertical exits
    // and 100 up on sideways ones. From (305, 620) the bottom is nearest at 180, so the target is
    // (305 - 50, 800 + 200) = (255, 1000).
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
        DiscardAnimation slide(make("弃牌"), c.start, true);
        EXPECT_DOUBLE_EQ(slide.target.x, c.target.x) << c.start.x << "," << c.start.y;
        EXPECT_DOUBLE_EQ(slide.target.y, c.target.y) << c.start.x << "," << c.start.y;
        EXPECT_FALSE(slide.apply_on_complete);
        EXPECT_EQ(slide.owner_seat, -1);
    }
}

// The size is checked on each frame because this slide, unlike the play animation, must not grow.
// The halfway point is 100 - 300 / 2 = -50 across and 400 - 100 / 2 = 350 down.
TEST(DiscardAnimationTest, SlidesThirtySixFramesAtTableSize) {
    DiscardAnimation slide(make("弃牌"), {100, 400}, false);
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

// A draw flight starts beside the deck and aims at the slot the match gave it, in the row it
// named: the bottom row of the seat at the table, or the top row.
TEST(AnimationQueue, DrawFlightAimsAtItsSlotInItsRow) {
    // Slots lie 120 apart starting at x 305, so slot 3 is at 305 + 360 = 665 and slot 4 at 785.
    struct Case {
        int slot;
        bool current_row;
        PointF target;
    };
    for (const Case& c : {Case{3, true, {665, 620}}, Case{3, false, {665, 20}}, Case{4, false, {785, 20}},
                          Case{0, true, {305, 620}}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + (c.current_row ? " bottom" : " top"));
        TestGame g;
        ASSERT_TRUE(g->queue_draw_animation(0, MatchCard{CardKind::Confuse, false}, c.slot, c.current_row));
        auto* flight = dynamic_cast<CardAnimation*>(g->animating_card_obj.get());
        ASSERT_NE(flight, nullptr);
        EXPECT_EQ(flight->card->name, "混乱");
        EXPECT_EQ(flight->owner_seat, 0);
        EXPECT_TRUE(flight->apply_on_complete);
        EXPECT_DOUBLE_EQ(flight->hand_pos.x, c.target.x);
        EXPECT_DOUBLE_EQ(flight->hand_pos.y, c.target.y);
        EXPECT_DOUBLE_EQ(flight->deck_pos.x, 1055);
        EXPECT_DOUBLE_EQ(flight->deck_pos.y, 305);
        EXPECT_FALSE(flight->reverse_flip);
    }
}

// The match names the slot and the row when the draw starts: the next free slot after the hand
// and the draws already on their way, in the row of the seat whose turn it is.
TEST(AnimationQueue, TheTurnStartDrawFliesToTheNewSeatsNextSlot) {
    TestGame g;
    g.skip_mulligan();
    // Three cards fill slots 0 to 2, so the draw goes to slot 3, x 665. Ending the turn brings
    // seat 1 to the table, which puts its flight in the bottom row, y 620.
    g.edit([](MatchSetup& setup) { setup.seats[1].hand.resize(3); });
    ASSERT_TRUE(g.end_turn().accepted);
    auto* flight = dynamic_cast<CardAnimation*>(g->animating_card_obj.get());
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->owner_seat, 1);
    EXPECT_DOUBLE_EQ(flight->hand_pos.x, 665);
    EXPECT_DOUBLE_EQ(flight->hand_pos.y, 620);
    // The row stays fixed even if the turn changed while it flies.
    g.edit([](MatchSetup& setup) { setup.current_seat = 0; });
    EXPECT_DOUBLE_EQ(flight->hand_pos.y, 620);
}

// An update steps only the current animation, so a single call leaves the play animation's timer
// at 1 and the waiting flight's at 0.
TEST(AnimationQueue, QueuedWhileIdleRunsAtOnceQueuedWhileBusyWaits) {
    TestGame g;
    g.skip_mulligan();
    ASSERT_TRUE(g->queue_play_animation(make("弃牌"), Point{305, 620}));
    EXPECT_NE(g->animating_card_obj, nullptr);
    EXPECT_TRUE(g->animating_cards_queue.empty());

    ASSERT_TRUE(g->queue_draw_animation(0, MatchCard{CardKind::Confuse, false}, 4, true));
    ASSERT_EQ(g->animating_cards_queue.size(), 1u);
    auto* waiting = dynamic_cast<CardAnimation*>(g->animating_cards_queue.front().get());
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->card->name, "混乱");

    g->update();
    auto* play = dynamic_cast<PlayCardAnimation*>(g->animating_card_obj.get());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->timer, 1) << "the first update advances the animation queued while idle";
    EXPECT_EQ(waiting->timer, 0) << "queued animations do not advance";
}

// The update that finishes an animation promotes the next one without stepping it. The promoted
// flight can thus be seen at timer 0, still at its start, and needs 27 updates of its own.
TEST(AnimationQueue, PromotedAnimationDoesNotAdvanceInThePromotingCall) {
    TestGame g;
    g.skip_mulligan();
    // Two cards on their way to 玩家1's hand of two, each with its flight.
    const MatchCard first{CardKind::Discard, false};
    const MatchCard second{CardKind::Confuse, false};
    g.edit([&](MatchSetup& setup) {
        setup.seats[0].hand.resize(2);
        // Landings take the pending draws in list order, so this order must match the order in
        // which the flights are queued. With two cards in hand they aim at slots 2 and 3.
        setup.pending_draws = {PendingDraw{0, first}, PendingDraw{0, second}};
    });
    ASSERT_TRUE(g->queue_draw_animation(0, first, 2, true));
    ASSERT_TRUE(g->queue_draw_animation(0, second, 3, true));
    const std::size_t hand_before = g.current().hand.size();

    for (int frame = 1; frame < 27; ++frame) g->update();
    EXPECT_EQ(g.current().hand.size(), hand_before);
    g->update();  // frame 27: the first lands and the second is promoted
    ASSERT_EQ(g.current().hand.size(), hand_before + 1);
    EXPECT_EQ(g.current().hand.back(), first);
    auto* promoted = dynamic_cast<CardAnimation*>(g->animating_card_obj.get());
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(promoted->card->name, "混乱");
    EXPECT_TRUE(g->animating_cards_queue.empty());
    EXPECT_EQ(promoted->timer, 0);
    EXPECT_EQ(promoted->rect, (Rect{1055, 305, 110, 150})) << "drawn at its start, face down, full size";
    EXPECT_FALSE(promoted->face_up);
    EXPECT_DOUBLE_EQ(promoted->hand_pos.x, 305 + 120 * 3);

    g->update();
    EXPECT_EQ(promoted->timer, 1);
    // One of the second flight's 27 updates was spent above, so 26 remain.
    EXPECT_EQ(g.run_until_idle(), 26);
    EXPECT_EQ(g.current().hand.back(), second);
    EXPECT_EQ(g.current().hand[hand_before], first);
}

// The play animation ends on frame 48 and promotes the first flight, which takes its first step on
// 49 and lands on 48 + 27 = 75. That landing promotes the second, which lands on 75 + 27 = 102.
TEST(AnimationQueue, SupplyChainFlightsLandOnFrames75And102) {
    TestGame g;
    g.skip_mulligan();
    const MatchCard hq{CardKind::Headquarters, false};
    const MatchCard discard{CardKind::Discard, false};
    const MatchCard confuse{CardKind::Confuse, false};
    g.edit([&](MatchSetup& setup) {
        setup.seats[0].hand = {hq, MatchCard{CardKind::SupplyChain, false}, discard, confuse};
        setup.seats[1].hand = {hq, discard};  // no Block
    });
    // The deck is drawn from its back. Both cards are copied before the move is submitted, because
    // the draws take them off the deck.
    const MatchCard top = g.match().deck().back();
    const MatchCard second = g.match().deck()[g.match().deck().size() - 2];

    g->submit(Move::play(0, 1));  // the click, in frame 1's input dispatch
    // The played card has left the hand of four at once, but the drawn cards join only on landing.
    // Three cards fill slots 0 to 2, so the flights aim at slots 3 and 4, x 665 and 785.
    ASSERT_EQ(g.current().hand.size(), 3u);
    ASSERT_EQ(g->animating_cards_queue.size(), 2u);
    auto* first_flight = dynamic_cast<CardAnimation*>(g->animating_cards_queue[0].get());
    auto* second_flight = dynamic_cast<CardAnimation*>(g->animating_cards_queue[1].get());
    ASSERT_TRUE(first_flight && second_flight);
    EXPECT_EQ(first_flight->card->name, top.name());
    EXPECT_EQ(second_flight->card->name, second.name());
    EXPECT_DOUBLE_EQ(first_flight->hand_pos.x, 665);
    EXPECT_DOUBLE_EQ(first_flight->hand_pos.y, 620);
    EXPECT_DOUBLE_EQ(second_flight->hand_pos.x, 785);
    EXPECT_DOUBLE_EQ(second_flight->hand_pos.y, 620);

    std::vector<int> landings;
    for (int frame = 1; frame <= 200 && g->is_animating(); ++frame) {
        std::size_t before = g.current().hand.size();
        g->update();
        // A landing shows as a change of hand size across one update.
        if (g.current().hand.size() != before) landings.push_back(frame);
        if (frame == 48) {
            // This compares addresses: the promoted animation must be the very object that waited
            // in the queue.
            EXPECT_EQ(dynamic_cast<CardAnimation*>(g->animating_card_obj.get()), first_flight)
                << "the first flight is promoted as the play animation ends";
        }
    }
    EXPECT_EQ(landings, (std::vector<int>{75, 102}));
    EXPECT_FALSE(g->is_animating());
    EXPECT_EQ(g.current().hand, (std::vector<MatchCard>{hq, discard, confuse, top, second}));
}

}  // namespace
