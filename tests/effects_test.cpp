// The card effects, called directly on a match past its mulligan: Discard and its random pick,
// Raid, Supply Chain, Quick Supply, Heal, Confuse, Guerrilla and Obstacle, with their lines,
// results and the hands, deck and Headquarters they leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "anim/CardAnimation.h"
#include "rules/CardEffects.h"
#include "support/TestGame.h"

namespace {

using Lines = std::vector<std::string>;

// Cards made here have no picture and lie in no hand or deck until a test places them. Hands are
// later compared by pointer, so a check can tell this very card from another of the same name.
CardPtr make(const std::string& name, bool derived = false) {
    return std::make_shared<Card>(name, nullptr, "active", derived);
}

// Ends the mulligan before reading current_player, so that Table can do both in one member
// initializer.
Player& after_mulligan(TestGame& g) {
    g.skip_mulligan();
    return *g->current_player;
}

// A match past its mulligan: "玩家1" acts, "玩家2" is the target.
struct Table {
    // Members are initialised in the order declared, so g has to stay above me and them: both
    // references are taken from the match it holds.
    TestGame g;
    Player& me;
    Player& them;
    // Lengths of the log and of the console output just before the last run; new_log and
    // new_console return only what lies beyond them.
    std::size_t log_mark = 0;
    std::size_t console_mark = 0;

    // Initialising me runs the mulligan, so wait_player is read for them only afterwards. The
    // references are bound once and keep naming the same two players even if the turn passes.
    explicit Table(unsigned seed = 1) : g(std::nullopt, seed), me(after_mulligan(g)), them(*g->wait_player) {}

    // Replaces the whole hand, with the Headquarters at index 0 and the given cards after it. With
    // with_hq false the Headquarters is left out of the hand but not turned face up; a test that
    // needs it revealed sets face_up itself.
    static void arrange(Player& player, const std::vector<CardPtr>& cards, bool with_hq = true) {
        player.hand.clear();
        if (with_hq) player.hand.push_back(player.headquarters);
        player.hand.insert(player.hand.end(), cards.begin(), cards.end());
    }
    // A revealed Headquarters is both out of the hand and face up. Call this after arrange, which
    // by default would put the card back into the hand.
    static void reveal(Player& player) {
        player.remove(player.headquarters);
        player.headquarters->face_up = true;
    }
    // Takes the marks first, so that lines logged while the test was being set up don't count as
    // the effect's own. The acting player is me in every run, and the effect's own result is
    // passed on.
    bool run(EffectFunction effect) {
        log_mark = g->log_messages.size();
        console_mark = g.console().lines().size();
        return effect(g.game(), me);
    }
    // The mark is counted in log_messages but applied to g.log(), so the two must run line for
    // line and the log may only grow. Before the first run the mark is 0 and the whole log comes
    // back.
    Lines new_log() const {
        Lines all = g.log();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(log_mark), all.end());
    }
    Lines new_console() const {
        Lines all = g.console().lines();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(console_mark), all.end());
    }
    // The card now moving is held apart from the queue, so it is added: one card moving and one
    // waiting make 2.
    int pending_flights() {
        return static_cast<int>(g->animating_cards_queue.size()) + (g->animating_card_obj ? 1 : 0);
    }
};

// Each name gets a card of its own, so a repeated name gives two distinct cards.
std::vector<CardPtr> cards(std::initializer_list<const char*> names) {
    std::vector<CardPtr> result;
    for (const char* name : names) result.push_back(make(name));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Discard

TEST(DiscardEffect, RandomPickFindsNothingOrTheHeadquartersOrAnObstacle) {
    {
        Table t;
        // No card in hand and no face-up Headquarters: the pick has nothing to take, and this is
        // the one case of the three that returns false.
        Table::arrange(t.them, {}, false);
        EXPECT_FALSE(t.run(discard_random_hand_card));
        EXPECT_EQ(t.new_log(), Lines{"目标无牌可弃。"});
    }
    {
        Table t;
        // With the Headquarters as the only candidate, the pick reveals it. That counts as a
        // success but not as a discard, hence a log line and no console line.
        Table::arrange(t.them, {});
        EXPECT_TRUE(t.run(discard_random_hand_card));
        EXPECT_EQ(t.new_log(), Lines{"玩家2 的【总部】成为明牌"});
        EXPECT_TRUE(t.them.hand.empty());
        EXPECT_TRUE(t.them.headquarters->face_up);
        EXPECT_FALSE(t.g->game_over);
        EXPECT_TRUE(t.new_console().empty());
    }
    {
        Table t;
        CardPtr obstacle = make("障碍", true);
        Table::arrange(t.them, {obstacle}, false);
        // The pick is called directly here, not through effect_discard, so a face-up Headquarters
        // leads to no destruction line and the Obstacle is discarded as an ordinary card.
        t.them.headquarters->face_up = true;
        EXPECT_TRUE(t.run(discard_random_hand_card));
        EXPECT_EQ(t.new_console(), Lines{"玩家1 因效果导致 玩家2 丢弃了卡牌 障碍"});
        EXPECT_EQ(t.new_log(), Lines{"玩家1 因效果导致 玩家2 丢弃了卡牌 障碍"});
        EXPECT_TRUE(t.them.hand.empty());
    }
}

TEST(DiscardEffect, DestroysARevealedHeadquartersWhateverTheHandHolds) {
    // An empty hand, a hand of derived cards and a hand with an ordinary card: none of them may
    // shield the face-up Headquarters or lose a card in its place.
    const std::vector<std::vector<CardPtr>> hands = {
        {}, {make("障碍", true), make("障碍", true)}, cards({"弃牌"})};
    for (const auto& hand : hands) {
        Table t;
        Table::arrange(t.them, hand, false);
        t.them.headquarters->face_up = true;
        EXPECT_TRUE(t.run(effect_discard));
        EXPECT_EQ(t.new_log(), (Lines{"玩家2 的【总部】被摧毁", "恭喜玩家1获胜!", "恭喜玩家1获胜!"}));
        EXPECT_EQ(t.them.hand, hand) << "the hand is not touched";
        // Destruction turns the flag off again, so face_up alone can't tell a destroyed
        // Headquarters from a hidden one; game_over and winner settle it.
        EXPECT_FALSE(t.them.headquarters->face_up);
        EXPECT_TRUE(t.g->game_over);
        EXPECT_EQ(t.g->winner, std::optional<std::string>("玩家1"));
    }
}

TEST(DiscardEffect, AHeadquartersAloneInHandIsAlwaysRevealed) {
    // With a single candidate the random pick has no choice, so the outcome must be the same for
    // every seed.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        Table t(seed);
        Table::arrange(t.them, {});
        EXPECT_TRUE(t.run(effect_discard));
        EXPECT_EQ(t.new_log(), Lines{"玩家2 的【总部】成为明牌"});
        EXPECT_TRUE(t.them.headquarters->face_up);
        EXPECT_FALSE(t.g->game_over);
    }
}

TEST(DiscardEffect, PicksAreSpreadOverTheWholeHand) {
    // Over many picks every card of [HQ, a, b] is taken at some point: the HQ is a candidate too.
    std::set<std::string> seen;
    // Stops as soon as all three have been seen. If the picks are even, a given card is missed 40
    // times with a chance of (2/3)^40, about one in ten million, and fixed seeds make the run
    // repeatable.
    for (unsigned seed = 1; seed <= 40 && seen.size() < 3; ++seed) {
        Table t(seed);
        Table::arrange(t.them, cards({"混乱", "治疗"}));
        t.run(effect_discard);
        // A picked Headquarters shows by its face, any other card by its absence from the hand.
        // The lookup goes by name, so the two cards must have different names.
        if (t.them.headquarters->face_up) seen.insert("总部");
        for (const char* name : {"混乱", "治疗"}) {
            bool still_there = false;
            for (const auto& card : t.them.hand) still_there = still_there || card->name == name;
            if (!still_there) seen.insert(name);
        }
        EXPECT_EQ(t.them.hand.size(), 2u) << "exactly one card leaves the hand";
    }
    EXPECT_EQ(seen, (std::set<std::string>{"总部", "混乱", "治疗"}));
}

// ---------------------------------------------------------------------------------------------
// Raid

TEST(RaidEffect, HeadquartersAloneIsRevealedThenNothingIsLeft) {
    Table t;
    Table::arrange(t.them, {});
    // The first pick reveals the Headquarters and empties the hand; the second finds nothing and
    // logs the closing line. Raid still returns true.
    EXPECT_TRUE(t.run(effect_raid));
    EXPECT_EQ(t.new_log(), (Lines{"玩家1 发动【奇袭】", "玩家2 的【总部】因【奇袭】成为明牌。",
                                  "对手没有更多可弃的手牌了"}));
    EXPECT_TRUE(t.them.headquarters->face_up);
    EXPECT_FALSE(t.g->game_over) << "Raid reveals but never destroys";
}

TEST(RaidEffect, EmptyHandStopsAtTheFirstPick) {
    Table t;
    Table::arrange(t.them, {}, false);
    // In this same state effect_discard would destroy the Headquarters. Raid picks from the empty
    // hand instead and reports that once, not once for each of its two picks.
    t.them.headquarters->face_up = true;
    EXPECT_TRUE(t.run(effect_raid));
    EXPECT_EQ(t.new_log(), (Lines{"玩家1 发动【奇袭】", "对手没有更多可弃的手牌了"}));
}

TEST(RaidEffect, DiscardedQuickSupplyFeedsTheSecondPick) {
    // The first pick takes the only card, a Quick Supply; the two derived cards it brings are
    // all the second pick can take, and taking one fires the trigger again.
    Table t;
    Table::arrange(t.them, cards({"及时补给"}), false);
    t.them.headquarters->face_up = true;
    EXPECT_TRUE(t.run(effect_raid));
    const Lines printed = {
        "玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 2 张衍生的【及时补给】",
        "玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 2 张衍生的【及时补给】"};
    EXPECT_EQ(t.new_console(), printed);
    // Discards and triggers go to both the console and the log, while Raid's opening line goes to
    // the log only.
    Lines expected_log = {"玩家1 发动【奇袭】"};
    expected_log.insert(expected_log.end(), printed.begin(), printed.end());
    EXPECT_EQ(t.new_log(), expected_log);
    // The hand goes from 1 to 0, then 2 with the derived pair, 1 after the second pick and 3 with
    // the next pair. The new cards join at once, without a flight, or the second pick would find
    // nothing.
    ASSERT_EQ(t.them.hand.size(), 3u);
    for (const auto& card : t.them.hand) {
        EXPECT_EQ(card->name, "及时补给");
        EXPECT_TRUE(card->derived);
    }
}

TEST(RaidEffect, TwoPicksTakeTwoCards) {
    Table t;
    // No Quick Supply among them, so no trigger adds cards. Which two leave depends on the seed,
    // so the checks below go by counts: 3 - 2 = 1 card left, two console lines, and one more log
    // line for Raid's opening.
    Table::arrange(t.them, cards({"弃牌", "混乱", "治疗"}), false);
    t.them.headquarters->face_up = true;
    EXPECT_TRUE(t.run(effect_raid));
    EXPECT_EQ(t.them.hand.size(), 1u);
    EXPECT_EQ(t.new_console().size(), 2u);
    EXPECT_EQ(t.new_log().size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Supply Chain and Quick Supply

TEST(DrawEffects, BlockCountersAndIsUsedUp) {
    struct Case {
        EffectFunction effect;
        std::string line;
    };
    const Case cases[] = {
        {effect_supply_chain, "玩家2 的【阻断】生效，反制了【补给链】的抽牌"},
        {effect_quick_supply, "玩家2 的【阻断】生效，反制了【及时补给】的抽牌"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Table t;
        CardPtr first_block = make("阻断");
        CardPtr other = make("弃牌");
        // A second Block shows that one draw effect uses up just one: the first in the hand goes,
        // and the other cards keep their order.
        CardPtr second_block = make("阻断");
        Table::arrange(t.them, {first_block, other, second_block});
        // With the Headquarters alone in hand there is room to draw, so an untouched deck can only
        // be due to the Block.
        Table::arrange(t.me, {});
        std::vector<CardPtr> deck_before = t.g->deck;
        // A countered draw still returns true, just as an uncountered one does.
        EXPECT_TRUE(t.run(c.effect));
        EXPECT_EQ(t.new_log(), Lines{c.line});
        EXPECT_TRUE(t.new_console().empty());
        EXPECT_EQ(t.them.hand, (std::vector<CardPtr>{t.them.headquarters, other, second_block}));
        EXPECT_EQ(t.g->deck, deck_before);
        EXPECT_FALSE(t.g->is_animating());
    }
}

TEST(DrawEffects, SupplyChainDrawsWhatRoomAndDeckAllow) {
    struct Case {
        const char* label;
        // The Headquarters is one of these cards, so the loop below makes hand - 1 others.
        int hand;  // cards in the acting hand, HQ included
        int deck;  // cards left in the deck (-1: as dealt)
        int flights;
        Lines log;
    };
    // Supply Chain asks for two cards and checks deck and room before each. From 4 cards the first
    // draw claims the fifth place, so the second stops with the full-hand line and the summary
    // reports 1. With nothing drawn there is no summary at all.
    const Case cases[] = {
        {"room for two", 2, -1, 2, {"玩家1 使用【补给链】请求抽了 2 张牌（视觉队列）。"}},
        {"room for one",
         4,
         -1,
         1,
         {"玩家1 的手牌已满，停止抽牌。", "玩家1 使用【补给链】请求抽了 1 张牌（视觉队列）。"}},
        {"no room", 5, -1, 0, {"玩家1 的手牌已满，停止抽牌。"}},
        {"empty deck", 2, 0, 0, {"玩家1 牌堆为空，无法抽牌。"}},
        {"one card left",
         2,
         1,
         1,
         {"玩家1 牌堆为空，无法抽牌。", "玩家1 使用【补给链】请求抽了 1 张牌（视觉队列）。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Table t;
        std::vector<CardPtr> mine;
        for (int i = 1; i < c.hand; ++i) mine.push_back(make("弃牌"));
        Table::arrange(t.me, mine);
        // Resizing cuts cards off the end, which is the top of the deck, so with 1 only the bottom
        // card remains.
        if (c.deck >= 0) t.g->deck.resize(static_cast<std::size_t>(c.deck));
        std::vector<CardPtr> deck_before = t.g->deck;

        EXPECT_TRUE(t.run(effect_supply_chain));

        EXPECT_EQ(t.new_log(), c.log);
        EXPECT_EQ(t.pending_flights(), c.flights);
        EXPECT_EQ(t.g->deck.size(), deck_before.size() - c.flights);
        // A card in flight already claims its place: 2 in hand and 2 flying leave 5 - 2 - 2 = 1.
        // Without this, further draws could overfill the hand.
        EXPECT_EQ(t.g->_available_slots_for(t.me), std::max(0, 5 - c.hand - c.flights));
        EXPECT_EQ(static_cast<int>(t.me.hand.size()), c.hand) << "the cards join only on landing";
        t.g.run_until_idle();
        EXPECT_EQ(static_cast<int>(t.me.hand.size()), c.hand + c.flights);
        // The top of the deck is its end: the cards arrive in the order they were taken.
        for (int i = 0; i < c.flights; ++i) {
            EXPECT_EQ(t.me.hand[c.hand + i], deck_before[deck_before.size() - 1 - i]);
        }
    }
}

TEST(DrawEffects, QuickSupplyDrawsOneOrSaysWhyNot) {
    struct Case {
        const char* label;
        int hand;
        bool empty_deck;
        // A draw that fails for want of cards or room returns false here, while Supply Chain
        // returns true in the same situations.
        bool result;
        Lines log;
    };
    const Case cases[] = {
        {"draws", 4, false, true, {"玩家1 使用【及时补给】请求抽1张牌（视觉队列）。"}},
        {"empty deck", 2, true, false, {"玩家1 牌堆为空，无法抽牌。"}},
        {"full hand", 5, false, false, {"玩家1 的手牌已满，无法抽牌。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Table t;
        std::vector<CardPtr> mine;
        for (int i = 1; i < c.hand; ++i) mine.push_back(make("弃牌"));
        Table::arrange(t.me, mine);
        if (c.empty_deck) t.g->deck.clear();
        std::size_t deck_before = t.g->deck.size();
        // The top card has to be noted before the run takes it. It is null for an empty deck, and
        // then never compared, as nothing is drawn.
        CardPtr top = t.g->deck.empty() ? nullptr : t.g->deck.back();

        EXPECT_EQ(t.run(effect_quick_supply), c.result);
        EXPECT_EQ(t.new_log(), c.log);
        EXPECT_EQ(t.pending_flights(), c.result ? 1 : 0);
        EXPECT_EQ(t.g->deck.size(), deck_before - (c.result ? 1 : 0));
        t.g.run_until_idle();
        if (c.result) {
            EXPECT_EQ(t.me.hand.back(), top);
        }
        EXPECT_EQ(static_cast<int>(t.me.hand.size()), c.hand + (c.result ? 1 : 0));
    }
}

TEST(DrawEffects, PendingDrawsCountAgainstTheRoom) {
    Table t;
    Table::arrange(t.me, cards({"弃牌", "弃牌"}));  // 3 cards
    // This flight doesn't come from the deck. With it, 3 cards in hand count as 4, so Supply Chain
    // gets one card instead of two, and the hand ends at 3 + 1 + 1 = 5.
    t.g->queue_draw_animation(t.me, make("混乱"));
    t.run(effect_supply_chain);
    EXPECT_EQ(t.new_log(),
              (Lines{"玩家1 的手牌已满，停止抽牌。", "玩家1 使用【补给链】请求抽了 1 张牌（视觉队列）。"}));
    t.g.run_until_idle();
    EXPECT_EQ(t.me.hand.size(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Heal

TEST(HealEffect, RevealedHeadquartersComesBackFaceDownAtTheEnd) {
    Table t;
    Table::arrange(t.me, cards({"弃牌", "混乱"}));
    // The hand is now down to two cards, which leaves room. Heal appends the Headquarters at the
    // end, not at the front where arrange puts it.
    Table::reveal(t.me);
    EXPECT_TRUE(t.run(effect_heal));
    EXPECT_EQ(t.new_log(), Lines{"玩家1 使用【治疗】将【总部】回手。"});
    ASSERT_EQ(t.me.hand.size(), 3u);
    EXPECT_EQ(t.me.hand.back(), t.me.headquarters);
    EXPECT_FALSE(t.me.headquarters->face_up);
}

TEST(HealEffect, FullHandKeepsTheHeadquartersOnTheTable) {
    Table t;
    // Five cards without the Headquarters fill the hand. Heal must then change nothing, neither
    // the hand nor the face-up state, yet it still returns true.
    Table::arrange(t.me, cards({"弃牌", "混乱", "弃牌", "混乱", "弃牌"}), false);
    t.me.headquarters->face_up = true;
    std::vector<CardPtr> before = t.me.hand;
    EXPECT_TRUE(t.run(effect_heal));
    EXPECT_EQ(t.new_log(), Lines{"玩家1 的手牌已满，【总部】无法回手。"});
    EXPECT_EQ(t.me.hand, before);
    EXPECT_TRUE(t.me.headquarters->face_up);
}

TEST(HealEffect, PlayedThroughUseCardAfterAReveal) {
    Table t;
    CardPtr heal = make("治疗");
    Table::arrange(t.me, {heal, make("弃牌")});
    Table::reveal(t.me);
    // The Heal card leaves the hand and the Headquarters joins it, so the size stays 2 - 1 + 1 =
    // 2. As this bypasses run, no mark is set and the check reads the last log line directly.
    t.g->use_card(heal);
    EXPECT_EQ(t.me.hand.back(), t.me.headquarters);
    EXPECT_EQ(t.me.hand.size(), 2u);
    EXPECT_EQ(t.g->log_messages.back(), "玩家1 使用【治疗】将【总部】回手。");
}

// ---------------------------------------------------------------------------------------------
// Confuse

TEST(ConfuseEffect, OutcomesByWhatThePickFinds) {
    struct Case {
        const char* label;
        std::vector<CardPtr> theirs;
        // When false, the Headquarters is neither in the hand nor revealed, so it can't be picked
        // and the outcome doesn't hang on the seed.
        bool their_hq_in_hand;
        int my_hand;
        bool result;
        Lines log;
        std::size_t my_hand_after;
        std::size_t their_hand_after;
        bool their_hq_revealed;
    };
    // In the last case the thief's hand is full while both a card and the Headquarters are there
    // to be picked: neither may be taken or revealed.
    const Case cases[] = {
        {"empty hand", {}, false, 2, false, {"对手无牌可偷。"}, 2, 0, false},
        {"the HQ is revealed, not taken",
         {},
         true,
         2,
         true,
         {"玩家2 的【总部】因【混乱】被明牌。"},
         2,
         0,
         true},
        {"a derived Obstacle is stolen",
         {make("障碍", true)},
         false,
         2,
         true,
         {"玩家1 窃取了对手的【障碍】。"},
         3,
         0,
         false},
        {"a Quick Supply is stolen without a trigger",
         {make("及时补给")},
         false,
         2,
         true,
         {"玩家1 窃取了对手的【及时补给】。"},
         3,
         0,
         false},
        {"no room to keep it", {make("弃牌")}, true, 5, false, {"玩家1 手牌已满，无法窃取牌。"}, 5, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Table t;
        std::vector<CardPtr> mine;
        for (int i = 1; i < c.my_hand; ++i) mine.push_back(make("弃牌"));
        Table::arrange(t.me, mine);
        Table::arrange(t.them, c.theirs, c.their_hq_in_hand);
        std::vector<CardPtr> their_before = t.them.hand;

        EXPECT_EQ(t.run(effect_confuse), c.result);
        EXPECT_EQ(t.new_log(), c.log);
        EXPECT_TRUE(t.new_console().empty()) << "stealing is no discard";
        EXPECT_EQ(t.me.hand.size(), c.my_hand_after);
        EXPECT_EQ(t.them.hand.size(), c.their_hand_after);
        EXPECT_EQ(t.them.headquarters->face_up, c.their_hq_revealed);
        EXPECT_FALSE(t.g->game_over);
        EXPECT_FALSE(t.g->is_animating()) << "a stolen card needs no flight";
        // True only for the two thefts. It also guards front(), since theirs is empty in two of
        // the other cases.
        if (c.my_hand_after > static_cast<std::size_t>(c.my_hand)) {
            // The very card, derived flag and all, now sits at the end of the thief's hand.
            EXPECT_EQ(t.me.hand.back(), c.theirs.front());
            EXPECT_EQ(t.me.hand.back()->derived, c.theirs.front()->derived);
        }
        // A failed theft must leave the other hand as it was, order included.
        if (!c.result) {
            EXPECT_EQ(t.them.hand, their_before);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Guerrilla and Obstacle

TEST(GuerrillaEffect, AddsDerivedObstaclesAsRoomAllows) {
    struct Case {
        int their_hand;
        int their_pending;
        int added;
        std::string line;
    };
    // Up to two Obstacles are added, fewer if 5 - hand - pending is less: 3 in hand and 1 pending
    // leave room for 1. A full hand gets none, yet the effect still returns true.
    const Case cases[] = {
        {1, 0, 2, "玩家2 的手牌中加入了 2 张【障碍】。"},  {3, 0, 2, "玩家2 的手牌中加入了 2 张【障碍】。"},
        {4, 0, 1, "玩家2 的手牌中加入了 1 张【障碍】。"},  {3, 1, 1, "玩家2 的手牌中加入了 1 张【障碍】。"},
        {5, 0, 0, "玩家2 的手牌已满，无法加入【障碍】。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " from " + std::to_string(c.their_hand));
        Table t;
        std::vector<CardPtr> theirs;
        for (int i = 1; i < c.their_hand; ++i) theirs.push_back(make("弃牌"));
        Table::arrange(t.them, theirs);
        // These flights are queued before the effect and never run to their end here, so they take
        // up room without showing in the hand size checked below.
        for (int i = 0; i < c.their_pending; ++i) t.g->queue_draw_animation(t.them, make("弃牌"));
        std::vector<CardPtr> my_before = t.me.hand;

        EXPECT_TRUE(t.run(effect_guerrilla));
        EXPECT_EQ(t.new_log(), Lines{c.line});
        ASSERT_EQ(static_cast<int>(t.them.hand.size()), c.their_hand + c.added);
        for (int i = 0; i < c.added; ++i) {
            // Obstacles are appended straight to the hand, so they follow the cards already there.
            // This test puts no picture in the cache, and the new cards carry none.
            const CardPtr& obstacle = t.them.hand[c.their_hand + i];
            EXPECT_EQ(obstacle->name, "障碍");
            EXPECT_TRUE(obstacle->derived);
            EXPECT_EQ(obstacle->image, nullptr);
            EXPECT_EQ(obstacle->description, "结束回合");
        }
        EXPECT_EQ(t.me.hand, my_before);
        EXPECT_EQ(t.pending_flights(), c.their_pending) << "no flight for an Obstacle";
    }
}

TEST(GuerrillaEffect, ObstaclesShareTheCachedPicture) {
    Table t;
    SharedSurface picture =
        share_surface(SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888)));
    // The picture must be in the cache before the effect runs, as the new cards get theirs when
    // they are made. Only the pointer matters, so a tiny surface will do.
    t.g->card_image_cache["障碍"] = picture;
    Table::arrange(t.them, {});
    t.run(effect_guerrilla);
    ASSERT_EQ(t.them.hand.size(), 3u);
    EXPECT_EQ(t.them.hand[1]->image, picture);
    EXPECT_EQ(t.them.hand[2]->image, picture);
    // Two separate cards share one surface: a single card added twice would pass the picture
    // checks but not this one.
    EXPECT_NE(t.them.hand[1], t.them.hand[2]);
}

TEST(ObstacleEffect, EndsThePlaysOfTheTurn) {
    Table t;
    // Starting from 0 shows that one call takes the counter straight to 2 instead of counting a
    // single play.
    t.g->cards_played_this_turn = 0;
    EXPECT_TRUE(t.run(effect_obstacle));
    EXPECT_EQ(t.g->cards_played_this_turn, 2);
    EXPECT_EQ(t.new_log(), Lines{"玩家1 打出【障碍】，本回合无法再出牌。"});
    EXPECT_EQ(t.g->current_player, &t.me) << "the turn itself does not end";
}

TEST(Effects, TableHoldsTenKindsAndThePassiveOnesDoNothing) {
    EXPECT_EQ(EFFECTS.size(), 10u);
    EXPECT_FALSE(EFFECTS.contains("总部"));
    // The passive cards do have table entries, and at() would throw if one were missing. Their
    // effects return true without a log line and leave both dealt hands alone.
    for (const char* passive : {"抵抗", "阻断"}) {
        Table t;
        std::vector<CardPtr> mine = t.me.hand;
        std::vector<CardPtr> theirs = t.them.hand;
        EXPECT_TRUE(t.run(EFFECTS.at(passive)));
        EXPECT_TRUE(t.new_log().empty());
        EXPECT_EQ(t.me.hand, mine);
        EXPECT_EQ(t.them.hand, theirs);
    }
}

}  // namespace
