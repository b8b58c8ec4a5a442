// The server's limits as a client over loopback meets them: a connection cut off by the message
// rate still hears the answer to every move and join the lobby took before it, and failed joins
// and resumes are bounded per client address, whichever connections they come on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "HostileClient.h"
#include "LoopbackSupport.h"

using namespace std::chrono_literals;

namespace {

// A data directory of the test's own, removed after it.
struct DataDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kestrava-seat-limits-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    DataDir() { std::filesystem::create_directories(path); }
    ~DataDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Every message until the server closes the connection, empty probe answers left out.
std::vector<nlohmann::json> read_until_closed(HostileClient& client) {
    std::vector<nlohmann::json> messages;
    while (auto text = client.read()) {
        if (!text->empty()) messages.push_back(nlohmann::json::parse(*text));
    }
    return messages;
}

// The index of the first message matching `wanted`, or -1.
template <typename Wanted>
int first_index(const std::vector<nlohmann::json>& messages, Wanted wanted) {
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (wanted(messages[i])) return static_cast<int>(i);
    }
    return -1;
}

bool is_error(const nlohmann::json& message, const char* code) {
    return message.value("type", "") == "error" && message.value("code", "") == code;
}

nlohmann::json read_json(HostileClient& client) {
    const auto text = client.read();
    if (!text) return nlohmann::json{{"type", "closed"}};
    return text->empty() ? nlohmann::json{{"type", "empty"}} : nlohmann::json::parse(*text);
}

// The burst goes out at once, not held back by Nagle until the server acknowledges the first
// message (which the delayed ACK puts off long enough for the answer to come first).
void no_delay(HostileClient& client) {
    boost::system::error_code ignored;
    client.socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

class SeatLimitsTest : public LoopbackServerTest {};

TEST_F(SeatLimitsTest, AnswersTheLobbyHeldReachTheSenderBeforeItsRateError) {
    DataDir data;
    ServerOptions options = test_options(log);
    options.lobby.data_dir = data.path.string();
    // A slow disk: each answer waits a while for its sync, the time a rate error had to overtake it.
    options.lobby.sync = [](int fd) {
        std::this_thread::sleep_for(30ms);
        return ::fdatasync(fd);
    };
    // Four messages, and practically nothing after.
    options.message_burst = 4;
    options.messages_per_second = 0.001;
    start(std::move(options));

    HostileClient creator;
    std::string refusal;
    ASSERT_TRUE(creator.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    creator.send(R"({"type":"create"})");
    const nlohmann::json welcome = read_json(creator);
    ASSERT_EQ(welcome.value("type", ""), "welcome") << welcome.dump();
    ASSERT_EQ(read_json(creator).value("type", ""), "snapshot");
    no_delay(creator);

    // A join and then more than the rate allows: the welcome and the snapshot come first.
    HostileClient joiner;
    ASSERT_TRUE(joiner.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    no_delay(joiner);
    joiner.send(nlohmann::json{{"type", "join"}, {"code", welcome["code"]}}.dump());
    for (int i = 0; i < 8; ++i) joiner.send("");
    const auto heard = read_until_closed(joiner);
    const int welcomed = first_index(heard, [](const auto& m) { return m.value("type", "") == "welcome"; });
    const int shown = first_index(heard, [](const auto& m) { return m.value("type", "") == "snapshot"; });
    const int cut = first_index(heard, [](const auto& m) { return is_error(m, "rate"); });
    ASSERT_GE(cut, 0) << "no rate error";
    EXPECT_TRUE(welcomed >= 0 && welcomed < cut)
        << "the join's welcome was lost or came after the rate error";
    EXPECT_TRUE(shown >= 0 && shown < cut) << "the join's snapshot was lost or came after the rate error";
    EXPECT_EQ(joiner.close_code, 1008);
    EXPECT_EQ(joiner.close_reason, "rate limit exceeded");

    // A move (the creator's mulligan) and then more than the rate allows: its update comes first.
    ASSERT_TRUE(wait_until([&] { return log->contains("玩家2加入"); }));
    creator.send(R"({"type":"move","id":7,"move":"confirm"})");
    for (int i = 0; i < 8; ++i) creator.send("");
    const auto answered = read_until_closed(creator);
    const int updated = first_index(
        answered, [](const auto& m) { return m.value("type", "") == "update" && m.value("id", -1) == 7; });
    const int closed = first_index(answered, [](const auto& m) { return is_error(m, "rate"); });
    ASSERT_GE(closed, 0) << "no rate error";
    EXPECT_TRUE(updated >= 0 && updated < closed)
        << "the move's update was lost or came after the rate error (the move was applied)";
    EXPECT_EQ(creator.close_code, 1008);
}

TEST_F(SeatLimitsTest, FailedJoinsAndResumesAreBoundedPerAddressAcrossConnections) {
    ServerOptions options = test_options(log);
    // Five failures, and practically none after: the count below does not depend on the time.
    options.lobby.failed_seat_request_burst = 5;
    options.lobby.failed_seat_requests_per_second = 0.001;
    start(std::move(options));

    HostileClient creator;
    std::string refusal;
    ASSERT_TRUE(creator.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    creator.send(R"({"type":"create"})");
    const nlohmann::json welcome = read_json(creator);
    ASSERT_EQ(welcome.value("type", ""), "welcome");
    const std::string code = welcome["code"];

    // Two connections from the same address guess three times each: five guesses are tried, the
    // sixth is refused and its connection closed.
    const auto guess = [&](HostileClient& guesser, int g) {
        if (g % 2 == 0) {
            guesser.send(R"({"type":"join","code":"ZZZZZZZ)" + std::to_string(2 + g) + R"("})");
        } else {
            guesser.send(
                nlohmann::json{{"type", "resume"}, {"code", code}, {"token", std::string(64, 'a')}}.dump());
        }
        return read_json(guesser);
    };
    HostileClient first, second;
    ASSERT_TRUE(first.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    ASSERT_TRUE(second.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    std::vector<nlohmann::json> answers;
    for (int g = 0; g < 3; ++g) answers.push_back(guess(first, g));
    for (int g = 0; g < 3; ++g) answers.push_back(guess(second, g));
    for (int g = 0; g < 5; ++g) {
        EXPECT_TRUE(is_error(answers[g], "unknown_code") || is_error(answers[g], "bad_token"))
            << g << ": " << answers[g];
    }
    EXPECT_TRUE(is_error(answers[5], "too_many_failures")) << answers[5];
    EXPECT_FALSE(answers[5].value("message", "").empty());
    EXPECT_FALSE(second.read());
    EXPECT_EQ(second.close_code, 1008);
    // A failure that was tried leaves its connection open.
    first.send("");
    EXPECT_EQ(read_json(first).value("type", ""), "empty");

    // Past the bound even the right code is not tried.
    HostileClient late;
    ASSERT_TRUE(late.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    late.send(nlohmann::json{{"type", "join"}, {"code", code}}.dump());
    EXPECT_TRUE(is_error(read_json(late), "too_many_failures"));
    // Creating a match is no guess: still answered.
    HostileClient creating;
    ASSERT_TRUE(creating.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    creating.send(R"({"type":"create"})");
    EXPECT_EQ(read_json(creating).value("type", ""), "welcome");
}

// Through a proxy the server trusts, failed joins count under the client the proxy names (the
// last address of X-Forwarded-For, whatever the client wrote before it); from anyone else the
// header is not believed and the TCP peer counts.
TEST_F(SeatLimitsTest, AForwardedForHeaderIsBelievedFromATrustedProxyOnly) {
    const auto guesses_tried = [](unsigned short port, const std::string& forwarded_for) {
        HostileClient guesser;
        guesser.forwarded_for = forwarded_for;
        std::string refusal;
        EXPECT_TRUE(guesser.handshake(port, "/", "kestrava.1", refusal)) << refusal;
        int tried = 0;
        for (int g = 0; g < 3; ++g) {
            guesser.send(R"({"type":"join","code":"ZZZZZZZZ"})");
            if (is_error(read_json(guesser), "unknown_code")) ++tried;
        }
        return tried;
    };
    ServerOptions options = test_options(log);
    options.lobby.failed_seat_request_burst = 2;
    options.lobby.failed_seat_requests_per_second = 0.001;
    ServerOptions untrusting = options;
    options.trusted_proxies = {"127.0.0.1"};
    start(std::move(options));
    EXPECT_EQ(guesses_tried(server->port(), "203.0.113.5"), 2);
    // Another client behind the same proxy has an allowance of its own.
    EXPECT_EQ(guesses_tried(server->port(), "203.0.113.6"), 2);
    // An address the client wrote before the proxy's own entry changes nothing.
    EXPECT_EQ(guesses_tried(server->port(), "198.51.100.1, 203.0.113.5"), 0);
    // IPv6 clients count by their /64.
    EXPECT_EQ(guesses_tried(server->port(), "2001:db8:1:2::7"), 2);
    EXPECT_EQ(guesses_tried(server->port(), "2001:db8:1:2:ffff::1"), 0);

    // A server that trusts no proxy counts the TCP peer, whatever the header says.
    WebSocketServer plain(std::move(untrusting));
    ASSERT_TRUE(plain.start(0)) << plain.error();
    EXPECT_EQ(guesses_tried(plain.port(), "203.0.113.5"), 2);
    EXPECT_EQ(guesses_tried(plain.port(), "203.0.113.6"), 0);
}

}  // namespace
