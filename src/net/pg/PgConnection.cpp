/*
 * Runs statements over one libpq connection, waiting for its socket with poll() under a deadline.
 * ensure() must succeed before a statement; exec() and exec_prepared() then queue it, and
 * finish_statement() flushes it and reads every result. A timeout or a lost link closes the
 * connection and forgets its prepared statements, while an SQL error leaves it open. Notifications
 * picked up by any of these reads wait in one queue for take_notifications(). Nothing here takes a
 * lock, so callers must use a connection from one thread at a time.
 */
#include "net/pg/PgConnection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// libpq allocates each notification, so it has to be released by libpq's own function.
struct FreeNotify {
    void operator()(PGnotify* notify) const { PQfreemem(notify); }
};

// libpq prints notices ("relation already exists, skipping") on standard error by default.
void ignore_notice(void*, const char*) {}

// The time left as a poll() timeout. A past deadline gives 0, since a negative value would make
// poll() wait forever; 90 s left gives 60000, so a poll can end before the deadline does.
int milliseconds_until(PgConnection::Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PgConnection::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

PgConnection::PgConnection(std::string uri, std::chrono::milliseconds connect_timeout)
    : uri_(std::move(uri)), connect_timeout_(connect_timeout) {}

PgConnection::~PgConnection() = default;

// Keeps the first line, trimmed at both ends: " no route \nretry" becomes "no route". A message
// that is empty, or starts with a line break, gets the fixed text instead.
std::string PgConnection::one_line(std::string_view message) {
    const std::size_t end = message.find('\n');
    std::string line(message.substr(0, end));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    line.erase(0, start);
    return line.empty() ? "no message from the database" : line;
}

// Prepared statements live in the server's session, so their names go with it. Notifications
// already collected stay queued.
void PgConnection::close() {
    connection_.reset();
    prepared_.clear();
}

// Returns false so that callers can report and return in one step. `why` is a copy: it may come
// from `error` itself, and it outlives the connection whose message it quotes.
bool PgConnection::fail(std::string& error, std::string why, bool broken) {
    error = std::move(why);
    if (broken) close();
    return false;
}

// A connection whose last known status is good is reused without touching the socket, so a close
// by the server goes unnoticed here unless check() ran first. `fresh` turns true only for a new
// session, which has none of the old one's state.
bool PgConnection::ensure(std::string& error, bool* fresh) {
    if (fresh) *fresh = false;
    if (connection_ && PQstatus(connection_.get()) == CONNECTION_OK) return true;
    close();
    // Ours first: whatever the URI says itself overrides them (it is expanded where it
    // stands), except the encoding, which every text of the store is in.
    const char* keywords[] = {"application_name", "keepalives", "keepalives_idle", "keepalives_interval",
                              "keepalives_count", "dbname",     "client_encoding", nullptr};
    const char* values[] = {"kestrava-server", "1", "5", "2", "3", uri_.c_str(), "UTF8", nullptr};
    // Held locally until it is fully set up: each early return frees it and leaves connection_
    // null.
    std::unique_ptr<PGconn, Finish> connection(PQconnectStartParams(keywords, values, 1));
    if (!connection) return fail(error, "cannot connect to the database: out of memory", false);
    if (PQstatus(connection.get()) == CONNECTION_BAD)
        return fail(error, "cannot connect to the database: " + one_line(PQerrorMessage(connection.get())),
                    false);
    const Clock::time_point deadline = Clock::now() + connect_timeout_;
    // libpq asks that the first wait, before any PQconnectPoll(), be for writing.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED)
            return fail(error,
                        "cannot connect to the database: " + one_line(PQerrorMessage(connection.get())),
                        false);
        // The socket is asked for again on every round, because libpq may open another one while
        // it tries further addresses.
        pollfd descriptor{PQsocket(connection.get()),
                          static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&descriptor, 1, milliseconds_until(deadline));
        if (ready < 0 && errno != EINTR)
            return fail(error, std::string("cannot connect to the database: ") + std::strerror(errno), false);
        if (ready == 0)
            return fail(error,
                        "cannot connect to the database: no answer within " +
                            std::to_string(connect_timeout_.count()) + " ms",
                        false);
        // After an interrupted poll the status stands, and the loop waits again for what is left
        // of the time.
        if (ready > 0) status = PQconnectPoll(connection.get());
    }
    PQsetNoticeProcessor(connection.get(), ignore_notice, nullptr);
    // From here on a send may leave part of its data in libpq's buffer, which is why
    // finish_statement() flushes first.
    if (PQsetnonblocking(connection.get(), 1) != 0)
        return fail(error,
                    "cannot use the database connection: " + one_line(PQerrorMessage(connection.get())),
                    false);
    connection_ = std::move(connection);
    if (fresh) *fresh = true;
    return true;
}

void PgConnection::collect_notifications() {
    // PQnotifies() only hands out what earlier reads took in; it does not read the socket itself.
    while (std::unique_ptr<PGnotify, FreeNotify> notify{PQnotifies(connection_.get())}) {
        notifications_.emplace_back(notify->relname ? notify->relname : "",
                                    notify->extra ? notify->extra : "");
    }
}

bool PgConnection::check() {
    if (!connection_) return false;
    // A server that shuts down sends its notice and then closes: the first read takes the
    // notice, a later one finds the end. A few reads, as long as there is something to read.
    for (int reads = 0; reads < 4; ++reads) {
        pollfd descriptor{PQsocket(connection_.get()), POLLIN, 0};
        // A zero timeout: this looks at the socket and never waits for it.
        if (::poll(&descriptor, 1, 0) <= 0) break;
        if (!PQconsumeInput(connection_.get()) || PQstatus(connection_.get()) != CONNECTION_OK) {
            close();
            return false;
        }
        collect_notifications();
    }
    return PQstatus(connection_.get()) == CONNECTION_OK;
}

// True means the connection still stands, not that something came: a timeout, an interrupted poll
// and a readable `wake` all return true. `wake` is not read here, so the caller must empty it or
// the next wait ends at once. A negative `wake` is left out.
bool PgConnection::wait(int wake, Clock::time_point deadline) {
    if (!connection_) return false;
    pollfd descriptors[2] = {{PQsocket(connection_.get()), POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(descriptors, wake >= 0 ? 2 : 1, milliseconds_until(deadline));
    if (ready > 0 && descriptors[0].revents != 0) {
        if (!PQconsumeInput(connection_.get()) || PQstatus(connection_.get()) != CONNECTION_OK) {
            close();
            return false;
        }
        collect_notifications();
    }
    return true;
}

std::vector<PgConnection::Notification> PgConnection::take_notifications() {
    std::vector<Notification> taken;
    taken.swap(notifications_);
    return taken;
}

// True on any event, errors and hang-ups included; the libpq call that follows finds out which.
bool PgConnection::wait_socket(bool write, Clock::time_point deadline, std::string& error) {
    for (;;) {
        pollfd descriptor{PQsocket(connection_.get()), static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0};
        const int left = milliseconds_until(deadline);
        const int ready = ::poll(&descriptor, 1, left);
        if (ready > 0) return true;
        // An empty poll counts as a timeout only when no time was left. With 90 s to go, the first
        // poll gives up after 60 s and the loop goes on for the other 30.
        if (ready == 0 && left == 0) {
            error = "the database did not answer in time";
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            error = std::string("cannot wait for the database: ") + std::strerror(errno);
            return false;
        }
    }
}

// Reads until libpq has no more results, which it requires before the next statement can be sent.
// The last successful result is kept, and of several errors the first.
bool PgConnection::finish_statement(PgResult& result, std::string& error, Clock::time_point deadline) {
    PGconn* connection = connection_.get();
    // Sends what the statement left in libpq's buffer (non-blocking mode), reading meanwhile
    // so that the server, answering, never waits on us.
    for (;;) {
        const int flushed = PQflush(connection);
        if (flushed == 0) break;
        if (flushed < 0)
            return fail(error, "lost the database: " + one_line(PQerrorMessage(connection)), true);
        // Closed on a timeout, since the late answer would otherwise be taken for the next
        // statement's.
        if (!wait_socket(true, deadline, error)) return fail(error, error, true);
        if (!PQconsumeInput(connection))
            return fail(error, "lost the database: " + one_line(PQerrorMessage(connection)), true);
    }
    std::string statement_error;
    bool got = false;
    for (;;) {
        // PQgetResult() would block past the deadline while libpq is still busy.
        while (PQisBusy(connection)) {
            if (!wait_socket(false, deadline, error)) return fail(error, error, true);
            if (!PQconsumeInput(connection))
                return fail(error, "lost the database: " + one_line(PQerrorMessage(connection)), true);
        }
        PGresult* raw = PQgetResult(connection);
        if (!raw) break;
        PgResult next(raw);
        const ExecStatusType status = next.status();
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            result = std::move(next);
            got = true;
        } else if (statement_error.empty()) {
            statement_error = one_line(next.error());
        }
    }
    collect_notifications();
    if (PQstatus(connection) != CONNECTION_OK)
        return fail(error,
                    "lost the database: " +
                        (statement_error.empty() ? one_line(PQerrorMessage(connection)) : statement_error),
                    true);
    // The server refused the statement but the session is sound, so the connection stays open.
    if (!statement_error.empty()) return fail(error, statement_error, false);
    if (!got) return fail(error, "the database sent no result", false);
    return true;
}

bool PgConnection::exec(const char* sql, const std::vector<std::string>& params, PgResult& result,
                        std::string& error, Clock::time_point deadline) {
    if (!connection_) return fail(error, "not connected to the database", false);
    std::vector<const char*> values;
    values.reserve(params.size());
    // These pointers borrow from `params`. Values go as text ending at the first NUL, and none of
    // them can be an SQL null.
    for (const std::string& param : params) values.push_back(param.c_str());
    if (!PQsendQueryParams(connection_.get(), sql, static_cast<int>(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0))
        return fail(error, "lost the database: " + one_line(PQerrorMessage(connection_.get())), true);
    return finish_statement(result, error, deadline);
}

bool PgConnection::exec(const char* sql, const std::vector<std::string>& params, std::string& error,
                        Clock::time_point deadline) {
    PgResult ignored;
    return exec(sql, params, ignored, error, deadline);
}

// Prepares on the first use in each session, then runs by name; both steps share the one deadline.
// A name must stay tied to one SQL text, because a known name runs what was prepared first and
// ignores `sql`.
bool PgConnection::exec_prepared(const std::string& name, const char* sql,
                                 const std::vector<std::string>& params, PgResult& result, std::string& error,
                                 Clock::time_point deadline) {
    if (!connection_) return fail(error, "not connected to the database", false);
    if (!prepared_.count(name)) {
        if (!PQsendPrepare(connection_.get(), name.c_str(), sql, static_cast<int>(params.size()), nullptr))
            return fail(error, "lost the database: " + one_line(PQerrorMessage(connection_.get())), true);
        PgResult prepared;
        if (!finish_statement(prepared, error, deadline)) return false;
        // Recorded only once the server accepted it, so a refused preparation is tried again on
        // the next call.
        prepared_.insert(name);
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& param : params) values.push_back(param.c_str());
    if (!PQsendQueryPrepared(connection_.get(), name.c_str(), static_cast<int>(values.size()), values.data(),
                             nullptr, nullptr, 0))
        return fail(error, "lost the database: " + one_line(PQerrorMessage(connection_.get())), true);
    return finish_statement(result, error, deadline);
}
