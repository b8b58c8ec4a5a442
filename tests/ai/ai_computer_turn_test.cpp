// The computer's seat in the window: it thinks only on its own move and an idle table, never
// hands a move back before the pause, and hands back each decision once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ai/ComputerTurn.h"

namespace {
using namespace std::chrono_literals;

// Polls at `now` until the worker is done (a generous bound keeps a broken worker from hanging).
std::optional<Move> wait_for_move(ComputerTurn& turn, const Match& match,
                                  ComputerTurn::Clock::time_point now) {
    for (int tries = 0; tries < 2000; ++tries) {
        if (auto move = turn.poll(match, true, now)) return move;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}
}  // namespace

TEST(ComputerTurn, ThinksOnlyOnItsMoveAndHandsTheMoveBackAfterThePause) {
    Match match(5, "t");
    std::shared_ptr<const ComputerPlayer> player = ComputerPlayer::create(Difficulty::Normal, 1);
    ComputerTurn turn(player, 1, 500ms);
    const auto start = ComputerTurn::Clock::time_point{} + 1h;

    // 玩家1 chooses its mulligan first: nothing to do for the computer in seat 2.
    EXPECT_FALSE(turn.to_move(match));
    EXPECT_FALSE(turn.poll(match, true, start));
    EXPECT_FALSE(turn.busy());
    ASSERT_TRUE(match.apply(Move::confirm(0)).accepted);

    // Its move, but the table still moves: it waits.
    EXPECT_FALSE(turn.poll(match, false, start));
    EXPECT_FALSE(turn.busy());

    EXPECT_FALSE(turn.poll(match, true, start));
    EXPECT_TRUE(turn.busy());
    // However quickly the worker finishes, nothing comes back before the pause is over.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(turn.poll(match, true, start + 499ms));
    std::optional<Move> move = wait_for_move(turn, match, start + 500ms);
    ASSERT_TRUE(move);
    EXPECT_FALSE(turn.busy());
    auto legal = match.legal_moves(1);
    EXPECT_TRUE(std::find(legal.begin(), legal.end(), *move) != legal.end());

    // Played through to the end of its mulligan, each step comes back once.
    int steps = 0;
    while (match.phase() == MatchPhase::Mulligan && steps < 10) {
        ASSERT_TRUE(match.apply(*move).accepted);
        ++steps;
        if (match.phase() != MatchPhase::Mulligan) break;
        EXPECT_FALSE(turn.poll(match, true, start + 1s * steps));
        move = wait_for_move(turn, match, start + 1s * steps + 500ms);
        ASSERT_TRUE(move);
    }
    EXPECT_EQ(match.phase(), MatchPhase::Play);
    EXPECT_FALSE(turn.to_move(match)) << "玩家1 moves first";
}
