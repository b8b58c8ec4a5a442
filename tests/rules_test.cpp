// The card catalogue and the deck, the Player record with its draw and discard (and the Quick
// Supply trigger), the opening deal and the mulligan: selection, confirms, hand-over and the
// end of the phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/Random.h"
#include "rules/Card.h"
#include "rules/CardCatalogue.h"
#include "rules/Player.h"
#include "support/TestGame.h"

namespace {

// Checks the rules on a headless game: tests set up hands or click at pixel positions, then
// compare the state and the exact lines that were written. To see what one action wrote, a test
// notes the length of the log or console first and passes it to tail_from. After the opening deal
// 玩家1 is current_player and 玩家2 is wait_player, and many expected lines rest on that. Confirming a
// mulligan swaps the two, so later checks go through players[] or a reference taken earlier.
// Shuffles draw on one shared generator, which a seed makes repeatable.
CardPtr make(const std::string& name, bool derived = false) {
    return std::make_shared<Card>(name, nullptr, "active", derived);
}

// The mark is clamped to the size, so a list that has become shorter gives an empty tail instead
// of an iterator past the end.
std::vector<std::string> tail_from(const std::vector<std::string>& lines, std::size_t mark) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())), lines.end()};
}

// Names allow decks of two different games to be compared, where the card objects themselves
// always differ.
std::vector<std::string> names_of(const std::vector<CardPtr>& cards) {
    std::vector<std::string> names;
    for (const auto& card : cards) names.push_back(card->name);
    return names;
}

// Centre of bottom-row slot i, where a click selects or plays that card.
Point slot_centre(int i) {
    // Slots lie 120 pixels apart and a card covers 110 by 150, which leaves gaps of 10. Slot 1
    // starts at x = 425, so its centre is (480, 695).
    return Point{305 + 120 * i + 55, 620 + 75};
}

// ---------------------------------------------------------------------------------------------
// Card and catalogue

TEST(Card, DescriptionComesFromTheCatalogueUnlessGiven) {
    struct Case {
        std::string name;
        std::string given;
        std::string expected;
    };
    // The last two rows are the special cases: an unknown name gives an empty description, and a
    // given text wins over the catalogue's.
    const Case cases[] = {
        {"弃牌", "", "弃牌"},         {"奇袭", "", "代价弃牌"},   {"补给链", "", "抽2张牌"},
        {"及时补给", "", "抽1张牌"},  {"治疗", "", "将总部回手"}, {"混乱", "", "偷一张牌"},
        {"游击", "", "给对手障碍"},   {"抵抗", "", "反制弃牌"},   {"阻断", "", "反制抽牌"},
        {"障碍", "", "结束回合"},     {"总部", "", "胜利目标"},   {"未知", "", ""},
        {"弃牌", "自定义", "自定义"},
    };
    for (const auto& c : cases) {
        Card card(c.name, nullptr, "active", false, c.given);
        EXPECT_EQ(card.description, c.expected) << c.name << " / " << c.given;
    }
    // The eleven known names above are the whole catalogue, so an entry added without a row here
    // shows up as a wrong count.
    EXPECT_EQ(CARD_DESCRIPTIONS.size(), 11u);
}

TEST(Card, DefaultsAndTextForm) {
    Card plain("弃牌");
    EXPECT_EQ(plain.effect, nullptr);
    EXPECT_EQ(plain.card_type, "active");
    EXPECT_FALSE(plain.derived);
    EXPECT_FALSE(plain.face_up);
    EXPECT_EQ(plain.image, nullptr);

    EXPECT_EQ(Card("弃牌").to_string(), "[弃牌]");
    EXPECT_EQ(Card("总部").to_string(), "[总部]");
    // Only the derived flag adds the prefix; the same card type and a null effect go into both
    // forms.
    EXPECT_EQ(Card("及时补给", nullptr, "active", true).to_string(), "[衍生-及时补给]");
    EXPECT_EQ(Card("障碍", nullptr, "active", true).to_string(), "[衍生-障碍]");
}

TEST(Deck, EightyDistinctCardsOfTheNineDeckKinds) {
    TestGame g;
    Kestrava& game = g.game();
    // The deal has taken 3 + 4 cards; put them back together with the deck.
    std::vector<CardPtr> all = game.deck;
    for (const auto& player : game.players) {
        for (const auto& card : player->hand) {
            // The headquarters sits in the hand but never came from the deck. Without the two of
            // them, 73 + 3 + 4 makes the 80 cards.
            if (card != player->headquarters) all.push_back(card);
        }
    }
    ASSERT_EQ(all.size(), 80u);
    EXPECT_EQ(game.deck.size(), 73u);

    std::map<std::string, int> counts;
    std::set<const Card*> objects;
    for (const auto& card : all) {
        ++counts[card->name];
        // Raw pointers count objects, not names: one card placed in the deck twice would leave
        // fewer than 80 entries in the set.
        objects.insert(card.get());
        EXPECT_FALSE(card->derived);
        EXPECT_FALSE(card->face_up);
        EXPECT_EQ(card->image, nullptr) << "no asset root, so no card has a picture";
        EXPECT_EQ(card->description, CardCatalogue::description_of(card->name));
    }
    // The counts add up to 80. Comparing whole maps also fails on a kind that does not belong in
    // the deck, such as 障碍 or 总部.
    const std::map<std::string, int> expected = {
        {"弃牌", 18}, {"奇袭", 8}, {"补给链", 12}, {"及时补给", 8}, {"治疗", 4},
        {"混乱", 8},  {"游击", 4}, {"抵抗", 12},   {"阻断", 6},
    };
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(objects.size(), 80u) << "every deck card is its own object";
    EXPECT_TRUE(game.card_image_cache.empty());
    EXPECT_EQ(game.PASSIVE_CARDS, (std::set<std::string>{"抵抗", "阻断"}));
}

TEST(Deck, ShuffleDependsOnTheGenerator) {
    TestGame first(std::nullopt, 11);
    TestGame same(std::nullopt, 11);
    TestGame other(std::nullopt, 12);
    // The games share one generator, so equal decks also show that building a game with a seed
    // starts it over, instead of carrying on from where the game before left it.
    EXPECT_EQ(names_of(first->deck), names_of(same->deck));
    EXPECT_NE(names_of(first->deck), names_of(other->deck));
}

// ---------------------------------------------------------------------------------------------
// Player

TEST(Player, NewPlayerHoldsOnlyItsHeadquarters) {
    Player player("玩家1");
    ASSERT_EQ(player.hand.size(), 1u);
    // This compares pointers: the hand holds the headquarters object itself, and it takes one of
    // the five places.
    EXPECT_EQ(player.hand[0], player.headquarters);
    EXPECT_EQ(player.headquarters->name, "总部");
    EXPECT_EQ(player.headquarters->description, "胜利目标");
    EXPECT_FALSE(player.headquarters->derived);
    EXPECT_FALSE(player.headquarters->face_up);
}

TEST(Player, DrawStopsAtFiveCards) {
    struct Case {
        int hand_before;
        int offered;
        int joined;
    };
    // hand_before includes the headquarters. In {2, 4, 3} a hand of two has room for three, so the
    // fourth offered card stays out and draw returns 3; a full hand of five takes nothing and
    // returns 0.
    const Case cases[] = {{4, 1, 1}, {5, 1, 0}, {4, 2, 1}, {1, 2, 2}, {1, 4, 4}, {2, 4, 3}};
    for (const auto& c : cases) {
        Player player("玩家1");
        while (static_cast<int>(player.hand.size()) < c.hand_before) player.hand.push_back(make("弃牌"));
        std::vector<CardPtr> offered;
        for (int i = 0; i < c.offered; ++i) offered.push_back(make("混乱"));
        std::vector<CardPtr> before = player.hand;

        EXPECT_EQ(player.draw(offered), c.joined) << c.hand_before << " + " << c.offered;
        ASSERT_EQ(player.hand.size(), before.size() + c.joined);
        // The first offered cards join, in order, after what was there.
        for (int i = 0; i < c.joined; ++i) EXPECT_EQ(player.hand[before.size() + i], offered[i]);
    }
    Player single("玩家2");
    CardPtr card = make("弃牌");
    EXPECT_EQ(single.draw(card), 1);
    EXPECT_EQ(single.hand.back(), card);
}

TEST(Player, DiscardRemovesThatVeryCardAndPrintsTheLine) {
    TestGame g;
    Player& owner = *g->wait_player;
    Player& discarder = *g->current_player;
    CardPtr first = make("弃牌");
    // Two cards share a name on purpose: a removal by name would take the first one, while the
    // expected hand still holds it.
    CardPtr second = make("弃牌");
    CardPtr after = make("混乱");
    owner.hand = {owner.headquarters, first, second, after};
    // Both marks are needed because a discard writes its line to the console and to the log, and
    // each is checked separately.
    std::size_t console_mark = g.console().lines().size();
    std::size_t log_mark = g->log_messages.size();

    owner.discard(second, discarder, false, &g.game());

    EXPECT_EQ(owner.hand, (std::vector<CardPtr>{owner.headquarters, first, after}));
    const std::vector<std::string> expected = {"玩家1 因效果导致 玩家2 丢弃了卡牌 弃牌"};
    EXPECT_EQ(tail_from(g.console().lines(), console_mark), expected);
    EXPECT_EQ(tail_from(g.log(), log_mark), expected);
}

TEST(Player, DiscardOfACardNotInHandPrintsOnlyTheError) {
    TestGame g;
    Player& owner = *g->wait_player;
    owner.hand = {owner.headquarters, make("弃牌")};
    std::vector<CardPtr> before = owner.hand;
    std::size_t console_mark = g.console().lines().size();
    std::size_t log_mark = g->log_messages.size();

    // A Quick Supply from elsewhere: had it been in the hand, the trigger would fire.
    owner.discard(make("及时补给"), *g->current_player, false, &g.game());

    EXPECT_EQ(owner.hand, before);
    // The whole tail is compared, so an ordinary discard line or a trigger line beside the error
    // would fail as well.
    const std::vector<std::string> expected = {"错误：及时补给 不在 玩家2 的手牌中。"};
    EXPECT_EQ(tail_from(g.console().lines(), console_mark), expected);
    EXPECT_EQ(tail_from(g.log(), log_mark), expected);
}

TEST(Player, QuickSupplyTriggerFiresForOpponentsAndCosts) {
    struct Case {
        const char* label;
        bool by_self;
        bool is_cost;
        bool derived;
        int others_in_hand;  // besides the HQ and the Quick Supply
        std::vector<std::string> lines;
        int hand_after;
    };
    // The trigger needs an opponent as discarder or a discard made as a cost; the last row has
    // neither and gets no cards. In the full-hand row, five cards become four after the discard,
    // so only one of the two supplies fits and the line says 1. In the first row, the
    // headquarters, one other card and two supplies make 4.
    const Case cases[] = {
        {"opponent's effect",
         false,
         false,
         false,
         1,
         {"玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 2 张衍生的【及时补给】"},
         4},
        {"own cost",
         true,
         true,
         false,
         1,
         {"玩家2 作为成本导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 2 张衍生的【及时补给】"},
         4},
        {"derived card again",
         false,
         false,
         true,
         0,
         {"玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 2 张衍生的【及时补给】"},
         3},
        {"full hand: one joins",
         false,
         false,
         false,
         3,
         {"玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 1 张衍生的【及时补给】"},
         5},
        {"own effect, not a cost", true, false, false, 1, {"玩家2 因效果导致 玩家2 丢弃了卡牌 及时补给"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestGame g;
        Player& owner = *g->wait_player;
        // For a discard by the owner both references name the same Player object; otherwise the
        // discarder is 玩家1, as the expected lines say.
        Player& discarder = c.by_self ? owner : *g->current_player;
        CardPtr supply = make("及时补给", c.derived);
        owner.hand = {owner.headquarters, supply};
        for (int i = 0; i < c.others_in_hand; ++i) owner.hand.push_back(make("弃牌"));
        std::size_t console_mark = g.console().lines().size();
        std::size_t log_mark = g->log_messages.size();

        owner.discard(supply, discarder, c.is_cost, &g.game());

        EXPECT_EQ(tail_from(g.console().lines(), console_mark), c.lines);
        EXPECT_EQ(tail_from(g.log(), log_mark), c.lines);
        ASSERT_EQ(static_cast<int>(owner.hand.size()), c.hand_after);
        // Checked by object, because in the derived row the discarded card has the same name and
        // flag as the new ones.
        EXPECT_FALSE(owner.holds(supply));
        int derived_supplies = 0;
        for (const auto& card : owner.hand) {
            if (card->name == "及时补给") {
                EXPECT_TRUE(card->derived);
                ++derived_supplies;
            }
        }
        // What remains after the headquarters and the other cards must be new supplies: in the
        // full-hand row 5 - 1 - 3 = 1, and in the last row 2 - 1 - 1 = 0.
        EXPECT_EQ(derived_supplies, c.hand_after - 1 - c.others_in_hand)
            << "derived cards are appended after the kept ones";
    }
}

TEST(Player, DerivedQuickSupplyTakesTheCachedPictureOnlyWithAGame) {
    TestGame g;
    // The picture's size and content do not matter, since the checks below only ask whether a card
    // shares this very surface.
    SharedSurface picture =
        share_surface(SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888)));
    ASSERT_NE(picture, nullptr);
    g->card_image_cache["及时补给"] = picture;

    for (bool with_game : {true, false}) {
        Player& owner = *g->wait_player;
        CardPtr supply = make("及时补给");
        // The hand is rebuilt in each round, because the round before leaves two derived supplies
        // in it.
        owner.hand = {owner.headquarters, supply};
        // Without a game there is no cache to look in, yet the trigger still adds its two cards;
        // they just have no picture.
        owner.discard(supply, *g->current_player, false, with_game ? &g.game() : nullptr);
        ASSERT_EQ(owner.hand.size(), 3u);
        for (int i = 1; i < 3; ++i) EXPECT_EQ(owner.hand[i]->image, with_game ? picture : nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and mulligan

TEST(Opening, LogEndsWithOpeningLinesDealLinesAndThePrintedLine) {
    TestGame g;
    std::vector<std::string> log = g.log();
    ASSERT_GE(log.size(), 7u);
    // Only the last seven lines are compared, so anything logged earlier is left open. The size
    // check above keeps end() - 7 inside the list.
    std::vector<std::string> last(log.end() - 7, log.end());
    EXPECT_EQ(last[0], "游戏开始时间: " + g->start_time);
    const std::vector<std::string> rest = {"游戏初始化完成。",
                                           "当前玩家: 玩家1",
                                           "开始手牌置换阶段",
                                           "玩家1获得4张初始手牌(含总部)",
                                           "玩家2获得5张初始手牌(含总部)",
                                           "已向所有玩家发放初始手牌。"};
    EXPECT_EQ(std::vector<std::string>(last.begin() + 1, last.end()), rest);
    // Of all the opening lines only the deal line also reaches the console; the others are in the
    // log alone.
    EXPECT_EQ(g.console().lines(), std::vector<std::string>{"已向所有玩家发放初始手牌。"});
    // "%Y-%m-%d %H:%M:%S"
    ASSERT_EQ(g->start_time.size(), 19u);
    // In a text such as "2026-12-16 15:00:00", index 4 is the first dash, 10 the space and 16 the
    // last colon.
    EXPECT_EQ(g->start_time[4], '-');
    EXPECT_EQ(g->start_time[10], ' ');
    EXPECT_EQ(g->start_time[16], ':');

    EXPECT_TRUE(g->mulligan_phase);
    EXPECT_EQ(g->current_player->name, "玩家1");
    EXPECT_EQ(g->wait_player->name, "玩家2");
    EXPECT_EQ(g->turn_count, 0);
    EXPECT_EQ(g->cards_played_this_turn, 0);
    EXPECT_EQ(g->max_cards_per_turn, 2);
    EXPECT_FALSE(g->game_over);
    EXPECT_FALSE(g->winner.has_value());
    EXPECT_FALSE(g->is_animating());
}

TEST(Opening, DealTakesFromTheTopOfTheShuffledDeck) {
    const unsigned seed = 5;
    TestGame g(std::nullopt, seed);
    // The same generator state builds the same shuffled deck again.
    Random::reseed(seed);
    // This must be the first use of the generator after reseeding; any draw in between would give
    // a different order from the one that was dealt.
    g->init_deck();
    std::vector<std::string> shuffled = names_of(g->deck);
    ASSERT_EQ(shuffled.size(), 80u);

    // Building this game seeds the generator again, so its deck starts out in the order just noted
    // and is then dealt from.
    TestGame dealt(std::nullopt, seed);
    const auto& first = dealt->players[0]->hand;
    const auto& second = dealt->players[1]->hand;
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(first[0], dealt->players[0]->headquarters);
    EXPECT_EQ(second[0], dealt->players[1]->headquarters);
    // The top of the deck is the back of the vector. The first player gets indices 79, 78 and 77,
    // the second 76 down to 73, and indices 0 to 72 stay as the deck.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(first[i]->name, shuffled[80 - i]);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(second[i]->name, shuffled[77 - i]);
    EXPECT_EQ(names_of(dealt->deck), std::vector<std::string>(shuffled.begin(), shuffled.begin() + 73));
}

TEST(Mulligan, ClicksToggleNonHeadquartersSlotsOnly) {
    TestGame g;
    struct Click {
        Point pos;
        std::set<int> selected_after;
    };
    // The rows build on each other: each starts from the selection the row before left. Edges are
    // half-open: slot 0 covers x from 305 to 414, so 415 is already in the gap, and the row covers
    // y from 620 to 769, so 770 misses it.
    const Click clicks[] = {
        {slot_centre(0), {}},           // the HQ is never selectable
        {slot_centre(1), {1}},          // a card is selected
        {{415, 700}, {1}},              // the gap between slots 0 and 1
        {slot_centre(4), {1}},          // empty slot: the first player holds 4
        {{305 + 240, 620}, {1, 2}},     // top-left corner of slot 2 belongs to it
        {{305 + 120 + 109, 769}, {2}},  // bottom-right pixel of slot 1 toggles it off
        {{305 + 240, 770}, {2}},        // just below the row
        {slot_centre(3), {2, 3}},       // another card joins the selection
        {slot_centre(3), {2}},          // a second click on the same slot unselects it
    };
    for (const auto& click : clicks) {
        g->handle_mulligan_click(click.pos);
        EXPECT_EQ(g->selected_cards, click.selected_after) << click.pos.x << "," << click.pos.y;
    }
    // However many cards are toggled, the phase goes on until a confirm.
    EXPECT_TRUE(g->mulligan_phase);
    EXPECT_FALSE(g->mulligan_done["玩家1"]);
}

TEST(Mulligan, NothingSelectedConfirmsWithoutTouchingTheDeck) {
    TestGame g;
    // Selecting a card and unselecting it again must count the same as never having selected one.
    g->handle_mulligan_click(slot_centre(2));
    g->handle_mulligan_click(slot_centre(2));
    // The copy holds pointers in order, so even a reshuffle that returned no card would show up as
    // a difference.
    std::vector<CardPtr> deck_before = g->deck;
    std::vector<CardPtr> hand_before = g->current_player->hand;
    std::size_t mark = g->log_messages.size();

    g->handle_mulligan_click(Point{1050, 740});  // top-left corner of the confirm button

    EXPECT_EQ(g->deck, deck_before);
    // Read through players[0], because the confirm has already made 玩家2 the current player.
    EXPECT_EQ(g->players[0]->hand, hand_before);
    EXPECT_EQ(tail_from(g.log(), mark),
              (std::vector<std::string>{"玩家1 未选择有效手牌进行置换", "轮到 玩家2 进行手牌置换"}));
    EXPECT_TRUE(g->mulligan_done["玩家1"]);
    EXPECT_FALSE(g->mulligan_done["玩家2"]);
    EXPECT_TRUE(g->mulligan_phase);
    EXPECT_EQ(g->current_player->name, "玩家2");
    EXPECT_EQ(g->wait_player->name, "玩家1");
    EXPECT_TRUE(g->selected_cards.empty());
}

TEST(Mulligan, ReturnedCardsGoBackAndAreReplacedAfterTheKeptOnes) {
    TestGame g;
    // This reference stays with 玩家1 after the confirm, when current_player points to the other
    // player.
    Player& first = *g->current_player;
    std::vector<CardPtr> before = first.hand;  // [HQ, a, b, c]
    std::set<const Card*> everything;
    for (const auto& card : g->deck) everything.insert(card.get());
    for (const auto& player : g->players) {
        for (const auto& card : player->hand) everything.insert(card.get());
    }

    g->handle_mulligan_click(slot_centre(1));
    g->handle_mulligan_click(slot_centre(3));
    std::size_t mark = g->log_messages.size();
    g->confirm_mulligan();

    ASSERT_EQ(first.hand.size(), 4u);
    EXPECT_EQ(first.hand[0], first.headquarters);
    EXPECT_EQ(first.hand[1], before[2]) << "the kept card closes up to the left";
    // Two cards went back and two were drawn, so the size is the same as before.
    EXPECT_EQ(g->deck.size(), 73u);
    EXPECT_EQ(tail_from(g.log(), mark),
              (std::vector<std::string>{"玩家1 置换了 2 张手牌", "轮到 玩家2 进行手牌置换"}));
    // No card was lost or made: the 80 deck cards and two HQs are all still there, once each.
    std::set<const Card*> after;
    for (const auto& card : g->deck) after.insert(card.get());
    for (const auto& player : g->players) {
        for (const auto& card : player->hand) after.insert(card.get());
    }
    EXPECT_EQ(after, everything);
    // The sets alone would not notice a card that is present twice. The total does: 73 + 4 + 5 =
    // 82, which is 80 deck cards and two headquarters.
    EXPECT_EQ(g->deck.size() + g->players[0]->hand.size() + g->players[1]->hand.size(), 82u);
}

TEST(Mulligan, ReturningAllThreeReshufflesTheSeventySixCards) {
    // With a returned card on top and the deck reshuffled, the three new cards are the top three
    // of the shuffled 76: replay the shuffle with the same generator state to see it.
    TestGame g(std::nullopt, 3);
    Player& first = *g->current_player;
    for (int i = 1; i <= 3; ++i) g->handle_mulligan_click(slot_centre(i));
    // The starting order has to match card for card, since the shuffle moves positions: the 73
    // deck cards first, then the returned ones from the highest slot down.
    std::vector<CardPtr> returned_order = g->deck;
    for (int i = 3; i >= 1; --i) returned_order.push_back(first.hand[i]);  // descending index order
    // A copy of the engine, so the rehearsal leaves the real generator where it was and
    // confirm_mulligan makes the same shuffle. Nothing may draw from the generator between this
    // line and the confirm.
    std::mt19937 replay = Random::engine();
    std::shuffle(returned_order.begin(), returned_order.end(), replay);
    std::size_t mark = g->log_messages.size();

    g->confirm_mulligan();

    ASSERT_EQ(first.hand.size(), 4u);
    EXPECT_EQ(first.hand[0], first.headquarters);
    // The draw again goes from the back: indices 75, 74 and 73 of the 76 fill slots 1 to 3, and
    // the 73 cards before them remain as the deck.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(first.hand[i], returned_order[76 - i]);
    EXPECT_EQ(g->deck, std::vector<CardPtr>(returned_order.begin(), returned_order.begin() + 73));
    EXPECT_EQ(tail_from(g.log(), mark),
              (std::vector<std::string>{"玩家1 置换了 3 张手牌", "轮到 玩家2 进行手牌置换"}));
}

TEST(Mulligan, StaleOrHeadquartersIndicesAreSkipped) {
    TestGame g;
    std::vector<CardPtr> deck_before = g->deck;
    // Written directly into the set because clicks cannot get there: they ignore the headquarters
    // and empty slots. With no valid index left, the confirm acts as for an empty selection and
    // the turn still passes on.
    g->selected_cards = {0, 4, 7};  // the HQ, an empty slot, and far beyond the hand
    std::size_t mark = g->log_messages.size();
    g->confirm_mulligan();
    EXPECT_EQ(g->deck, deck_before);
    EXPECT_EQ(g->players[0]->hand.size(), 4u);
    EXPECT_EQ(tail_from(g.log(), mark),
              (std::vector<std::string>{"玩家1 未选择有效手牌进行置换", "轮到 玩家2 进行手牌置换"}));
}

TEST(Mulligan, ClicksAreIgnoredOnceThePlayerHasConfirmed) {
    TestGame g;
    // The flag is set by hand because a real confirm would also make 玩家2 current, and then the
    // clicks would count for that player.
    g->mulligan_done["玩家1"] = true;
    std::size_t mark = g->log_messages.size();
    g->handle_mulligan_click(slot_centre(1));
    // This point is inside the confirm button, so a missing check would log a second confirm and
    // hand over the mulligan.
    g->handle_mulligan_click(Point{1100, 760});
    EXPECT_TRUE(g->selected_cards.empty());
    EXPECT_EQ(g->log_messages.size(), mark);
    EXPECT_EQ(g->current_player->name, "玩家1");
}

TEST(Mulligan, SecondConfirmStartsTheFirstTurnWithoutADraw) {
    TestGame g;
    // The first player confirms with nothing selected, so this shuffles nothing and only passes
    // the mulligan on.
    g->confirm_mulligan();
    ASSERT_EQ(g->current_player->name, "玩家2");
    // The second player's own selection is independent of the first player's.
    g->handle_mulligan_click(slot_centre(4));
    // Slot 4 is a real card here: the second player holds five, while the same slot is empty for
    // the first.
    EXPECT_EQ(g->selected_cards, std::set<int>{4});
    std::size_t mark = g->log_messages.size();
    // Together with the corner at (1050, 740) this puts the button at 130 by 40 pixels, with both
    // end pixels belonging to it.
    g->handle_mulligan_click(Point{1179, 779});  // bottom-right pixel of the confirm button

    EXPECT_EQ(tail_from(g.log(), mark),
              (std::vector<std::string>{"玩家2 置换了 1 张手牌", "所有玩家完成手牌置换，游戏正式开始！",
                                        "--- 玩家1的回合 ---"}));
    EXPECT_FALSE(g->mulligan_phase);
    EXPECT_EQ(g->current_player, g->players[0].get());
    EXPECT_EQ(g->wait_player, g->players[1].get());
    // Still four cards: a draw at the start of the turn would make it five and leave 72 in the
    // deck.
    EXPECT_EQ(g->players[0]->hand.size(), 4u);
    EXPECT_EQ(g->players[1]->hand.size(), 5u);
    EXPECT_EQ(g->cards_played_this_turn, 0);
    EXPECT_EQ(g->turn_count, 0);
    EXPECT_TRUE(g->selected_cards.empty());
    EXPECT_FALSE(g->is_animating());
    EXPECT_EQ(g->deck.size(), 73u);
}

}  // namespace
