// The server's computer in the lobby, without sockets or threads: a create that asks for it seats
// it at once at each level, moving first or second; its decisions are worked out here, on the
// test's thread, in place of the transport's workers; its move waits out the table's pause and
// goes through the record like a person's; the bound on such matches and bad requests are
// refused; the person's grace still holds; another match starts at once; and a match killed
// mid-game goes on after a restart, the computer deciding as it would have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "match/LineChain.h"
#include "match/MatchRecord.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"
#include "net/TempDirectory.h"

using namespace net_test;

namespace {
CreateRequest against(Difficulty level, bool computer_first) {
    return CreateRequest{ComputerOpponent{level, computer_first}};
}

// Works out every decision the lobby asked for and hands each move back once its pause is over
// (the clock moved on to it), as the transport's computer threads do; returns how many.
int think(Table& table) {
    int answered = 0;
    for (std::vector<ComputerRequest> requests = table.lobby.take_computer_requests(); !requests.empty();
         requests = table.lobby.take_computer_requests()) {
        for (const ComputerRequest& request : requests) {
            const Move move = request.decide();
            table.now = std::max(table.now, request.due);
            table.deliver(table.lobby.computer_moved(request.code, request.id, move, table.now));
            ++answered;
        }
    }
    return answered;
}

struct Played {
    int person = 0;
    int computer = 0;
    bool decided = false;
};

// Plays the person's seat on connection `person` with an easy player choosing from what the
// connection was told, and the computer's by think(), until the match is decided or
// `max_moves` moves of the person were sent.
Played play_against_computer(Table& table, ConnectionId person, std::uint64_t seed, int max_moves = 3000) {
    auto player = ComputerPlayer::create(Difficulty::Easy, seed);
    Played played;
    std::int64_t id = 0;
    while (played.person < max_moves) {
        played.computer += think(table);
        Client& me = table.client(person);
        if (!me.view) break;
        if (me.view->phase == MatchPhase::Decided) {
            played.decided = true;
            break;
        }
        if (me.legal.empty()) {
            ADD_FAILURE() << "neither seat may move: the computer was not asked";
            break;
        }
        table.send(person, MoveRequest{++id, player->choose(*me.view, me.legal)});
        ++played.person;
    }
    return played;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The record of `code`'s game `game` replayed: its winner, if any, and whether it was drawn.
std::pair<std::optional<int>, bool> replayed(const TempDirectory& data, const std::string& code,
                                             int game = 1) {
    std::string error;
    const auto record =
        MatchRecord::load((data.path / (code + "-" + std::to_string(game) + ".rec")).string(), error);
    EXPECT_TRUE(record) << error;
    if (!record) return {std::nullopt, false};
    Match replay(record->seed_words, record->start_time);
    for (const Move& move : record->moves) {
        EXPECT_TRUE(replay.apply(move).accepted) << move.to_string();
        replay.land_all_draws();
    }
    EXPECT_TRUE(replay.decided());
    return {replay.winner(), replay.drawn()};
}
}  // namespace

TEST(ComputerLobby, AMatchAgainstTheComputerIsPlayedToItsEndAtEachLevelEitherSeatFirst) {
    std::uint64_t seed = 40;
    for (Difficulty level : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
        for (bool computer_first : {false, true}) {
            SCOPED_TRACE(std::string(difficulty_name(level)) +
                         (computer_first ? ", computer first" : ", you first"));
            TempDirectory data("computer", "whole");
            Table table(options(++seed, data.path.string()));
            table.send(1, against(level, computer_first));
            Client& me = table.client(1);
            ASSERT_TRUE(me.welcome);
            const int own_seat = computer_first ? 1 : 0;
            EXPECT_EQ(me.welcome->seat, own_seat);
            // The match starts at once, the computer at the table.
            const auto* snapshot = me.last<SnapshotMessage>();
            ASSERT_TRUE(snapshot);
            EXPECT_EQ(snapshot->opponent, OpponentState::Present);
            EXPECT_EQ(me.view->phase, MatchPhase::Mulligan);
            const MatchHost* host = table.lobby.find(me.welcome->code);
            ASSERT_TRUE(host && host->started());
            EXPECT_EQ(host->computer_seat(), 1 - own_seat);
            EXPECT_EQ(host->computer_level(), level);
            EXPECT_EQ(table.lobby.computer_match_count(), 1u);
            // Whoever moves first: the person has moves, or the computer was asked at once.
            const std::vector<ComputerRequest> first = table.lobby.take_computer_requests();
            EXPECT_EQ(first.size(), computer_first ? 1u : 0u);
            EXPECT_EQ(me.legal.empty(), computer_first);
            for (const ComputerRequest& request : first) {
                EXPECT_EQ(request.view.seat, 0);
                table.now = request.due;
                table.deliver(
                    table.lobby.computer_moved(request.code, request.id, request.decide(), table.now));
            }

            const Played played = play_against_computer(table, 1, seed);
            ASSERT_TRUE(played.decided);
            EXPECT_GT(played.computer, 0);
            EXPECT_GT(played.person, 0);
            // The record holds the computer's moves as well as the person's, and replays to the end.
            const auto [winner, drawn] = replayed(data, me.welcome->code);
            EXPECT_EQ(winner, me.view->winner);
            EXPECT_EQ(drawn, me.view->drawn);
            const std::string seats = file_text(data.path / (me.welcome->code + ".seats"));
            EXPECT_NE(seats.find(std::string("computer ") + std::to_string(1 - own_seat) + " " +
                                 difficulty_name(level) + " "),
                      std::string::npos)
                << seats;
        }
    }
}

TEST(ComputerLobby, TheComputerMovesOnlyAfterThePauseAndALateAnswerIsDropped) {
    LobbyOptions lobby_options = options(50);
    lobby_options.computer_pause = std::chrono::milliseconds(500);
    Table table(std::move(lobby_options));
    table.send(1, against(Difficulty::Easy, true));
    std::vector<ComputerRequest> requests = table.lobby.take_computer_requests();
    ASSERT_EQ(requests.size(), 1u);
    const ComputerRequest& request = requests[0];
    EXPECT_EQ(request.due - request.asked, std::chrono::milliseconds(500));
    table.client(1).forget();
    const MatchHost& host = *table.lobby.find(request.code);
    auto computer_sees = [&] {
        return Protocol::view_text(host.match().view(0, false), host.match().legal_moves(0));
    };
    const std::string before = computer_sees();
    // Worked out at once, the move waits: not on its answer, not at a tick before the pause ends.
    EXPECT_TRUE(
        table.deliver(table.lobby.computer_moved(request.code, request.id, request.decide(), request.asked))
            .empty());
    EXPECT_TRUE(table.deliver(table.lobby.tick(request.due - std::chrono::milliseconds(1))).empty());
    EXPECT_EQ(computer_sees(), before);
    table.deliver(table.lobby.tick(request.due));
    EXPECT_NE(computer_sees(), before);
    // The same answer again, or one for another match, changes nothing.
    const std::size_t heard = table.client(1).messages.size();
    table.now = request.due + std::chrono::seconds(1);
    EXPECT_TRUE(
        table.deliver(table.lobby.computer_moved(request.code, request.id, request.decide(), table.now))
            .empty());
    EXPECT_TRUE(table.deliver(table.lobby.computer_moved("NOSUCHXX", request.id, request.decide(), table.now))
                    .empty());
    EXPECT_EQ(table.client(1).messages.size(), heard);
}

TEST(ComputerLobby, BadRequestsAndTheBoundAreRefusedToTheSender) {
    LobbyOptions lobby_options = options(51);
    lobby_options.max_computer_matches = 2;
    Table table(std::move(lobby_options));
    const char* bad[] = {
        R"({"type":"create","computer":{"level":"expert","first":"you"}})",
        R"({"type":"create","computer":{"level":"easy","first":"me"}})",
        R"({"type":"create","computer":{"level":"easy"}})",
        R"({"type":"create","computer":{"first":"you"}})",
        R"({"type":"create","computer":{"level":"easy","first":"you","seed":7}})",
        R"({"type":"create","computer":{"level":1,"first":"you"}})",
        R"({"type":"create","computer":"hard"})",
        R"({"type":"create","computer":null})",
        R"({"type":"create","computer":{"level":"EASY","first":"you"}})",
    };
    ConnectionId next = 1;
    for (const char* text : bad) {
        const ConnectionId from = next++;
        const auto out = table.send(from, text);
        ASSERT_EQ(out.size(), 1u) << text;
        const auto* error = table.client(from).last<ErrorMessage>();
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->code, Protocol::BAD_MESSAGE) << text;
        EXPECT_FALSE(table.client(from).closed);
    }
    EXPECT_EQ(table.lobby.match_count(), 0u);

    table.send(next++, against(Difficulty::Easy, false));
    table.send(next++, against(Difficulty::Hard, true));
    EXPECT_EQ(table.lobby.computer_match_count(), 2u);
    const ConnectionId refused = next++;
    table.send(refused, against(Difficulty::Normal, false));
    const auto* error = table.client(refused).last<ErrorMessage>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, Protocol::COMPUTER_FULL);
    EXPECT_NE(error->message.find("电脑"), std::string::npos);
    EXPECT_FALSE(table.client(refused).welcome);
    // The same connection may still create a match for two people.
    table.send(refused, CreateRequest{});
    EXPECT_TRUE(table.client(refused).welcome);
    EXPECT_EQ(table.lobby.match_count(), 3u);
    EXPECT_EQ(table.lobby.computer_match_count(), 2u);
}

TEST(ComputerLobby, ThePersonAwayPastTheGraceLosesAndTheMatchIsLetGo) {
    LobbyOptions lobby_options = options(52);
    lobby_options.max_computer_matches = 1;
    Table table(std::move(lobby_options));
    table.send(1, against(Difficulty::Normal, true));
    const std::string code = table.client(1).welcome->code;
    std::vector<ComputerRequest> asked = table.lobby.take_computer_requests();
    ASSERT_EQ(asked.size(), 1u);
    table.drop(1);
    table.lobby.take_log();
    // The computer is never away: only the person's seat runs out of time, and loses; decided
    // with the person gone for the grace, the match is let go, and its place in the bound.
    table.tick_after(std::chrono::seconds(121));
    const std::vector<std::string> log = table.lobby.take_log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("判负") != std::string::npos; }));
    EXPECT_EQ(table.lobby.match_count(), 0u);
    // The computer's answer, come too late, is dropped.
    EXPECT_TRUE(table.lobby.computer_moved(code, asked[0].id, asked[0].decide(), table.now).empty());
    table.send(2, against(Difficulty::Easy, false));
    EXPECT_TRUE(table.client(2).welcome);
}

TEST(ComputerLobby, AnotherMatchAgainstTheComputerStartsWhenThePersonAsks) {
    Table table(options(53));
    table.send(1, against(Difficulty::Easy, false));
    const std::string code = table.client(1).welcome->code;
    ASSERT_TRUE(play_against_computer(table, 1, 8).decided);
    table.send(1, AgainRequest{});
    const MatchHost* host = table.lobby.find(code);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->game(), 2);
    EXPECT_EQ(table.client(1).view->phase, MatchPhase::Mulligan);
    EXPECT_EQ(table.client(1).last<SnapshotMessage>()->opponent, OpponentState::Present);
    const Played second = play_against_computer(table, 1, 9);
    EXPECT_TRUE(second.decided);
    EXPECT_GT(second.computer, 0);
}

TEST(ComputerRestore, AComputerMatchKilledMidGameGoesOnAndTheComputerDecidesAsBefore) {
    TempDirectory data("computer", "restore");
    std::string code, token, view_before;
    Move would_choose;
    {
        Table table(options(60, data.path.string()));
        table.send(1, against(Difficulty::Normal, true));
        code = table.client(1).welcome->code;
        token = table.client(1).welcome->token;
        play_against_computer(table, 1, 3, 6);
        // The person moved last: the computer is thinking when the server is killed.
        std::vector<ComputerRequest> pending = table.lobby.take_computer_requests();
        ASSERT_EQ(pending.size(), 1u);
        would_choose = pending[0].decide();
        const Client& me = table.client(1);
        ASSERT_NE(me.view->phase, MatchPhase::Decided);
        view_before = Protocol::view_text(*me.view, me.legal);
    }
    Table table(options(61, data.path.string()));
    ASSERT_EQ(table.lobby.restore(table.now).size(), 1u);
    EXPECT_EQ(table.lobby.computer_match_count(), 1u);
    // Asked again at once, from the same memory of the same views: the same move.
    std::vector<ComputerRequest> again = table.lobby.take_computer_requests();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].decide(), would_choose);
    table.send(5, ResumeRequest{code, token});
    const Client& me = table.client(5);
    ASSERT_TRUE(me.view);
    EXPECT_EQ(Protocol::view_text(*me.view, me.legal), view_before);
    EXPECT_EQ(me.last<SnapshotMessage>()->opponent, OpponentState::Present);
    table.now = again[0].due;
    table.deliver(table.lobby.computer_moved(code, again[0].id, again[0].decide(), table.now));
    const Played played = play_against_computer(table, 5, 4);
    ASSERT_TRUE(played.decided);
    const auto [winner, drawn] = replayed(data, code);
    EXPECT_EQ(winner, me.view->winner);
    EXPECT_EQ(drawn, me.view->drawn);
}

TEST(ComputerRestore, BadComputerLinesInTheSeatsFileAreReported) {
    TempDirectory data("computer", "bad-line");
    std::string code;
    {
        Table table(options(62, data.path.string()));
        table.send(1, against(Difficulty::Hard, false));
        code = table.client(1).welcome->code;
        const std::string seats = file_text(data.path / (code + ".seats"));
        EXPECT_NE(seats.find("computer 1 hard "), std::string::npos) << seats;
    }
    // A start replays the journal and retires it: from then on the seats file alone speaks for
    // the match (while the journal holds its lines, a start writes them back over any damage).
    {
        Table table(options(62, data.path.string()));
        ASSERT_EQ(table.lobby.restore(table.now).size(), 1u);
    }
    // Lines whose checksums hold, so that the seats file's own reading is what refuses them.
    const std::string person = "0 " + std::string(64, 'a');
    const char* bad[] = {"computer 1 wild 5", "computer 2 easy 5",   "computer 1 easy -5",
                         "computer 1 easy",   "computer 1 easy 5 6", "computer 0 easy 5"};
    for (const char* line : bad) {
        LineChain chain;
        std::string text = chain.seal("kestrava-seats 2");
        text += chain.seal(person);
        text += chain.seal(line);
        std::ofstream(data.path / (code + ".seats"), std::ios::binary | std::ios::trunc) << text;
        Table table(options(63, data.path.string()));
        const std::vector<std::string> lines = table.lobby.restore(table.now);
        ASSERT_EQ(lines.size(), 1u) << line;
        EXPECT_NE(lines[0].find("第 3 行"), std::string::npos) << line << ": " << lines[0];
        EXPECT_EQ(table.lobby.match_count(), 0u) << line;
    }
}
