// The WebSocket transport over loopback: whole matches between computer players through
// ClientLink, and a hostile client that tries everything a client should not. Each test runs its
// own server on a free port of 127.0.0.1 with short timeouts, so that none takes long.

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

// Each fixture test starts a server through LoopbackServerTest, reaches it with a bare
// HostileClient or with the game's own ClientLink, and judges it by the replies, the link events
// and the lines in its log. Limits under test are set on the options before start(). What settles
// later, such as a logged drop or a closing event, is awaited with wait_until. The last two tests
// need no server: they check address parsing and the reconnect schedule by value.
class TransportTest : public LoopbackServerTest {};

TEST_F(TransportTest, EmptyMessageIsAnsweredWithAnEmptyMessage) {
    start(test_options(log));
    HostileClient client;
    std::string refusal;
    ASSERT_TRUE(client.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    client.send("");
    const auto answer = client.read();
    // No reply and an empty reply are different results, so the optional is checked first; the
    // fatal check also keeps the next line from reading an empty optional.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "");
}

TEST_F(TransportTest, HandshakesWithoutTheEndpointOrTheSubprotocolAreRefusedWithAReason) {
    start(test_options(log));
    struct Case {
        const char* target;
        const char* subprotocol;
        const char* status;
        const char* says;
    };
    // The third row offers a list without any name the server knows. The fourth offers the right
    // subprotocol at a wrong path, so only the path can earn the 404.
    const Case cases[] = {
        {"/", "", "HTTP 400", "No subprotocol offered"},
        {"/", "kestrava.2", "HTTP 400", "Unsupported subprotocol kestrava.2"},
        {"/", "chat, superchat", "HTTP 400", "this server speaks kestrava.1"},
        {"/game", "kestrava.1", "HTTP 404", "the endpoint is /"},
    };
    for (const auto& c : cases) {
        HostileClient client;
        std::string refusal;
        EXPECT_FALSE(client.handshake(server->port(), c.target, c.subprotocol, refusal)) << c.subprotocol;
        EXPECT_NE(refusal.find(c.status), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
    }
    // Offering several, kestrava.1 among them, is accepted.
    HostileClient client;
    std::string refusal;
    EXPECT_TRUE(client.handshake(server->port(), "/", "kestrava.2, kestrava.1", refusal)) << refusal;

    // The game's own client says why, in one line.
    ClientOptions options;
    options.address.host = "127.0.0.1";
    options.address.port = server->port();
    options.subprotocol = "kestrava.9";
    ClientLink link(options);
    std::string error;
    // start() has to succeed even though the server will refuse the subprotocol: the refusal
    // arrives later, as the first event from poll().
    ASSERT_TRUE(link.start(error));
    std::vector<LinkEvent> events;
    ASSERT_TRUE(wait_until([&] {
        link.wait(50ms);
        for (auto& event : link.poll()) events.push_back(event);
        return !events.empty();
    }));
    EXPECT_EQ(events.front().kind, LinkEvent::Kind::Closed);
    EXPECT_NE(
        events.front().text.find("refused by the server (HTTP 400): Unsupported subprotocol kestrava.9"),
        std::string::npos)
        << events.front().text;
}

TEST_F(TransportTest, AClientThatDoesNotReadIsDroppedWhenItsQueueIsFull) {
    auto options = test_options(log);
    // Both message limits are raised out of the way, so that the flood below runs into the send
    // queue's limit instead.
    options.messages_per_second = 1e6;
    options.message_burst = 1e6;
    options.max_send_queue_bytes = 4096;
    options.socket_send_buffer = 4096;
    start(options);
    HostileClient client;
    // A small receive buffer on this side leaves less room for unread answers, so the server's
    // queue fills sooner.
    client.limit_receive_buffer(4096);
    std::string refusal;
    ASSERT_TRUE(client.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    // Empty messages, each answered, never read: the answers pile up at the server. The kernel's
    // buffers on either side take in an amount that varies from run to run, so the client goes
    // on sending for as long as it takes, up to a limit far above what any run needed.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // The log is looked at once per thousand messages. Running into the time limit does not fail
    // the test by itself; the expectation after the loop decides.
    while (!log->contains("does not read") && std::chrono::steady_clock::now() < give_up) {
        for (int i = 0; i < 1000; ++i) client.send("");
    }
    EXPECT_TRUE(wait_until([&] { return log->contains("does not read"); })) << log->all();
    // Logging the drop is not enough: the connection must leave the server's count too, and that
    // gets a wait of its own.
    EXPECT_TRUE(wait_until([&] { return server->connection_count() == 0; }));
}

TEST_F(TransportTest, ConnectionsOverTheLimitAreClosedAtOnce) {
    auto options = test_options(log);
    options.max_connections = 2;
    start(options);
    // All three live until the test ends, so the first two still hold both places when the third
    // tries.
    HostileClient first, second, third;
    std::string refusal;
    ASSERT_TRUE(first.handshake(server->port(), "/", "kestrava.1", refusal));
    ASSERT_TRUE(second.handshake(server->port(), "/", "kestrava.1", refusal));
    EXPECT_FALSE(third.handshake(server->port(), "/", "kestrava.1", refusal));
    // There is no wait here: the line must already be in the log when the third handshake returns.
    EXPECT_TRUE(log->contains("2 connections already"));
}

TEST_F(TransportTest, StoppingTheServerTellsEveryClientWhy) {
    start(test_options(log));
    RemoteSeat a(server->port(), 31);
    ASSERT_TRUE(a.wait_open());
    server->stop();
    std::vector<LinkEvent> events;
    ASSERT_TRUE(wait_until([&] {
        a.link->wait(20ms);
        for (auto& event : a.link->poll()) events.push_back(event);
        return !events.empty() && events.back().kind == LinkEvent::Kind::Closed;
    }));
    // The reason comes as an event of its own before Closed. With a single event, events[0] and
    // events.back() would be the same one.
    ASSERT_GE(events.size(), 2u);
    EXPECT_NE(events[0].text.find("server_closing"), std::string::npos) << events[0].text;
    EXPECT_NE(events.back().text.find("server closing"), std::string::npos) << events.back().text;
}

TEST(ServerAddressTest, ReadsTheAddressFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        bool tls;
        const char* host;
        unsigned short port;
    };
    // Only wss turns TLS on, and it moves the default port to 443. A lone trailing slash is
    // accepted but a path is not, and the brackets of an IPv6 host are stripped. Refused rows
    // carry an empty host and port 0 as fillers, which are not compared.
    const Case cases[] = {
        {"example.org", true, false, "example.org", ServerAddress::DEFAULT_PORT},
        {"127.0.0.1:9000", true, false, "127.0.0.1", 9000},
        {"ws://localhost:81/", true, false, "localhost", 81},
        {"wss://example.org", true, true, "example.org", 443},
        {"wss://[::1]:8443", true, true, "::1", 8443},
        {"http://example.org", false, false, "", 0},
        {"ws://host:0", false, false, "", 0},
        {"ws://host:70000", false, false, "", 0},
        {"ws://host:12ab", false, false, "", 0},
        {"ws://host/path", false, false, "", 0},
        {"ws://:80", false, false, "", 0},
        {"[::1", false, false, "", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto address = ServerAddress::parse(c.text, error);
        // Fatal, because the accepted rows read through the optional below.
        ASSERT_EQ(address.has_value(), c.ok) << c.text << " " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(address->tls, c.tls) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
}

TEST(ReconnectBackoffTest, PausesGrowUntilTheGraceIsOver) {
    const auto start = ReconnectBackoff::Clock::now();
    ReconnectBackoff backoff(std::chrono::seconds(20), start);
    std::vector<long> pauses;
    auto now = start;
    // No real time passes, since now jumps to each returned moment. The attempts fall 1, 3, 7 and
    // 15 seconds after the start; another doubling would add 16 and land at 31, past the grace of
    // 20, so next() returns nothing and the loop ends.
    while (auto at = backoff.next(now)) {
        pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*at - now).count());
        now = *at;
    }
    EXPECT_EQ(pauses, (std::vector<long>{1000, 2000, 4000, 8000}));
}

}  // namespace
