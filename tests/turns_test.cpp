// Turn flow: the hand click, the refusals and pre-checks of a play, the common steps of use_card
// (play animation, Raid's cost, the Resist counter, a failing effect, the play count), the end of
// a turn with its draw, and the victory test.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "anim/CardAnimation.h"
#include "anim/PlayCardAnimation.h"
#include "rules/CardEffects.h"
#include "support/TestGame.h"

namespace {

using Lines = std::vector<std::string>;

// Cards refused as passive are also built with "active" here, so the refusals expected below have
// to come from something other than this argument.
CardPtr make(const std::string& name, bool derived = false) {
    return std::make_shared<Card>(name, nullptr, "active", derived);
}

// Slots are 110 x 150 pixels, start at x = 305 and y = 620, and repeat every 120 pixels, which
// leaves a gap of 10 between them. Slot 1, for example, has its centre at (305 + 120 + 55, 620 +
// 75) = (480, 695).
Point slot_centre(int i) {
    return Point{305 + 120 * i + 55, 620 + 75};
}

// Lets Table finish the mulligan inside its initializer list, before its player references are
// bound. The game must already be constructed when this runs.
Player& after_mulligan(TestGame& g) {
    g.skip_mulligan();
    return *g->current_player;
}

// A match past its mulligan, with the first player to move.
struct Table {
    // Must stay declared before the two references, since members are initialized in declaration
    // order and both references point into this game. In the tests, "g." reaches the harness
    // (run_until_idle, console) and "g->" the match controller behind it.
    TestGame g;
    // Bound once and not rebound when the turn passes: after one end_turn, current_player points
    // to `them` while `me` is still 玩家1.
    Player& me;
    Player& them;
    std::size_t log_mark = 0;
    std::size_t console_mark = 0;

    // Marking here keeps the lines of the deal and the mulligan out of new_log and new_console, so
    // a test that does nothing noisy in its setup needs no mark of its own.
    Table() : me(after_mulligan(g)), them(*g->wait_player) { mark(); }

    // Replaces a hand: the HQ first when `with_hq`, then the given cards.
    static void arrange(Player& player, const std::vector<CardPtr>& cards, bool with_hq = true) {
        player.hand.clear();
        // With the HQ in slot 0, the first given card sits in slot 1; without it, the first given
        // card is in slot 0. Leaving the HQ out does not touch face_up, so the caller decides
        // whether it then counts as revealed or as destroyed.
        if (with_hq) player.hand.push_back(player.headquarters);
        player.hand.insert(player.hand.end(), cards.begin(), cards.end());
    }
    // Takes the HQ out of the hand and lays it face up.
    static void reveal(Player& player) {
        // Both steps belong together: an HQ that is out of the hand but not face up is what
        // check_victory takes for a destroyed one.
        player.remove(player.headquarters);
        player.headquarters->face_up = true;
    }
    // Remembers positions, not contents, so neither the log nor the console may shrink below its
    // mark before it is read back.
    void mark() {
        log_mark = g->log_messages.size();
        console_mark = g.console().lines().size();
    }
    Lines new_log() const {
        // log() returns a new vector on each call, so one copy is kept and both iterators are
        // taken from it; iterators from two calls would belong to different vectors.
        Lines all = g.log();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(log_mark), all.end());
    }
    Lines new_console() const {
        Lines all = g.console().lines();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(console_mark), all.end());
    }
};

// Swaps an entry of EFFECTS for the length of a test.
class EffectOverride {
  public:
    // name_ is declared before saved_ and is therefore set when saved_ looks up the entry. The
    // parameter has been moved from by then, so everything after it goes through name_.
    EffectOverride(std::string name, EffectFunction replacement)
        : name_(std::move(name)), saved_(EFFECTS[name_]) {
        EFFECTS[name_] = replacement;
    }
    // EFFECTS outlives the test, so without this step later tests in the same process would run
    // the replacement.
    ~EffectOverride() { EFFECTS[name_] = saved_; }

  private:
    std::string name_;
    EffectFunction saved_;
};

// ---------------------------------------------------------------------------------------------
// Refusals

TEST(CardClick, PassiveCardsAndTheHeadquartersAreRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"抵抗", "【抵抗】是被动牌，不能主动使用。"},
        {"阻断", "【阻断】是被动牌，不能主动使用。"},
        {"总部", "【总部】牌不能主动使用"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        // The HQ has to be the player's own object; make() would give an unrelated card that
        // merely shares its name.
        CardPtr card = std::string(c.name) == "总部" ? t.me.headquarters : make(c.name);
        Table::arrange(t.me, {make("弃牌"), card, make("混乱")}, false);
        std::vector<CardPtr> before = t.me.hand;
        t.mark();

        t.g->handle_card_click(slot_centre(1));

        EXPECT_EQ(t.new_log(), Lines{c.line});
        // Hands hold shared pointers, so this compares identity and order: an equal-looking new
        // card or a swapped slot would fail.
        EXPECT_EQ(t.me.hand, before);
        EXPECT_EQ(t.g->cards_played_this_turn, 0);
        EXPECT_FALSE(t.g->is_animating());
        EXPECT_TRUE(t.g->discard_pile.empty());
    }
}

TEST(CardClick, ClicksOutsideOccupiedSlotsDoNothing) {
    Table t;
    Table::arrange(t.me, {make("游击")});
    // The hand fills slots 0 and 1. In turn: x = 415 is the first pixel right of slot 0 (305 +
    // 110), x = 550 lies in the empty slot 2, y = 619 is one row above the slots, y = 770 is the
    // first row below them (620 + 150), and x = 200 is left of them all.
    const Point misses[] = {{415, 700}, {305 + 240 + 5, 700}, {305, 619}, {305, 770}, {200, 700}};
    for (const auto& pos : misses) t.g->handle_card_click(pos);
    EXPECT_TRUE(t.new_log().empty());
    EXPECT_EQ(t.me.hand.size(), 2u);
    EXPECT_FALSE(t.g->is_animating());
}

TEST(UseCard, FailedPreChecksLogTwoLinesAndChangeNothing) {
    struct Case {
        const char* label;
        const char* card;
        std::vector<std::string> their_hand;  // "障碍*" is a derived Obstacle
        bool their_hq_in_hand;
        bool their_hq_revealed;
        bool my_hq_revealed;
        int their_pending_draws;
        const char* reason;  // nullptr: the play goes ahead
    };
    // Many cases stand on either side of a rule. Derived Obstacles can be neither stolen nor
    // discarded, while a non-derived one can be stolen and an HQ still in the hand is a valid
    // target for both cards. For Guerrilla, pending draws count towards the limit of 5: HQ + 3
    // cards + 1 draw is full, HQ + 2 cards + 1 draw is not.
    const Case cases[] = {
        {"Confuse against an empty hand", "混乱", {}, false, true, false, 0, "对手无牌可偷"},
        {"Confuse against derived Obstacles only",
         "混乱",
         {"障碍*", "障碍*"},
         false,
         true,
         false,
         0,
         "对手无牌可偷"},
        {"Confuse against a non-derived Obstacle", "混乱", {"障碍"}, false, true, false, 0, nullptr},
        {"Confuse against the HQ alone", "混乱", {}, true, false, false, 0, nullptr},
        {"Heal with the own HQ in hand", "治疗", {"弃牌"}, true, false, false, 0, "自己的总部不是明牌"},
        {"Heal with the own HQ revealed", "治疗", {"弃牌"}, true, false, true, 0, nullptr},
        {"Guerrilla against a hand of 5",
         "游击",
         {"弃牌", "弃牌", "弃牌", "弃牌"},
         true,
         false,
         false,
         0,
         "对手手牌已满"},
        {"Guerrilla against 4 + a pending draw",
         "游击",
         {"弃牌", "弃牌", "弃牌"},
         true,
         false,
         false,
         1,
         "对手手牌已满"},
        {"Guerrilla against 3 + a pending draw", "游击", {"弃牌", "弃牌"}, true, false, false, 1, nullptr},
        {"Discard against Obstacles with the HQ gone",
         "弃牌",
         {"障碍*"},
         false,
         false,
         false,
         0,
         "对手无牌可弃"},
        {"Discard against nothing but a revealed HQ", "弃牌", {}, false, true, false, 0, nullptr},
        {"Discard against the HQ alone", "弃牌", {}, true, false, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Table t;
        CardPtr card = make(c.card);
        Table::arrange(t.me, {make("弃牌"), card});
        // Has to follow arrange, which puts the HQ back into the hand.
        if (c.my_hq_revealed) Table::reveal(t.me);
        std::vector<CardPtr> theirs;
        for (const auto& name : c.their_hand) {
            bool derived = name.back() == '*';
            theirs.push_back(make(derived ? name.substr(0, name.size() - 1) : name, derived));
        }
        // With both HQ flags false the HQ is neither in the hand nor face up, which is how the "HQ
        // gone" case arises.
        Table::arrange(t.them, theirs, c.their_hq_in_hand);
        if (c.their_hq_revealed) t.them.headquarters->face_up = true;
        for (int i = 0; i < c.their_pending_draws; ++i) t.g->queue_draw_animation(t.them, make("弃牌"));
        std::vector<CardPtr> my_before = t.me.hand;
        // A queued draw may already have become the current animation, so the waiting ones and the
        // running one are added together; the total is the same in either state.
        std::size_t queued_before = t.g->animating_cards_queue.size() + (t.g->animating_card_obj ? 1 : 0);
        t.mark();

        // Called directly instead of through a click. The cases with a pending draw rely on
        // use_card carrying out its checks although an animation is still outstanding.
        t.g->use_card(card);

        Lines log = t.new_log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], std::string("玩家1 打出了【") + c.card + "】");
        if (c.reason) {
            EXPECT_EQ(log, (Lines{log[0], std::string("使用失败：") + c.reason + "。"}));
            EXPECT_EQ(t.me.hand, my_before) << "the card stays in its slot";
            EXPECT_EQ(t.g->cards_played_this_turn, 0);
            EXPECT_TRUE(t.g->discard_pile.empty());
            EXPECT_EQ(t.g->animating_cards_queue.size() + (t.g->animating_card_obj ? 1 : 0), queued_before);
        } else {
            // A play that goes ahead may log nothing after its first line, so log[1] is read only
            // if it exists; otherwise npos stands in and the check passes.
            EXPECT_EQ(log.size() > 1 ? log[1].find("使用失败") : std::string::npos, std::string::npos);
            EXPECT_FALSE(t.me.holds(card));
            EXPECT_EQ(t.g->cards_played_this_turn, 1);
            ASSERT_FALSE(t.g->discard_pile.empty());
            EXPECT_EQ(t.g->discard_pile.back(), card);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The common steps of a play

TEST(UseCard, PlayedCardLeavesItsSlotForThePileAndAnimatesFromIt) {
    Table t;
    CardPtr guerrilla = make("游击");
    CardPtr after = make("混乱");
    Table::arrange(t.me, {make("弃牌"), guerrilla, after});
    Table::arrange(t.them, {});

    // Slot 2 begins at x = 305 + 2 * 120 = 545. The animation is expected to start from this slot
    // corner.
    t.g->handle_card_click(Point{545, 620});  // top-left pixel of slot 2

    EXPECT_EQ(t.me.hand.size(), 3u);
    EXPECT_EQ(t.me.hand[2], after) << "later cards close up to the left";
    EXPECT_EQ(t.g->discard_pile, std::vector<CardPtr>{guerrilla});
    // Borrowed from the game, which still owns the animation, so it has to be read before
    // run_until_idle plays the animation to its end.
    auto* play = dynamic_cast<PlayCardAnimation*>(t.g->animating_card_obj.get());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->card, guerrilla);
    EXPECT_DOUBLE_EQ(play->start_pos.x, 545);
    EXPECT_DOUBLE_EQ(play->start_pos.y, 620);
    EXPECT_EQ(t.new_log(), (Lines{"玩家1 打出了【游击】", "玩家2 的手牌中加入了 2 张【障碍】。"}));
    EXPECT_EQ(t.g->cards_played_this_turn, 1);
    EXPECT_EQ(t.g.run_until_idle(), 48);
}

TEST(UseCard, CardNotInHandStartsAtOneHundredAndStillPlays) {
    Table t;
    Table::arrange(t.me, {make("弃牌")});
    Table::arrange(t.them, {});
    std::vector<CardPtr> before = t.me.hand;

    // This card was never put in the hand, so there is no slot to take a start position from and
    // nothing to remove. The effect still runs: the opponent's HQ plus two Obstacles make 3 cards.
    t.g->use_card(make("游击"));

    EXPECT_EQ(t.me.hand, before);
    auto* play = dynamic_cast<PlayCardAnimation*>(t.g->animating_card_obj.get());
    ASSERT_NE(play, nullptr);
    EXPECT_DOUBLE_EQ(play->start_pos.x, 100);
    EXPECT_DOUBLE_EQ(play->start_pos.y, 100);
    EXPECT_EQ(t.them.hand.size(), 3u);
    EXPECT_EQ(t.g->cards_played_this_turn, 1);
}

TEST(UseCard, RaidPaysItsCostBeforeResistOrEffect) {
    struct Case {
        const char* label;
        std::vector<CardPtr> mine;  // besides the HQ and the Raid
        std::vector<std::string> theirs;
        Lines log;
        // A part of the log: the discard lines and the Quick Supply trigger also reach the
        // console, while the lines for the play, the paid cost and Resist are logged only.
        Lines console;
        std::vector<std::string> their_hand_after;
        std::size_t my_hand_after;
    };
    // The HQ in the player's own hand does not count as a possible cost, and lacking a cost does
    // not stop the Raid. With Quick Supply as cost the hand ends at 3, the HQ plus the two derived
    // copies. In the last case the Obstacle stays lost although Resist cancels the effect, which
    // shows that the cost comes first.
    const Case cases[] = {
        {"no cost, then the effect",
         {},
         {},
         {"玩家1 打出了【奇袭】", "玩家1 使用【奇袭】但没有其他手牌作为代价。", "玩家1 发动【奇袭】",
          "对手没有更多可弃的手牌了"},
         {},
         {},
         1},
        {"no cost, then Resist",
         {},
         {"抵抗"},
         {"玩家1 打出了【奇袭】", "玩家1 使用【奇袭】但没有其他手牌作为代价。",
          "玩家2 的【抵抗】生效，反制了【奇袭】"},
         {},
         {},
         1},
        {"a Quick Supply as cost",
         {make("及时补给")},
         {"弃牌"},
         {"玩家1 打出了【奇袭】", "玩家1 作为成本导致 玩家1 丢弃了卡牌 及时补给",
          "触发效果：玩家1 获得了 2 张衍生的【及时补给】", "玩家1 为【奇袭】弃掉了自己的 及时补给",
          "玩家1 发动【奇袭】", "玩家1 因效果导致 玩家2 丢弃了卡牌 弃牌", "对手没有更多可弃的手牌了"},
         {"玩家1 作为成本导致 玩家1 丢弃了卡牌 及时补给", "触发效果：玩家1 获得了 2 张衍生的【及时补给】",
          "玩家1 因效果导致 玩家2 丢弃了卡牌 弃牌"},
         {},
         3},
        {"a derived Obstacle as cost, then Resist",
         {make("障碍", true)},
         {"弃牌", "抵抗", "抵抗"},
         {"玩家1 打出了【奇袭】", "玩家1 作为成本导致 玩家1 丢弃了卡牌 障碍",
          "玩家1 为【奇袭】弃掉了自己的 障碍", "玩家2 的【抵抗】生效，反制了【奇袭】"},
         {"玩家1 作为成本导致 玩家1 丢弃了卡牌 障碍"},
         {"弃牌", "抵抗"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Table t;
        CardPtr raid = make("奇袭");
        std::vector<CardPtr> mine = {raid};
        mine.insert(mine.end(), c.mine.begin(), c.mine.end());
        Table::arrange(t.me, mine);
        std::vector<CardPtr> theirs;
        for (const auto& name : c.theirs) theirs.push_back(make(name));
        Table::arrange(t.them, theirs, false);
        t.them.headquarters->face_up = true;  // out of reach, so every pick is forced
        // Only the last case gives the opponent three cards, with the two Resists at indexes 1 and
        // 2. Keeping the pointer tells them apart, since their names are equal.
        CardPtr second_resist = theirs.size() == 3 ? theirs[2] : nullptr;
        t.mark();

        t.g->use_card(raid);

        EXPECT_EQ(t.new_log(), c.log);
        EXPECT_EQ(t.new_console(), c.console);
        std::vector<std::string> their_names;
        for (const auto& card : t.them.hand) their_names.push_back(card->name);
        EXPECT_EQ(their_names, c.their_hand_after);
        if (second_resist) {
            EXPECT_EQ(t.them.hand.back(), second_resist) << "the first Resist is the one used";
        }
        EXPECT_EQ(t.me.hand.size(), c.my_hand_after);
        EXPECT_EQ(t.g->cards_played_this_turn, 1);
        EXPECT_TRUE(t.them.headquarters->face_up);
    }
}

TEST(UseCard, ResistCountersDiscardAndARevealedHeadquartersStaysRevealed) {
    Table t;
    CardPtr discard = make("弃牌");
    Table::arrange(t.me, {discard});
    CardPtr first_resist = make("抵抗");
    CardPtr other = make("混乱");
    CardPtr second_resist = make("抵抗");
    Table::arrange(t.them, {first_resist, other, second_resist}, false);
    // A Discard can destroy a revealed HQ, as the winning Discard test below shows, so the HQ
    // still being face up afterwards proves that the effect did not run.
    t.them.headquarters->face_up = true;

    t.g->use_card(discard);

    EXPECT_EQ(t.new_log(), (Lines{"玩家1 打出了【弃牌】", "玩家2 的【抵抗】生效，反制了【弃牌】"}));
    EXPECT_TRUE(t.new_console().empty()) << "a consumed counter prints no discard line";
    EXPECT_EQ(t.them.hand, (std::vector<CardPtr>{other, second_resist}));
    EXPECT_TRUE(t.them.headquarters->face_up);
    EXPECT_FALSE(t.g->game_over);
    EXPECT_EQ(t.g->cards_played_this_turn, 1);
}

TEST(UseCard, BlockedDrawPlaysStillCount) {
    for (const char* kind : {"补给链", "及时补给"}) {
        SCOPED_TRACE(kind);
        Table t;
        CardPtr card = make(kind);
        Table::arrange(t.me, {card});
        Table::arrange(t.them, {make("阻断")});
        std::size_t deck_before = t.g->deck.size();

        t.g->use_card(card);

        EXPECT_EQ(t.new_log(), (Lines{std::string("玩家1 打出了【") + kind + "】",
                                      std::string("玩家2 的【阻断】生效，反制了【") + kind + "】的抽牌"}));
        EXPECT_EQ(t.them.hand, std::vector<CardPtr>{t.them.headquarters});
        EXPECT_EQ(t.g->deck.size(), deck_before);
        EXPECT_EQ(t.g->cards_played_this_turn, 1);
        // A draw flight would add frames of its own, such as the 27 measured in the end-of-turn
        // test, so exactly 48 means that no draw was queued behind the play.
        EXPECT_EQ(t.g.run_until_idle(), 48) << "only the play animation runs";
        EXPECT_EQ(t.me.hand, std::vector<CardPtr>{t.me.headquarters});
    }
}

TEST(UseCard, AFailingEffectIsLoggedAndThePlayStillCounts) {
    // Discard and Raid run their effects on their own path, after the Resist test.
    const char* kinds[] = {"补给链", "弃牌", "奇袭", "游击"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        // Declared inside the loop, so the real effect is back before the next kind is tried. The
        // exception has to be caught within use_card; if it escaped, the test would fail before
        // any of the checks.
        EffectOverride failing(kind, [](Kestrava&, Player&) -> bool { throw std::runtime_error("坏了"); });
        Table t;
        CardPtr card = make(kind);
        Table::arrange(t.me, {card});
        // One ordinary card and the HQ let each of the four kinds pass its pre-check, and with no
        // Resist or Block in the hand nothing stops the play before the effect is called.
        Table::arrange(t.them, {make("混乱")});
        t.mark();

        t.g->use_card(card);

        Lines log = t.new_log();
        ASSERT_FALSE(log.empty());
        // Only the last line is compared because Raid logs its missing cost before the effect
        // fails.
        EXPECT_EQ(log.back(), std::string("执行 ") + kind + " 效果时发生错误: 坏了");
        EXPECT_EQ(t.g->cards_played_this_turn, 1);
        // Raid has no other card to pay with here, so for all four kinds the pile holds just the
        // played card, which remains there despite the failure.
        EXPECT_EQ(t.g->discard_pile, std::vector<CardPtr>{card});
        EXPECT_NE(t.g->animating_card_obj, nullptr);
    }
}

// The Obstacle sets the counter to 2 instead of adding to it: as a first play it goes from 0 to 2,
// as a second from 1 to 2.
TEST(UseCard, ObstacleLeavesTheCounterAtTwo) {
    for (bool played_second : {false, true}) {
        SCOPED_TRACE(played_second ? "second play" : "first play");
        Table t;
        CardPtr obstacle = make("障碍", true);
        CardPtr guerrilla = make("游击");
        Table::arrange(t.me, {guerrilla, obstacle, make("弃牌")});
        Table::arrange(t.them, {});
        if (played_second) {
            t.g->use_card(guerrilla);
            t.g.run_until_idle();
            ASSERT_EQ(t.g->cards_played_this_turn, 1);
        }
        t.mark();
        t.g->use_card(obstacle);
        EXPECT_EQ(t.new_log(), (Lines{"玩家1 打出了【障碍】", "玩家1 打出【障碍】，本回合无法再出牌。"}));
        EXPECT_EQ(t.g->cards_played_this_turn, 2);
        // The play animation has to be over first, or the click below could be ignored for that
        // reason and would prove nothing about the counter.
        t.g.run_until_idle();

        // No further card can be played by clicking until the turn ends.
        std::vector<CardPtr> before = t.me.hand;
        t.mark();
        // The last slot holds the Discard in both rounds, slot 2 after a first play and slot 1
        // after a second. It would have a valid target, so the used-up plays are what refuses it.
        t.g->handle_mouse_press(SDL_BUTTON_LEFT, slot_centre(static_cast<int>(t.me.hand.size()) - 1));
        EXPECT_EQ(t.me.hand, before);
        EXPECT_TRUE(t.new_log().empty());
        EXPECT_FALSE(t.g->is_animating());
    }
}

TEST(UseCard, TwoObstaclesTakeTwoTurnsToClear) {
    Table t;
    t.g->deck.clear();  // no draws, so the hand holds just what is arranged
    Table::arrange(t.me, {make("障碍", true), make("障碍", true)});
    for (int turn = 0; turn < 2; ++turn) {
        t.g->handle_mouse_press(SDL_BUTTON_LEFT, slot_centre(1));
        t.g.run_until_idle();
        EXPECT_EQ(t.g->cards_played_this_turn, 2);
        t.g->handle_mouse_press(SDL_BUTTON_LEFT, slot_centre(1));  // refused: no plays left
        t.g.run_until_idle();
        // The first click takes one Obstacle and the second is refused, so the hand goes from 3
        // cards to 2 in the first round and from 2 to 1 in the next.
        EXPECT_EQ(static_cast<int>(t.me.hand.size()), 2 - turn);
        // Two calls bring the turn back to the same player with the counter reset. They can follow
        // each other directly because the empty deck leaves no draw animation, during which
        // end_turn would be ignored.
        t.g->end_turn();
        t.g->end_turn();
    }
    EXPECT_EQ(t.me.hand, std::vector<CardPtr>{t.me.headquarters});
}

// ---------------------------------------------------------------------------------------------
// End of turn

TEST(EndTurn, SwapsPlayersDrawsOneCardAndResetsTheCounter) {
    Table t;  // 玩家1 holds 4, 玩家2 holds 5
    // Set by hand so that the reset to 0 is visible; no card has been played in this test.
    t.g->cards_played_this_turn = 2;
    t.g->end_turn();
    EXPECT_EQ(t.new_log(), (Lines{"玩家1 结束了回合。", "--- 玩家2的回合 ---"}));
    EXPECT_EQ(t.g->current_player, &t.them);
    EXPECT_EQ(t.g->wait_player, &t.me);
    EXPECT_FALSE(t.g->is_animating()) << "a full hand of 5 draws nothing";
    EXPECT_EQ(t.g->cards_played_this_turn, 0);
    EXPECT_EQ(t.g->turn_count, 1);

    // The top of the deck is the back of the vector. It is noted before the second end_turn, which
    // removes it.
    CardPtr top = t.g->deck.back();
    std::size_t deck_before = t.g->deck.size();
    t.mark();
    t.g->end_turn();
    EXPECT_EQ(t.g->current_player, &t.me);
    EXPECT_EQ(t.g->deck.size(), deck_before - 1);
    auto* flight = dynamic_cast<CardAnimation*>(t.g->animating_card_obj.get());
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->card, top);
    EXPECT_EQ(flight->owner_player, &t.me);
    // The hand has 4 cards in slots 0 to 3, so the flight heads for slot 4 at x = 305 + 4 * 120 =
    // 785. The card joins the hand when it lands, hence the size of 4 until the frames have run.
    EXPECT_DOUBLE_EQ(flight->hand_pos.x, 785);
    EXPECT_DOUBLE_EQ(flight->hand_pos.y, 620);
    EXPECT_EQ(t.me.hand.size(), 4u);
    EXPECT_EQ(t.g.run_until_idle(), 27);
    EXPECT_EQ(t.me.hand.back(), top);
    EXPECT_EQ(t.new_log(), (Lines{"玩家2 结束了回合。", "--- 玩家1的回合 ---", "玩家1 抽了一张牌。"}));
    EXPECT_EQ(t.g->turn_count, 2);
}

TEST(EndTurn, EmptyDeckEndsTheTurnWithoutADraw) {
    Table t;
    t.g->deck.clear();
    t.g->end_turn();
    // This is the call that tests the empty deck: 玩家1 has 4 cards and would draw, whereas 玩家2 with
    // 5 would not have drawn in the first call anyway.
    t.g->end_turn();
    EXPECT_FALSE(t.g->is_animating());
    EXPECT_EQ(t.new_log(), (Lines{"玩家1 结束了回合。", "--- 玩家2的回合 ---", "玩家2 结束了回合。",
                                  "--- 玩家1的回合 ---"}));
    EXPECT_EQ(t.me.hand.size(), 4u);
    EXPECT_FALSE(t.g->game_over);
}

TEST(EndTurn, IgnoredWhileAnimatingOrAfterTheMatch) {
    for (bool over : {false, true}) {
        SCOPED_TRACE(over ? "match over" : "animation running");
        Table t;
        if (over) {
            t.g->game_over = true;
        } else {
            // Queues the animation alone, without playing a card, so the running animation is the
            // one thing that can hold back end_turn.
            t.g->queue_play_animation(t.me, make("弃牌"), Point{305, 620});
        }
        t.mark();
        t.g->end_turn();
        EXPECT_TRUE(t.new_log().empty());
        EXPECT_EQ(t.g->current_player, &t.me);
        EXPECT_EQ(t.g->turn_count, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Victory

TEST(Victory, WinningDiscardLogsTheLineTwiceAndPrintsItOnce) {
    Table t;
    CardPtr discard = make("弃牌");
    Table::arrange(t.me, {discard});
    // A derived Obstacle cannot be discarded, so the revealed HQ is the sole target left. The same
    // kind of hand with the HQ already gone is refused in the pre-check test.
    Table::arrange(t.them, {make("障碍", true)}, false);
    t.them.headquarters->face_up = true;

    t.g->use_card(discard);

    EXPECT_EQ(t.new_log(),
              (Lines{"玩家1 打出了【弃牌】", "玩家2 的【总部】被摧毁", "恭喜玩家1获胜!", "恭喜玩家1获胜!"}));
    EXPECT_EQ(t.new_console(), Lines{"恭喜玩家1获胜!"});
    EXPECT_TRUE(t.g->game_over);
    ASSERT_TRUE(t.g->winner.has_value());
    EXPECT_EQ(*t.g->winner, "玩家1");
    EXPECT_FALSE(t.them.headquarters->face_up);
    EXPECT_FALSE(t.them.holds(t.them.headquarters));
    EXPECT_EQ(t.g.run_until_idle(), 48) << "the winning card's play animation runs to its end";
}

TEST(Victory, OnlyADestroyedHeadquartersEndsTheMatch) {
    enum class State { in_hand, revealed, destroyed };
    struct Case {
        bool loser_is_current;
        State state;
        const char* winner;  // nullptr: nothing happens
    };
    const Case cases[] = {
        {false, State::in_hand, nullptr},   {false, State::revealed, nullptr},
        {false, State::destroyed, "玩家1"}, {true, State::in_hand, nullptr},
        {true, State::revealed, nullptr},   {true, State::destroyed, "玩家2"},
    };
    for (const auto& c : cases) {
        Table t;
        Player& loser = c.loser_is_current ? t.me : t.them;
        // The three states come from two facts: in the hand and face down, out of the hand and
        // face up (revealed), or out of the hand and face down (destroyed).
        if (c.state != State::in_hand) loser.remove(loser.headquarters);
        loser.headquarters->face_up = c.state == State::revealed;

        // The argument is the player whose HQ is examined, and the win goes to the other one,
        // whoever's turn it is.
        t.g->check_victory(loser);

        SCOPED_TRACE(std::string(c.loser_is_current ? "current" : "waiting") + " loser");
        EXPECT_EQ(t.g->game_over, c.winner != nullptr);
        if (c.winner) {
            EXPECT_EQ(t.g->winner, std::optional<std::string>(c.winner));
            std::string line = std::string("恭喜") + c.winner + "获胜!";
            EXPECT_EQ(t.new_log(), (Lines{line, line}));
            EXPECT_EQ(t.new_console(), Lines{line});
        } else {
            EXPECT_FALSE(t.g->winner.has_value());
            EXPECT_TRUE(t.new_log().empty());
        }
    }
}

}  // namespace
