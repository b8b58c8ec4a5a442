#include "net/pg/PgCommitter.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "net/pg/PgArray.h"

namespace {

// $1 this incarnation; $2 new codes; $3, $4 held codes and their epochs; $5, $6 the removed
// names' codes and names; $7, $8, $9, $10 the rows' codes, names, seqs and bodies. One row back
// per match locked or created, and whether the lease held (a row with a null code when there
// is no such match). The held matches' rows are only locked, not updated: a claim waits for the
// lock, and then finds the texts this batch wrote. Each is looked up on its own (LATERAL) by
// owner and code, so that the plan stays a lookup a match however many rows the table holds.
constexpr const char* COMMIT_SQL =
    "WITH lease AS ("
    "  SELECT 1 FROM kestrava_servers WHERE name = $1 AND lease_until > now()),"
    " created AS ("
    "  INSERT INTO kestrava_matches (code, owner, epoch, created, updated)"
    "  SELECT c, $1, 1, now(), now() FROM unnest($2::text[]) AS c WHERE EXISTS (SELECT 1 FROM lease)"
    "  ON CONFLICT (code) DO NOTHING RETURNING code),"
    " held AS ("
    "  SELECT l.code FROM unnest($3::text[], $4::bigint[]) AS h(code, epoch),"
    "  LATERAL (SELECT m.code FROM kestrava_matches AS m"
    "   WHERE m.owner = $1 AND m.code = h.code AND m.epoch = h.epoch FOR UPDATE) AS l"
    "  WHERE EXISTS (SELECT 1 FROM lease)),"
    " owned AS (SELECT code FROM created UNION ALL SELECT code FROM held),"
    " dropped AS ("
    "  DELETE FROM kestrava_lines AS l USING unnest($5::text[], $6::text[]) AS r(code, name)"
    "  WHERE l.code = r.code AND l.name = r.name AND r.code IN (SELECT code FROM owned)),"
    " inserted AS ("
    "  INSERT INTO kestrava_lines (code, name, seq, body)"
    "  SELECT t.code, t.name, t.seq, t.body"
    "  FROM unnest($7::text[], $8::text[], $9::integer[], $10::text[]) AS t(code, name, seq, body)"
    "  WHERE t.code IN (SELECT code FROM owned))"
    " SELECT EXISTS (SELECT 1 FROM lease), o.code FROM (SELECT 1) AS one LEFT JOIN owned AS o ON true";

}  // namespace

PgCommitter::PgCommitter(std::string uri, std::chrono::milliseconds connect_timeout,
                         std::chrono::milliseconds timeout, std::shared_ptr<PgIncarnation> incarnation)
    : connection_(std::move(uri), connect_timeout), timeout_(timeout), incarnation_(std::move(incarnation)) {}

bool PgCommitter::commit(const PgWrites& writes, std::vector<std::string>& fenced, std::string& why) {
    fenced.clear();
    if (writes.empty()) return true;
    std::lock_guard lock(mutex_);
    const Clock::time_point start = Clock::now();
    const auto current = incarnation_->current(start);
    if (!current) {
        why = "this server's lease is not valid (" + incarnation_->why() + ")";
        return false;
    }
    const auto failed = [&](const std::string& what) {
        why = what;
        incarnation_->end(current->generation, "a commit failed: " + what, Clock::now());
        return false;
    };

    // Which matches the batch touches, and under which epoch this server holds each.
    std::vector<std::string> codes;
    {
        std::unordered_set<std::string> seen;
        for (const PgWrites::Row& row : writes.rows)
            if (seen.insert(row.code).second) codes.push_back(row.code);
        for (const PgWrites::Removal& removal : writes.removals)
            if (seen.insert(removal.code).second) codes.push_back(removal.code);
    }
    std::vector<std::optional<PgIncarnation::Holding>> holdings =
        incarnation_->holdings(current->generation, codes);
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < codes.size(); ++i) index.emplace(codes[i], i);
    std::unordered_set<std::string> with_rows;
    for (const PgWrites::Row& row : writes.rows) with_rows.insert(row.code);
    std::vector<std::string> created, held;
    std::vector<std::int64_t> held_epochs;
    std::vector<bool> creates(codes.size(), false);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (holdings[i]) {
            held.push_back(codes[i]);
            held_epochs.push_back(holdings[i]->epoch);
        } else if (with_rows.count(codes[i])) {
            // A match this server has not committed before: it is created now, its names
            // numbered from 1. (Removals alone of such a match concern writes that never
            // reached the database.)
            created.push_back(codes[i]);
            creates[i] = true;
            holdings[i] = PgIncarnation::Holding{1, {}};
        }
    }
    std::vector<std::string_view> removal_codes, removal_names, row_codes, row_names, row_bodies;
    std::vector<std::int64_t> row_seqs;
    for (const PgWrites::Removal& removal : writes.removals) {
        removal_codes.push_back(removal.code);
        removal_names.push_back(removal.name);
    }
    row_codes.reserve(writes.rows.size());
    row_names.reserve(writes.rows.size());
    row_seqs.reserve(writes.rows.size());
    row_bodies.reserve(writes.rows.size());
    for (const PgWrites::Row& row : writes.rows) {
        row_codes.push_back(row.code);
        row_names.push_back(row.name);
        // Numbered after the name's highest row (a removed name's rows too: they go in the
        // same statement).
        row_seqs.push_back(++holdings[index.at(row.code)]->tops[row.name]);
        row_bodies.push_back(row.body);
    }
    const std::vector<std::string> params = {current->name,
                                             PgArray::texts(created),
                                             PgArray::texts(held),
                                             PgArray::numbers(held_epochs),
                                             PgArray::texts(removal_codes),
                                             PgArray::texts(removal_names),
                                             PgArray::texts(row_codes),
                                             PgArray::texts(row_names),
                                             PgArray::numbers(row_seqs),
                                             PgArray::texts(row_bodies)};

    // A connection the server closed (it restarted) is replaced before anything is sent on it,
    // so that a restart between two batches costs nothing.
    connection_.check();
    std::string error;
    if (!connection_.ensure(error)) return failed(error);
    // No later than the lease: past it, nothing the batch holds may be announced anyway.
    const Clock::time_point deadline = std::min(start + timeout_, current->until);
    PgResult result;
    if (!connection_.exec_prepared("kestrava_commit", COMMIT_SQL, params, result, error, deadline))
        return failed("the commit failed: " + error);
    if (result.rows() == 0 || !result.flag(0, 0))
        return failed("the lease of " + current->name + " is gone from the database");

    std::unordered_set<std::string> owned;
    for (int row = 0; row < result.rows(); ++row)
        if (!result.null(row, 1)) owned.insert(result.string(row, 1));
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (!holdings[i]) continue;
        if (!owned.count(codes[i])) {
            // Held by another server now (or a new code another server already had).
            incarnation_->drop(current->generation, codes[i]);
            fenced.push_back(codes[i]);
        } else if (creates[i]) {
            incarnation_->hold(current->generation, codes[i], std::move(*holdings[i]));
        } else {
            incarnation_->advance(current->generation, codes[i], holdings[i]->tops);
        }
    }
    return true;
}
