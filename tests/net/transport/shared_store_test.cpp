// The transport with a store several servers share, over loopback: the match code in the
// upgrade answer, the health check, and a resume on a second server that takes the match over.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../FakeSharedStore.h"
#include "HostileClient.h"
#include "HttpProbe.h"
#include "LoopbackSupport.h"

namespace {

std::unique_ptr<WebSocketServer> shared_server(const std::shared_ptr<ServerLog>& log,
                                               const std::shared_ptr<net_test::FakeDatabase>& database,
                                               const std::string& name, std::uint64_t seed) {
    ServerOptions options = test_options(log, seed);
    options.lobby.store = std::make_shared<net_test::FakeSharedStore>(database, name);
    auto server = std::make_unique<WebSocketServer>(std::move(options));
    EXPECT_TRUE(server->start(0)) << server->error();
    return server;
}

std::string header_for(unsigned short port, const std::string& target) {
    HostileClient client;
    std::string refusal;
    EXPECT_TRUE(client.handshake(port, target, WebSocketServer::SUBPROTOCOL, refusal)) << refusal;
    return client.match_header;
}

bool valid_code(const std::string& code) {
    return code.size() == Entropy::CODE_LENGTH &&
           code.find_first_not_of(Entropy::CODE_ALPHABET) == std::string::npos;
}
}  // namespace

// The upgrade answer names the match: the request's ?m= code (case-folded) when it is one, else
// a fresh code (a shared store), which the connection's create then uses. /health answers 200
// while the lease is valid and 503 once it is not; the journal's server names only a ?m= code.
TEST(SharedStoreTransport, TheUpgradeNamesTheMatchAndHealthFollowsTheLease) {
    auto log = std::make_shared<ServerLog>();
    auto database = std::make_shared<net_test::FakeDatabase>();
    auto server = shared_server(log, database, "a", 5);
    const unsigned short port = server->port();
    EXPECT_EQ(header_for(port, "/?m=abcdefgh"), "ABCDEFGH");
    for (const std::string target : {"/", "/?m=ABCD", "/?m=ABCDEFG0", "/?x=1&m=toolongcode"}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(valid_code(header_for(port, target)));
    }

    HostileClient creator;
    std::string refusal;
    ASSERT_TRUE(creator.handshake(port, "/", WebSocketServer::SUBPROTOCOL, refusal)) << refusal;
    creator.send(R"({"type":"create"})");
    const std::optional<std::string> welcome = creator.read();
    ASSERT_TRUE(welcome);
    EXPECT_NE(welcome->find("\"code\":\"" + creator.match_header + "\""), std::string::npos) << *welcome;

    auto health = HttpProbe::fetch(port, HttpProbe::get("/health"));
    ASSERT_TRUE(health);
    EXPECT_EQ(health->result_int(), 200);
    EXPECT_EQ(health->body(), "ok\n");
    EXPECT_EQ((*health)[boost::beast::http::field::cache_control], "no-store");
    database->set_expired("a", true);
    health = HttpProbe::fetch(port, HttpProbe::get("/health"));
    ASSERT_TRUE(health);
    EXPECT_EQ(health->result_int(), 503);
    server->stop();

    ServerOptions journal_options = test_options(log, 6);
    WebSocketServer journal(std::move(journal_options));
    ASSERT_TRUE(journal.start(0)) << journal.error();
    EXPECT_EQ(header_for(journal.port(), "/"), "");
    EXPECT_EQ(header_for(journal.port(), "/?m=abcdefgh"), "ABCDEFGH");
    health = HttpProbe::fetch(journal.port(), HttpProbe::get("/health"));
    ASSERT_TRUE(health);
    EXPECT_EQ(health->result_int(), 200);
}

// A match created on A and seat 2 resumed on B: B claims it (with force, A being alive), A's
// seated seat-1 client is told "moved" and closed with 1012 and hears no move after the claim, although it
// moves: A learns only from its own commit being fenced (A's store reports nothing lost), so the
// sync thread's own sending path is the one that must leave the move out.
TEST(SharedStoreTransport, AResumeOnAnotherServerMovesTheMatchAndTheOldOwnerAnnouncesNothing) {
    auto log = std::make_shared<ServerLog>();
    auto database = std::make_shared<net_test::FakeDatabase>();
    database->report_lost = false;
    auto a = shared_server(log, database, "a", 7);
    auto b = shared_server(log, database, "b", 8);
    HostileClient one;
    HostileClient two;
    std::string refusal;
    ASSERT_TRUE(one.handshake(a->port(), "/", WebSocketServer::SUBPROTOCOL, refusal)) << refusal;
    one.send(R"({"type":"create"})");
    auto welcome = nlohmann::json::parse(*one.read());
    ASSERT_EQ(welcome["type"], "welcome");
    const std::string code = welcome["code"];
    ASSERT_TRUE(one.read());  // its snapshot
    ASSERT_TRUE(two.handshake(a->port(), "/?m=" + code, WebSocketServer::SUBPROTOCOL, refusal)) << refusal;
    two.send(nlohmann::json{{"type", "join"}, {"code", code}}.dump());
    auto joined = nlohmann::json::parse(*two.read());
    ASSERT_EQ(joined["type"], "welcome") << joined.dump();
    const std::string token = joined["token"];
    // The match starts: seat 1's snapshot, with the moves it may make.
    nlohmann::json snapshot = nlohmann::json::parse(*one.read());
    ASSERT_EQ(snapshot["type"], "snapshot") << snapshot.dump();

    // Seat 2 comes to B.
    HostileClient moved;
    ASSERT_TRUE(moved.handshake(b->port(), "/?m=" + code, WebSocketServer::SUBPROTOCOL, refusal)) << refusal;
    moved.send(nlohmann::json{{"type", "resume"}, {"code", code}, {"token", token}}.dump());
    auto resumed = nlohmann::json::parse(*moved.read());
    ASSERT_EQ(resumed["type"], "welcome") << resumed.dump();
    EXPECT_EQ(database->owner_of(code), "b");

    // Seat 1 (still on A) moves: nothing of it comes back but "moved".
    const auto& legal = snapshot["view"]["legal"];
    ASSERT_FALSE(legal.is_null() || legal.empty()) << snapshot.dump();
    one.send(nlohmann::json{{"type", "move"}, {"id", 1}, {"move", legal[0]}}.dump());
    bool told_moved = false;
    while (auto text = one.read()) {
        const auto message = nlohmann::json::parse(*text);
        EXPECT_NE(message["type"], "update") << *text;
        if (message["type"] == "error" && message["code"] == "moved") told_moved = true;
    }
    EXPECT_TRUE(told_moved);
    EXPECT_EQ(one.close_code, 1012);
    EXPECT_EQ(one.close_reason, "moved");
}
