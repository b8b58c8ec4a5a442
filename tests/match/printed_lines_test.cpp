// The lines a table prints, told apart in a log of bare text: played-out matches (random legal
// moves, each draw landed at once) give their log with the kind of every line, and each line must
// be classed as the match classed it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "match/Match.h"
#include "match/PrintedLines.h"

namespace {
using Line = std::pair<std::string, bool>;  // the text, and whether the match printed it

void keep_lines(Match& match, std::vector<Line>& log) {
    for (const MatchEvent& event : match.take_events()) {
        if (event.type == MatchEvent::Type::LogLine) log.emplace_back(event.text, false);
        if (event.type == MatchEvent::Type::ConsoleLine) log.emplace_back(event.text, true);
    }
}
}  // namespace

TEST(PrintedLines, EveryLineOfPlayedMatchesIsClassedAsTheMatchClassedIt) {
    int printed = 0;
    int victories = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        Match match(seed, "2026-12-19 12:00:00");
        std::mt19937 pick(seed);
        std::vector<Line> log;
        keep_lines(match, log);
        for (int step = 0; step < 400 && !match.decided(); ++step) {
            const std::vector<Move> moves = match.legal_moves(match.current_seat());
            ASSERT_FALSE(moves.empty());
            match.apply(moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(pick)]);
            keep_lines(match, log);
            while (match.land_next_draw()) keep_lines(match, log);
        }
        for (std::size_t i = 0; i < log.size(); ++i) {
            const std::string previous = i > 0 ? log[i - 1].first : std::string();
            EXPECT_EQ(PrintedLines::printed(log[i].first, previous), log[i].second)
                << "seed " << seed << ", line " << i << ": " << log[i].first;
            if (log[i].second) ++printed;
            if (log[i].second && log[i].first.rfind("恭喜", 0) == 0) ++victories;
        }
    }
    // The matches printed lines of more than one kind, victories among them.
    EXPECT_GT(victories, 0);
    EXPECT_GT(printed, victories);
}
