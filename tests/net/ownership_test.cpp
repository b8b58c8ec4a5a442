// Matches in a store several servers share: claims, fencing, a lost lease, a failed commit and
// a drain, on two lobbies over one in-memory database (no threads, no database server).
#include <gtest/gtest.h>

#include <algorithm>

#include "net/Entropy.h"
#include "net/FakeSharedStore.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"

using namespace net_test;

namespace {

// A server: a lobby on the shared database, its clients, and the store's work done in place of
// the transport's threads (claims and releases, then each batch committed as the transport does).
struct Server {
    std::shared_ptr<FakeSharedStore> store;
    Lobby lobby;
    std::map<ConnectionId, Client> clients;
    std::map<ConnectionId, std::pair<int, std::string>> closes;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    // While false, batches wait (the test commits them itself).
    bool commit_at_once = true;
    // While false, claims and releases wait (the test runs them with run_store()).
    bool store_at_once = true;

    static LobbyOptions with(std::uint64_t seed, std::shared_ptr<FakeSharedStore> store) {
        LobbyOptions lobby_options = options(seed);
        lobby_options.store = std::move(store);
        return lobby_options;
    }
    Server(std::shared_ptr<FakeDatabase> database, const std::string& name, std::uint64_t seed)
        : store(std::make_shared<FakeSharedStore>(database, name)), lobby(with(seed, store)) {
        EXPECT_TRUE(lobby.restore(now).empty());
    }

    Client& client(ConnectionId id) {
        Client& c = clients[id];
        c.id = id;
        return c;
    }
    void hear(const std::vector<Outgoing>& out) {
        for (const Outgoing& message : out) {
            if (!message.text.empty()) client(message.to).hear(message.text);
            if (message.close_after) {
                client(message.to).closed = true;
                closes[message.to] = {message.close_code, message.close_reason};
            }
        }
    }
    // The store's requests run, then a batch is committed (unless the test holds them).
    void deliver(std::vector<Outgoing> out) {
        hear(out);
        for (bool more = true; more;) {
            more = false;
            if (store_at_once) more = run_store() > 0;
            if (commit_at_once && lobby.sync_pending()) {
                more = true;
                commit();
            }
        }
    }
    // Runs the claims and releases asked so far (not those they lead to): how many there were.
    int run_store() {
        std::vector<StoreRequest> requests = lobby.take_store_requests();
        pending_store.insert(pending_store.end(), requests.begin(), requests.end());
        requests = std::exchange(pending_store, {});
        for (const StoreRequest& request : requests) {
            if (request.kind == StoreRequest::Kind::Claim) {
                hear(lobby.claimed(request.id, store->claim(request.code, request.force), now));
            } else {
                lobby.released(request.id, store->release(request.code, nullptr));
            }
        }
        return static_cast<int>(requests.size());
    }
    // Claims asked and not run yet.
    int claims_waiting() {
        std::vector<StoreRequest> requests = lobby.take_store_requests();
        pending_store.insert(pending_store.end(), requests.begin(), requests.end());
        return static_cast<int>(
            std::count_if(pending_store.begin(), pending_store.end(),
                          [](const StoreRequest& r) { return r.kind == StoreRequest::Kind::Claim; }));
    }
    std::vector<StoreRequest> pending_store;
    // Commits the next batch as the transport does; returns the messages it released.
    std::vector<Outgoing> commit() {
        std::uint64_t number = 0;
        const auto batch = lobby.take_sync_batch(number);
        const bool durable = batch->commit();
        std::vector<Outgoing> released =
            lobby.synced(number, durable, durable ? batch->fenced() : std::vector<std::string>{});
        if (durable) lobby.files_written(number);
        hear(released);
        return released;
    }
    void send(ConnectionId from, const ClientMessage& message) {
        now += std::chrono::milliseconds(100);
        deliver(lobby.receive(from, Protocol::encode(message), now));
    }
    void tick() {
        now += std::chrono::milliseconds(100);
        deliver(lobby.tick(now));
    }
    // A legal move for whichever seat is to move; false when none is.
    bool move(ConnectionId a, ConnectionId b, std::int64_t id) {
        Client& mover = client(a).legal.empty() ? client(b) : client(a);
        if (mover.legal.empty()) return false;
        send(mover.id, MoveRequest{id, mover.legal.front()});
        return true;
    }
};

int updates_after(const Client& client, std::size_t from) {
    int count = 0;
    for (std::size_t i = from; i < client.messages.size(); ++i)
        count += std::holds_alternative<UpdateMessage>(client.messages[i]);
    return count;
}

bool told(const Client& client, const std::string& code) {
    for (const ServerMessage& message : client.messages) {
        if (const auto* error = std::get_if<ErrorMessage>(&message); error && error->code == code)
            return true;
    }
    return false;
}

struct Played {
    std::string code;
    std::string tokens[2];
};

// Creates a match on `server` (connections a and b) and plays `moves` moves.
Played play_on(Server& server, ConnectionId a, ConnectionId b, int moves) {
    server.send(a, CreateRequest{});
    Played played;
    played.code = server.client(a).welcome->code;
    server.send(b, JoinRequest{played.code});
    played.tokens[0] = server.client(a).welcome->token;
    played.tokens[1] = server.client(b).welcome->token;
    for (int i = 0; i < moves; ++i) EXPECT_TRUE(server.move(a, b, i + 1));
    return played;
}
}  // namespace

// A resume on B for a match A holds: B claims it (A's lease ended: a plain claim; A alive: the
// plain claim finds it elsewhere and B claims it with force), rebuilds it from what A committed
// and seats the client where it was; A lets it go, its seated connection told "moved" and closed
// with 1012, and no move of A's after the claim reaches anybody.
TEST(Ownership, AResumeOnAnotherServerClaimsTheMatchAndTheOldOwnerLetsItGo) {
    for (const bool a_alive : {false, true}) {
        SCOPED_TRACE(a_alive ? "A alive: claimed with force" : "A's lease ended");
        auto database = std::make_shared<FakeDatabase>();
        Server a(database, "a", 61);
        Server b(database, "b", 62);
        const Played played = play_on(a, 1, 2, 4);
        ASSERT_EQ(database->owner_of(played.code), "a");
        const int turn = a.client(1).view->turn;
        const std::size_t record_size = database->text(played.code + "-1.rec").size();
        if (!a_alive) database->set_expired("a", true);

        // Seat 0's client comes to B; seat 1's stays on A.
        b.send(11, ResumeRequest{played.code, played.tokens[0]});
        ASSERT_TRUE(b.client(11).welcome) << "the resume is served once the claim is done";
        EXPECT_EQ(b.client(11).welcome->seat, 0);
        ASSERT_TRUE(b.client(11).view);
        EXPECT_EQ(b.client(11).view->turn, turn);
        EXPECT_EQ(b.client(11).view->own_hand, a.client(1).view->own_hand) << "rebuilt where A left it";
        EXPECT_EQ(database->owner_of(played.code), "b");
        EXPECT_EQ(database->epoch_of(played.code), 2u);
        EXPECT_EQ(database->claims, a_alive ? 2 : 1);

        // A's seat 1 moves before A has heard: nothing of it goes out, its write is fenced.
        const std::size_t heard = a.client(2).messages.size();
        if (a_alive) {
            a.move(1, 2, 50);
            a.move(1, 2, 51);
        }
        a.tick();
        EXPECT_EQ(updates_after(a.client(2), heard), 0) << "no move B did not commit";
        // A that lost its lease lets every match go (storage); A alive hears of the claim (moved).
        EXPECT_TRUE(told(a.client(2), a_alive ? Protocol::MOVED : Protocol::STORAGE));
        EXPECT_EQ(a.closes[2], (std::pair<int, std::string>{1012, "moved"}));
        EXPECT_EQ(a.lobby.find(played.code), nullptr);
        database->set_expired("a", false);
        EXPECT_EQ(database->text(played.code + "-1.rec").size(), record_size)
            << "A's write was not committed";

        // Seat 1 comes to B too, and the match goes on there.
        b.send(12, ResumeRequest{played.code, played.tokens[1]});
        ASSERT_TRUE(b.client(12).view);
        ASSERT_TRUE(b.move(11, 12, 60));
        EXPECT_GT(database->text(played.code + "-1.rec").size(), record_size);
    }
}

// A request another server's seats do not admit (a resume with a token of neither seat, a join
// to a full match) takes nothing over: the owner keeps the match and its players stay connected;
// the request is answered as for a code not here, and counts as a failed join.
TEST(Ownership, ARequestTheSeatsDoNotAdmitTakesNoMatchOver) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 65);
    Server b(database, "b", 66);
    const Played played = play_on(a, 1, 2, 2);
    const std::string wrong_token(played.tokens[0].size(), 'a');
    ASSERT_NE(wrong_token, played.tokens[0]);
    ASSERT_NE(wrong_token, played.tokens[1]);
    b.send(21, ResumeRequest{played.code, wrong_token});
    b.send(22, JoinRequest{played.code});
    for (const ConnectionId id : {ConnectionId{21}, ConnectionId{22}}) {
        EXPECT_FALSE(b.client(id).welcome);
        EXPECT_TRUE(told(b.client(id), Protocol::UNKNOWN_CODE))
            << (b.client(id).texts.empty() ? "" : b.client(id).texts[0]);
    }
    EXPECT_EQ(database->owner_of(played.code), "a");
    EXPECT_EQ(database->epoch_of(played.code), 1u);
    EXPECT_EQ(database->claims, 2) << "one plain claim each, none by force";
    EXPECT_FALSE(a.client(1).closed);
    EXPECT_FALSE(a.client(2).closed);
    EXPECT_TRUE(a.move(1, 2, 30)) << "the match plays on at its owner";
}

// A commit that finds its match fenced announces nothing of it, on both paths a batch's
// messages take: released by synced(), and taken with the batch (take_held) for the sync thread
// to send, which leaves out what take_held names as the fenced match's.
TEST(Ownership, AFencedBatchAnnouncesNothingOfItsMatch) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken with the batch" : "released by synced()");
        auto database = std::make_shared<FakeDatabase>();
        Server a(database, "a", 63);
        const Played played = play_on(a, 1, 2, 2);
        const Played other = play_on(a, 3, 4, 2);
        a.commit_at_once = false;
        // Another server takes the first match over; A has not heard (no tick).
        FakeSharedStore b(database, "b");
        ASSERT_EQ(b.claim(played.code, true).result, MatchStore::Claim::Result::Owned);
        const std::size_t heard[2] = {a.client(1).messages.size(), a.client(2).messages.size()};
        ASSERT_TRUE(a.move(1, 2, 70));
        ASSERT_TRUE(a.move(3, 4, 70));
        std::uint64_t number = 0;
        const auto batch = a.lobby.take_sync_batch(number);
        std::vector<std::string> matches;
        std::vector<Outgoing> sent = taken ? a.lobby.take_held(number, &matches) : std::vector<Outgoing>{};
        ASSERT_TRUE(batch->commit());
        ASSERT_EQ(batch->fenced(), std::vector<std::string>{played.code});
        if (taken) {
            ASSERT_EQ(matches.size(), sent.size());
            std::vector<Outgoing> kept;
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (matches[i] != played.code) kept.push_back(sent[i]);
            }
            EXPECT_LT(kept.size(), sent.size()) << "the fenced match's messages are named";
            a.hear(kept);
        }
        a.hear(a.lobby.synced(number, true, batch->fenced()));
        for (int seat = 0; seat < 2; ++seat) {
            EXPECT_EQ(updates_after(a.client(1 + seat), heard[seat]), 0);
            EXPECT_EQ(a.closes[1 + seat], (std::pair<int, std::string>{1012, "moved"}));
        }
        EXPECT_EQ(a.lobby.find(played.code), nullptr);
        ASSERT_NE(a.lobby.find(other.code), nullptr) << "the other match goes on";
        EXPECT_GT(updates_after(a.client(3), 0), 0);
    }
}

// A lease that ends: every held message is dropped, every match let go and its connections
// closed with 1012, and creates are refused with storage; once it is valid again the server
// serves, and a client that comes back finds its match at what was committed.
TEST(Ownership, ALostLeaseAnnouncesNothingMoreUntilItIsValidAgain) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 64);
    const Played played = play_on(a, 1, 2, 3);
    const int turn = a.client(1).view->turn;
    a.commit_at_once = false;
    const std::size_t heard[2] = {a.client(1).messages.size(), a.client(2).messages.size()};
    ASSERT_TRUE(a.move(1, 2, 80));
    database->set_expired("a", true);
    a.tick();
    a.commit();
    for (int seat = 0; seat < 2; ++seat) {
        EXPECT_EQ(updates_after(a.client(1 + seat), heard[seat]), 0) << "the held move is dropped";
        EXPECT_EQ(a.closes[1 + seat].first, 1012);
    }
    EXPECT_EQ(a.lobby.match_count(), 0u);
    EXPECT_FALSE(a.lobby.serving());
    // A move the client sent before the close reached it is not answered: it was let go with
    // its match, not turned away for a fault of its own.
    const std::size_t before_late_move = a.client(1).messages.size();
    a.send(1, MoveRequest{81, Move::end_turn(0)});
    EXPECT_EQ(a.client(1).messages.size(), before_late_move) << a.client(1).texts.back();
    a.commit_at_once = true;
    a.send(5, CreateRequest{});
    EXPECT_TRUE(told(a.client(5), Protocol::STORAGE))
        << (a.client(5).texts.empty() ? "" : a.client(5).texts[0]);
    EXPECT_FALSE(a.client(5).welcome);

    database->set_expired("a", false);
    a.tick();
    EXPECT_TRUE(a.lobby.serving());
    a.send(6, CreateRequest{});
    EXPECT_TRUE(a.client(6).welcome);
    a.send(7, ResumeRequest{played.code, played.tokens[0]});
    ASSERT_TRUE(a.client(7).view);
    EXPECT_EQ(a.client(7).view->turn, turn);
}

// A shared store's commit that fails does not stop the server: that batch's messages are
// dropped, the matches let go (closed with 1012), and a resume claims the match again from what
// was committed.
TEST(Ownership, AFailedCommitLetsTheMatchesGoAndTheyAreClaimedAgain) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 65);
    const Played played = play_on(a, 1, 2, 3);
    const SeatView before = *a.client(1).view;
    const std::size_t heard = a.client(1).messages.size();
    database->set_down(true);
    ASSERT_TRUE(a.move(1, 2, 90));
    EXPECT_EQ(updates_after(a.client(1), heard), 0) << "nothing of the batch that failed";
    EXPECT_EQ(a.closes[1].first, 1012);
    EXPECT_EQ(a.closes[2].first, 1012);
    EXPECT_EQ(a.lobby.match_count(), 0u);
    database->set_down(false);
    a.send(8, ResumeRequest{played.code, played.tokens[0]});
    ASSERT_TRUE(a.client(8).view);
    EXPECT_EQ(a.client(8).view->turn, before.turn);
    EXPECT_EQ(a.client(8).view->own_hand, before.own_hand) << "the move that was not committed is not there";
}

// A drain hands each match over between two moves: a match whose move is not committed yet
// waits for it; each is released (no owner in the store), its clients told server_closing and
// closed with 1001; seat requests are refused meanwhile; drained() once all are released.
TEST(Ownership, ADrainHandsEveryMatchOverBetweenTwoMoves) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 66);
    const Played quiet = play_on(a, 1, 2, 2);
    const Played busy = play_on(a, 3, 4, 2);
    a.commit_at_once = false;
    ASSERT_TRUE(a.move(3, 4, 95));
    a.deliver(a.lobby.drain(a.now));
    EXPECT_EQ(a.lobby.find(quiet.code), nullptr);
    EXPECT_EQ(a.closes[1], (std::pair<int, std::string>{1001, "server closing"}));
    ASSERT_NE(a.lobby.find(busy.code), nullptr) << "its move is not committed yet";
    EXPECT_FALSE(a.lobby.drained());
    a.commit();
    a.commit_at_once = true;
    a.tick();
    EXPECT_EQ(a.lobby.find(busy.code), nullptr);
    EXPECT_TRUE(told(a.client(3), Protocol::SERVER_CLOSING));
    EXPECT_EQ(updates_after(a.client(3), 0) > 0, true) << "its last move was announced before the handover";
    EXPECT_TRUE(a.lobby.drained());
    EXPECT_EQ(database->owner_of(quiet.code), "");
    EXPECT_EQ(database->owner_of(busy.code), "");
    a.send(9, CreateRequest{});
    EXPECT_TRUE(told(a.client(9), Protocol::SERVER_CLOSING));
    // Another server takes them without force.
    Server b(database, "b", 67);
    b.send(13, ResumeRequest{busy.code, busy.tokens[0]});
    EXPECT_TRUE(b.client(13).view);
    EXPECT_EQ(database->claims, 1);
}

// A fresh code the transport reserved for a connection is the one its create uses; a code a
// match already holds is not reserved.
TEST(Ownership, ACreateUsesTheCodeReservedForItsConnection) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 68);
    a.lobby.connected(1, "10.0.0.1", "ABCDEFGH");
    a.send(1, CreateRequest{});
    ASSERT_TRUE(a.client(1).welcome);
    EXPECT_EQ(a.client(1).welcome->code, "ABCDEFGH");
    a.lobby.connected(2, "10.0.0.2", "ABCDEFGH");
    a.send(2, CreateRequest{});
    ASSERT_TRUE(a.client(2).welcome);
    EXPECT_NE(a.client(2).welcome->code, "ABCDEFGH");
}

// A match let go because its players stayed away past the grace is released only once what that
// tick wrote is committed: the forfeit of a started match, the removal of one nobody joined. A
// release that went first would leave the match without an owner and the batch fenced, the
// forfeit (or the removal) never in the store.
TEST(Ownership, AMatchLetGoPastTheGraceIsReleasedOnlyAfterItsLastWriteIsCommitted) {
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "started: the forfeit" : "nobody joined: the removal");
        auto database = std::make_shared<FakeDatabase>();
        Server a(database, "a", 69);
        std::string code;
        if (started) {
            code = play_on(a, 1, 2, 2).code;
        } else {
            a.send(1, CreateRequest{});
            code = a.client(1).welcome->code;
        }
        const std::string record = database->text(code + "-1.rec");
        ASSERT_FALSE(record.empty());
        a.deliver(a.lobby.disconnected(1, a.now));
        if (started) a.deliver(a.lobby.disconnected(2, a.now));
        a.now += std::chrono::seconds(121);
        // The transport runs the release and the commit on threads of their own, in either
        // order: here the store's requests go first.
        for (int i = 0; i < 3; ++i) a.tick();
        EXPECT_EQ(a.lobby.find(code), nullptr);
        EXPECT_EQ(database->owner_of(code), "") << "released";
        if (started) {
            EXPECT_GT(database->text(code + "-1.rec").size(), record.size()) << "the forfeit is committed";
        } else {
            EXPECT_EQ(database->text(code + "-1.rec"), "") << "the removal is committed";
        }
    }
}

// Joins and resumes for codes not held here each cost the shared store a claim, and only a
// claim that ends tells whether the code was wrong. An address may have no more claims under
// way than failed joins left (each may turn out one): a flood of random codes on many
// connections from one address reaches the store that many at a time and then is refused; the
// right requests beyond that wait for a claim to end and are then served, none refused.
TEST(Ownership, AnAddressHasNoMoreClaimsUnderWayThanFailedJoinsLeft) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 70);
    Server b(database, "b", 71);
    b.store_at_once = false;
    // A flood: 30 connections, each a join for a code nobody holds.
    const std::string alphabet = Entropy::CODE_ALPHABET;
    for (ConnectionId id = 100; id < 130; ++id) {
        b.lobby.connected(id, "10.0.0.9");
        std::string code = "ZZZZZZ";
        code += alphabet[id % alphabet.size()];
        code += alphabet[id / alphabet.size() % alphabet.size()];
        b.send(id, JoinRequest{code});
    }
    EXPECT_EQ(b.claims_waiting(), 10) << "the burst of failed joins, no more";
    int claims = 0;
    for (int round = 0; round < 10 && b.claims_waiting() > 0; ++round) claims += b.run_store();
    EXPECT_EQ(claims, 10) << "the rest are refused once those turned out wrong";
    int refused = 0;
    for (ConnectionId id = 100; id < 130; ++id) {
        EXPECT_TRUE(b.client(id).welcome == std::nullopt);
        refused += told(b.client(id), Protocol::TOO_MANY_FAILURES);
    }
    EXPECT_EQ(refused, 20);

    // Many players behind one address come back at once: all are served, a few claims at a time.
    std::vector<Played> played;
    for (ConnectionId id = 1; id <= 24; id += 2) played.push_back(play_on(a, id, id + 1, 1));
    for (std::size_t i = 0; i < played.size(); ++i) {
        b.lobby.connected(200 + i, "10.0.0.10");
        b.send(200 + i, ResumeRequest{played[i].code, played[i].tokens[0]});
    }
    EXPECT_LE(b.claims_waiting(), 10);
    for (int round = 0; round < 30 && b.claims_waiting() > 0; ++round) b.run_store();
    for (std::size_t i = 0; i < played.size(); ++i) {
        EXPECT_TRUE(b.client(200 + i).welcome) << i;
        EXPECT_TRUE(b.client(200 + i).view) << i;
        for (const ServerMessage& message : b.client(200 + i).messages)
            EXPECT_FALSE(std::holds_alternative<ErrorMessage>(message)) << i;
    }
}

// A server whose lease ran out while it was stopped (SIGSTOP) serves, once it runs again, the
// messages that came meanwhile before its next tick lets its matches go: a resume then must not
// be answered from the match it held, which another server may have taken on since.
TEST(Ownership, ASeatRequestIsRefusedAsSoonAsTheLeaseIsNotValidBeforeAnyTick) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 72);
    const Played played = play_on(a, 1, 2, 2);
    a.deliver(a.lobby.disconnected(1, a.now));
    database->set_expired("a", true);
    a.send(3, ResumeRequest{played.code, played.tokens[0]});
    EXPECT_FALSE(a.client(3).welcome);
    EXPECT_FALSE(a.client(3).view) << "no snapshot of a match this server cannot be sure it holds";
    EXPECT_TRUE(told(a.client(3), Protocol::STORAGE));
    a.send(4, CreateRequest{});
    EXPECT_FALSE(a.client(4).welcome);
}

// A lease that ended and was begun again under a new incarnation between two ticks (the
// lobby's thread held up past the store's pause before it registers again) is a lost lease all
// the same: the old incarnation's matches are let go, not kept as if still held.
TEST(Ownership, ANewIncarnationBetweenTwoTicksLetsTheOldOnesMatchesGo) {
    auto database = std::make_shared<FakeDatabase>();
    Server a(database, "a", 73);
    const Played played = play_on(a, 1, 2, 2);
    a.tick();
    a.store->rename("a-2");
    a.tick();
    EXPECT_EQ(a.lobby.find(played.code), nullptr);
    EXPECT_EQ(a.closes[1].first, 1012);
    EXPECT_EQ(a.closes[2].first, 1012);
    a.tick();
    EXPECT_TRUE(a.lobby.serving());
    a.send(3, ResumeRequest{played.code, played.tokens[0]});
    EXPECT_TRUE(a.client(3).view) << "claimed again under the new incarnation";
    EXPECT_EQ(database->owner_of(played.code), "a-2");
}

// Both seats of a match whose owner went away come back at once, each to another server (the
// proxy had no entry for the code): A's claim is done in the store, but before A hears of it, B
// takes the match over for its own seat and A's next tick hears of the loss, of a match it does
// not hold yet. A that then served its seat from its claim would hold a match B owns: its seat
// would wait for the other seat's moves, which B takes, and never hear any. Whoever serves a
// seat owns the match, and a seat whose server does not is told to go.
TEST(Ownership, AMatchLostWhileItsClaimIsUnderWayIsNotServedFromThatClaim) {
    auto database = std::make_shared<FakeDatabase>();
    Server gone(database, "gone", 74);
    const Played played = play_on(gone, 1, 2, 3);
    database->set_expired("gone", true);
    Server a(database, "a", 75);
    Server b(database, "b", 76);

    a.store_at_once = false;
    a.send(11, ResumeRequest{played.code, played.tokens[0]});
    std::vector<StoreRequest> asked = a.lobby.take_store_requests();
    ASSERT_EQ(asked.size(), 1u);
    const MatchStore::Claim claim = a.store->claim(played.code, false);
    ASSERT_EQ(claim.result, MatchStore::Claim::Result::Owned);

    b.send(12, ResumeRequest{played.code, played.tokens[1]});
    ASSERT_TRUE(b.client(12).view) << "B took the match over for its seat";
    ASSERT_EQ(database->owner_of(played.code), "b");
    a.tick();
    a.hear(a.lobby.claimed(asked[0].id, claim, a.now));
    a.store_at_once = true;
    for (int i = 0; i < 3; ++i) {
        a.tick();
        b.tick();
    }

    const std::string owner = database->owner_of(played.code);
    for (Server* server : {&a, &b}) {
        SCOPED_TRACE(server->store->owner_name());
        if (server->lobby.find(played.code)) {
            EXPECT_EQ(server->store->owner_name(), owner) << "a server holds a match another owns";
        }
    }
    // The seat on the server that does not own the match was let go (and so reconnects); the
    // other is served where the match is.
    Client& on_a = a.client(11);
    Client& on_b = b.client(12);
    Client& kept = owner == "a" ? on_a : on_b;
    Client& sent_away = owner == "a" ? on_b : on_a;
    EXPECT_TRUE(kept.view);
    EXPECT_FALSE(kept.closed);
    EXPECT_TRUE(sent_away.closed);
    EXPECT_TRUE(told(sent_away, Protocol::MOVED) || !sent_away.welcome)
        << "told the match moved, or never seated";
}
