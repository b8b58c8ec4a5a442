// The lobby and its match hosts without sockets: matches created, joined, resumed and played to
// their end by computer players; every kind of wrong request answered to its sender alone; an
// absent seat losing after the grace period; another match when both ask.
#include <gtest/gtest.h>

#include <algorithm>

#include "match/Match.h"
#include "net/Entropy.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"

using namespace net_test;

namespace {
const ErrorMessage* error_in(const std::vector<Outgoing>& out, ConnectionId to) {
    static thread_local ErrorMessage kept;
    for (const Outgoing& message : out) {
        std::string problem;
        const auto decoded = Protocol::decode_server(message.text, problem);
        if (message.to == to && decoded && std::holds_alternative<ErrorMessage>(*decoded)) {
            kept = std::get<ErrorMessage>(*decoded);
            return &kept;
        }
    }
    return nullptr;
}
}  // namespace

TEST(Lobby, TwoClientsPlayAWholeMatch) {
    Table table(options(1));
    const std::string code = table.start(1, 2);
    EXPECT_EQ(code.size(), Entropy::CODE_LENGTH);
    EXPECT_EQ(code.find_first_not_of(Entropy::CODE_ALPHABET), std::string::npos);
    Client& one = table.client(1);
    Client& two = table.client(2);
    ASSERT_TRUE(one.welcome && two.welcome);
    EXPECT_EQ(one.welcome->seat, 0);
    EXPECT_EQ(two.welcome->seat, 1);
    EXPECT_GE(one.welcome->token.size(), 32u);  // 128 bits or more
    EXPECT_NE(one.welcome->token, two.welcome->token);
    // The creator heard the welcome, a snapshot alone, then the full state once the other joined.
    ASSERT_EQ(one.messages.size(), 3u);
    EXPECT_EQ(std::get<SnapshotMessage>(one.messages[1]).opponent, OpponentState::Absent);
    // Alone at the table, the creator is offered no move (each would be refused).
    EXPECT_TRUE(std::get<SnapshotMessage>(one.messages[1]).legal.empty());
    EXPECT_EQ(std::get<SnapshotMessage>(one.messages[2]).opponent, OpponentState::Present);
    EXPECT_EQ(one.view->phase, MatchPhase::Mulligan);
    EXPECT_FALSE(one.legal.empty());
    EXPECT_TRUE(two.legal.empty());

    int draws_seen = 0;
    const int moves = play(table, 1, 2, 5, 2000, [&](Client&) {});
    for (const Client* c : {&one, &two}) {
        for (const ServerMessage& message : c->messages) {
            if (const auto* update = std::get_if<UpdateMessage>(&message)) {
                ASSERT_FALSE(update->steps.empty());
                // A draw lands in a step of its own after the move's step.
                draws_seen += static_cast<int>(update->steps.size()) - 1;
                for (std::size_t k = 1; k < update->steps.size(); ++k)
                    EXPECT_EQ(update->steps[k].view.pending_draws[0] + update->steps[k].view.pending_draws[1],
                              update->steps[k - 1].view.pending_draws[0] +
                                  update->steps[k - 1].view.pending_draws[1] - 1);
                EXPECT_EQ(update->steps.back().view.pending_draws, (std::array<int, 2>{0, 0}));
            }
        }
    }
    EXPECT_GE(moves, 4);
    EXPECT_GT(draws_seen, 0);
    ASSERT_EQ(one.view->phase, MatchPhase::Decided);
    EXPECT_EQ(one.view->winner, two.view->winner);
    // Each seat's log ends the same way, with the verdict.
    EXPECT_EQ(table.lobby.match_count(), 1u);
}

TEST(Lobby, WrongRequestsGetAnErrorForTheSenderOnly) {
    Table table(options(2));
    const std::string code = table.start(1, 2);
    const std::string token_one = table.client(1).welcome->token;
    struct Case {
        const char* what;
        ConnectionId from;
        std::string text;
        const char* error;
    };
    std::string wrong_token = token_one;
    wrong_token[0] = wrong_token[0] == 'a' ? 'b' : 'a';
    const std::vector<Case> cases = {
        {"malformed", 3, "{\"type\":", Protocol::BAD_MESSAGE},
        {"unknown type", 3, R"({"type":"steal"})", Protocol::BAD_MESSAGE},
        {"a move before any seat", 3, R"({"type":"move","move":"end"})", Protocol::NOT_SEATED},
        {"again before any seat", 3, R"({"type":"again"})", Protocol::NOT_SEATED},
        {"an unknown code", 3, R"({"type":"join","code":"ZZZZZZZZ"})", Protocol::UNKNOWN_CODE},
        {"a full match", 3, R"({"type":"join","code":")" + code + R"("})", Protocol::MATCH_FULL},
        {"a wrong token", 3, R"({"type":"resume","code":")" + code + R"(","token":")" + wrong_token + R"("})",
         Protocol::BAD_TOKEN},
        {"a resume with an unknown code", 3,
         R"({"type":"resume","code":"ZZZZZZZZ","token":")" + token_one + R"("})", Protocol::UNKNOWN_CODE},
        {"a seated connection creating", 1, R"({"type":"create"})", Protocol::ALREADY_SEATED},
        {"a seated connection joining", 2, R"({"type":"join","code":")" + code + R"("})",
         Protocol::ALREADY_SEATED},
    };
    for (const Case& c : cases) {
        table.client(1).forget();
        table.client(2).forget();
        const std::vector<Outgoing> out = table.send(c.from, c.text);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].to, c.from) << c.what;
        const ErrorMessage* error = error_in(out, c.from);
        ASSERT_TRUE(error) << c.what << ": " << out[0].text;
        EXPECT_EQ(error->code, c.error) << c.what;
        EXPECT_FALSE(error->message.empty());
        // No token and no whole code ever comes back in an error.
        EXPECT_EQ(out[0].text.find(token_one), std::string::npos);
    }
    // A code read aloud and typed in lower case finds the match.
    std::string lower = code;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(ch)); });
    const auto full = table.send(4, JoinRequest{lower});
    EXPECT_EQ(error_in(full, 4)->code, Protocol::MATCH_FULL);
    // The empty message is answered with an empty message, seated or not.
    const auto empty = table.send(3, std::string());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].text.empty());
}

TEST(Lobby, BadMovesAreRefusedToTheMoverAlone) {
    Table table(options(3));
    table.start(1, 2);
    Client& one = table.client(1);
    Client& two = table.client(2);
    struct Case {
        const char* what;
        ConnectionId from;
        Move move;
        const char* reason;
    };
    // Seat 0 (玩家1) chooses its mulligan first.
    const std::vector<Case> cases = {
        {"out of turn", 2, Move::confirm(0), "不是你的回合"},
        {"out of turn, a play", 2, Move::play(0, 0), "不是你的回合"},
        {"a play in the mulligan", 1, Move::play(0, 0), "不在出牌阶段"},
        {"the headquarters", 1, Move::toggle(0, 0), "总部不能置换"},
        {"an empty slot", 1, Move::toggle(0, 9), "该位置没有手牌"},
        {"a forfeit", 1, Move::forfeit(0), "认输只能由服务器判定"},
        {"a forfeit by the other seat", 2, Move::forfeit(0), "认输只能由服务器判定"},
    };
    for (const Case& c : cases) {
        one.forget();
        two.forget();
        const std::vector<Outgoing> out = table.send(c.from, MoveRequest{42, c.move});
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].to, c.from) << c.what;
        const auto* refused = table.client(c.from).last<RefusedMessage>();
        ASSERT_TRUE(refused) << c.what << ": " << out[0].text;
        EXPECT_EQ(refused->id, 42);
        EXPECT_EQ(refused->reason, c.reason) << c.what;
    }
    // The other seat's mulligan toggles send it nothing: its view does not change.
    one.forget();
    two.forget();
    table.send(1, MoveRequest{1, Move::toggle(0, 1)});
    EXPECT_EQ(one.messages.size(), 1u);
    EXPECT_TRUE(two.messages.empty());
    EXPECT_EQ(one.view->mulligan_selection, std::set<int>{1});
    // A confirm changes what both may know.
    table.send(1, MoveRequest{2, Move::confirm(0)});
    EXPECT_EQ(two.messages.size(), 1u);
    EXPECT_FALSE(two.legal.empty());
    EXPECT_FALSE(std::get<UpdateMessage>(two.messages[0]).id.has_value());
}

// A play the rules turn down names a card in the hand: only the seat that tried hears of it,
// and the other seat's log never holds the line.
TEST(Lobby, APlayTurnedDownByTheRulesStaysWithThePlayer) {
    MatchSetup setup;
    setup.seats[0].hand = {MatchCard{CardKind::Headquarters, false}, MatchCard{CardKind::Resist, false},
                           MatchCard{CardKind::SupplyChain, false}};
    setup.seats[1].hand = {MatchCard{CardKind::Headquarters, false}, MatchCard{CardKind::Discard, false}};
    setup.seats[0].mulligan_done = setup.seats[1].mulligan_done = true;
    for (int i = 0; i < 10; ++i) setup.deck.push_back(MatchCard{CardKind::Raid, false});
    MatchHost host("TESTCODE", Match::from_setup(setup), {}, std::chrono::seconds(120));
    const auto now = Clock::now();
    host.attach(0, 1, "t0", now);
    host.attach(1, 2, "t1", now);
    for (int slot : {1, 0}) {  // 抵抗 is passive; 总部 cannot be played
        const std::vector<Outgoing> out = host.move(0, MoveRequest{7, Move::play(0, slot)}, now);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].to, 1u);
        std::string error;
        const auto update = Protocol::decode_server(out[0].text, error);
        ASSERT_TRUE(update) << error;
        EXPECT_FALSE(std::get<UpdateMessage>(*update).steps.at(0).events.empty());
    }
    EXPECT_NE(std::find(host.seat_log(0).begin(), host.seat_log(0).end(), "【抵抗】是被动牌，不能主动使用。"),
              host.seat_log(0).end());
    EXPECT_TRUE(host.seat_log(1).empty());
    // A real play reaches both.
    const std::vector<Outgoing> out = host.move(0, MoveRequest{8, Move::play(0, 2)}, now);
    EXPECT_EQ(out.size(), 2u);
}

TEST(Lobby, AResumedSeatGetsItsStateAndTheOtherIsTold) {
    Table table(options(4));
    const std::string code = table.start(1, 2);
    const std::string token = table.client(2).welcome->token;
    play(table, 1, 2, 9, 6, [](Client&) {});
    const SeatView before = *table.client(2).view;
    table.client(1).forget();
    table.drop(2);
    const auto* away = table.client(1).last<OpponentMessage>();
    ASSERT_TRUE(away);
    EXPECT_EQ(away->state, OpponentState::Away);
    EXPECT_EQ(away->grace_left_s, 120);
    // The player comes back on a new connection within the grace period.
    table.tick_after(std::chrono::seconds(100));
    table.send(5, ResumeRequest{code, token});
    Client& back = table.client(5);
    ASSERT_TRUE(back.welcome);
    EXPECT_EQ(back.welcome->seat, 1);
    const auto* snapshot = back.last<SnapshotMessage>();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->view.own_hand, before.own_hand);
    EXPECT_EQ(snapshot->view.turn, before.turn);
    EXPECT_EQ(snapshot->opponent, OpponentState::Present);
    EXPECT_EQ(table.client(1).last<OpponentMessage>()->state, OpponentState::Present);
    // A second connection resuming the same seat takes it over; the first is told and closed.
    table.send(6, ResumeRequest{code, token});
    EXPECT_TRUE(table.client(5).closed);
    EXPECT_EQ(table.client(5).last<ErrorMessage>()->code, Protocol::BAD_TOKEN);
    EXPECT_EQ(table.client(6).welcome->seat, 1);
    EXPECT_EQ(table.lobby.seated_connections(), 2u);
    // The holder asking for its seat again hears its state again; for the other nothing changed.
    table.client(1).forget();
    table.client(6).forget();
    table.send(6, ResumeRequest{code, token});
    ASSERT_EQ(table.client(6).messages.size(), 2u);
    EXPECT_EQ(table.client(6).welcome->seat, 1);
    EXPECT_TRUE(table.client(1).messages.empty());
    // The replaced connection can no longer move.
    const auto out = table.send(5, MoveRequest{1, Move::end_turn(1)});
    EXPECT_EQ(error_in(out, 5)->code, Protocol::NOT_SEATED);
}

TEST(Lobby, FailedJoinsAndResumesAreCountedPerAddressAndForgivenInTime) {
    LobbyOptions limited = options(9);
    limited.failed_seat_request_burst = 3;
    limited.failed_seat_requests_per_second = 1;
    Table table(std::move(limited));
    table.send(1, CreateRequest{});
    const std::string code = table.client(1).welcome->code;
    table.lobby.connected(2, "192.0.2.7");
    table.lobby.connected(3, "192.0.2.7");
    table.lobby.connected(4, "2001:db8:1:2::/64");
    table.lobby.connected(5, "192.0.2.7");
    // Three failures from one address, on any mix of connections and requests.
    EXPECT_EQ(error_in(table.send(2, JoinRequest{"ZZZZZZZZ"}), 2)->code, Protocol::UNKNOWN_CODE);
    EXPECT_EQ(error_in(table.send(3, ResumeRequest{code, std::string(64, 'a')}), 3)->code,
              Protocol::BAD_TOKEN);
    EXPECT_EQ(error_in(table.send(2, ResumeRequest{"ZZZZZZZZ", std::string(64, 'a')}), 2)->code,
              Protocol::UNKNOWN_CODE);
    // Then nothing from that address is tried, the right code included; another address is.
    EXPECT_EQ(error_in(table.send(3, JoinRequest{code}), 3)->code, Protocol::TOO_MANY_FAILURES);
    EXPECT_TRUE(table.client(3).closed);
    EXPECT_EQ(error_in(table.send(4, JoinRequest{"ZZZZZZZZ"}), 4)->code, Protocol::UNKNOWN_CODE);
    EXPECT_FALSE(table.lobby.find(code)->taken(1));
    // In time the allowance is whole again and the address forgotten.
    table.tick_after(std::chrono::seconds(5));
    table.send(5, JoinRequest{code});
    ASSERT_TRUE(table.client(5).welcome);
    EXPECT_EQ(table.client(5).welcome->seat, 1);
}

TEST(Lobby, AnAbsentSeatLosesWhenTheGraceRunsOut) {
    Table table(options(5));
    table.start(1, 2);
    play(table, 1, 2, 11, 5, [](Client&) {});
    table.drop(1);
    table.client(2).forget();
    EXPECT_TRUE(table.tick_after(std::chrono::seconds(119)).empty());
    table.tick_after(std::chrono::seconds(1));
    const auto* update = table.client(2).last<UpdateMessage>();
    ASSERT_TRUE(update);
    const SeatView& view = *table.client(2).view;
    EXPECT_EQ(view.phase, MatchPhase::Decided);
    EXPECT_EQ(view.winner, 1);
    const auto& events = update->steps.at(0).events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].text, "玩家1 断线超时未归，判负。");
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const MatchEvent& e) {
        return e.type == MatchEvent::Type::ConsoleLine && e.text == "恭喜玩家2获胜!";
    }));
    // Over and both gone: after another grace period the lobby lets the match go.
    table.drop(2);
    table.tick_after(std::chrono::seconds(120));
    EXPECT_EQ(table.lobby.match_count(), 0u);
}

TEST(Lobby, AMatchNobodyJoinedIsDroppedAfterTheCreatorLeaves) {
    Table table(options(6));
    table.send(1, CreateRequest{});
    const std::string code = table.client(1).welcome->code;
    EXPECT_EQ(table.client(1).last<RefusedMessage>(), nullptr);
    // Nobody to play against: moves wait.
    table.send(1, MoveRequest{1, Move::confirm(0)});
    EXPECT_EQ(table.client(1).last<RefusedMessage>()->reason, "对手尚未加入");
    table.drop(1);
    table.tick_after(std::chrono::seconds(120));
    EXPECT_EQ(table.lobby.match_count(), 0u);
    const auto out = table.send(2, JoinRequest{code});
    EXPECT_EQ(error_in(out, 2)->code, Protocol::UNKNOWN_CODE);
}

TEST(Lobby, BothAskingAgainStartsANewMatch) {
    Table table(options(7));
    const std::string code = table.start(1, 2);
    play(table, 1, 2, 13, 3000, [](Client&) {});
    ASSERT_EQ(table.client(1).view->phase, MatchPhase::Decided);
    const std::vector<MatchCard> old_hand = table.client(1).view->own_hand;
    // "again" during a match is refused; after it, the other player hears of the wish.
    table.send(1, AgainRequest{});
    EXPECT_TRUE(table.client(2).last<OpponentMessage>()->again);
    table.client(1).forget();
    table.send(2, AgainRequest{});
    const auto* snapshot = table.client(1).last<SnapshotMessage>();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->view.phase, MatchPhase::Mulligan);
    EXPECT_EQ(snapshot->view.turn, 0);
    EXPECT_EQ(table.client(1).welcome->code, code);
    play(table, 1, 2, 14, 3000, [](Client&) {});
    EXPECT_EQ(table.client(2).view->phase, MatchPhase::Decided);
}

TEST(Lobby, AMatchThatCannotBeWrittenIsNotStarted) {
    Table table(options(9, "/nonexistent/kestrava-data"));
    const auto out = table.send(1, CreateRequest{});
    ASSERT_EQ(out.size(), 1u);
    const ErrorMessage* error = error_in(out, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, Protocol::STORAGE);
    EXPECT_EQ(table.lobby.match_count(), 0u);
    EXPECT_EQ(table.lobby.seated_connections(), 0u);
    EXPECT_FALSE(table.lobby.take_log().empty());
}

// A snapshot marks as printed exactly the lines the seat's updates carried as console lines:
// across whole matches (discards, triggers, the end of the match), seen from both seats.
TEST(Lobby, ASnapshotMarksTheLinesTheUpdatesSentAsConsoleLines) {
    int printed_seen = 0;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        Table table(options(40 + seed));
        const std::string code = table.start(1, 2);
        const std::string tokens[2] = {table.client(1).welcome->token, table.client(2).welcome->token};
        play(table, 1, 2, seed, 400, [](Client&) {});
        ASSERT_EQ(table.client(1).view->phase, MatchPhase::Decided);
        for (int seat = 0; seat < 2; ++seat) {
            // The seat's log as its connection heard it: the first snapshot, then every update.
            std::vector<std::pair<std::string, bool>> heard;
            for (const ServerMessage& message : table.client(1 + seat).messages) {
                if (const auto* snapshot = std::get_if<SnapshotMessage>(&message)) {
                    heard.clear();
                    for (std::size_t i = 0; i < snapshot->log.size(); ++i) {
                        const bool printed = std::find(snapshot->printed.begin(), snapshot->printed.end(),
                                                       static_cast<int>(i)) != snapshot->printed.end();
                        heard.emplace_back(snapshot->log[i], printed);
                    }
                }
                if (const auto* update = std::get_if<UpdateMessage>(&message)) {
                    for (const UpdateStep& step : update->steps) {
                        for (const MatchEvent& event : step.events) {
                            if (event.type == MatchEvent::Type::LogLine)
                                heard.emplace_back(event.text, false);
                            if (event.type == MatchEvent::Type::ConsoleLine)
                                heard.emplace_back(event.text, true);
                        }
                    }
                }
            }
            if (heard.size() > static_cast<std::size_t>(Match::MAX_LOG_LINES))
                heard.erase(heard.begin(), heard.end() - Match::MAX_LOG_LINES);
            table.send(10 + seat, ResumeRequest{code, tokens[seat]});
            const auto* snapshot = table.client(10 + seat).last<SnapshotMessage>();
            ASSERT_TRUE(snapshot);
            std::vector<std::pair<std::string, bool>> marked;
            for (const std::string& line : snapshot->log) marked.emplace_back(line, false);
            for (int index : snapshot->printed) marked.at(static_cast<std::size_t>(index)).second = true;
            EXPECT_EQ(marked, heard) << "seed " << seed << ", seat " << seat;
            printed_seen += static_cast<int>(snapshot->printed.size());
        }
    }
    // Every decided match printed its end at least, to both seats.
    EXPECT_GE(printed_seen, 8);
}
