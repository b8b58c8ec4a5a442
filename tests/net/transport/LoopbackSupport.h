#pragma once

// What the loopback tests of the transport share: a server log to search, the options of a test
// server (127.0.0.1, short timeouts), a test fixture that runs such a server, a seat played by the
// computer through a ClientLink, a match between two such seats, and a bounded wait.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ComputerSeat.h"
#include "net/ClientLink.h"
#include "net/Entropy.h"
#include "net/ServerOptions.h"
#include "net/WebSocketServer.h"

using namespace std::chrono_literals;

// The server's log, kept for the checks.
struct ServerLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Every line so far, one a line: what a failed check prints.
    std::string all() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        return text;
    }
};

// The lobby deals from `seed`: the same codes and matches on every run, so that no test depends
// on how long a random deal makes its match.
inline ServerOptions test_options(const std::shared_ptr<ServerLog>& log, std::uint64_t seed = 1) {
    ServerOptions options;
    options.lobby.entropy = Entropy::seeded(seed);
    options.bind_address = "127.0.0.1";
    options.handshake_timeout = 400ms;
    options.idle_timeout = 800ms;
    options.tick_interval = 100ms;
    options.lobby.grace = std::chrono::seconds(30);
    options.log = [log](const std::string& line) {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->lines.push_back(line);
    };
    return options;
}

// A test with a server of its own: start() makes it listen on a free port with `options`; `log`
// is there for test_options.
class LoopbackServerTest : public ::testing::Test {
  protected:
    void start(ServerOptions options) {
        server = std::make_unique<WebSocketServer>(std::move(options));
        ASSERT_TRUE(server->start(0)) << server->error();
        ASSERT_NE(server->port(), 0);
    }
    void SetUp() override { log = std::make_shared<ServerLog>(); }

    std::shared_ptr<ServerLog> log;
    std::unique_ptr<WebSocketServer> server;
};

// A seat played by the computer through a ClientLink, as the game would hold it.
struct RemoteSeat {
    RemoteSeat(unsigned short port, std::uint64_t seed) : brain(Difficulty::Easy, seed) { connect(port); }

    void connect(unsigned short port) {
        ClientOptions options;
        options.address.host = "127.0.0.1";
        options.address.port = port;
        link = std::make_unique<ClientLink>(options);
        std::string error;
        EXPECT_TRUE(link->start(error)) << error;
        opened = false;
        closed.clear();
    }

    // Takes the pending events; false once the brain found a message it did not expect.
    bool pump(std::chrono::milliseconds wait = 20ms) {
        link->wait(wait);
        for (auto& event : link->poll()) {
            if (event.kind == LinkEvent::Kind::Opened) {
                opened = true;
            } else if (event.kind == LinkEvent::Kind::Closed) {
                closed = event.text.empty() ? "closed" : event.text;
            } else if (!event.text.empty()) {
                received.push_back(event.text);
                if (!brain.take(event.text)) return false;
            }
        }
        return true;
    }
    bool wait_open() {
        for (int i = 0; i < 250 && !opened && closed.empty(); ++i) pump();
        return opened;
    }
    // Moves when the seat may, but at most 20 times a second: the server's rate limit (20 a
    // second after a burst of 40) cuts off a seat that answers every update at once for a whole
    // match, as soon as the server answers fast enough.
    void move_if_possible() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_move < std::chrono::milliseconds(50) || !brain.may_move()) return;
        if (auto move = brain.next_move()) {
            last_move = now;
            ++moves_sent;
            link->send(std::move(*move));
        }
    }
    std::chrono::steady_clock::time_point last_move{};
    int moves_sent = 0;

    std::unique_ptr<ClientLink> link;
    ComputerSeat brain;
    bool opened = false;
    std::string closed;
    std::vector<std::string> received;
};

inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Seats a new match: `a` creates it and `b` joins it.
inline void seat_pair(RemoteSeat& a, RemoteSeat& b) {
    ASSERT_TRUE(a.wait_open()) << a.closed;
    a.link->send(R"({"type":"create"})");
    for (int i = 0; i < 250 && !a.brain.seated(); ++i) ASSERT_TRUE(a.pump()) << a.brain.error();
    ASSERT_TRUE(a.brain.seated());
    ASSERT_TRUE(b.wait_open()) << b.closed;
    b.link->send(nlohmann::json{{"type", "join"}, {"code", a.brain.code()}}.dump());
    for (int i = 0; i < 250 && !b.brain.seated(); ++i) ASSERT_TRUE(b.pump()) << b.brain.error();
    ASSERT_TRUE(b.brain.seated());
}

// Plays until both seats see the match decided, or `max_rounds` rounds pass; every round each
// seat takes its messages and moves when it may. `between` runs once a round (the other things a
// test does meanwhile).
inline bool play(RemoteSeat& a, RemoteSeat& b, int max_rounds, const std::function<void(int)>& between = {}) {
    for (int round = 0; round < max_rounds; ++round) {
        if (!a.pump(5ms)) ADD_FAILURE() << "seat a: " << a.brain.error();
        if (!b.pump(5ms)) ADD_FAILURE() << "seat b: " << b.brain.error();
        if (a.brain.finished() && b.brain.finished()) return true;
        a.move_if_possible();
        b.move_if_possible();
        if (between) between(round);
    }
    return false;
}
