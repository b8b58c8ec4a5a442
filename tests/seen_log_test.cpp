// A network table's log across a resume: the snapshot after a reconnect shows only the lines the
// table has not shown, each once, as log lines or, for those the snapshot marks, printed ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/SeenLog.h"
#include "match/Match.h"

namespace {
// The events as "log:…" / "print:…".
std::vector<std::string> shown(const std::vector<MatchEvent>& events) {
    std::vector<std::string> lines;
    for (const MatchEvent& event : events)
        lines.push_back((event.type == MatchEvent::Type::ConsoleLine ? "print:" : "log:") + event.text);
    return lines;
}

const std::string DRAW = "玩家1 抽了一张牌。";
const std::string TURN = "--- 玩家1的回合 ---";
const std::string END = "玩家2 结束了回合。";
const std::string DISCARD = "玩家2 因效果导致 玩家1 丢弃了卡牌 补给链";
const std::string VICTORY = "恭喜玩家2获胜!";
}  // namespace

TEST(SeenLog, AResumeShowsWhatHappenedMeanwhileOnceAndPrintsTheLinesTheSnapshotMarks) {
    struct Case {
        const char* name;
        std::vector<std::string> seen;  // kept as the table showed them
        std::vector<std::string> snapshot;
        std::vector<int> printed;  // the snapshot's printed indices
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"nothing seen: all of it",
         {},
         {"游戏初始化完成。", DRAW},
         {},
         {"log:游戏初始化完成。", "log:" + DRAW}},
        {"nothing happened meanwhile", {"游戏初始化完成。", DRAW}, {"游戏初始化完成。", DRAW}, {}, {}},
        {"new lines, a printed one among them",
         {"游戏初始化完成。", END},
         {"游戏初始化完成。", END, TURN, DISCARD, DRAW},
         {3},
         {"log:" + TURN, "print:" + DISCARD, "log:" + DRAW}},
        // A printed line already seen is not shown again; the mark of the next one still counts.
        {"printed lines before and after the resume",
         {DISCARD, END},
         {DISCARD, END, TURN, DISCARD},
         {0, 3},
         {"log:" + TURN, "print:" + DISCARD}},
        // The last seen line comes again meanwhile: the table still shows the new copy.
        {"a repeated line",
         {TURN, DRAW, END, DRAW},
         {TURN, DRAW, END, DRAW, END, DRAW},
         {},
         {"log:" + END, "log:" + DRAW}},
        {"the victory: logged, then printed",
         {TURN},
         {TURN, "玩家2 的【总部】被摧毁", VICTORY, VICTORY},
         {3},
         {"log:玩家2 的【总部】被摧毁", "log:" + VICTORY, "print:" + VICTORY}},
        // The kind comes from the server, not from the wording: a discard's wording marked as a
        // plain log line is only logged, and a plain-looking line marked printed is printed.
        {"the mark decides, not the wording",
         {},
         {DISCARD, "对手的回合结束了", VICTORY, VICTORY},
         {1, 2},
         {"log:" + DISCARD, "print:对手的回合结束了", "print:" + VICTORY, "log:" + VICTORY}},
    };
    for (const Case& c : cases) {
        SeenLog log;
        for (const std::string& line : c.seen) log.keep(line);
        EXPECT_EQ(shown(log.take(c.snapshot, c.printed)), c.expected) << c.name;
        // The snapshot is now what was seen: the same one again shows nothing.
        EXPECT_TRUE(log.take(c.snapshot, c.printed).empty()) << c.name;
    }
}

TEST(SeenLog, TheServersLimitCutTheFrontOfTheLogAndANewMatchStartsAfresh) {
    SeenLog log;
    std::vector<std::string> seen;
    for (int i = 0; i < Match::MAX_LOG_LINES + 5; ++i) {
        seen.push_back("行 " + std::to_string(i));
        log.keep(seen.back());
    }
    // The server keeps as many lines as the table: the snapshot starts further on, and its printed
    // indices count from that start.
    std::vector<std::string> snapshot(seen.end() - (Match::MAX_LOG_LINES - 2), seen.end());
    snapshot.push_back(TURN);
    snapshot.push_back(DISCARD);
    const int discard = static_cast<int>(snapshot.size()) - 1;
    EXPECT_EQ(shown(log.take(snapshot, {0, discard})),
              (std::vector<std::string>{"log:" + TURN, "print:" + DISCARD}));
    log.clear();
    EXPECT_EQ(shown(log.take({"游戏初始化完成。"}, {})), std::vector<std::string>{"log:游戏初始化完成。"});
}
