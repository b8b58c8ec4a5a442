/*
 * Brings the database to the one table layout this server works with, or says why it cannot.
 * Everything runs in a single transaction: take the advisory lock, make sure the version table
 * exists, read the highest version, then either create the tables and record the version or check
 * the one found. Every step shares the caller's deadline, and the first that fails ends the run
 * through one rollback path.
 */
#include "net/pg/PgSchema.h"

namespace {

// The advisory lock's key: any number no other program takes; this one spells "kestrava".
constexpr const char* LOCK_KEY = "7738718478678455905";

const char* const CREATE_TABLES[] = {
    "CREATE TABLE kestrava_servers ("
    " name text PRIMARY KEY,"
    " lease_until timestamptz NOT NULL,"
    " draining boolean NOT NULL DEFAULT false)",
    "CREATE TABLE kestrava_matches ("
    " code text PRIMARY KEY,"
    " owner text NULL,"
    " epoch bigint NOT NULL,"
    " created timestamptz DEFAULT now(),"
    " updated timestamptz DEFAULT now())",
    // A held match's row, found by its owner and code: a batch locks its matches' rows through
    // it (one lookup each, whatever the statistics say of how many rows a server owns), and it
    // lists what a server owns.
    "CREATE INDEX kestrava_matches_owner ON kestrava_matches (owner, code)",
    "CREATE TABLE kestrava_lines ("
    " code text NOT NULL,"
    " name text NOT NULL,"
    " seq integer NOT NULL,"
    " body text NOT NULL,"
    " PRIMARY KEY (code, name, seq))",
};

}  // namespace

bool PgSchema::ensure(PgConnection& connection, PgConnection::Clock::time_point deadline,
                      std::string& error) {
    std::string why;
    // The rollback's own error goes to a throwaway string, so the caller gets the message of the
    // step that failed. Without a connection there is nothing to roll back.
    const auto failed = [&](const std::string& what) {
        std::string ignored;
        if (connection.connected()) connection.exec("ROLLBACK", {}, ignored, deadline);
        error = what;
        return false;
    };
    if (!connection.exec("BEGIN", {}, why, deadline)) return failed("cannot check the schema: " + why);
    // The lock belongs to the transaction, so COMMIT or ROLLBACK releases it and no unlock is
    // needed. It must come before the version is read, or two servers could both find none and
    // both create.
    if (!connection.exec("SELECT pg_advisory_xact_lock($1::bigint)", {LOCK_KEY}, why, deadline))
        return failed("cannot lock the schema: " + why);
    if (!connection.exec("CREATE TABLE IF NOT EXISTS kestrava_schema (version integer NOT NULL)", {}, why,
                         deadline))
        return failed("cannot create the schema: " + why);
    PgResult found;
    if (!connection.exec("SELECT max(version) FROM kestrava_schema", {}, found, why, deadline))
        return failed("cannot read the schema's version: " + why);
    // max() over an empty table still returns one row, holding null, so cell (0, 0) exists and
    // null means no version was recorded.
    if (found.null(0, 0)) {
        for (const char* statement : CREATE_TABLES) {
            if (!connection.exec(statement, {}, why, deadline))
                return failed("cannot create the schema: " + why);
        }
        // PostgreSQL rolls back table creation too, so the tables and their version row appear
        // together or not at all.
        if (!connection.exec("INSERT INTO kestrava_schema (version) VALUES ($1::integer)",
                             {std::to_string(VERSION)}, why, deadline))
            return failed("cannot create the schema: " + why);
    } else {
        // With VERSION at 1 only 1 passes: 2 is refused as newer, 0 or the fallback -1 as unknown.
        const long long version = found.number(0, 0, -1);
        if (version > VERSION)
            return failed("the database holds schema version " + std::to_string(version) +
                          ", newer than this server knows (" + std::to_string(VERSION) +
                          "): run a newer kestrava-server");
        if (version < 1) return failed("the database holds an unknown schema version " + found.string(0, 0));
    }
    if (!connection.exec("COMMIT", {}, why, deadline)) return failed("cannot create the schema: " + why);
    return true;
}
