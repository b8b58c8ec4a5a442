// Nothing lost to a kill: every move is in the record file before anyone hears of it; a new
// lobby rebuilds the unfinished match from the files, both players resume with their tokens at
// the same position and finish; the finished record replays; a finished match is not restored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "match/MatchRecord.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"
#include "net/SeatToken.h"
#include "net/TempDirectory.h"

using namespace net_test;

namespace {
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
    TempDirectory data("net", "restore");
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
    EXPECT_EQ(record->version, 3);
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
    TempDirectory data("net", "forfeit");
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
    TempDirectory data("net", "archive");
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
    TempDirectory data("net", "forgotten");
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
    TempDirectory data("net", "broken");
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

namespace {
// A match played for some moves and then left as after a kill, with what each seat saw last.
struct PlayedMatch {
    std::string code;
    std::string tokens[2];
    std::string views[2];
};

// Plays matches between clients (1, 2), (3, 4)... for `moves` moves each; the lobby then goes
// away without a word, as if killed.
std::vector<PlayedMatch> play_and_kill(const std::filesystem::path& dir, std::uint64_t seed, int matches,
                                       int moves) {
    Table table(options(seed, dir.string()));
    EXPECT_TRUE(table.lobby.restore(table.now).empty());
    std::vector<PlayedMatch> played(static_cast<std::size_t>(matches));
    for (int m = 0; m < matches; ++m) {
        const ConnectionId a = 1 + 2 * static_cast<ConnectionId>(m);
        PlayedMatch& match = played[static_cast<std::size_t>(m)];
        match.code = table.start(a, a + 1);
        play(table, a, a + 1, seed + static_cast<std::uint64_t>(m), moves, [](Client&) {});
        for (int seat = 0; seat < 2; ++seat) {
            const Client& c = table.client(a + static_cast<ConnectionId>(seat));
            match.tokens[seat] = c.welcome->token;
            match.views[seat] = Protocol::view_text(*c.view, c.legal);
        }
    }
    return played;
}

// Both players of `match` resume on `table` from connections `a`, `a` + 1: true when each is
// served exactly what it saw before the kill.
::testing::AssertionResult resumes_where_it_was(Table& table, const PlayedMatch& match, ConnectionId a) {
    for (int seat = 0; seat < 2; ++seat) {
        const ConnectionId id = a + static_cast<ConnectionId>(seat);
        table.send(id, ResumeRequest{match.code, match.tokens[seat]});
        const Client& c = table.client(id);
        if (!c.view) return ::testing::AssertionFailure() << "seat " << seat << " was not served";
        if (Protocol::view_text(*c.view, c.legal) != match.views[seat])
            return ::testing::AssertionFailure() << "seat " << seat << " was served another position";
    }
    return ::testing::AssertionSuccess();
}

// A start that replays and removes the journals, so that the files alone hold the matches.
void settle(const std::filesystem::path& dir) {
    Lobby lobby(options(99, dir.string()));
    lobby.restore();
    ASSERT_TRUE(std::filesystem::exists(dir / "journal-1.log") == false);
}

std::string lines_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The lines of a file, and the file written back from them.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(file_text(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
}
}  // namespace

// A match whose seats file or record is missing, unreadable or damaged is named at the start,
// with its file (and line), and not served; the undamaged match beside it is served exactly.
TEST(Restore, AMissingOrDamagedFileIsNamedAndItsMatchNotServed) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& dir, const std::string& code)> change;
        std::string named;  // part of the line that names the match, after the code
    };
    auto record = [](const std::filesystem::path& dir, const std::string& code) {
        return dir / (code + "-1.rec");
    };
    auto seats = [](const std::filesystem::path& dir, const std::string& code) {
        return dir / (code + ".seats");
    };
    const Case cases[] = {
        {"the seats file deleted",
         [&](const std::filesystem::path& d, const std::string& c) { std::filesystem::remove(seats(d, c)); },
         ".seats: 缺少座位文件"},
        {"the record deleted",
         [&](const std::filesystem::path& d, const std::string& c) { std::filesystem::remove(record(d, c)); },
         "没有对局记录"},
        {"the record unreadable",
         [&](const std::filesystem::path& d, const std::string& c) {
             std::filesystem::remove(record(d, c));
             std::filesystem::create_directory(record(d, c));
         },
         "-1.rec: 不是普通文件"},
        {"a digit of the seed changed",
         [&](const std::filesystem::path& d, const std::string& c) {
             std::vector<std::string> lines = lines_of(record(d, c));
             char& digit = lines[1][5];
             digit = digit == '9' ? '1' : static_cast<char>(digit + 1);
             write_lines(record(d, c), lines);
         },
         "-1.rec: 第 2 行：校验码不符"},
        {"a move dropped",
         [&](const std::filesystem::path& d, const std::string& c) {
             std::vector<std::string> lines = lines_of(record(d, c));
             lines.erase(lines.begin() + 4);
             write_lines(record(d, c), lines);
         },
         "-1.rec: 第 5 行：校验码不符"},
        {"two moves swapped",
         [&](const std::filesystem::path& d, const std::string& c) {
             std::vector<std::string> lines = lines_of(record(d, c));
             std::swap(lines[4], lines[5]);
             write_lines(record(d, c), lines);
         },
         "-1.rec: 第 5 行：校验码不符"},
        {"a digit of a seat's hash changed",
         [&](const std::filesystem::path& d, const std::string& c) {
             std::vector<std::string> lines = lines_of(seats(d, c));
             lines[2][10] = lines[2][10] == 'a' ? 'b' : 'a';
             write_lines(seats(d, c), lines);
         },
         ".seats: 第 3 行：校验码不符"},
    };
    for (const Case& c : cases) {
        TempDirectory data("net", "damaged");
        const std::vector<PlayedMatch> played = play_and_kill(data.path, 51, 2, 8);
        settle(data.path);
        const PlayedMatch& damaged = played[0];
        c.change(data.path, damaged.code);

        Table table(options(52, data.path.string()));
        const std::vector<std::string> lines = table.lobby.restore(table.now);
        ASSERT_EQ(lines.size(), 2u) << c.what << "\n" << lines_text(lines);
        const std::string& named = lines[0].find(SeatToken::shortened(damaged.code)) != std::string::npos &&
                                           lines[0].find("无法恢复") != std::string::npos
                                       ? lines[0]
                                       : lines[1];
        EXPECT_EQ(named.rfind("对局 " + SeatToken::shortened(damaged.code) + " 无法恢复：", 0), 0u)
            << c.what << "\n"
            << lines_text(lines);
        EXPECT_NE(named.find(c.named), std::string::npos) << c.what << "\n" << lines_text(lines);
        EXPECT_EQ(table.lobby.find(damaged.code), nullptr) << c.what;
        table.send(1, ResumeRequest{damaged.code, damaged.tokens[0]});
        EXPECT_FALSE(table.client(1).view) << c.what << ": a damaged match is not served";
        EXPECT_TRUE(resumes_where_it_was(table, played[1], 3)) << c.what;
    }
}

namespace {
// After a kill the record lags the journal by its last move; with the journal unreadable the
// start keeps it and names it and the match, and serves no older position; once it can be read,
// the next start replays it (before the journal the unreadable start began) and the match is
// back where it was.
void check_unreadable_journal(const std::string& name,
                              const std::function<void(const std::filesystem::path& journal)>& unreadable,
                              const std::function<void(const std::filesystem::path& journal)>& readable) {
    TempDirectory data("net", name);
    const PlayedMatch match = play_and_kill(data.path, 61, 1, 10)[0];
    const auto record = data.path / (match.code + "-1.rec");
    std::vector<std::string> lines = lines_of(record);
    lines.pop_back();
    write_lines(record, lines);
    const auto journal = data.path / "journal-1.log";
    unreadable(journal);
    {
        Table table(options(62, data.path.string()));
        const std::vector<std::string> restored = table.lobby.restore(table.now);
        const std::string text = lines_text(restored);
        EXPECT_NE(text.find(journal.string() + ": 无法读取"), std::string::npos) << text;
        EXPECT_NE(text.find("对局 " + SeatToken::shortened(match.code) + " 无法恢复"), std::string::npos)
            << text;
        table.send(1, ResumeRequest{match.code, match.tokens[0]});
        EXPECT_FALSE(table.client(1).view) << "an older position is not served";
        EXPECT_EQ(std::get<ErrorMessage>(table.client(1).messages.back()).code, Protocol::UNKNOWN_CODE);
    }
    EXPECT_TRUE(std::filesystem::exists(journal)) << "an unreadable journal stays";
    EXPECT_EQ(lines_of(record), lines) << "the lagging record is left as it was";
    readable(journal);
    Table table(options(63, data.path.string()));
    const std::vector<std::string> restored = table.lobby.restore(table.now);
    ASSERT_EQ(restored.size(), 1u) << lines_text(restored);
    EXPECT_TRUE(resumes_where_it_was(table, match, 1));
    EXPECT_FALSE(std::filesystem::exists(journal));
}
}  // namespace

TEST(Restore, AJournalThatCannotBeReadIsKeptAndItsMatchesWait) {
    // The journal's name taken by a directory: reading it fails as any unreadable file does. The
    // journal waits beside it under a name no start reads, inside the test's directory.
    auto saved = [](const std::filesystem::path& journal) {
        return journal.parent_path() / "journal-1.saved";
    };
    check_unreadable_journal(
        "journal-directory",
        [&](const std::filesystem::path& journal) {
            std::filesystem::rename(journal, saved(journal));
            std::filesystem::create_directory(journal);
        },
        [&](const std::filesystem::path& journal) {
            std::filesystem::remove(journal);
            std::filesystem::rename(saved(journal), journal);
        });
}

TEST(Restore, AJournalWithoutReadPermissionIsKeptAndItsMatchesWait) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads a file of mode 000 all the same; the journal "
                        "taken by a directory covers the failed read";
    check_unreadable_journal(
        "journal-mode-000",
        [](const std::filesystem::path& journal) {
            std::filesystem::permissions(journal, std::filesystem::perms::none);
        },
        [](const std::filesystem::path& journal) {
            std::filesystem::permissions(
                journal, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        });
}

// The files of an earlier server (record version 2, seats version 1) are still restored, and
// the match goes on in their versions.
TEST(Restore, FilesOfAnEarlierVersionAreRestoredAndGoOn) {
    TempDirectory data("net", "earlier");
    const std::string code = "ABCDEFGH";
    const std::string tokens[2] = {std::string(64, '1'), std::string(64, '2')};
    std::ofstream(data.path / (code + ".seats")) << "kestrava-seats 1\n0 " << SeatToken::hash(tokens[0])
                                                 << "\n1 " << SeatToken::hash(tokens[1]) << "\n";
    std::ofstream(data.path / (code + "-1.rec"))
        << "kestrava-record 2\nseed 1 2 3 4 5 6 7 8\nstart 2026-12-16 15:00:00\n0 confirm\n";
    {
        Table table(options(71, data.path.string()));
        ASSERT_EQ(table.lobby.restore(table.now).size(), 1u);
        table.send(1, ResumeRequest{code, tokens[0]});
        table.send(2, ResumeRequest{code, tokens[1]});
        ASSERT_TRUE(table.client(2).view);
        play(table, 1, 2, 72, 6, [](Client&) {});
    }
    std::string error;
    const auto record = MatchRecord::load((data.path / (code + "-1.rec")).string(), error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->version, 2);
    EXPECT_EQ(record->moves.size(), 7u);
    Table table(options(73, data.path.string()));
    ASSERT_EQ(table.lobby.restore(table.now).size(), 1u);
    EXPECT_EQ(file_text(data.path / (code + ".seats")).rfind("kestrava-seats 1\n", 0), 0u);
}

namespace {
// A small tmpfs mounted on a directory for one test and unmounted after it; `error` is set when
// it cannot be mounted (not root, or no permission to mount in this container).
struct SmallFilesystem {
    std::filesystem::path path;
    std::string error;
    SmallFilesystem(std::filesystem::path where, const char* size) : path(std::move(where)) {
        const std::string options = std::string("size=") + size + ",mode=0700";
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            error = std::strerror(errno);
    }
    ~SmallFilesystem() {
        if (error.empty()) ::umount2(path.c_str(), MNT_DETACH);
    }
    // Fills what is left with a file of its own: true once a write fails for want of space.
    bool fill(const std::filesystem::path& filler) const {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        int why = 0;
        for (int i = 0; i < 1000000 && why == 0; ++i) {
            if (::write(fd, block.data(), block.size()) < 0) why = errno;
        }
        ::close(fd);
        return why == ENOSPC;
    }
};
}  // namespace

// Started again while the disk is still full, the server cannot write back what the records lack
// of the journal: it keeps the journal, names the files and why, and does not serve those
// matches; once there is space, the next start writes them back and both matches are where they
// were: the one being played, and the one whose creator had only its welcome.
TEST(Restore, ARestartWhileTheDiskIsFullKeepsTheJournalUntilThereIsSpace) {
    TempDirectory data("net", "full-disk");
    SmallFilesystem disk(data.path, "1m");
    if (!disk.error.empty())
        GTEST_SKIP() << "cannot mount a small tmpfs on " << data.path << " (" << disk.error
                     << "): the restart on a full disk needs one";
    PlayedMatch played = play_and_kill(data.path, 81, 1, 6)[0];
    PlayedMatch created;
    {
        Table table(options(82, data.path.string()));
        table.lobby.restore(table.now);
        table.send(9, CreateRequest{});
        ASSERT_TRUE(table.client(9).welcome);
        created.code = table.client(9).welcome->code;
        created.tokens[0] = table.client(9).welcome->token;
    }
    // As after a kill: the created match's record lags the journal (which holds it whole), and
    // the disk is full.
    std::filesystem::resize_file(data.path / (created.code + "-1.rec"), 0);
    ASSERT_TRUE(disk.fill(data.path / "filler"));
    {
        Table table(options(83, data.path.string()));
        const std::string text = lines_text(table.lobby.restore(table.now));
        EXPECT_NE(text.find(created.code + "-1.rec: 无法写回日志中的内容（" + std::strerror(ENOSPC)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("对局 " + SeatToken::shortened(created.code) + " 无法恢复"), std::string::npos)
            << text;
        table.send(1, ResumeRequest{created.code, created.tokens[0]});
        EXPECT_FALSE(table.client(1).welcome) << "a match whose record lags is not served";
        EXPECT_TRUE(resumes_where_it_was(table, played, 3)) << "the undamaged match is served";
    }
    std::filesystem::remove(data.path / "filler");
    Table table(options(84, data.path.string()));
    const std::vector<std::string> restored = table.lobby.restore(table.now);
    EXPECT_EQ(restored.size(), 2u) << lines_text(restored);
    table.send(1, ResumeRequest{created.code, created.tokens[0]});
    ASSERT_TRUE(table.client(1).welcome) << lines_text(restored);
    EXPECT_EQ(table.client(1).welcome->seat, 0);
    EXPECT_TRUE(resumes_where_it_was(table, played, 3));
}
