// Matches against the server's computer over the WebSocket transport on loopback: a client asks
// for the computer at each level in its create, and plays it to the end through the real lobby,
// the computer deciding on the server's own threads. The server's random bytes are seeded, so
// every run deals the same matches.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "LoopbackSupport.h"

namespace {

// Random bytes from a seeded generator: the same codes, seeds and deals on every run.
std::function<void(unsigned char*, std::size_t)> seeded(std::uint64_t seed) {
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>((*generator)());
    };
}

class ComputerOverNetworkTest : public LoopbackServerTest {};

TEST_F(ComputerOverNetworkTest, AClientPlaysTheServersComputerToTheEndAtEachLevel) {
    ServerOptions options = test_options(log);
    options.lobby.entropy = seeded(77);
    // A short pause keeps the test quick; the table's own pause is the default.
    options.lobby.computer_pause = std::chrono::milliseconds(20);
    start(std::move(options));
    struct Case {
        const char* level;
        const char* first;
        int own_seat;
    };
    const Case cases[] = {{"easy", "you", 0}, {"normal", "computer", 1}, {"hard", "you", 0}};
    std::vector<std::unique_ptr<RemoteSeat>> people;
    std::uint64_t seed = 10;
    for (const Case& c : cases) {
        people.push_back(std::make_unique<RemoteSeat>(server->port(), ++seed));
        RemoteSeat& person = *people.back();
        ASSERT_TRUE(person.wait_open()) << person.closed;
        person.link->send(
            nlohmann::json{{"type", "create"}, {"computer", {{"level", c.level}, {"first", c.first}}}}
                .dump());
        for (int i = 0; i < 250 && !person.brain.seated(); ++i)
            ASSERT_TRUE(person.pump()) << person.brain.error();
        ASSERT_TRUE(person.brain.seated()) << c.level;
        EXPECT_EQ(person.brain.seat(), c.own_seat) << c.level;
    }
    // All three at once, until every one is decided: however long the computer takes, the
    // match ends (a whole match is a few dozen moves).
    bool all_done = false;
    for (int round = 0; round < 200000 && !all_done; ++round) {
        all_done = true;
        for (auto& person : people) {
            if (!person->pump(2ms)) ADD_FAILURE() << person->brain.error();
            person->move_if_possible();
            all_done = all_done && person->brain.finished();
        }
    }
    ASSERT_TRUE(all_done) << log->all();
    for (std::size_t i = 0; i < people.size(); ++i) {
        const RemoteSeat& person = *people[i];
        SCOPED_TRACE(cases[i].level);
        EXPECT_GT(person.moves_sent, 0);
        EXPECT_GE(person.brain.updates(), person.moves_sent);
        EXPECT_TRUE(person.closed.empty()) << person.closed;
        EXPECT_TRUE(person.brain.view()->winner || person.brain.view()->drawn);
    }
    EXPECT_TRUE(log->contains("对手电脑（hard"));
    EXPECT_GT(server->decision_times().count(), 0u);
    server->stop();
    EXPECT_TRUE(log->contains("computer decisions: ")) << log->all();
}

TEST_F(ComputerOverNetworkTest, ACreateBeyondTheBoundIsRefusedWithComputerFull) {
    ServerOptions options = test_options(log);
    options.lobby.entropy = seeded(78);
    options.lobby.max_computer_matches = 0;
    start(std::move(options));
    RemoteSeat person(server->port(), 1);
    ASSERT_TRUE(person.wait_open()) << person.closed;
    person.link->send(R"({"type":"create","computer":{"level":"easy","first":"you"}})");
    ASSERT_TRUE(wait_until([&] {
        person.pump(5ms);
        return !person.received.empty();
    }));
    const nlohmann::json answer = nlohmann::json::parse(person.received.front());
    EXPECT_EQ(answer.value("type", ""), "error");
    EXPECT_EQ(answer.value("code", ""), "computer_full");
    EXPECT_FALSE(person.brain.seated());
}

}  // namespace
