#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/pg/PgResult.h"

// One connection to PostgreSQL through libpq, opened on demand and owned (closed with this
// object). Every call is bounded by a deadline: a database that stops answering makes the call
// fail and the connection close, never the caller's thread wait for ever. A broken connection is
// opened again by the next ensure(). Statements take their values as bound text parameters
// only. Not thread-safe: one thread at a time.
class PgConnection {
  public:
    using Clock = std::chrono::steady_clock;
    // A notification: its channel and its payload.
    using Notification = std::pair<std::string, std::string>;

    // `uri` is a libpq connection string or URI; `connect_timeout` bounds each attempt.
    PgConnection(std::string uri, std::chrono::milliseconds connect_timeout);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connected, connecting first when there is no usable connection: false with a one-line
    // `error` when the database cannot be reached or refuses. `fresh` tells a new connection.
    bool ensure(std::string& error, bool* fresh = nullptr);
    bool connected() const { return connection_ != nullptr; }
    // Closes the connection (the next ensure() opens another).
    void close();
    // Reads what the server sent without waiting (notifications, or the notice that it is
    // shutting down): false, and closed, when the connection turns out to be gone. Lets a caller
    // open a fresh connection before sending anything on a dead one.
    bool check();

    // Runs one statement, `params` bound as text ($1, $2, …): true with its rows in `result`;
    // false with a one-line `error` (and the connection closed when it broke or the deadline
    // passed).
    bool exec(const char* sql, const std::vector<std::string>& params, PgResult& result, std::string& error,
              Clock::time_point deadline);
    bool exec(const char* sql, const std::vector<std::string>& params, std::string& error,
              Clock::time_point deadline);
    // As exec(), through a statement prepared once per connection under `name`.
    bool exec_prepared(const std::string& name, const char* sql, const std::vector<std::string>& params,
                       PgResult& result, std::string& error, Clock::time_point deadline);

    // Waits until the server sends something, `wake` (a descriptor, -1 for none) is readable or
    // the deadline passes; reads what came. False when the connection broke.
    bool wait(int wake, Clock::time_point deadline);
    // The notifications received so far, oldest first.
    std::vector<Notification> take_notifications();

    // The first line of libpq's message, trimmed.
    static std::string one_line(std::string_view message);

  private:
    struct Finish {
        void operator()(PGconn* connection) const { PQfinish(connection); }
    };
    // Waits for the socket to be readable (and writable when `write`) or the deadline: false
    // on timeout or error.
    bool wait_socket(bool write, Clock::time_point deadline, std::string& error);
    // Sends what libpq holds and reads the statement's results; the last one in `result`.
    bool finish_statement(PgResult& result, std::string& error, Clock::time_point deadline);
    bool fail(std::string& error, std::string why, bool broken);
    void collect_notifications();

    std::string uri_;
    std::chrono::milliseconds connect_timeout_;
    std::unique_ptr<PGconn, Finish> connection_;
    std::set<std::string> prepared_;
    std::vector<Notification> notifications_;
};
