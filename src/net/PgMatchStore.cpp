/*
 * Keeps match texts as rows of a PostgreSQL database that several servers share. Appends and
 * removals gather in memory under the number of the coming batch; take() turns them into a
 * CommitBatch for the committer, and completed() then lets settled() answer true for their names.
 * Reads share one connection behind a mutex, while claims and releases borrow theirs from a pool.
 * The incarnation, shared with the heartbeat and the committer, holds the lease that appends,
 * claims and releases depend on. open() prepares the schema and registers the incarnation before
 * it builds a store.
 */
#include "net/PgMatchStore.h"

#include <algorithm>

#include "net/pg/PgCommitter.h"
#include "net/pg/PgConnection.h"
#include "net/pg/PgConnectionPool.h"
#include "net/pg/PgHeartbeat.h"
#include "net/pg/PgIncarnation.h"
#include "net/pg/PgSchema.h"
#include "net/pg/PgWrites.h"

namespace {

using Clock = std::chrono::steady_clock;

// Idle connections kept for claims and releases (more open while claims run side by side).
constexpr std::size_t POOL_KEEP = 4;

// The reason a text cannot be stored, or empty: the database's text type takes neither NUL
// bytes nor anything but well-formed UTF-8.
std::string unstorable(std::string_view text) {
    // Unsigned, because where plain char is signed the bytes from 0x80 up would compare as
    // negative numbers.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead == 0) return "the text holds a NUL byte";
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t point = 0;
        // 0xC0 and 0xC1 are left out: they could only begin overlong forms of ASCII. The mask
        // keeps the lead byte's payload bits, so C3 A9 starts with point 3 and ends as (3 << 6) |
        // 0x29 = 0xE9.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return "the text is not UTF-8";
        }
        // Tested before the loop reads ahead, so a text cut off inside a character is refused
        // instead of read past its end.
        if (i + length > size) return "the text is not UTF-8";
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return "the text is not UTF-8";
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // Catches what the byte ranges let through: E0 80 80 decodes to 0 and is overlong, ED A0
        // 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the last code point.
        const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return "the text is not UTF-8";
        i += length;
    }
    return {};
}

}  // namespace

// A batch of the store's writes, committed by the store's committer on the transport's thread.
class PgMatchStore::CommitBatch final : public MatchStore::Batch {
  public:
    CommitBatch(std::shared_ptr<PgCommitter> committer, PgWrites writes)
        : committer_(std::move(committer)), writes_(std::move(writes)) {}

    bool commit(std::string* why) const override {
        std::string reason;
        std::vector<std::string> fenced;
        // The fenced codes land in a local first, so the mutex is held just for the handover and
        // not while the database is awaited.
        const bool committed = committer_->commit(writes_, fenced, reason);
        {
            std::lock_guard lock(mutex_);
            fenced_ = std::move(fenced);
        }
        if (!committed && why) *why = reason;
        return committed;
    }
    std::vector<std::string> fenced() const override {
        std::lock_guard lock(mutex_);
        return fenced_;
    }
    bool has_writes() const override { return !writes_.empty(); }

  private:
    // Shared ownership: a batch that is still held keeps the committer alive even after the store
    // is destroyed.
    std::shared_ptr<PgCommitter> committer_;
    PgWrites writes_;
    mutable std::mutex mutex_;
    // Mutable because commit() is const yet leaves its result here for fenced(), which may be
    // called from another thread.
    mutable std::vector<std::string> fenced_;
};

std::unique_ptr<PgMatchStore> PgMatchStore::open(const std::string& uri, const std::string& server_name,
                                                 const Options& options, std::string& error) {
    using std::chrono::milliseconds;
    // Renewal must come before four fifths of the lease have passed, which leaves a fifth as slack
    // for a late one: with a lease of 1000 ms, 799 ms is accepted and 800 ms refused.
    if (options.lease < milliseconds(100) || options.renew <= milliseconds(0) ||
        options.renew >= options.lease - options.lease / 5) {
        error = "the lease must be at least 100 ms, and renewed more often than every four fifths of it";
        return nullptr;
    }
    if (options.connect_timeout <= milliseconds(0) || options.operation_timeout <= milliseconds(0)) {
        error = "the database's time-outs must be positive";
        return nullptr;
    }
    // Spaces are refused because the notice sent by claim() separates its fields with them, an
    // owner's name being the last.
    if (server_name.empty() || server_name.find(' ') != std::string::npos ||
        !unstorable(server_name).empty()) {
        error = "the server's name must be UTF-8 text without spaces";
        return nullptr;
    }
    auto incarnation = std::make_shared<PgIncarnation>();
    auto connection = std::make_unique<PgConnection>(uri, options.connect_timeout, options.operation_timeout);
    // The order matters: registration needs the schema in place, and a failure at either step
    // returns null before any store exists.
    if (!connection->ensure(error)) return nullptr;
    if (!PgSchema::ensure(*connection, Clock::now() + options.operation_timeout, error)) return nullptr;
    const PgHeartbeat::Settings settings{server_name, options.lease, options.renew,
                                         options.operation_timeout};
    if (!PgHeartbeat::register_incarnation(*connection, settings, *incarnation, {}, error)) return nullptr;
    auto store = std::make_unique<PgMatchStore>(Token{}, uri, options, incarnation);
    // The connection used for the set-up passes to the heartbeat; the store's constructor has made
    // separate ones for reading and claiming.
    store->heartbeat_ = std::make_unique<PgHeartbeat>(settings, incarnation, std::move(connection));
    return store;
}

PgMatchStore::PgMatchStore(Token, const std::string& uri, const Options& options,
                           std::shared_ptr<PgIncarnation> incarnation)
    : options_(options),
      incarnation_(std::move(incarnation)),
      committer_(std::make_shared<PgCommitter>(uri, options.connect_timeout, options.operation_timeout,
                                               incarnation_)),
      reader_(std::make_unique<PgConnection>(uri, options.connect_timeout, options.operation_timeout)),
      pool_(std::make_unique<PgConnectionPool>(uri, options.connect_timeout, POOL_KEEP,
                                               options.operation_timeout)) {}

// Defined here, where the included headers complete the types that the unique_ptr members must
// destroy.
PgMatchStore::~PgMatchStore() = default;

std::string PgMatchStore::code_of(const std::string& name) {
    // A missing mark gives npos, the largest value, so min picks whichever mark comes first and a
    // name with neither is returned whole. "ABCD-2.rec" and "ABCD.seats" both give "ABCD".
    return name.substr(0, std::min(name.find('-'), name.find('.')));
}

bool PgMatchStore::append(const std::string& name, std::string_view text) {
    // Both checks run before the pending state is touched, so a refusal changes nothing but its
    // count and reason. Each text is checked by itself, so a multi-byte character must not be
    // split between two appends.
    std::string problem = unstorable(text);
    if (problem.empty() && !incarnation_->valid(Clock::now()))
        problem = "this server's lease is not valid (" + lease_problem() + ")";
    if (!problem.empty()) {
        ++refusals_;
        refusal_reason_ = problem;
        return false;
    }
    const auto found = pending_index_.find(name);
    if (found != pending_index_.end()) {
        // Appends to one name within a batch grow a single body, so they are stored as one row.
        pending_rows_[found->second].second.append(text);
    } else {
        pending_index_.emplace(name, pending_rows_.size());
        pending_rows_.emplace_back(name, std::string(text));
    }
    // taken_ counts the batches already handed out, so this write belongs to the next: with 4
    // taken, the name stays unsettled until completed(5).
    unsettled_[name] = taken_ + 1;
    ++writes_;
    return true;
}

void PgMatchStore::remove(const std::string& name) {
    // What was appended in this batch goes with it; a later append starts the name afresh.
    const auto found = pending_index_.find(name);
    if (found != pending_index_.end()) {
        // Emptied rather than erased: pending_index_ holds positions, and erasing would shift
        // those of later rows. take() skips empty bodies.
        pending_rows_[found->second].second.clear();
        pending_index_.erase(found);
    }
    // Queued even if the name had pending text, since earlier batches may have stored lines under
    // it.
    pending_removals_.push_back(name);
    unsettled_[name] = taken_ + 1;
    ++writes_;
}

bool PgMatchStore::settled(const std::string& name) const {
    const auto found = unsettled_.find(name);
    // No entry means no outstanding write, which is also the answer for a name this store has not
    // seen.
    return found == unsettled_.end() || found->second <= completed_;
}

std::shared_ptr<const MatchStore::Batch> PgMatchStore::take() {
    PgWrites writes;
    std::vector<std::string> names;
    writes.rows.reserve(pending_rows_.size());
    for (auto& [name, body] : pending_rows_) {
        // A name removed after an append is listed twice, as an emptied row and as a removal;
        // completed() looks each one up before erasing, so the repeat does nothing.
        names.push_back(name);
        if (body.empty()) continue;
        writes.rows.push_back({code_of(name), name, std::move(body)});
    }
    for (std::string& name : pending_removals_) {
        // Copies the name before the next statement moves it away, so these two must keep their
        // order.
        writes.removals.push_back({code_of(name), name});
        names.push_back(std::move(name));
    }
    pending_rows_.clear();
    pending_index_.clear();
    pending_removals_.clear();
    // Empty batches count too, because completed() goes by batch number; they just leave no names
    // to clear.
    ++taken_;
    if (!names.empty()) taken_names_.emplace_back(taken_, std::move(names));
    return std::make_shared<CommitBatch>(committer_, std::move(writes));
}

void PgMatchStore::completed(std::uint64_t number) {
    // max keeps the mark from moving back if a lower number arrives late.
    completed_ = std::max(completed_, number);
    while (!taken_names_.empty() && taken_names_.front().first <= completed_) {
        for (const std::string& name : taken_names_.front().second) {
            const auto found = unsettled_.find(name);
            // A name written again since carries a higher number and stays: taken in batch 3 and
            // appended to again for batch 4, it outlives completed(3) and goes with completed(4).
            if (found != unsettled_.end() && found->second <= completed_) unsettled_.erase(found);
        }
        taken_names_.pop_front();
    }
}

// An unknown code and a failed query both give an empty list; the error text is not passed on.
std::vector<std::string> PgMatchStore::names_of(const std::string& code) {
    // names_of() and read() use the same connection, and the lock keeps their queries from
    // overlapping on it.
    std::lock_guard lock(reader_mutex_);
    std::string error;
    PgResult found;
    std::vector<std::string> names;
    reader_->check();
    if (!reader_->ensure(error) ||
        !reader_->exec("SELECT DISTINCT name FROM kestrava_lines WHERE code = $1 ORDER BY name", {code},
                       found, error, Clock::now() + options_.operation_timeout))
        return names;
    for (int row = 0; row < found.rows(); ++row) names.push_back(found.string(row, 0));
    return names;
}

bool PgMatchStore::read(const std::string& name, std::string& text, std::string& reason) {
    std::lock_guard lock(reader_mutex_);
    std::string error;
    PgResult found;
    reader_->check();
    if (!reader_->ensure(error) ||
        !reader_->exec(
            "SELECT string_agg(body, '' ORDER BY seq) FROM kestrava_lines WHERE code = $1 AND name = $2",
            {code_of(name), name}, found, error, Clock::now() + options_.operation_timeout)) {
        reason = error;
        return false;
    }
    // An aggregate without GROUP BY returns one row even when no line matches, so it is the null
    // that reveals a missing name.
    if (found.rows() == 0 || found.null(0, 0)) {
        reason = "文件不存在";
        return false;
    }
    text = found.string(0, 0);
    return true;
}

// One transaction locks the match's row, settles who may own it, raises the epoch if the owner
// changes and reads the texts. The holding is recorded locally only after the commit.
MatchStore::Claim PgMatchStore::claim(const std::string& code, bool force) {
    Claim claim;
    claim.result = Claim::Result::Failed;
    // This one reading serves the whole claim: its name is written as owner, and its generation
    // lets hold() refuse if the lease ended meanwhile.
    const auto current = incarnation_->current(Clock::now());
    if (!current) {
        claim.why = "this server's lease is not valid (" + lease_problem() + ")";
        return claim;
    }
    PgConnectionPool::Loan connection = pool_->borrow();
    // A single deadline for all the statements, so a claim of many steps does not get the full
    // time-out again for each.
    const Clock::time_point deadline = Clock::now() + options_.operation_timeout;
    std::string error;
    // Clears the files because the texts are already loaded when COMMIT or hold() fails. After a
    // successful COMMIT the ROLLBACK has nothing to undo.
    const auto failed = [&](const std::string& what) {
        std::string ignored;
        if (connection->connected()) connection->exec("ROLLBACK", {}, ignored, deadline);
        claim.result = Claim::Result::Failed;
        claim.files.clear();
        claim.why = what;
        return claim;
    };
    // For a definite answer other than Owned. It keeps claim.files, where Elsewhere returns the
    // seats, and its rollback frees the row lock and undoes an epoch raised on the way.
    const auto answered = [&](Claim::Result result) {
        std::string ignored;
        connection->exec("ROLLBACK", {}, ignored, deadline);
        claim.result = result;
        return claim;
    };
    connection->check();
    if (!connection->ensure(error)) return failed(error);
    if (!connection->exec("BEGIN", {}, error, deadline)) return failed("cannot claim " + code + ": " + error);
    // The match's row first, alone: a claim that waited for another's lock gets the row as that
    // one left it. Then, in a statement of its own (which sees what committed meanwhile),
    // whether its owner is alive.
    PgResult match;
    if (!connection->exec("SELECT owner, epoch FROM kestrava_matches WHERE code = $1 FOR UPDATE", {code},
                          match, error, deadline))
        return failed("cannot claim " + code + ": " + error);
    if (match.rows() == 0) return answered(Claim::Result::Unknown);
    const bool has_owner = !match.null(0, 0);
    const std::string owner = match.string(0, 0);
    std::int64_t epoch = match.number(0, 1);
    // A match this server already owns skips this block: its epoch stays and its texts are read
    // again. A match without an owner skips only the liveness check.
    if (!has_owner || owner != current->name) {
        if (has_owner && !force) {
            PgResult alive;
            // The lease is judged by the database's clock, so the servers' own clocks need not
            // agree.
            if (!connection->exec("SELECT 1 FROM kestrava_servers WHERE name = $1 AND lease_until > now()",
                                  {owner}, alive, error, deadline))
                return failed("cannot claim " + code + ": " + error);
            if (alive.rows() > 0) {
                // Its seats, for the request to be checked against before it is taken by force.
                PgResult seats;
                if (!connection->exec("SELECT string_agg(body, '' ORDER BY seq) FROM kestrava_lines"
                                      " WHERE code = $1 AND name = $2",
                                      {code, code + ".seats"}, seats, error, deadline))
                    return failed("cannot read the seats of " + code + ": " + error);
                // A null means no seats lines are stored; files then stays empty and the answer is
                // still Elsewhere.
                if (seats.rows() > 0 && !seats.null(0, 0)) claim.files[code + ".seats"] = seats.string(0, 0);
                return answered(Claim::Result::Elsewhere);
            }
        }
        PgResult raised;
        // The EXISTS clause demands that this server's own lease still stands in the database,
        // whatever the local one says; without it no row is updated and none is returned. On
        // success an epoch of 6 becomes 7.
        if (!connection->exec("UPDATE kestrava_matches SET owner = $2, epoch = epoch + 1, updated = now()"
                              " WHERE code = $1 AND EXISTS (SELECT 1 FROM kestrava_servers"
                              " WHERE name = $2 AND lease_until > now()) RETURNING epoch",
                              {code, current->name}, raised, error, deadline))
            return failed("cannot claim " + code + ": " + error);
        if (raised.rows() == 0) return failed("the lease of " + current->name + " is gone from the database");
        epoch = raised.number(0, 0);
        // The owner it was taken from learns it at once (delivered when this commits).
        if (has_owner &&
            !connection->exec("SELECT pg_notify($1, $2)",
                              {PgHeartbeat::CHANNEL, code + " " + std::to_string(epoch) + " " + owner}, error,
                              deadline))
            return failed("cannot claim " + code + ": " + error);
    }
    PgResult texts;
    if (!connection->exec("SELECT name, string_agg(body, '' ORDER BY seq), max(seq) FROM kestrava_lines"
                          " WHERE code = $1 GROUP BY name ORDER BY name",
                          {code}, texts, error, deadline))
        return failed("cannot read " + code + ": " + error);
    // A match whose every name was removed never started: there is nothing to take over.
    if (texts.rows() == 0) return answered(Claim::Result::Unknown);
    // Pairs the epoch with the highest seq read for each name; the committer shares the
    // incarnation that receives it.
    PgIncarnation::Holding holding{epoch, {}};
    for (int row = 0; row < texts.rows(); ++row) {
        claim.files[texts.string(row, 0)] = texts.string(row, 1);
        holding.tops[texts.string(row, 0)] = texts.number(row, 2);
    }
    if (!connection->exec("COMMIT", {}, error, deadline))
        return failed("cannot claim " + code + ": " + error);
    // Follows the COMMIT so that a match the database did not grant is not counted as held. When
    // it refuses, the caller gets Failed although the row already names this server.
    if (!incarnation_->hold(current->generation, code, std::move(holding)))
        return failed("this server's lease ended while it claimed " + code);
    claim.result = Claim::Result::Owned;
    return claim;
}

// The owner condition limits this to a match still held under the current name. If another server
// has claimed it, no row changes and the call still succeeds. The epoch is left for the next claim
// to raise.
bool PgMatchStore::release(const std::string& code, std::string* why) {
    const auto current = incarnation_->current(Clock::now());
    if (!current) {
        if (why) *why = "this server's lease is not valid (" + lease_problem() + ")";
        return false;
    }
    PgConnectionPool::Loan connection = pool_->borrow();
    std::string error;
    connection->check();
    if (!connection->ensure(error) ||
        !connection->exec(
            "UPDATE kestrava_matches SET owner = NULL, updated = now() WHERE code = $1 AND owner = $2",
            {code, current->name}, error, Clock::now() + options_.operation_timeout)) {
        if (why) *why = "cannot release " + code + ": " + error;
        return false;
    }
    // Comes after the database has let go, so a failed update leaves the local holding as it was.
    incarnation_->drop(current->generation, code);
    return true;
}

std::vector<std::string> PgMatchStore::take_lost() {
    return incarnation_->take_lost();
}

bool PgMatchStore::lease_valid(std::chrono::steady_clock::time_point now) const {
    return incarnation_->valid(now);
}

std::string PgMatchStore::owner_name() const {
    return incarnation_->name();
}

// An ended incarnation gives its own reason, while a lease merely out of time borrows the
// heartbeat's latest problem. The clock is read afresh here, and a valid lease gives an empty
// text.
std::string PgMatchStore::lease_problem() const {
    if (incarnation_->ended()) return incarnation_->why();
    if (!incarnation_->valid(Clock::now())) {
        // heartbeat_ is set by open() after construction, so until then it is null.
        const std::string problem = heartbeat_ ? heartbeat_->problem() : std::string();
        return "the lease was not renewed in time" + (problem.empty() ? std::string() : " (" + problem + ")");
    }
    return {};
}
