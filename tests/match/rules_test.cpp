// The rules of each card kind and of the turn, on positions set up in full: what each play does
// to the hands, the deck, the piles and the Headquarters, and the exact lines it produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "MatchFixtures.h"
#include "match/Match.h"

namespace {

using HQ = HeadquartersState;

// Small positions often leave neither seat anything to play or draw: the match then ends drawn.
const std::string DRAW = "双方都已无牌可出，也无法再抽牌，本局以平局结束。";

// What is left after one play: the match itself for its hands, piles and counters, and the texts
// it produced. `console` is a subset of `lines`, so a text sent both ways shows up twice in
// `lines`.
struct Played {
    Match match;
    std::vector<std::string> lines;
    std::vector<std::string> console;
};

// 玩家1 plays the card in `slot`; every draw lands; the lines come back as logged.
Played play(const MatchSetup& setup, int slot, std::uint32_t seed = 1) {
    // The caller's setup is const, so the seed is set on a copy; the same setup can then be
    // replayed under many seeds.
    MatchSetup seeded = setup;
    seeded.seed = seed;
    Played result{Match::from_setup(seeded), {}, {}};
    const Match::Outcome outcome = result.match.apply(Move::play(0, slot));
    // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns
    // a value. A refused play is therefore reported here, and the comparisons in the caller still
    // run.
    EXPECT_TRUE(outcome.accepted) << outcome.reason;
    // Draws are requested by the play and reach the hand on landing, so they are landed before the
    // events are taken. Otherwise the hands compared later would lack the drawn cards.
    result.match.land_all_draws();
    for (const MatchEvent& event : result.match.take_events()) {
        // Both kinds of text are kept in the order they were raised. A victory is raised once as
        // each kind, which is why the destroyed Headquarters row expects 恭喜玩家1获胜! twice, while a
        // plain discard line appears once.
        if (event.type == MatchEvent::Type::LogLine || event.type == MatchEvent::Type::ConsoleLine)
            result.lines.push_back(event.text);
        if (event.type == MatchEvent::Type::ConsoleLine) result.console.push_back(event.text);
    }
    return result;
}

// A table of plays whose random picks have only one card to choose from, with the hands and
// the lines they must leave.
struct EffectCase {
    const char* what;
    MatchSetup setup;
    // Index into 玩家1's hand, counted from 0: in "总部 弃牌" slot 1 is the 弃牌.
    int slot;
    // Card names in hand order, separated by spaces, with a leading * on a derived card. Order
    // matters, since the comparison is on the whole string.
    std::string own_after;
    std::string other_after;
    std::vector<std::string> lines;
    // Plays counted for the turn afterwards. An ordinary card counts as one; the obstacle row sets
    // 2, because playing an obstacle uses up the whole turn's allowance.
    int plays = 1;
};

// Plays one card per row and compares the lines, both hands, the play count and the pile. The raid
// rows rely on the Headquarters not being payable as a cost: "总部 奇袭" has no cost card, and "总部 奇袭
// 混乱" can pay with nothing but 混乱.
TEST(CardEffects, EachKindDoesWhatItsRowSays) {
    // The deck is written bottom first, so draws come from the right, and a hand holds at most
    // five cards. In "总部 补给链 弃牌 弃牌 弃牌" the play leaves four cards, so one draw fits and takes 治疗
    // from the deck "混乱 治疗"; the second draw is stopped by the full hand.
    const EffectCase cases[] = {
        {"resist counters discard",
         position("总部 弃牌", "抵抗", "混乱", HQ::InHand, HQ::Revealed),
         1,
         "总部",
         "",
         {"玩家1 打出了【弃牌】", "玩家2 的【抵抗】生效，反制了【弃牌】"}},
        {"discard finds the Headquarters alone",
         position("总部 弃牌", "总部"),
         1,
         "总部",
         "",
         {"玩家1 打出了【弃牌】", "玩家2 的【总部】成为明牌", DRAW}},
        {"discard takes an obstacle",
         position("总部 弃牌", "障碍"),
         1,
         "总部",
         "",
         {"玩家1 打出了【弃牌】", "玩家1 因效果导致 玩家2 丢弃了卡牌 障碍", DRAW}},
        {"discard with the Headquarters revealed destroys it",
         position("总部 弃牌", "混乱", "", HQ::InHand, HQ::Revealed),
         1,
         "总部",
         "混乱",
         {"玩家1 打出了【弃牌】", "玩家2 的【总部】被摧毁", "恭喜玩家1获胜!", "恭喜玩家1获胜!"}},
        {"discard of a quick supply by the opponent gives two derived ones",
         position("总部 弃牌", "及时补给"),
         1,
         "总部",
         "*及时补给 *及时补给",
         {"玩家1 打出了【弃牌】", "玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给",
          "触发效果：玩家2 获得了 2 张衍生的【及时补给】"}},
        {"raid without a cost card, headquarters then nothing",
         position("总部 奇袭", "总部"),
         1,
         "总部",
         "",
         {"玩家1 打出了【奇袭】", "玩家1 使用【奇袭】但没有其他手牌作为代价。", "玩家1 发动【奇袭】",
          "玩家2 的【总部】因【奇袭】成为明牌。", "对手没有更多可弃的手牌了", DRAW}},
        {"raid pays its cost, then resist counters it",
         position("总部 奇袭 混乱", "抵抗 弃牌"),
         1,
         "总部",
         "弃牌",
         {"玩家1 打出了【奇袭】", "玩家1 作为成本导致 玩家1 丢弃了卡牌 混乱",
          "玩家1 为【奇袭】弃掉了自己的 混乱", "玩家2 的【抵抗】生效，反制了【奇袭】"}},
        {"raid's cost of a quick supply fires the trigger",
         position("总部 奇袭 及时补给", "阻断"),
         1,
         "总部 *及时补给 *及时补给",
         "",
         {"玩家1 打出了【奇袭】", "玩家1 作为成本导致 玩家1 丢弃了卡牌 及时补给",
          "触发效果：玩家1 获得了 2 张衍生的【及时补给】", "玩家1 为【奇袭】弃掉了自己的 及时补给",
          "玩家1 发动【奇袭】", "玩家1 因效果导致 玩家2 丢弃了卡牌 阻断", "对手没有更多可弃的手牌了"}},
        // The first pick's trigger puts two derived cards straight into the hand, so the second pick
        // can only take one of them, and that discard triggers again.
        {"raid's second pick takes a freshly derived quick supply",
         position("总部 奇袭 混乱", "及时补给", "混乱", HQ::InHand, HQ::Revealed),
         1,
         "总部",
         "*及时补给 *及时补给 *及时补给",
         {"玩家1 打出了【奇袭】", "玩家1 作为成本导致 玩家1 丢弃了卡牌 混乱",
          "玩家1 为【奇袭】弃掉了自己的 混乱", "玩家1 发动【奇袭】",
          "玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 2 张衍生的【及时补给】",
          "玩家1 因效果导致 玩家2 丢弃了卡牌 及时补给", "触发效果：玩家2 获得了 2 张衍生的【及时补给】"}},
        {"supply chain countered by block",
         position("总部 补给链", "阻断", "弃牌 弃牌"),
         1,
         "总部",
         "",
         {"玩家1 打出了【补给链】", "玩家2 的【阻断】生效，反制了【补给链】的抽牌"}},
        {"supply chain with one card in the deck",
         position("总部 补给链", "", "混乱"),
         1,
         "总部 混乱",
         "",
         {"玩家1 打出了【补给链】", "玩家1 牌堆为空，无法抽牌。",
          "玩家1 使用【补给链】请求抽了 1 张牌（视觉队列）。", "玩家1 抽了一张牌。", DRAW}},
        {"supply chain with room for one",
         position("总部 补给链 弃牌 弃牌 弃牌", "", "混乱 治疗"),
         1,
         "总部 弃牌 弃牌 弃牌 治疗",
         "",
         {"玩家1 打出了【补给链】", "玩家1 的手牌已满，停止抽牌。",
          "玩家1 使用【补给链】请求抽了 1 张牌（视觉队列）。", "玩家1 抽了一张牌。"}},
        {"supply chain with an empty deck",
         position("总部 补给链", "", ""),
         1,
         "总部",
         "",
         {"玩家1 打出了【补给链】", "玩家1 牌堆为空，无法抽牌。", DRAW}},
        {"quick supply countered",
         position("总部 及时补给", "阻断 阻断", "弃牌"),
         1,
         "总部",
         "阻断",
         {"玩家1 打出了【及时补给】", "玩家2 的【阻断】生效，反制了【及时补给】的抽牌"}},
        {"quick supply draws one",
         position("总部 及时补给", "", "弃牌 混乱"),
         1,
         "总部 混乱",
         "",
         {"玩家1 打出了【及时补给】", "玩家1 使用【及时补给】请求抽1张牌（视觉队列）。",
          "玩家1 抽了一张牌。"}},
        {"quick supply on an empty deck",
         position("总部 及时补给", "", ""),
         1,
         "总部",
         "",
         {"玩家1 打出了【及时补给】", "玩家1 牌堆为空，无法抽牌。", DRAW}},
        {"quick supply filling the hand",
         position("总部 及时补给 弃牌 弃牌 弃牌", "", "混乱"),
         1,
         "总部 弃牌 弃牌 弃牌 混乱",
         "",
         {"玩家1 打出了【及时补给】", "玩家1 使用【及时补给】请求抽1张牌（视觉队列）。", "玩家1 抽了一张牌。",
          DRAW}},
        {"heal brings the headquarters back last",
         position("治疗 弃牌", "总部", "", HQ::Revealed),
         0,
         "弃牌 总部",
         "总部",
         {"玩家1 打出了【治疗】", "玩家1 使用【治疗】将【总部】回手。"}},
        {"confuse steals the only card",
         position("总部 混乱", "游击"),
         1,
         "总部 游击",
         "",
         {"玩家1 打出了【混乱】", "玩家1 窃取了对手的【游击】。"}},
        {"confuse reveals the headquarters",
         position("总部 混乱", "总部"),
         1,
         "总部",
         "",
         {"玩家1 打出了【混乱】", "玩家2 的【总部】因【混乱】被明牌。", DRAW}},
        {"confuse with a full hand",
         position("总部 混乱 弃牌 弃牌 弃牌 弃牌", "游击"),
         1,
         "总部 弃牌 弃牌 弃牌 弃牌",
         "游击",
         {"玩家1 打出了【混乱】", "玩家1 手牌已满，无法窃取牌。"}},
        {"guerrilla adds two obstacles",
         position("总部 游击", "总部"),
         1,
         "总部",
         "总部 *障碍 *障碍",
         {"玩家1 打出了【游击】", "玩家2 的手牌中加入了 2 张【障碍】。"}},
        {"guerrilla adds as room allows",
         position("总部 游击", "总部 弃牌 弃牌 弃牌"),
         1,
         "总部",
         "总部 弃牌 弃牌 弃牌 *障碍",
         {"玩家1 打出了【游击】", "玩家2 的手牌中加入了 1 张【障碍】。"}},
        {"an obstacle ends the plays and is no play itself",
         position("总部 *障碍", "总部"),
         1,
         "总部",
         "总部",
         {"玩家1 打出了【障碍】", "玩家1 打出【障碍】，本回合无法再出牌。", DRAW},
         2},
    };
    for (const EffectCase& c : cases) {
        const Played result = play(c.setup, c.slot);
        // Collects the actual lines one below another, so a failing row can be read and compared
        // without decoding the vector gtest prints.
        std::string shown;
        for (const std::string& line : result.lines) shown += "\n  " + line;
        EXPECT_EQ(result.lines, c.lines) << c.what << ", got:" << shown;
        EXPECT_EQ(names(result.match.seat(0).hand), c.own_after) << c.what;
        EXPECT_EQ(names(result.match.seat(1).hand), c.other_after) << c.what;
        EXPECT_EQ(result.match.plays_this_turn(), c.plays) << c.what;
        // The played card is the sole card in the pile, even in rows where counters were spent or
        // cards discarded: those do not go to the played pile.
        EXPECT_EQ(result.match.played_pile().size(), 1u) << c.what;
    }
}

// The play itself and the destruction of the Headquarters are log lines, so of the four texts in
// the victory row just one reaches the console. The closing line of a drawn match goes to the
// console as well, as the second position shows.
TEST(CardEffects, ConsoleLinesAreTheDiscardsTriggersAndTheVictory) {
    const Played result = play(position("总部 弃牌", "混乱", "", HQ::InHand, HQ::Revealed), 1);
    EXPECT_EQ(result.console, (std::vector<std::string>{"恭喜玩家1获胜!"}));
    // Winners are given as seat indexes, so 0 is the 玩家1 of the log lines.
    EXPECT_EQ(result.match.winner(), 0);
    EXPECT_EQ(result.match.seat(1).headquarters, HQ::Destroyed);
    EXPECT_TRUE(result.match.decided());
    EXPECT_FALSE(result.match.drawn());
    const Played discard = play(position("总部 弃牌", "障碍"), 1);
    EXPECT_EQ(discard.console, (std::vector<std::string>{"玩家1 因效果导致 玩家2 丢弃了卡牌 障碍", DRAW}));
}

// Random picks range over the whole hand, the Headquarters included, and the same seed picks alike.
TEST(CardEffects, RandomPicksCoverTheHandAndFollowTheSeed) {
    std::set<std::string> left_over;
    // The opponent holds three cards, so three remainders are possible. Sixty seeds leave ample
    // room for each to turn up, and as the seeds are fixed the outcome is the same on each run.
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const Played result = play(position("总部 弃牌", "总部 游击 治疗"), 1, seed);
        const std::string left = names(result.match.seat(1).hand);
        left_over.insert(left);
        // A second match from the same position and seed must lose the same card, or a recorded
        // seed could not reproduce a match.
        EXPECT_EQ(names(play(position("总部 弃牌", "总部 游击 治疗"), 1, seed).match.seat(1).hand), left);
    }
    // "游击 治疗" is the case where the Headquarters was picked and left the hand. Comparing whole
    // sets also rejects a remainder that should not occur, such as one with two cards gone.
    EXPECT_EQ(left_over, (std::set<std::string>{"游击 治疗", "总部 治疗", "总部 游击"}));
}

// A counter is used up from the hand: it leaves the game without a discard line.
TEST(CardEffects, CountersAreUsedUpFirstInHandOrder) {
    // Of the two 抵抗 at slots 1 and 3 the one at slot 1 is spent; the later one must stay, still
    // behind 混乱.
    const Played result = play(position("总部 弃牌", "弃牌 抵抗 混乱 抵抗"), 1);
    EXPECT_EQ(names(result.match.seat(1).hand), "弃牌 混乱 抵抗");
    // One 抵抗 and nothing else: the countered 弃牌 is not put out of the game with it.
    EXPECT_EQ(names(result.match.out_of_game()), "抵抗");
    EXPECT_TRUE(result.console.empty());
    EXPECT_EQ(result.match.seat(1).headquarters, HQ::InHand);
}

// An effect that throws is caught where the card is played: one log line names the card and the
// error, the play still counts and the match goes on. The fault comes from the position, with no
// change to the kind table: 混乱 steals a card of a kind the table does not know, and naming it
// for the log line throws.
TEST(CardEffects, AnEffectThatThrowsIsLoggedAndThePlayStillCounts) {
    // The card left in the deck gives the seats something to draw, so the match is not closed as
    // drawn and the checks below see it still running.
    MatchSetup setup = position("总部 弃牌 混乱", "", "混乱", HQ::InHand, HQ::Revealed);
    const MatchCard unknown{static_cast<CardKind>(0xEE), false};
    // Put in directly because `position` takes card names and this kind has none. As the
    // opponent's sole card, it is the one the steal must pick.
    setup.seats[1].hand = {unknown};
    const Played result = play(setup, 2);
    const std::string prefix = "执行 混乱 效果时发生错误: ";
    // Fatal, because the lines below index into the vector and would read past its end if a line
    // were absent.
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[0], "玩家1 打出了【混乱】");
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" test.
    EXPECT_EQ(result.lines[1].rfind(prefix, 0), 0u) << result.lines[1];
    EXPECT_GT(result.lines[1].size(), prefix.size()) << "the error's own text follows";
    EXPECT_EQ(result.match.plays_this_turn(), 1);
    EXPECT_EQ(names(result.match.played_pile()), "混乱");
    EXPECT_FALSE(result.match.decided());
    // `result` is const, so the match goes on in a copy.
    Match match = result.match;
    EXPECT_TRUE(match.apply(Move::end_turn(0)).accepted);
    EXPECT_EQ(match.current_seat(), 1);
}

// A play whose precheck fails is still an accepted move: it logs the failure, but the card stays
// in hand and the play count stays at 0. Derived obstacles count neither as something to steal nor
// as something to discard, so a hand of "*障碍 *障碍" is treated like an empty one.
TEST(CardEffects, FailedPrechecksLogTwoLinesAndChangeNothing) {
    struct Case {
        const char* what;
        MatchSetup setup;
        int slot;
        // The reason alone; the check adds the leading 使用失败： and the closing full stop.
        std::string failure;
    };
    const Case cases[] = {
        {"confuse against derived obstacles only", position("总部 混乱", "*障碍 *障碍"), 1, "对手无牌可偷"},
        {"confuse against an empty hand", position("总部 混乱", "", "弃牌"), 1, "对手无牌可偷"},
        {"heal with the headquarters in hand", position("总部 治疗", "总部", "弃牌"), 1,
         "自己的总部不是明牌"},
        {"guerrilla against a full hand", position("总部 游击", "总部 弃牌 弃牌 弃牌 弃牌"), 1,
         "对手手牌已满"},
        {"discard against obstacles and a hidden headquarters", position("总部 弃牌", "*障碍"), 1,
         "对手无牌可弃"},
    };
    for (const Case& c : cases) {
        Match match = Match::from_setup(c.setup);
        // Taken from the match rather than from the case, so the comparison is between two states
        // the match itself reported.
        const MatchSetup before = match.setup();
        ASSERT_TRUE(match.apply(Move::play(0, c.slot)).accepted) << c.what;
        ASSERT_EQ(log_lines(match).size(), 2u) << c.what;
        EXPECT_EQ(log_lines(match).back(), "使用失败：" + c.failure + "。") << c.what;
        EXPECT_EQ(match.setup().seats, before.seats) << c.what;
        EXPECT_EQ(match.plays_this_turn(), 0) << c.what;
        EXPECT_TRUE(match.played_pile().empty()) << c.what;
        // Not offered as a move either.
        const auto moves = match.legal_moves(0);
        // `apply` accepts the move, yet the list of legal moves must leave it out, so a player
        // choosing from that list does not spend time on a play without effect.
        EXPECT_EQ(std::count(moves.begin(), moves.end(), Move::play(0, c.slot)), 0) << c.what;
    }
    // A dealt obstacle is no derived one: discard goes ahead.
    EXPECT_EQ(play(position("总部 弃牌", "障碍 混乱"), 1).lines.size(), 2u);
}

// An obstacle uses up both plays of a turn, so the second one has to wait for the seat's next
// turn. Seat 0 goes from four cards to "总部 弃牌" without its obstacles, and one card drawn in
// between makes "总部 弃牌 弃牌".
TEST(Turns, TwoObstaclesTakeTwoTurnsToClear) {
    Match match = Match::from_setup(position("总部 *障碍 *障碍 弃牌", "总部", "弃牌 弃牌 弃牌"));
    ASSERT_TRUE(match.apply(Move::play(0, 1)).accepted);
    EXPECT_FALSE(match.apply(Move::play(0, 1)).accepted) << "the turn's plays are used up";
    match.apply(Move::end_turn(0));
    match.land_all_draws();
    match.apply(Move::end_turn(1));
    match.land_all_draws();
    // The first obstacle's removal moved the second from slot 2 to slot 1, so the same slot number
    // now names the other card.
    ASSERT_TRUE(match.apply(Move::play(0, 1)).accepted);
    EXPECT_EQ(names(match.seat(0).hand), "总部 弃牌 弃牌");
    EXPECT_EQ(match.plays_this_turn(), 2);
}

// The deck is left out of the position and is therefore empty. Both seats keep a 弃牌 they can play,
// so the missing draw must not end the match.
TEST(Turns, EmptyDeckEndsTheTurnWithoutADraw) {
    Match match = Match::from_setup(position("总部 弃牌", "总部 弃牌"));
    ASSERT_TRUE(match.apply(Move::end_turn(0)).accepted);
    EXPECT_TRUE(match.pending_draws().empty());
    EXPECT_EQ(match.current_seat(), 1);
    EXPECT_EQ(match.plays_this_turn(), 0);
    EXPECT_FALSE(match.decided());
}

// Slots 1 and 3 are the valid picks, so 弃牌 and 治疗 go back and two cards are drawn. The hand stays
// at four and the deck at three: 3 + 2 - 2.
TEST(Mulligan, ReturnedCardsGoBackAndAsManyAreDrawn) {
    MatchSetup setup = position("总部 弃牌 混乱 治疗", "总部 抵抗", "补给链 补给链 补给链");
    setup.phase = MatchPhase::Mulligan;
    // Both seats are marked as still choosing, so the confirmation below is seat 0's own and the
    // mulligan is not already over.
    setup.seats[0].mulligan_done = setup.seats[1].mulligan_done = false;
    setup.mulligan_selection = {0, 1, 3, 7};  // the Headquarters and a stale index are skipped
    Match match = Match::from_setup(setup);
    ASSERT_TRUE(match.apply(Move::confirm(0)).accepted);
    EXPECT_EQ(names({match.seat(0).hand[0], match.seat(0).hand[1]}), "总部 混乱")
        << "kept cards stay in front";
    // Checked without landing draws first: replacement cards are in the hand as soon as the choice
    // is confirmed.
    EXPECT_EQ(match.seat(0).hand.size(), 4u);
    EXPECT_EQ(match.deck().size(), 3u);
    // The count is of cards really exchanged, 2, not of the four selected indexes.
    EXPECT_EQ(log_lines(match).front(), "玩家1 置换了 2 张手牌");
    // Which cards come back depends on the seed, so the test pins down the seven cards of deck and
    // hand together instead. A multiset ignores their order but still notices a lost or doubled
    // card, which matters with three 补给链.
    std::multiset<std::string> kinds;
    for (const MatchCard& card : match.deck()) kinds.insert(card.name());
    for (const MatchCard& card : match.seat(0).hand) kinds.insert(card.name());
    EXPECT_EQ(kinds,
              (std::multiset<std::string>{"总部", "弃牌", "混乱", "治疗", "补给链", "补给链", "补给链"}));
}

}  // namespace
