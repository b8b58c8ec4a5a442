// Nothing lost to a kill: every move is in the record file before anyone hears of it; a new
// lobby rebuilds the unfinished match from the files, both players resume with their tokens at
// the same position and finish; the finished record replays; a finished match is not restored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "match/MatchRecord.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"
#include "net/SeatToken.h"

using namespace net_test;

namespace {
// A fresh directory under the system's temporary directory, removed at the end.
struct DataDir {
    std::filesystem::path path;
    explicit DataDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("kestrava-net-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~DataDir() { std::filesystem::remove_all(path); }
};

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int lines_in(const std::filesystem::path& path) {
    const std::string text = file_text(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}
}  // namespace

TEST(Restore, AMatchGoesOnAfterTheServerIsKilled) {
    DataDir data("restore");
    std::string code;
    std::string tokens[2];
    std::string view_before[2];
    std::deque<std::string> log_before[2];
    {
        Table table(options(21, data.path.string()));
        code = table.start(1, 2);
        tokens[0] = table.client(1).welcome->token;
        tokens[1] = table.client(2).welcome->token;
        const auto record = data.path / (code + "-1.rec");
        // Header, seed and start time, then one line per move, each written before the answer.
        EXPECT_EQ(lines_in(record), 3);
        int sent = 0;
        play(table, 1, 2, 3, 12, [&](Client&) {
            EXPECT_EQ(lines_in(record), 3 + sent);
            ++sent;
        });
        EXPECT_EQ(lines_in(record), 3 + sent);
        ASSERT_NE(table.client(1).view->phase, MatchPhase::Decided);
        for (int seat = 0; seat < 2; ++seat) {
            const Client& c = table.client(1 + seat);
            view_before[seat] = Protocol::view_text(*c.view, c.legal);
            log_before[seat] = table.lobby.find(code)->seat_log(seat);
        }
        // The seat file holds hashes, never the tokens.
        const std::string seats = file_text(data.path / (code + ".seats"));
        for (const std::string& token : tokens) {
            EXPECT_EQ(seats.find(token), std::string::npos);
            EXPECT_NE(seats.find(SeatToken::hash(token)), std::string::npos);
        }
        // The lobby goes away with nothing more written: as if killed.
    }
    Table table(options(22, data.path.string()));
    const std::vector<std::string> restored = table.lobby.restore(table.now);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].find(code), std::string::npos);  // the code is shortened in the log
    table.send(11, ResumeRequest{code, tokens[0]});
    const auto* away = table.client(11).last<SnapshotMessage>();
    ASSERT_TRUE(away);
    EXPECT_EQ(away->opponent, OpponentState::Away);
    EXPECT_EQ(away->grace_left_s, 120);  // the grace period starts again at the restart
    table.send(12, ResumeRequest{code, tokens[1]});
    for (int seat = 0; seat < 2; ++seat) {
        const Client& c = table.client(11 + seat);
        ASSERT_TRUE(c.view);
        EXPECT_EQ(Protocol::view_text(*c.view, c.legal), view_before[seat]) << "seat " << seat;
        EXPECT_EQ(c.last<SnapshotMessage>()->log,
                  std::vector<std::string>(log_before[seat].begin(), log_before[seat].end()));
    }
    play(table, 11, 12, 4, 3000, [](Client&) {});
    ASSERT_EQ(table.client(11).view->phase, MatchPhase::Decided);

    // The finished record replays to the same end.
    std::string error;
    const auto record = MatchRecord::load((data.path / (code + "-1.rec")).string(), error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->version, 2);
    EXPECT_EQ(record->seed_words.words.size(), 8u);
    Match replay(record->seed_words, record->start_time);
    for (const Move& move : record->moves) {
        ASSERT_TRUE(replay.apply(move).accepted);
        replay.land_all_draws();
    }
    EXPECT_EQ(replay.winner(), table.client(11).view->winner);
    EXPECT_EQ(replay.drawn(), table.client(11).view->drawn);

    // Restarted once more, the finished match stays a record and is not brought back.
    Table later(options(23, data.path.string()));
    EXPECT_TRUE(later.lobby.restore(later.now).empty());
    EXPECT_EQ(later.lobby.match_count(), 0u);
    EXPECT_TRUE(std::filesystem::exists(data.path / (code + "-1.rec")));
}

TEST(Restore, ASeatThatNeverComesBackAfterARestartLoses) {
    DataDir data("forfeit");
    std::string code;
    std::string token;
    {
        Table table(options(31, data.path.string()));
        code = table.start(1, 2);
        token = table.client(1).welcome->token;
        play(table, 1, 2, 8, 4, [](Client&) {});
    }
    Table table(options(32, data.path.string()));
    ASSERT_EQ(table.lobby.restore(table.now).size(), 1u);
    table.send(1, ResumeRequest{code, token});
    EXPECT_TRUE(table.tick_after(std::chrono::seconds(110)).empty());
    table.tick_after(std::chrono::seconds(10));
    ASSERT_EQ(table.client(1).view->phase, MatchPhase::Decided);
    EXPECT_EQ(table.client(1).view->winner, 0);
    // The forfeit is in the record, which replays to it.
    std::string error;
    const auto record = MatchRecord::load((data.path / (code + "-1.rec")).string(), error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->moves.back(), Move::forfeit(1));
}

// A finished match that both players left leaves memory; a player who resumes within the grace
// period finds it again, rebuilt from its files at its end; after the grace period it is gone.
TEST(Restore, AFinishedMatchBothLeftComesBackFromItsFilesOnAResume) {
    DataDir data("archive");
    Table table(options(33, data.path.string()));
    const std::string code = table.start(1, 2);
    const std::string token = table.client(2).welcome->token;
    play(table, 1, 2, 9, 2000, [](Client&) {});
    ASSERT_EQ(table.client(2).view->phase, MatchPhase::Decided);
    const std::string final_view = Protocol::view_text(*table.client(2).view, table.client(2).legal);
    const SnapshotMessage final_snapshot = table.lobby.find(code)->snapshot(1, table.now);
    ASSERT_FALSE(final_snapshot.printed.empty()) << "the end of the match is a printed line";
    table.drop(1);
    EXPECT_NE(table.lobby.find(code), nullptr) << "one player is still there";
    table.drop(2);
    table.tick_after(std::chrono::seconds(1));
    EXPECT_EQ(table.lobby.find(code), nullptr);
    table.send(3, ResumeRequest{code, token});
    ASSERT_NE(table.lobby.find(code), nullptr);
    ASSERT_TRUE(table.client(3).welcome);
    EXPECT_EQ(table.client(3).welcome->seat, 1);
    EXPECT_EQ(Protocol::view_text(*table.client(3).view, table.client(3).legal), final_view);
    // Replaying the moves gives each line of the log its kind again.
    EXPECT_EQ(table.client(3).last<SnapshotMessage>()->log, final_snapshot.log);
    EXPECT_EQ(table.client(3).last<SnapshotMessage>()->printed, final_snapshot.printed);
    table.drop(3);
    table.tick_after(std::chrono::seconds(1));
    table.tick_after(std::chrono::seconds(121));
    table.send(4, ResumeRequest{code, token});
    EXPECT_FALSE(table.client(4).welcome);
    EXPECT_EQ(std::get<ErrorMessage>(table.client(4).messages.back()).code, Protocol::UNKNOWN_CODE);
}

// What the lobby keeps of finished matches goes with their grace periods; a match resumed and
// left again keeps its new grace period past the end of the first. Each match let go is handed
// to the lobby's dispose, which the server uses to free matches off the lobby's thread.
TEST(Restore, ArchivedMatchesAreForgottenWhenTheirGraceEnds) {
    DataDir data("forgotten");
    LobbyOptions lobby_options = options(35, data.path.string());
    std::vector<std::string> disposed;
    lobby_options.dispose = [&](std::vector<std::unique_ptr<MatchHost>>&& matches) {
        for (const auto& match : matches) disposed.push_back(match->code());
    };
    Table table(std::move(lobby_options));
    std::vector<std::pair<std::string, std::string>> finished;  // code, seat 2's token
    for (ConnectionId first = 1; first <= 5; first += 2) {
        const std::string code = table.start(first, first + 1);
        finished.emplace_back(code, table.client(first + 1).welcome->token);
        play(table, first, first + 1, 11 + first, 2000, [](Client&) {});
        ASSERT_EQ(table.client(first).view->phase, MatchPhase::Decided);
        table.drop(first);
        table.drop(first + 1);
        table.tick_after(std::chrono::seconds(30));
    }
    EXPECT_EQ(table.lobby.archived_count(), 3u);
    EXPECT_EQ(table.lobby.match_count(), 0u);
    ASSERT_EQ(disposed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(disposed[i], finished[i].first);

    // The last match is resumed and left again, 20 s after it was first archived.
    const auto& [code, token] = finished.back();
    table.tick_after(std::chrono::seconds(20));
    table.send(10, ResumeRequest{code, token});
    ASSERT_TRUE(table.client(10).welcome);
    table.drop(10);
    table.tick_after(std::chrono::seconds(1));
    EXPECT_EQ(table.lobby.archived_count(), 3u);

    // 125 s after the first archive of the last match: the first two are gone, the last
    // is not (its new grace runs 21 s longer).
    table.tick_after(std::chrono::seconds(125 - 21));
    EXPECT_EQ(table.lobby.archived_count(), 1u);
    table.send(11, ResumeRequest{code, token});
    ASSERT_TRUE(table.client(11).welcome) << "the second grace period still runs";
    table.drop(11);
    table.tick_after(std::chrono::seconds(121));
    EXPECT_EQ(table.lobby.archived_count(), 0u);
    EXPECT_EQ(disposed.size(), 5u) << "the resumed match was let go twice more";
    table.send(12, ResumeRequest{finished.front().first, finished.front().second});
    EXPECT_EQ(std::get<ErrorMessage>(table.client(12).messages.back()).code, Protocol::UNKNOWN_CODE);
}

TEST(Restore, UnreadableFilesAreReportedAndSkipped) {
    DataDir data("broken");
    std::ofstream(data.path / "AAAAAAAA.seats") << "kestrava-seats 1\n0 " << std::string(64, 'a') << "\n";
    std::ofstream(data.path / "AAAAAAAA-1.rec") << "kestrava-record 2\nseed 1 2 3 4\n0 play 0\n";
    std::ofstream(data.path / "BBBBBBBB.seats") << "something else\n";
    std::ofstream(data.path / "BBBBBBBB-1.rec") << "kestrava-record 2\nseed 1 2 3 4\n";
    std::ofstream(data.path / "CCCCCCCC.seats") << "kestrava-seats 1\n0 " << std::string(64, 'a') << "\n";
    Lobby lobby(options(41, data.path.string()));
    const std::vector<std::string> lines = lobby.restore();
    EXPECT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_NE(line.find("无法恢复"), std::string::npos) << line;
    EXPECT_EQ(lobby.match_count(), 0u);
}
