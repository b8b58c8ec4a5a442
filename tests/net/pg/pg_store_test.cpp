// The PostgreSQL store against a real cluster: texts back byte for byte, claims and fencing
// between two servers, leases that run out, a database that goes away and comes back, and the
// schema's version.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/PgMatchStore.h"
#include "net/pg/PgCluster.h"
#include "net/pg/PgConnection.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Result = MatchStore::Claim::Result;

PgMatchStore::Options options(std::chrono::milliseconds lease = 3000ms,
                              std::chrono::milliseconds renew = 100ms) {
    PgMatchStore::Options chosen;
    chosen.lease = lease;
    chosen.renew = renew;
    chosen.connect_timeout = 2000ms;
    chosen.operation_timeout = 5000ms;
    return chosen;
}

// Polls `condition` until it holds: true, or false after a minute (a hang, not a timing).
bool eventually(const std::function<bool()>& condition) {
    const Clock::time_point give_up = Clock::now() + 60s;
    while (!condition()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Runs one statement on the cluster, outside any store (to change what a store cannot).
PgResult sql(const std::string& uri, const char* statement, const std::vector<std::string>& params = {}) {
    PgConnection connection(uri, 5000ms);
    std::string error;
    PgResult result;
    EXPECT_TRUE(connection.ensure(error)) << error;
    EXPECT_TRUE(connection.exec(statement, params, result, error, Clock::now() + 10s))
        << statement << ": " << error;
    return result;
}

struct Committed {
    bool ok = false;
    std::string why;
    std::vector<std::string> fenced;
};

// A store with the batch numbers its lobby would count.
struct Server {
    explicit Server(const std::string& name, PgMatchStore::Options chosen = options(),
                    const std::string& uri = pg_test::cluster().uri()) {
        std::string error;
        store = PgMatchStore::open(uri, name, chosen, error);
        EXPECT_TRUE(store) << error;
    }
    Committed commit() {
        const std::shared_ptr<const MatchStore::Batch> batch = store->take();
        Committed committed;
        committed.ok = batch->commit(&committed.why);
        if (committed.ok) committed.fenced = batch->fenced();
        store->completed(++batches);
        return committed;
    }
    std::string read(const std::string& name) {
        std::string text, reason;
        return store->read(name, text, reason) ? text : "<" + reason + ">";
    }
    bool valid() const { return store->lease_valid(Clock::now()); }
    // Waits for take_lost() to name `code`.
    bool loses(const std::string& code) {
        return eventually([&] {
            for (const std::string& lost : store->take_lost())
                if (lost == code) return true;
            return false;
        });
    }
    std::unique_ptr<PgMatchStore> store;
    std::uint64_t batches = 0;
};

TEST(PgMatchStore, TextsRoundTripByteForByteThroughAFreshStore) {
    // What the journal's formats may hold, and what would break text pasted into SQL or an
    // array literal.
    const std::vector<std::string> texts = {
        "KSR 3 seed=0123456789abcdef start=2027-01-02T12:00:00Z chain=00000000\n",
        "玩家1 打出 司令部 → 玩家2 的手牌（五张）\n",
        "he said \"hi\" and 'bye'\n",
        "C:\\path\\\\share \\N \\x41 \\\"\n",
        "{a,b},\"{}\",NULL,{\"\"}\n",
        "'; DROP TABLE kestrava_lines; --\n",
        "tab\there\rcarriage\n",
        "🂡 four bytes, and U+10FFFF: \xf4\x8f\xbf\xbf\n",
        std::string(20000, 'x') + "\n",
    };
    Server writer("writer");
    ASSERT_TRUE(writer.store);
    const std::string record = "RTRP2345-1.rec", seats = "RTRP2345.seats";
    std::string whole;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Some batches hold one append, some several to the same name (joined into one row).
        ASSERT_TRUE(writer.store->append(record, texts[i]));
        whole += texts[i];
        if (i % 3 == 1) continue;
        EXPECT_FALSE(writer.store->settled(record));
        const Committed committed = writer.commit();
        ASSERT_TRUE(committed.ok) << committed.why;
        EXPECT_TRUE(committed.fenced.empty());
        EXPECT_TRUE(writer.store->settled(record));
    }
    ASSERT_TRUE(writer.store->append(seats, "0 " + std::string(64, 'a') + "\n"));
    ASSERT_TRUE(writer.commit().ok);

    Server reader("reader");
    ASSERT_TRUE(reader.store);
    EXPECT_EQ(reader.read(record), whole);
    EXPECT_EQ(reader.read(seats), "0 " + std::string(64, 'a') + "\n");
    EXPECT_EQ(reader.store->names_of("RTRP2345"), (std::vector<std::string>{record, seats}));
    EXPECT_EQ(reader.read("RTRP2345-9.rec"), "<文件不存在>");
    EXPECT_TRUE(reader.store->names_of("NONE2345").empty());
}

TEST(PgMatchStore, RemovalsDropNamesAndALaterAppendStartsAfresh) {
    Server server("remover");
    ASSERT_TRUE(server.store);
    ASSERT_TRUE(server.store->append("RMVE2345-1.rec", "one\n"));
    ASSERT_TRUE(server.store->append("RMVE2345.seats", "seat\n"));
    ASSERT_TRUE(server.commit().ok);
    // Removed in a later batch.
    server.store->remove("RMVE2345-1.rec");
    EXPECT_FALSE(server.store->settled("RMVE2345-1.rec"));
    ASSERT_TRUE(server.commit().ok);
    EXPECT_TRUE(server.store->settled("RMVE2345-1.rec"));
    EXPECT_EQ(server.read("RMVE2345-1.rec"), "<文件不存在>");
    // Appended, removed and appended again in one batch: only the last append stays.
    ASSERT_TRUE(server.store->append("RMVE2345.seats", "more\n"));
    server.store->remove("RMVE2345.seats");
    ASSERT_TRUE(server.store->append("RMVE2345.seats", "afresh\n"));
    ASSERT_TRUE(server.commit().ok);
    EXPECT_EQ(server.read("RMVE2345.seats"), "afresh\n");
    // A match made and removed in one batch never reaches the database.
    ASSERT_TRUE(server.store->append("RMVF2345-1.rec", "never\n"));
    server.store->remove("RMVF2345-1.rec");
    const Committed committed = server.commit();
    ASSERT_TRUE(committed.ok) << committed.why;
    EXPECT_TRUE(committed.fenced.empty());
    EXPECT_EQ(sql(pg_test::cluster().uri(), "SELECT count(*) FROM kestrava_matches WHERE code = 'RMVF2345'")
                  .number(0, 0, -1),
              0);
}

TEST(PgMatchStore, RefusesTextsTheDatabaseCannotHold) {
    Server server("refuser");
    ASSERT_TRUE(server.store);
    const std::vector<std::string> bad = {std::string("nul\0inside\n", 11),
                                          "\xff\n",
                                          "overlong \xc0\xaf\n",
                                          "surrogate \xed\xa0\x80\n",
                                          "cut short \xe4\xb8",
                                          "beyond U+10FFFF \xf4\x90\x80\x80\n"};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(server.store->append("BADT2345-1.rec", bad[i])) << i;
        EXPECT_EQ(server.store->refusals(), i + 1);
        EXPECT_FALSE(server.store->refusal_reason().empty());
    }
    EXPECT_EQ(server.store->writes(), 0u);
    EXPECT_FALSE(server.store->dirty());
    EXPECT_TRUE(server.store->settled("BADT2345-1.rec"));
}

TEST(PgMatchStore, ClaimsFollowOwnershipAndFenceTheOldOwner) {
    Server alpha("alpha"), beta("beta");
    ASSERT_TRUE(alpha.store && beta.store);
    EXPECT_NE(alpha.store->owner_name(), beta.store->owner_name());
    EXPECT_EQ(alpha.store->owner_name().rfind("alpha-", 0), 0u);
    ASSERT_TRUE(alpha.store->append("CLAM2345-1.rec", "header\n"));
    ASSERT_TRUE(alpha.store->append("CLAM2345.seats", "seat\n"));
    ASSERT_TRUE(alpha.commit().ok);
    const std::map<std::string, std::string> first = {{"CLAM2345-1.rec", "header\n"},
                                                      {"CLAM2345.seats", "seat\n"}};

    EXPECT_EQ(beta.store->claim("NONE2345", false).result, Result::Unknown);
    // Elsewhere: its seats alone, for the request to be checked against, and nothing owned.
    const MatchStore::Claim elsewhere = beta.store->claim("CLAM2345", false);
    EXPECT_EQ(elsewhere.result, Result::Elsewhere);
    EXPECT_EQ(elsewhere.files, (std::map<std::string, std::string>{{"CLAM2345.seats", "seat\n"}}));
    // Its own match: owned, with every text.
    MatchStore::Claim own = alpha.store->claim("CLAM2345", false);
    EXPECT_EQ(own.result, Result::Owned);
    EXPECT_EQ(own.files, first);
    const auto epoch = [] {
        return sql(pg_test::cluster().uri(), "SELECT epoch FROM kestrava_matches WHERE code = 'CLAM2345'")
            .number(0, 0);
    };
    EXPECT_EQ(epoch(), 1);

    // Forced: beta owns it under a higher epoch, alpha hears of it, and alpha's next batch
    // that touches it is fenced and writes nothing of it.
    MatchStore::Claim taken = beta.store->claim("CLAM2345", true);
    ASSERT_EQ(taken.result, Result::Owned) << taken.why;
    EXPECT_EQ(taken.files, first);
    EXPECT_EQ(epoch(), 2);
    EXPECT_TRUE(alpha.loses("CLAM2345"));
    ASSERT_TRUE(alpha.store->append("CLAM2345-1.rec", "stale\n"));
    ASSERT_TRUE(alpha.store->append("OTHR2345-1.rec", "unrelated\n"));
    const Committed stale = alpha.commit();
    ASSERT_TRUE(stale.ok) << stale.why;
    EXPECT_EQ(stale.fenced, std::vector<std::string>{"CLAM2345"});
    ASSERT_TRUE(beta.store->append("CLAM2345-1.rec", "fresh\n"));
    const Committed fresh = beta.commit();
    ASSERT_TRUE(fresh.ok) << fresh.why;
    EXPECT_TRUE(fresh.fenced.empty());
    EXPECT_EQ(alpha.read("CLAM2345-1.rec"), "header\nfresh\n");
    EXPECT_EQ(alpha.read("OTHR2345-1.rec"), "unrelated\n");

    // Released: alpha may take it back without force, and beta hears of it.
    EXPECT_EQ(alpha.store->claim("CLAM2345", false).result, Result::Elsewhere);
    std::string why;
    ASSERT_TRUE(beta.store->release("CLAM2345", &why)) << why;
    MatchStore::Claim back = alpha.store->claim("CLAM2345", false);
    ASSERT_EQ(back.result, Result::Owned) << back.why;
    EXPECT_EQ(back.files.at("CLAM2345-1.rec"), "header\nfresh\n");
    EXPECT_EQ(epoch(), 3);
    ASSERT_TRUE(alpha.store->append("CLAM2345-1.rec", "again\n"));
    const Committed again = alpha.commit();
    ASSERT_TRUE(again.ok) << again.why;
    EXPECT_TRUE(again.fenced.empty());
    EXPECT_EQ(beta.read("CLAM2345-1.rec"), "header\nfresh\nagain\n");
    // A new match whose code another server already holds is not this server's either.
    ASSERT_TRUE(beta.store->append("OTHR2345-1.rec", "collision\n"));
    const Committed collision = beta.commit();
    ASSERT_TRUE(collision.ok) << collision.why;
    EXPECT_EQ(collision.fenced, std::vector<std::string>{"OTHR2345"});
    EXPECT_EQ(beta.read("OTHR2345-1.rec"), "unrelated\n");
}

TEST(PgMatchStore, AMatchWhoseOwnerLostItsLeaseIsClaimedWithoutForce) {
    Server gamma("gamma"), beta("beta");
    ASSERT_TRUE(gamma.store && beta.store);
    ASSERT_TRUE(gamma.store->append("LEAS2345-1.rec", "gamma's\n"));
    ASSERT_TRUE(gamma.commit().ok);
    EXPECT_EQ(beta.store->claim("LEAS2345", false).result, Result::Elsewhere);

    // The database lets gamma's lease run out (as when gamma stops renewing it).
    const std::string old_name = gamma.store->owner_name();
    sql(pg_test::cluster().uri(),
        "UPDATE kestrava_servers SET lease_until = now() - interval '1 second' WHERE name = $1", {old_name});
    MatchStore::Claim taken = beta.store->claim("LEAS2345", false);
    ASSERT_EQ(taken.result, Result::Owned) << taken.why;
    EXPECT_EQ(taken.files.at("LEAS2345-1.rec"), "gamma's\n");

    // Gamma's next renewal finds its lease gone: not valid, then valid again under a new name.
    EXPECT_TRUE(eventually([&] { return !gamma.valid(); }));
    EXPECT_NE(gamma.store->lease_problem().find("gone"), std::string::npos) << gamma.store->lease_problem();
    EXPECT_FALSE(gamma.store->append("LEAS2345-1.rec", "refused while the lease is not valid\n") &&
                 gamma.store->owner_name() == old_name);
    EXPECT_TRUE(eventually([&] { return gamma.valid() && gamma.store->owner_name() != old_name; }));
    // The new incarnation holds nothing of the old one's: its write to the match is fenced.
    ASSERT_TRUE(gamma.store->append("LEAS2345-1.rec", "stale\n"));
    const Committed stale = gamma.commit();
    ASSERT_TRUE(stale.ok) << stale.why;
    EXPECT_EQ(stale.fenced, std::vector<std::string>{"LEAS2345"});
    EXPECT_EQ(gamma.store->claim("LEAS2345", false).result, Result::Elsewhere);
    EXPECT_EQ(beta.read("LEAS2345-1.rec"), "gamma's\n");
}

// A server stopped (SIGSTOP) in the middle of a claim keeps its transaction open and the match's
// row locked: its connection is alive, as the kernel answers for a stopped process. The
// database ends such a transaction once it has been idle past the server's bound on a
// statement, so that the owner's commit of that match and another server's claim go through
// instead of running out of time (a commit that runs out ends the owner's whole incarnation).
TEST(PgMatchStore, AServerStoppedInsideAClaimHoldsTheMatchNoLongerThanItsBound) {
    Server owner("owner"), other("other");
    ASSERT_TRUE(owner.store && other.store);
    ASSERT_TRUE(owner.store->append("STOP2345-1.rec", "before\n"));
    ASSERT_TRUE(owner.commit().ok);
    // The stopped server's claim, as its store's connections are made (a bound of 500 ms).
    PgConnection stopped(pg_test::cluster().uri(), 2000ms, 500ms);
    std::string error;
    ASSERT_TRUE(stopped.ensure(error)) << error;
    ASSERT_TRUE(stopped.exec("BEGIN", {}, error, Clock::now() + 5s)) << error;
    PgResult locked;
    ASSERT_TRUE(stopped.exec("SELECT owner FROM kestrava_matches WHERE code = $1 FOR UPDATE", {"STOP2345"},
                             locked, error, Clock::now() + 5s))
        << error;
    ASSERT_EQ(locked.rows(), 1);

    const std::string name = owner.store->owner_name();
    ASSERT_TRUE(owner.store->append("STOP2345-1.rec", "after\n"));
    const Committed committed = owner.commit();
    ASSERT_TRUE(committed.ok) << committed.why;
    EXPECT_TRUE(committed.fenced.empty());
    EXPECT_TRUE(owner.valid());
    EXPECT_EQ(owner.store->owner_name(), name) << "the owner's incarnation goes on";
    MatchStore::Claim taken = other.store->claim("STOP2345", true);
    ASSERT_EQ(taken.result, Result::Owned) << taken.why;
    EXPECT_EQ(taken.files.at("STOP2345-1.rec"), "before\nafter\n");
}

TEST(PgMatchStore, OnlyOneOfTwoClaimsAtOnceTakesAReleasedMatch) {
    Server maker("maker"), left("left"), right("right");
    ASSERT_TRUE(maker.store && left.store && right.store);
    ASSERT_TRUE(maker.store->append("RACE2345-1.rec", "r\n"));
    ASSERT_TRUE(maker.commit().ok);
    ASSERT_TRUE(maker.store->release("RACE2345"));
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ready{0};
        MatchStore::Claim got[2];
        Server* servers[2] = {&left, &right};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < 2) std::this_thread::yield();
                got[i] = servers[i]->store->claim("RACE2345", false);
            });
        }
        for (std::thread& thread : threads) thread.join();
        const int owned = (got[0].result == Result::Owned) + (got[1].result == Result::Owned);
        const int elsewhere = (got[0].result == Result::Elsewhere) + (got[1].result == Result::Elsewhere);
        ASSERT_EQ(owned, 1) << "round " << round << ": " << got[0].why << " / " << got[1].why;
        ASSERT_EQ(elsewhere, 1) << "round " << round;
        Server& winner = got[0].result == Result::Owned ? left : right;
        ASSERT_TRUE(winner.store->release("RACE2345"));
    }
}

TEST(PgMatchStore, ACommitWhileTheDatabaseIsDownFailsAndANewIncarnationFollows) {
    Server server("downer", options(3000ms, 100ms));
    ASSERT_TRUE(server.store);
    ASSERT_TRUE(server.store->append("DOWN2345-1.rec", "kept\n"));
    ASSERT_TRUE(server.commit().ok);
    const std::string old_name = server.store->owner_name();
    // Written before the database goes, committed while it is away.
    ASSERT_TRUE(server.store->append("DOWN2345-1.rec", "lost\n"));
    ASSERT_TRUE(server.store->append("DOWN2346-1.rec", "lost too\n"));
    ASSERT_TRUE(pg_test::cluster().run("stop"));
    const Committed failed = server.commit();
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.why.empty());
    EXPECT_EQ(failed.why.find('\n'), std::string::npos) << failed.why;
    // What the lobby holds may be ahead of the database now: the lease is not valid.
    EXPECT_FALSE(server.valid());
    ASSERT_TRUE(pg_test::cluster().run("start"));

    EXPECT_TRUE(eventually([&] { return server.valid() && server.store->owner_name() != old_name; }));
    ASSERT_TRUE(server.store->append("DOWN2347-1.rec", "after\n"));
    const Committed after = server.commit();
    ASSERT_TRUE(after.ok) << after.why;
    EXPECT_TRUE(after.fenced.empty());
    // Nothing of the failed batch is there; the old incarnation's match is free to claim.
    EXPECT_EQ(server.read("DOWN2345-1.rec"), "kept\n");
    EXPECT_EQ(server.store->claim("DOWN2346", false).result, Result::Unknown);
    MatchStore::Claim back = server.store->claim("DOWN2345", false);
    ASSERT_EQ(back.result, Result::Owned) << back.why;
    EXPECT_EQ(back.files.at("DOWN2345-1.rec"), "kept\n");
}

TEST(PgMatchStore, TheLeaseLapsesWhileTheDatabaseIsAway) {
    Server server("lapser", options(600ms, 100ms));
    ASSERT_TRUE(server.store);
    EXPECT_TRUE(server.valid());
    const std::string old_name = server.store->owner_name();
    ASSERT_TRUE(pg_test::cluster().run("stop"));
    EXPECT_TRUE(eventually([&] { return !server.valid(); }));
    EXPECT_NE(server.store->lease_problem().find("not renewed in time"), std::string::npos)
        << server.store->lease_problem();
    EXPECT_FALSE(server.store->append("LAPS2345-1.rec", "refused\n"));
    EXPECT_EQ(server.store->claim("LAPS2345", false).result, Result::Failed);
    ASSERT_TRUE(pg_test::cluster().run("start"));
    EXPECT_TRUE(eventually([&] { return server.valid() && server.store->owner_name() != old_name; }));
    ASSERT_TRUE(server.store->append("LAPS2345-1.rec", "taken\n"));
    ASSERT_TRUE(server.commit().ok);
}

TEST(PgMatchStore, ARestartBetweenTwoCommitsCostsNothing) {
    // A lease far longer than a restart: the incarnation lives through it.
    Server server("restarter", options(60000ms, 1000ms));
    ASSERT_TRUE(server.store);
    ASSERT_TRUE(server.store->append("REST2345-1.rec", "one\n"));
    ASSERT_TRUE(server.commit().ok);
    const std::string name = server.store->owner_name();
    ASSERT_TRUE(pg_test::cluster().run("restart"));
    ASSERT_TRUE(server.store->append("REST2345-1.rec", "two\n"));
    const Committed committed = server.commit();
    ASSERT_TRUE(committed.ok) << committed.why;
    EXPECT_TRUE(committed.fenced.empty());
    EXPECT_EQ(server.store->owner_name(), name);
    EXPECT_EQ(server.read("REST2345-1.rec"), "one\ntwo\n");
}

TEST(PgMatchStore, OpenRefusesANewerSchemaAndADatabaseItCannotUse) {
    const std::string uri = pg_test::cluster().uri();
    sql(uri, "DROP DATABASE IF EXISTS kestrava_newer");
    sql(uri, "CREATE DATABASE kestrava_newer");
    const std::string newer = pg_test::cluster().uri_of("kestrava_newer");
    { Server first("first", options(), newer); }
    sql(newer, "UPDATE kestrava_schema SET version = 2");
    const std::string port = uri.substr(uri.rfind(':') + 1, uri.rfind('/') - uri.rfind(':') - 1);
    const struct {
        std::string uri;
        std::string says;
    } cases[] = {
        {newer, "schema version 2, newer than this server knows (1)"},
        {"postgresql://nobody@127.0.0.1:1/kestrava", "cannot connect to the database"},
        {pg_test::cluster().uri_of("no_such_database"), "no_such_database"},
        {"postgresql://[not a uri", "cannot connect to the database"},
    };
    for (const auto& example : cases) {
        std::string error;
        EXPECT_FALSE(PgMatchStore::open(example.uri, "refused", options(), error)) << example.uri;
        EXPECT_NE(error.find(example.says), std::string::npos) << example.uri << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(PgMatchStore, ServersStartingAtOnceShareOneSchema) {
    const std::string uri = pg_test::cluster().uri();
    sql(uri, "DROP DATABASE IF EXISTS kestrava_race");
    sql(uri, "CREATE DATABASE kestrava_race");
    const std::string race = pg_test::cluster().uri_of("kestrava_race");
    std::atomic<int> ready{0};
    std::vector<std::string> errors(4);
    std::vector<std::unique_ptr<PgMatchStore>> stores(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < stores.size(); ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 4) std::this_thread::yield();
            stores[i] = PgMatchStore::open(race, "racer" + std::to_string(i), options(), errors[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < stores.size(); ++i) EXPECT_TRUE(stores[i]) << errors[i];
    EXPECT_EQ(sql(race, "SELECT count(*) FROM kestrava_schema").number(0, 0), 1);
    EXPECT_EQ(sql(race, "SELECT count(*) FROM kestrava_servers WHERE lease_until > now()").number(0, 0), 4);
}

}  // namespace
