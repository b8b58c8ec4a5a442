// The match model on its own: the opening, moves as data and their refusals, the pending draws,
// the seat views, copies, and whole matches played from the legal moves alone.
#include "match/Match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "MatchFixtures.h"

namespace {

// Tallies by kind and ignores the derived flag. Two maps compare equal whatever order the cards
// came in, so a shuffled deal can be checked against the kind table. A kind that does not occur
// has no entry at all, not a zero.
std::map<CardKind, int> count_kinds(const std::vector<MatchCard>& list) {
    std::map<CardKind, int> counts;
    for (const MatchCard& card : list) ++counts[card.kind];
    return counts;
}

// The table puts 80 cards in the deck. Each hand holds its 总部 on top of what was dealt: 3 cards to
// the first seat and 4 to the second, so 80 - 7 = 73 remain.
TEST(MatchOpening, DealsFromAShuffledDeckAndLogsTheOpening) {
    Match match(7, "2000-01-01 00:00:00");
    EXPECT_EQ(match.phase(), MatchPhase::Mulligan);
    EXPECT_EQ(match.seat(0).hand.size(), 4u);
    EXPECT_EQ(match.seat(1).hand.size(), 5u);
    EXPECT_EQ(match.seat(0).hand.front().kind, CardKind::Headquarters);
    EXPECT_EQ(match.deck().size(), 73u);
    // Deck and hands put back together must give the full 80. Slot 0 of each hand is left out
    // because 总部 does not come from the deck.
    std::vector<MatchCard> all = match.deck();
    for (int s = 0; s < 2; ++s)
        all.insert(all.end(), match.seat(s).hand.begin() + 1, match.seat(s).hand.end());
    // Kinds with no copies in the deck are skipped: a zero entry here would make the maps unequal,
    // since count_kinds makes none.
    std::map<CardKind, int> expected;
    for (const CardKindInfo& row : CardKinds::all())
        if (row.deck_count > 0) expected[row.kind] = row.deck_count;
    EXPECT_EQ(count_kinds(all), expected);
    // The whole log is compared, so an extra line or a changed order fails as well as a changed
    // text.
    EXPECT_EQ(log_lines(match),
              (std::vector<std::string>{"游戏开始时间: 2000-01-01 00:00:00", "游戏初始化完成。",
                                        "当前玩家: 玩家1", "开始手牌置换阶段", "玩家1获得4张初始手牌(含总部)",
                                        "玩家2获得5张初始手牌(含总部)"}));
}

TEST(MatchOpening, TheSeedDecidesTheDeal) {
    // The text argument is the same for all three, which leaves the seed as the only difference.
    // The decks are compared card by card, order included.
    Match a(11, "t"), b(11, "t"), c(12, "t");
    EXPECT_EQ(a.setup().deck, b.setup().deck);
    EXPECT_EQ(a.seat(1).hand, b.seat(1).hand);
    EXPECT_NE(a.setup().deck, c.setup().deck);
}

TEST(MatchMulligan, ReturnsTheSelectionAndDrawsAsMany) {
    Match match(3, "t");
    const auto before = match.seat(0).hand;
    // Slots are hand indexes. Slot 0 holds 总部, which cannot be toggled, so the selection starts at
    // 1. Toggling 1, 2 and 2 again leaves just slot 1 selected.
    ASSERT_TRUE(match.apply(Move::toggle(0, 1)).accepted);
    ASSERT_TRUE(match.apply(Move::toggle(0, 2)).accepted);
    ASSERT_TRUE(match.apply(Move::toggle(0, 2)).accepted);  // a second toggle takes it back
    EXPECT_EQ(match.mulligan_selection(), (std::set<int>{1}));
    // Clears out the events of the toggles, so that the shuffle sound looked for below can only
    // come from the confirm.
    match.take_events();
    ASSERT_TRUE(match.apply(Move::confirm(0)).accepted);
    // One card goes back and one comes out, so both sizes are unchanged. Mulligan replacements are
    // in the hand at once, unlike draws in play, which have to be landed first.
    EXPECT_EQ(match.seat(0).hand.size(), 4u);
    EXPECT_EQ(match.deck().size(), 73u);
    EXPECT_EQ(match.log().back(), "轮到 玩家2 进行手牌置换");
    EXPECT_EQ(match.log()[match.log().size() - 2], "玩家1 置换了 1 张手牌");
    const auto events = match.take_events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const MatchEvent& e) {
        return e.type == MatchEvent::Type::Sound && e.text == "shuffle";
    }));
    EXPECT_EQ(match.current_seat(), 1);
    // Confirming with nothing selected is allowed. The second confirm closes the mulligan and
    // hands the first turn to seat 0.
    ASSERT_TRUE(match.apply(Move::confirm(1)).accepted);
    EXPECT_EQ(match.phase(), MatchPhase::Play);
    EXPECT_EQ(match.current_seat(), 0);
    EXPECT_EQ(match.log().back(), "--- 玩家1的回合 ---");
    EXPECT_EQ(match.log()[match.log().size() - 3], "玩家2 未选择有效手牌进行置换");
}

// Each refused move leaves everything as it was, the log and the events included.
TEST(MatchMoves, RefusedMovesChangeNothing) {
    struct Case {
        const char* what;
        MatchSetup setup;
        Move move;
    };
    // position() builds a play-phase setup with both mulligans done, so the phase and both flags
    // have to be turned back.
    MatchSetup mulligan = position("总部 弃牌", "总部 抵抗", "弃牌");
    mulligan.phase = MatchPhase::Mulligan;
    mulligan.seats[0].mulligan_done = mulligan.seats[1].mulligan_done = false;
    // Two plays are the limit of a turn: with the counter at 2, a card that could otherwise be
    // played is refused.
    MatchSetup used_up = position("总部 弃牌", "总部 抵抗", "弃牌");
    used_up.plays_this_turn = 2;
    MatchSetup decided =
        position("总部 弃牌", "抵抗", "弃牌", HeadquartersState::InHand, HeadquartersState::Destroyed);
    decided.phase = MatchPhase::Decided;
    // A hand of two cards has slots 0 and 1, so 2 is the first slot past its end. Seats are 0 and
    // 1, so seat 2 does not exist.
    const Case cases[] = {
        {"the other seat's move", position("总部 弃牌", "总部 弃牌", "弃牌"), Move::play(1, 1)},
        {"no such seat", position("总部 弃牌", "总部", "弃牌"), Move::end_turn(2)},
        {"an empty slot", position("总部 弃牌", "总部", "弃牌"), Move::play(0, 2)},
        {"a negative slot", position("总部 弃牌", "总部", "弃牌"), Move::play(0, -1)},
        {"plays used up", used_up, Move::play(0, 1)},
        {"a toggle while playing", position("总部 弃牌", "总部", "弃牌"), Move::toggle(0, 1)},
        {"a play in the mulligan", mulligan, Move::play(0, 1)},
        {"ending a turn in the mulligan", mulligan, Move::end_turn(0)},
        {"toggling 总部", mulligan, Move::toggle(0, 0)},
        {"toggling an empty slot", mulligan, Move::toggle(0, 5)},
        {"a decided match", decided, Move::end_turn(0)},
    };
    for (const Case& c : cases) {
        Match match = Match::from_setup(c.setup);
        const MatchSetup before = match.setup();
        // apply() reports a refusal through its outcome. refusal() must name the same reason for
        // the same move, and asking it afterwards is valid because the refused move left the
        // position alone.
        const Match::Outcome outcome = match.apply(c.move);
        EXPECT_FALSE(outcome.accepted) << c.what;
        EXPECT_FALSE(outcome.reason.empty()) << c.what;
        EXPECT_EQ(outcome.reason, match.refusal(c.move)) << c.what;
        EXPECT_TRUE(match.setup().seats == before.seats && match.setup().deck == before.deck &&
                    match.setup().phase == before.phase &&
                    match.setup().mulligan_selection == before.mulligan_selection)
            << c.what;
        // A match built from a setup starts with an empty log, so any line here would have been
        // written by the refused move.
        EXPECT_TRUE(match.log().empty()) << c.what;
        EXPECT_TRUE(match.take_events().empty()) << c.what;
    }
}

TEST(MatchMoves, MovesWaitForTheDrawsOnTheirWay) {
    // The top of the deck is the last word, so 补给链 takes 混乱 first and then 抵抗, leaving 弃牌.
    Match match = Match::from_setup(position("总部 补给链", "总部", "弃牌 抵抗 混乱"));
    ASSERT_TRUE(match.apply(Move::play(0, 1)).accepted);
    EXPECT_EQ(match.pending_draws().size(), 2u);
    // The played card has left the hand: 5 places, less 1 card held, less 2 on their way, gives 2.
    EXPECT_EQ(match._available_slots_for(0), 2);
    EXPECT_FALSE(match.apply(Move::end_turn(0)).accepted);
    EXPECT_TRUE(match.legal_moves(0).empty());
    EXPECT_TRUE(match.land_next_draw());
    EXPECT_EQ(names(match.seat(0).hand), "总部 混乱");
    EXPECT_EQ(match.log().back(), "玩家1 抽了一张牌。");
    match.land_all_draws();
    EXPECT_EQ(names(match.seat(0).hand), "总部 混乱 抵抗");
    // With nothing left on its way, landing reports false, and the turn can be ended again.
    EXPECT_FALSE(match.land_next_draw());
    EXPECT_TRUE(match.apply(Move::end_turn(0)).accepted);
}

// Free room counts the cards on their way to that seat, and only those.
TEST(MatchMoves, FreeRoomCountsTheDrawsOnTheirWayToThatSeatOnly) {
    struct Case {
        const char* label;
        int hand;
        int pending_own;
        int pending_other;
        int expected;
    };
    // Expected room is 5 less the hand less the seat's own pending draws, but not below 0. One
    // card with two on their way gives 5 - 1 - 2 = 2; six in hand would give -1 and is held at 0.
    const Case cases[] = {
        {"hand of 5", 5, 0, 0, 0},
        {"3 + two on their way", 3, 2, 0, 0},
        {"4", 4, 0, 0, 1},
        {"2, one for the other seat", 2, 0, 1, 3},
        {"1 with two on their way", 1, 2, 0, 2},
        {"empty hand", 0, 0, 0, 5},
        {"6 in hand is never below 0", 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Hand and pending draws are written straight into the setup, which allows sizes that
        // ordinary play would not reach, such as six cards.
        MatchSetup setup = position("", "总部");
        setup.seats[0].hand.assign(c.hand, MatchCard{CardKind::Discard, false});
        for (int i = 0; i < c.pending_own; ++i) setup.pending_draws.push_back(PendingDraw{0, {}});
        for (int i = 0; i < c.pending_other; ++i) setup.pending_draws.push_back(PendingDraw{1, {}});
        const Match match = Match::from_setup(setup);
        EXPECT_EQ(match._available_slots_for(0), c.expected) << c.label;
    }
}

// Clicking a card the rules turn down logs why and changes nothing else: not a play.
TEST(MatchMoves, TurnedDownPlaysOnlyLog) {
    struct Case {
        const char* hand;
        int slot;
        std::vector<std::string> lines;
    };
    // These moves are accepted by apply(), unlike the refused ones above; it is the card's own
    // rule that stops them. 治疗 gets as far as logging the play, then fails because position()
    // leaves 总部 unrevealed, and the card stays in the hand.
    const Case cases[] = {
        {"总部 抵抗", 1, {"【抵抗】是被动牌，不能主动使用。"}},
        {"阻断 总部", 0, {"【阻断】是被动牌，不能主动使用。"}},
        {"总部 弃牌", 0, {"【总部】牌不能主动使用"}},
        {"治疗 总部", 0, {"玩家1 打出了【治疗】", "使用失败：自己的总部不是明牌。"}},
    };
    for (const Case& c : cases) {
        Match match = Match::from_setup(position(c.hand, "总部 抵抗", "弃牌"));
        const auto hand = match.seat(0).hand;
        ASSERT_TRUE(match.apply(Move::play(0, c.slot)).accepted) << c.hand;
        EXPECT_EQ(log_lines(match), c.lines) << c.hand;
        EXPECT_EQ(match.seat(0).hand, hand) << c.hand;
        EXPECT_EQ(match.plays_this_turn(), 0) << c.hand;
        EXPECT_TRUE(match.played_pile().empty()) << c.hand;
    }
}

TEST(MatchMoves, EndTurnDrawsForTheNextSeatWhenItHasRoom) {
    Match match = Match::from_setup(position("总部", "总部 抵抗", "弃牌 混乱"));
    ASSERT_TRUE(match.apply(Move::end_turn(0)).accepted);
    EXPECT_EQ(match.current_seat(), 1);
    EXPECT_EQ(match.turn(), 1);
    // The draw is only queued here: the card has left the deck but reaches the hand when it is
    // landed.
    ASSERT_EQ(match.pending_draws().size(), 1u);
    EXPECT_EQ(match.pending_draws().front().seat, 1);
    EXPECT_EQ(match.pending_draws().front().card.kind, CardKind::Confuse);
    EXPECT_EQ(log_lines(match), (std::vector<std::string>{"玩家1 结束了回合。", "--- 玩家2的回合 ---"}));
    const auto events = match.take_events();
    auto draw = std::find_if(events.begin(), events.end(),
                             [](const MatchEvent& e) { return e.type == MatchEvent::Type::DrawQueued; });
    ASSERT_NE(draw, events.end());
    // The next seat holds two cards in slots 0 and 1, so the new one is bound for slot 2. The turn
    // has already passed, which makes that seat's row the current one.
    EXPECT_EQ(draw->slot, 2);
    EXPECT_TRUE(draw->to_current_row);

    // A full hand draws nothing at the start of its turn.
    Match full = Match::from_setup(position("总部", "总部 抵抗 抵抗 阻断 阻断", "弃牌 弃牌"));
    full.apply(Move::end_turn(0));
    EXPECT_TRUE(full.pending_draws().empty());
    EXPECT_EQ(full.deck().size(), 2u);
}

TEST(MatchViews, ASeatSeesItsOwnHandAndOnlyTheSizeOfTheOther) {
    Match match(5, "t");
    for (int seat = 0; seat < 2; ++seat) {
        const SeatView view = match.view(seat);
        EXPECT_EQ(view.own_hand, match.seat(seat).hand);
        EXPECT_EQ(view.other_hand_size, match.seat(1 - seat).hand.size());
        EXPECT_EQ(view.deck_size, match.deck().size());
        EXPECT_EQ(view.log, match.log());
        EXPECT_EQ(view.current_seat, 0);
    }
    // A selection still being made is private: it shows in the view of the seat that made it, and
    // the other seat sees an empty set.
    match.apply(Move::toggle(0, 2));
    EXPECT_EQ(match.view(0).mulligan_selection, (std::set<int>{2}));
    EXPECT_TRUE(match.view(1).mulligan_selection.empty());
}

TEST(MatchCopies, ACopyIsIndependentAndPlaysTheSame) {
    Match original(9, "t");
    original.apply(Move::confirm(0));
    original.apply(Move::confirm(1));
    Match copy = original;
    const MatchSetup before = original.setup();
    // Plays the first card the copy may play. The original must keep its hands and deck even after
    // the copy's draws have landed.
    for (const Move& move : copy.legal_moves(0)) {
        if (move.type != Move::Type::Play) continue;
        copy.apply(move);
        break;
    }
    copy.land_all_draws();
    EXPECT_EQ(original.setup().seats, before.seats);
    EXPECT_EQ(original.setup().deck, before.deck);

    // The generator is copied too: the same moves give the same match.
    Match a = original, b = original;
    for (int step = 0; step < 12 && !a.decided(); ++step) {
        const auto moves = a.legal_moves(a.current_seat());
        ASSERT_EQ(moves, b.legal_moves(b.current_seat()));
        // The same index is taken from equal lists, so both copies get the same move. The
        // remainder needs a non-empty list, which is why the draws are landed after every step: no
        // move is legal while one is on its way.
        const Move move = moves[step % moves.size()];
        a.apply(move);
        b.apply(move);
        a.land_all_draws();
        b.land_all_draws();
        ASSERT_EQ(a.log(), b.log());
    }
}

// Whole matches from legal moves alone: every listed move is accepted, the hands never hold more
// than five cards, and every match is decided by a victory or a draw.
TEST(MatchPlaythrough, LegalMovesAloneFinishEveryMatch) {
    int victories = 0, draws = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Match match(seed, "t");
        // The moves are picked by a generator of their own, so picking them does not use up the
        // match's random numbers, and each seed replays the same way.
        std::mt19937 chooser(seed * 7919u);
        int steps = 0;
        // The step cap turns a match that never ends into a failure below instead of a hang.
        while (!match.decided() && steps < 5000) {
            const int seat = match.current_seat();
            const auto moves = match.legal_moves(seat);
            ASSERT_FALSE(moves.empty()) << "seed " << seed;
            ASSERT_TRUE(match.legal_moves(1 - seat).empty()) << "seed " << seed;
            // Prefer plays, so that matches end; end the turn now and then.
            std::vector<Move> plays;
            for (const Move& m : moves)
                if (m.type != Move::Type::EndTurn) plays.push_back(m);
            // The last listed move is taken when there is nothing else, or about one time in five.
            // The empty check comes first, so the remainder by plays.size() never divides by zero.
            const Move move =
                plays.empty() || chooser() % 5 == 0 ? moves.back() : plays[chooser() % plays.size()];
            const Match::Outcome outcome = match.apply(move);
            ASSERT_TRUE(outcome.accepted)
                << "seed " << seed << ": " << move.to_string() << ": " << outcome.reason;
            match.land_all_draws();
            for (int s = 0; s < 2; ++s) ASSERT_LE(match.seat(s).hand.size(), 5u) << "seed " << seed;
            ++steps;
        }
        ASSERT_TRUE(match.decided()) << "seed " << seed;
        if (match.winner()) ++victories;
        if (match.drawn()) ++draws;
        // A decided match has either a winner or a draw, never both and never neither.
        EXPECT_NE(match.winner().has_value(), match.drawn());
    }
    EXPECT_GT(victories, 0);
}

TEST(MatchMoveText, RoundTripsAndRejects) {
    // The text carries no seat; the caller passes it to parse(), so all these moves belong to seat
    // 0.
    for (const Move& move : {Move::toggle(0, 3), Move::confirm(0), Move::play(0, 4), Move::end_turn(0)}) {
        Move parsed;
        ASSERT_TRUE(Move::parse(move.to_string(), 0, parsed)) << move.to_string();
        EXPECT_EQ(parsed, move);
    }
    // Parsing is strict: no stray spaces, signs, capitals or trailing characters, and no number
    // after a move that takes none. Even "-0" is turned down, though it would read as slot 0.
    for (const char* bad : {"", "play", "play ", "play x", "play -1", "play 1 ", " end", "End", "play 100",
                            "toggle 2x", "confirm 1", "play -0", "toggle -0", "play +1"}) {
        Move parsed;
        EXPECT_FALSE(Move::parse(bad, 0, parsed)) << "'" << bad << "'";
    }
}

TEST(MatchKindTable, OneRowPerKindInOrder) {
    const auto& table = CardKinds::all();
    // Headquarters is the last kind, so its value plus one is the number of rows. Each row must
    // sit at the index equal to its kind.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(CardKind::Headquarters) + 1);
    int deck = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(table[i].kind), i);
        CardKind found;
        ASSERT_TRUE(CardKinds::by_name(table[i].name, found));
        EXPECT_EQ(found, table[i].kind);
        // A kind is playable exactly when its row has an effect, so a new row must set both or
        // neither.
        EXPECT_EQ(table[i].playable, table[i].effect != nullptr) << table[i].name;
        deck += table[i].deck_count;
    }
    EXPECT_EQ(deck, 80);
    CardKind counter;
    ASSERT_TRUE(CardKinds::counter_of(CardKind::Raid, counter));
    EXPECT_EQ(counter, CardKind::Resist);
    ASSERT_TRUE(CardKinds::counter_of(CardKind::QuickSupply, counter));
    EXPECT_EQ(counter, CardKind::Block);
    // A kind without a counter is reported by the false result, not by a special kind.
    EXPECT_FALSE(CardKinds::counter_of(CardKind::Heal, counter));
}

}  // namespace
