#include "net/pg/PgCommitter.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "net/pg/PgArray.h"

namespace {

// $1 this incarnation; $2 new codes; $3, $4 held codes and their epochs; $5, $6 the removed
// names' codes and names; $7, $8, $9 the rows' codes, names and bodies. Each name's rows are
// numbered after the highest seq it has. One row back per match locked or created, and
// whether the lease held (a row with a null code when there is no such match).
constexpr const char* COMMIT_SQL =
    "WITH lease AS ("
    "  SELECT 1 FROM kestrava_servers WHERE name = $1 AND lease_until > now()),"
    " created AS ("
    "  INSERT INTO kestrava_matches (code, owner, epoch, created, updated)"
    "  SELECT c, $1, 1, now(), now() FROM unnest($2::text[]) AS c WHERE EXISTS (SELECT 1 FROM lease)"
    "  ON CONFLICT (code) DO NOTHING RETURNING code),"
    " held AS ("
    "  UPDATE kestrava_matches AS m SET updated = now()"
    "  FROM unnest($3::text[], $4::bigint[]) AS h(code, epoch)"
    "  WHERE m.code = h.code AND m.owner = $1 AND m.epoch = h.epoch AND EXISTS (SELECT 1 FROM lease)"
    "  RETURNING m.code),"
    " owned AS (SELECT code FROM created UNION ALL SELECT code FROM held),"
    " dropped AS ("
    "  DELETE FROM kestrava_lines AS l USING unnest($5::text[], $6::text[]) AS r(code, name)"
    "  WHERE l.code = r.code AND l.name = r.name AND r.code IN (SELECT code FROM owned)),"
    " fresh AS ("
    "  SELECT t.code, t.name, t.body, t.ord"
    "  FROM unnest($7::text[], $8::text[], $9::text[]) WITH ORDINALITY AS t(code, name, body, ord)"
    "  WHERE t.code IN (SELECT code FROM owned)),"
    " tops AS ("
    "  SELECT n.code, n.name, coalesce((SELECT max(l.seq) FROM kestrava_lines AS l"
    "   WHERE l.code = n.code AND l.name = n.name), 0) AS top"
    "  FROM (SELECT DISTINCT code, name FROM fresh) AS n),"
    " inserted AS ("
    "  INSERT INTO kestrava_lines (code, name, seq, body)"
    "  SELECT f.code, f.name, tops.top + row_number() OVER (PARTITION BY f.code, f.name ORDER BY f.ord), "
    "f.body"
    "  FROM fresh AS f JOIN tops USING (code, name))"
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
    const std::vector<std::optional<std::int64_t>> epochs = incarnation_->epochs(current->generation, codes);
    std::unordered_set<std::string> with_rows;
    for (const PgWrites::Row& row : writes.rows) with_rows.insert(row.code);
    std::vector<std::string> created, held;
    std::vector<std::int64_t> held_epochs;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (epochs[i]) {
            held.push_back(codes[i]);
            held_epochs.push_back(*epochs[i]);
        } else if (with_rows.count(codes[i])) {
            // A match this server has not committed before: it is created now. (Removals alone
            // of such a match concern writes that never reached the database.)
            created.push_back(codes[i]);
        }
    }
    std::vector<std::string_view> removal_codes, removal_names, row_codes, row_names, row_bodies;
    for (const PgWrites::Removal& removal : writes.removals) {
        removal_codes.push_back(removal.code);
        removal_names.push_back(removal.name);
    }
    row_codes.reserve(writes.rows.size());
    row_names.reserve(writes.rows.size());
    row_bodies.reserve(writes.rows.size());
    for (const PgWrites::Row& row : writes.rows) {
        row_codes.push_back(row.code);
        row_names.push_back(row.name);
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

    std::set<std::string> owned;
    for (int row = 0; row < result.rows(); ++row)
        if (!result.null(row, 1)) owned.insert(result.string(row, 1));
    for (const std::string& code : created)
        if (owned.count(code)) incarnation_->hold(current->generation, code, 1);
    for (const std::string& code : held)
        if (!owned.count(code)) incarnation_->drop(current->generation, code);
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (!owned.count(codes[i]) && (epochs[i] || with_rows.count(codes[i]))) fenced.push_back(codes[i]);
    return true;
}
