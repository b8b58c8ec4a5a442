// Matches over the WebSocket transport on loopback, with the real lobby behind it: whole matches
// between computer players through ClientLink, a hostile client next to a match that keeps
// playing, and a seat that drops and resumes with its token. Each test runs its own server on a
// free port of 127.0.0.1 with short timeouts.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ComputerSeat.h"
#include "HostileClient.h"
#include "LoopbackSupport.h"
#include "net/ClientLink.h"
#include "net/ReconnectBackoff.h"
#include "net/ServerAddress.h"
#include "net/WebSocketServer.h"

using namespace std::chrono_literals;

namespace {

class MatchOverNetworkTest : public LoopbackServerTest {};

TEST_F(MatchOverNetworkTest, TwoMatchesAtOnceBetweenComputerPlayersPlayToTheirEnd) {
    start(test_options(log));
    RemoteSeat a(server->port(), 1), b(server->port(), 2), c(server->port(), 3), d(server->port(), 4);
    seat_pair(a, b);
    seat_pair(c, d);
    EXPECT_EQ(a.brain.seat(), 0);
    EXPECT_EQ(b.brain.seat(), 1);
    EXPECT_NE(a.brain.code(), c.brain.code());
    bool second_done = false;
    EXPECT_TRUE(play(a, b, 20000, [&](int) {
        if (!second_done) second_done = play(c, d, 1);
    }));
    EXPECT_TRUE(second_done || play(c, d, 20000));
    EXPECT_EQ(a.brain.view()->winner, b.brain.view()->winner);
    // Every move a seat sent was answered with an update (a match dealt at random may be short,
    // so a fixed count of updates would not hold).
    for (const RemoteSeat* seat : {&a, &b, &c, &d}) {
        EXPECT_GT(seat->moves_sent, 0);
        EXPECT_GE(seat->brain.updates(), seat->moves_sent);
    }
}

// With the lobby's backlog bound at one byte, every message parks its connection until the lobby
// has handled it: nothing is lost or stuck, a burst is answered message for message and a match
// plays to its end.
TEST_F(MatchOverNetworkTest, ConnectionsParkedWhileTheLobbyIsBehindAreReadAgainAndAnswered) {
    auto options = test_options(log);
    options.max_lobby_backlog_bytes = 1;
    start(options);
    HostileClient burst;
    std::string refusal;
    ASSERT_TRUE(burst.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    constexpr int SENT = 30;
    for (int i = 0; i < SENT; ++i) burst.send(R"({"type":"again"})");
    int answered = 0;
    for (int i = 0; i < SENT; ++i) {
        const auto answer = burst.read();
        if (!answer) break;
        if (answer->find("not_seated") != std::string::npos) ++answered;
    }
    EXPECT_EQ(answered, SENT);
    RemoteSeat a(server->port(), 5), b(server->port(), 6);
    seat_pair(a, b);
    EXPECT_TRUE(play(a, b, 20000));
    EXPECT_EQ(a.brain.view()->winner, b.brain.view()->winner);
}

TEST_F(MatchOverNetworkTest, HostileClientsAreAnsweredOrClosedWithAReasonWhileAMatchPlaysOn) {
    auto options = test_options(log);
    options.messages_per_second = 20;
    options.message_burst = 40;
    start(options);
    RemoteSeat a(server->port(), 11), b(server->port(), 12);
    seat_pair(a, b);
    // A stranger knows the match's code but not a token.
    const std::string code = a.brain.code();

    // Every hostile act below is done between the rounds of the match: it never stops.
    struct Outcome {
        std::string name;
        std::string first_answer;
        int close_code = 0;
        std::string close_reason;
    };
    std::vector<Outcome> outcomes;
    const auto answered = [&](const std::string& name, const std::vector<std::string>& messages) {
        HostileClient client;
        std::string refusal;
        if (!client.handshake(server->port(), "/", "kestrava.1", refusal)) {
            ADD_FAILURE() << name << ": " << refusal;
            return;
        }
        for (const auto& message : messages) client.send(message);
        Outcome outcome{name, {}, 0, {}};
        if (auto answer = client.read()) outcome.first_answer = *answer;
        outcome.close_code = client.close_code;
        outcome.close_reason = client.close_reason;
        outcomes.push_back(outcome);
    };

    answered("malformed json", {"{\"type\":\"create\""});
    answered("not an object", {"[1,2,3]"});
    answered("unknown type", {R"({"type":"teleport"})"});
    answered("move before a seat", {R"({"type":"move","id":1,"move":"end"})"});
    answered("wrong code", {R"({"type":"join","code":"ABCDEFGH"})"});
    answered("match full", {nlohmann::json{{"type", "join"}, {"code", code}}.dump()});
    answered("wrong token",
             {nlohmann::json{{"type", "resume"}, {"code", code}, {"token", std::string(32, 'a')}}.dump()});
    for (const auto& outcome : outcomes) {
        const auto answer = nlohmann::json::parse(outcome.first_answer, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << outcome.name << ": " << outcome.first_answer;
        EXPECT_EQ(answer.value("type", ""), "error") << outcome.name << ": " << outcome.first_answer;
        EXPECT_FALSE(answer.value("message", "").empty()) << outcome.name;
    }

    // Out of turn, for the seat of another, and illegal: refused to the mover only, with a reason.
    wait_until([&] {
        a.pump(5ms);
        b.pump(5ms);
        return a.brain.may_move() || b.brain.may_move();
    });
    RemoteSeat& idle = a.brain.may_move() ? b : a;
    const auto before = idle.received.size();
    idle.link->send(R"({"type":"move","id":900,"move":"confirm"})");
    idle.link->send(R"({"type":"move","id":901,"move":"play 7"})");
    ASSERT_TRUE(wait_until([&] {
        idle.link->wait(20ms);
        for (auto& event : idle.link->poll()) {
            if (event.kind == LinkEvent::Kind::Message) idle.received.push_back(event.text);
        }
        return idle.received.size() >= before + 2;
    }));
    for (std::size_t i = before; i < before + 2; ++i) {
        const auto answer = nlohmann::json::parse(idle.received[i]);
        EXPECT_EQ(answer["type"], "refused") << idle.received[i];
        EXPECT_FALSE(answer.value("reason", "").empty()) << idle.received[i];
    }

    // Transport-level abuse, each closed with its reason.
    {
        HostileClient client;
        std::string refusal;
        ASSERT_TRUE(client.handshake(server->port(), "/", "kestrava.1", refusal));
        client.send(std::string(3000, 'x'));
        EXPECT_FALSE(client.read());
        EXPECT_EQ(client.close_code, 1009) << "oversized";
    }
    {
        HostileClient client;
        std::string refusal;
        ASSERT_TRUE(client.handshake(server->port(), "/", "kestrava.1", refusal));
        client.send(R"({"type":"create"})", true);
        EXPECT_FALSE(client.read());
        EXPECT_EQ(client.close_code, 1003);
        EXPECT_EQ(client.close_reason, "binary frames are not accepted");
    }
    {
        // A text frame that is not UTF-8 breaks the WebSocket protocol itself: no answer, 1007.
        HostileClient client;
        std::string refusal;
        ASSERT_TRUE(client.handshake(server->port(), "/", "kestrava.1", refusal));
        client.send("{\"type\":\"join\",\"code\":\"\xC3\x28\"}");
        EXPECT_FALSE(client.read());
        EXPECT_EQ(client.close_code, 1007);
        EXPECT_EQ(client.close_reason, "");
    }
    {
        HostileClient client;
        std::string refusal;
        ASSERT_TRUE(client.handshake(server->port(), "/", "kestrava.1", refusal));
        for (int i = 0; i < 200; ++i) client.send("");
        bool rate_error = false;
        while (auto answer = client.read()) {
            if (answer->find("\"rate\"") != std::string::npos) rate_error = true;
        }
        EXPECT_TRUE(rate_error);
        EXPECT_EQ(client.close_code, 1008);
        EXPECT_EQ(client.close_reason, "rate limit exceeded");
    }
    {
        // Connected, never a handshake: dropped after the handshake time.
        HostileClient client;
        ASSERT_TRUE(client.connect_tcp(server->port()));
        EXPECT_TRUE(client.wait_tcp_end(5000ms));
    }
    {
        // Handshake done, then silence without answering pings: dropped after the idle time.
        HostileClient client;
        std::string refusal;
        ASSERT_TRUE(client.handshake(server->port(), "/", "kestrava.1", refusal));
        EXPECT_TRUE(client.wait_tcp_end(5000ms));
        EXPECT_TRUE(wait_until([&] { return log->contains("no answer to pings"); }));
    }
    EXPECT_TRUE(wait_until([&] { return log->contains("handshake not finished in time"); }));

    // The match was never touched by any of it: it plays to its end.
    EXPECT_TRUE(play(a, b, 20000));
}

TEST_F(MatchOverNetworkTest, ADroppedSeatResumesWithItsTokenAndFinishes) {
    start(test_options(log));
    RemoteSeat a(server->port(), 21), b(server->port(), 22);
    seat_pair(a, b);
    // A few moves, then seat b's connection goes away mid-match.
    for (int round = 0; round < 2000 && a.brain.updates() + b.brain.updates() < 6; ++round) play(a, b, 1);
    ASSERT_FALSE(b.brain.finished());
    b.link.reset();
    b.brain.forget_awaiting();
    ASSERT_TRUE(wait_until([&] {
        a.pump(10ms);
        return a.brain.opponent() == "away";
    })) << "the other seat hears of the drop";
    b.connect(server->port());
    ASSERT_TRUE(b.wait_open());
    const int snapshots = b.brain.snapshots();
    b.link->send(
        nlohmann::json{{"type", "resume"}, {"code", b.brain.code()}, {"token", b.brain.token()}}.dump());
    ASSERT_TRUE(wait_until([&] {
        b.pump(10ms);
        return b.brain.snapshots() > snapshots;
    }));
    EXPECT_TRUE(play(a, b, 20000));
    EXPECT_EQ(a.brain.view()->winner, b.brain.view()->winner);
}

}  // namespace
