// Match records: what a record holds, that it replays to the same match, and that every bad
// record is refused with one line naming the line and the problem -- also random bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "match/Match.h"
#include "match/MatchRecord.h"

namespace {

// A whole match from legal moves, its record text and the log it made.
std::string play_and_record(std::uint32_t seed, std::deque<std::string>& log) {
    Match match(seed, "t");
    std::mt19937 chooser(seed);
    std::string text = MatchRecord::header(seed);
    for (int step = 0; step < 400 && !match.decided(); ++step) {
        const auto moves = match.legal_moves(match.current_seat());
        const Move move = moves[chooser() % moves.size()];
        EXPECT_TRUE(match.apply(move).accepted);
        match.land_all_draws();
        text += MatchRecord::line(move);
    }
    log = match.log();
    return text;
}

TEST(MatchRecord, ARecordReplaysToTheSameMatch) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4294967295u}) {
        std::deque<std::string> original;
        std::istringstream in(play_and_record(seed, original));
        std::string error;
        auto record = MatchRecord::parse(in, error);
        ASSERT_TRUE(record) << error;
        EXPECT_EQ(record->seed, seed);
        Match again(record->seed, "t");
        for (const Move& move : record->moves) {
            ASSERT_TRUE(again.apply(move).accepted);
            again.land_all_draws();
        }
        EXPECT_EQ(again.log(), original);
    }
}

// The files of a folder, in name order; none when it does not exist.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Replays a record's moves through a fresh match; false at the first refused move.
::testing::AssertionResult replays(const MatchRecord& record, Match& match) {
    for (std::size_t i = 0; i < record.moves.size(); ++i) {
        const Match::Outcome outcome = match.apply(record.moves[i]);
        if (!outcome.accepted)
            return ::testing::AssertionFailure() << "move " << i << " refused: " << outcome.reason;
        match.land_all_draws();
    }
    return ::testing::AssertionSuccess();
}

// Whole matches recorded by the game's own writer are read back and played to their end; the
// inputs the record fuzzer kept each get an answer, and an accepted one replays.
TEST(MatchRecord, SavedRecordsAndFuzzInputsReplay) {
    const auto whole_matches = files_in(KESTRAVA_RECORD_FIXTURES);
    ASSERT_GE(whole_matches.size(), 2u) << KESTRAVA_RECORD_FIXTURES;
    for (const auto& file : whole_matches) {
        std::string error;
        const std::optional<MatchRecord> record = MatchRecord::load(file.string(), error);
        ASSERT_TRUE(record) << error;
        Match match(record->seed_words, "t");
        EXPECT_TRUE(replays(*record, match)) << file;
        EXPECT_TRUE(match.decided()) << file;
    }
    for (const auto& file : files_in(KESTRAVA_RECORD_REGRESSIONS)) {
        std::string error;
        const std::optional<MatchRecord> record = MatchRecord::load(file.string(), error);
        if (!record) {
            EXPECT_EQ(error.find('\n'), std::string::npos) << file << ": " << error;
            continue;
        }
        Match match(record->seed_words, "t");
        EXPECT_TRUE(replays(*record, match)) << file;
    }
}

// Version 2, the server's: several seed words through std::seed_seq, the start time, and a
// forfeit that decides the match; it reads back whole and replays to the same log.
TEST(MatchRecord, VersionTwoKeepsTheWholeSeedAndAForfeit) {
    const MatchSeed seed(std::vector<std::uint32_t>{0xDEADBEEF, 7, 0, 4294967295u, 12, 13, 14, 15});
    Match match(seed, "2026-12-16 15:00:00");
    std::string text = MatchRecord::header(seed, "2026-12-16 15:00:00");
    std::mt19937 chooser(3);
    for (int step = 0; step < 12; ++step) {
        const auto moves = match.legal_moves(match.current_seat());
        const Move move = moves[chooser() % moves.size()];
        ASSERT_TRUE(match.apply(move).accepted);
        match.land_all_draws();
        text += MatchRecord::line(move);
    }
    ASSERT_FALSE(match.decided());
    const int absent = match.waiting_seat();
    ASSERT_TRUE(match.apply(Move::forfeit(absent)).accepted);
    EXPECT_EQ(match.winner(), 1 - absent);
    EXPECT_EQ(match.log().back(), "恭喜玩家" + std::to_string(2 - absent) + "获胜!");
    text += MatchRecord::line(Move::forfeit(absent));
    EXPECT_NE(text.find(std::to_string(absent) + " forfeit\n"), std::string::npos);

    std::istringstream in(text);
    std::string error;
    const auto record = MatchRecord::parse(in, error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->version, 2);
    EXPECT_EQ(record->seed_words, seed);
    EXPECT_EQ(record->start_time, "2026-12-16 15:00:00");
    Match again(record->seed_words, record->start_time);
    EXPECT_TRUE(replays(*record, again));
    EXPECT_EQ(again.log(), match.log());
    // The words all count: another last word deals another match.
    MatchSeed other = seed;
    other.words.back() += 1;
    EXPECT_NE(Match(other, "t").seat(1).hand, Match(seed, "t").seat(1).hand);
    // One word seeds the generator as version 1 does.
    EXPECT_EQ(Match(MatchSeed(99), "t").seat(1).hand, Match(99u, "t").seat(1).hand);
    // No seat chooses a forfeit: it is never a legal move.
    for (int seat = 0; seat < 2; ++seat) {
        for (const Move& move : Match(seed, "t").legal_moves(seat)) EXPECT_NE(move.type, Move::Type::Forfeit);
    }
}

// Version 3, the server's now: every line's checksum follows from the line before it, so that a
// record read back goes on from its last line; and a changed, dropped, added or swapped line is
// refused at the first line that no longer fits.
TEST(MatchRecord, VersionThreeChecksEveryLine) {
    const MatchSeed seed(std::vector<std::uint32_t>{0xDEADBEEF, 7, 0, 4294967295u, 12, 13, 14, 15});
    Match match(seed, "2026-12-16 15:00:00");
    LineChain chain;
    std::string text = MatchRecord::header(seed, "2026-12-16 15:00:00", chain);
    std::mt19937 chooser(5);
    std::vector<Move> played;
    for (int step = 0; step < 10; ++step) {
        const auto moves = match.legal_moves(match.current_seat());
        const Move move = moves[chooser() % moves.size()];
        ASSERT_TRUE(match.apply(move).accepted);
        match.land_all_draws();
        played.push_back(move);
        text += MatchRecord::line(move, chain);
    }
    std::istringstream in(text);
    std::string error;
    std::optional<MatchRecord> record = MatchRecord::parse(in, error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->version, 3);
    EXPECT_EQ(record->seed_words, seed);
    EXPECT_EQ(record->start_time, "2026-12-16 15:00:00");
    EXPECT_EQ(record->moves, played);
    EXPECT_EQ(record->chain.last(), chain.last());
    // A line appended from the chain read back fits.
    const Move next = match.legal_moves(match.current_seat()).front();
    std::istringstream longer(text + MatchRecord::line(next, record->chain));
    ASSERT_TRUE(MatchRecord::parse(longer, error)) << error;

    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 8u);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> change;
        const char* error_start;
    };
    const Case cases[] = {
        {"a digit of the seed", [](auto& l) { l[1][5] = l[1][5] == '9' ? '1' : '9'; }, "第 2 行：校验码不符"},
        {"the start time", [](auto& l) { l[2][8] = '7'; }, "第 3 行：校验码不符"},
        {"a move's seat", [](auto& l) { l[5][0] = l[5][0] == '0' ? '1' : '0'; }, "第 6 行：校验码不符"},
        {"a checksum", [](auto& l) { l[4].back() = l[4].back() == '0' ? '1' : '0'; }, "第 5 行：校验码不符"},
        {"a line dropped", [](auto& l) { l.erase(l.begin() + 4); }, "第 5 行：校验码不符"},
        {"two lines swapped", [](auto& l) { std::swap(l[4], l[6]); }, "第 5 行：校验码不符"},
        {"a line twice", [](auto& l) { l.insert(l.begin() + 4, l[4]); }, "第 6 行：校验码不符"},
        {"a line without its checksum", [](auto& l) { l[3].resize(l[3].size() - 10); },
         "第 4 行：缺少校验码"},
        {"a blank line", [](auto& l) { l.insert(l.begin() + 3, ""); }, "第 4 行：缺少校验码"},
        {"the format line", [](auto& l) { l[0] = "kestrava-record 3"; }, "第 1 行：缺少校验码"},
        {"the last line cut short", [](auto& l) { l.back().resize(l.back().size() - 3); }, "第 13 行："},
    };
    for (const Case& c : cases) {
        std::vector<std::string> changed = lines;
        c.change(changed);
        std::string damaged;
        for (const std::string& line : changed) damaged += line + "\n";
        std::istringstream bad(damaged);
        EXPECT_FALSE(MatchRecord::parse(bad, error)) << c.what;
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.what << ": " << error;
    }
}

TEST(MatchRecord, BadRecordsAreRefusedWithTheirLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string error_start;
    };
    const Case cases[] = {
        {"empty", "", "第 1 行：文件是空的"},
        {"another format", "hello\nseed 1\n", "第 1 行：不是对局记录"},
        {"another version", "kestrava-record 4\nseed 1\n", "第 1 行：不支持的记录版本"},
        {"version 1 with seed words", "kestrava-record 1\nseed 1 2\n", "第 2 行：随机种子"},
        {"version 2 without words", "kestrava-record 2\nseed \n", "第 2 行：随机种子"},
        {"version 2 with a bad word", "kestrava-record 2\nseed 1 x 3\n", "第 2 行：随机种子"},
        {"version 2 with two spaces", "kestrava-record 2\nseed 1  3\n", "第 2 行：随机种子"},
        {"version 2 with a trailing space", "kestrava-record 2\nseed 1 3 \n", "第 2 行：随机种子"},
        {"version 2 with seventeen words",
         "kestrava-record 2\nseed 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n", "第 2 行：随机种子"},
        {"a start time after a move", "kestrava-record 2\nseed 1 2 3 4\n0 confirm\nstart x\n",
         "第 4 行：无法识别的操作"},
        {"a forfeit after the end", "kestrava-record 1\nseed 1\n0 forfeit\n1 forfeit\n",
         "第 4 行：此时不能进行操作"},
        {"no seed", "kestrava-record 1\n", "第 2 行：缺少随机种子"},
        {"a bad seed", "kestrava-record 1\nseed -4\n", "第 2 行：随机种子"},
        {"a seed too large", "kestrava-record 1\nseed 4294967296\n", "第 2 行：随机种子"},
        {"an unknown move", "kestrava-record 1\nseed 1\n0 confirm\n1 jump\n", "第 4 行：无法识别的操作"},
        {"a move of the wrong seat", "kestrava-record 1\nseed 1\n1 confirm\n", "第 3 行：此时不能进行操作"},
        {"a play in the mulligan", "kestrava-record 1\nseed 1\n0 play 1\n", "第 3 行：此时不能进行操作"},
        {"a seat that does not exist", "kestrava-record 1\nseed 1\n2 confirm\n", "第 3 行：无法识别的操作"},
        {"control bytes", std::string("kestrava-record 1\nseed 1\n0 con\x01", 27) + "firm\n",
         "第 3 行：无法识别的操作"},
        {"broken UTF-8", "\xE7\x8E\nseed 1\n", "第 1 行：不是对局记录"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::string error;
        EXPECT_FALSE(MatchRecord::parse(in, error)) << c.what;
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
    // The refusal of another format names every version that is read.
    std::istringstream other("hello\n");
    std::string refusal;
    ASSERT_FALSE(MatchRecord::parse(other, refusal));
    for (const char* version : {"kestrava-record 1", "kestrava-record 2", "kestrava-record 3"})
        EXPECT_NE(refusal.find(version), std::string::npos) << refusal;
    // Windows line ends and blank lines are accepted.
    std::istringstream crlf("kestrava-record 1\r\nseed 5\r\n\r\n0 confirm\r\n1 confirm\r\n");
    std::string error;
    auto record = MatchRecord::parse(crlf, error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->moves.size(), 2u);
}

TEST(MatchRecord, FilesThatCannotBeRecordsNameTheFile) {
    std::string error;
    EXPECT_FALSE(MatchRecord::load("/nonexistent/kestrava.rec", error));
    EXPECT_EQ(error, "/nonexistent/kestrava.rec: 文件不存在");
    EXPECT_FALSE(MatchRecord::load("/tmp", error));
    EXPECT_EQ(error, "/tmp: 不是普通文件");
}

// Seeded random bytes and random mutations of a good record: always an answer, never a crash or
// a hang, and a refusal is always one line.
TEST(MatchRecordFuzz, RandomBytesAndMutationsGetAnAnswer) {
    std::deque<std::string> log;
    const std::string good = play_and_record(7, log);
    std::mt19937 random(20261216);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        if (round % 3 == 0) {
            text.resize(random() % 300);
            for (char& ch : text) ch = static_cast<char>(random() % 256);
        } else {
            text = good;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = random() % text.size();
                switch (random() % 3) {
                    case 0:
                        text[at] = static_cast<char>(random() % 256);
                        break;
                    case 1:
                        text.erase(at, 1 + random() % 8);
                        break;
                    default:
                        text.insert(at, 1, "0123456789 \nplayendtoggleconfirm"[random() % 33]);
                        break;
                }
            }
        }
        std::istringstream in(text);
        std::string error;
        if (MatchRecord::parse(in, error)) {
            ++accepted;
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
    EXPECT_LT(accepted, 3000);
}

}  // namespace
